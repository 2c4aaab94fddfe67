#pragma once

// Flushes subnormal results and inputs to zero for the lifetime of the object
// and restores the caller's mode afterwards. Long recursive tails (filters,
// envelopes, converter rings) decay into the subnormal range after the signal
// stops, where x86 arithmetic is many times slower; flushing keeps silence
// as cheap as signal. Nothing happens on targets without SSE control.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TVO_HAS_MXCSR 1
#endif

namespace tvo::dsp
{

class ScopedDenormalFlush
{
public:
#if defined(TVO_HAS_MXCSR)
    ScopedDenormalFlush() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero); }
    ~ScopedDenormalFlush() { _mm_setcsr(saved); }
#else
    ScopedDenormalFlush() noexcept = default;
#endif

    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
#if defined(TVO_HAS_MXCSR)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved;
#endif
};

} // namespace tvo::dsp
