#pragma once

// Per-sample work of a dynamics model that does not depend on its state,
// done for a short block at once, two samples to an SSE2 register: the
// detector power of the loudest channel, and a fixed gain applied in place.
// Each lane performs the scalar steps in the same order, so the results are
// the bits of the one-sample-at-a-time code beside each function.

#include "dsp/DoubleLanes.h"
#include "dsp/FiniteOr.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tvo::dsp::detector
{

// Inputs beyond this count as this much before squaring, so the power stays
// finite.
inline constexpr double kInputLimit = 1e150;

// The largest square of min(|x|, kInputLimit) over the channels, a
// non-finite x counting as 0, at sample `index`.
template <typename T>
double power(const T* const* inputs, std::size_t channels, std::size_t index) noexcept
{
    double loudest = 0.0;
    for (std::size_t c = 0; c < channels; ++c)
    {
        const double input = static_cast<double>(inputs[c][index]);
        if (std::isfinite(input))
            loudest = std::max(loudest, std::min(std::abs(input), kInputLimit));
    }
    return loudest * loudest;
}

#if defined(__SSE2__)
namespace block
{
inline __m128d load(const double* p) noexcept
{
    return _mm_loadu_pd(p);
}

// Two floats through an unaligned 64-bit load.
inline __m128d load(const float* p) noexcept
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p))));
}

inline void store(double* p, __m128d v) noexcept
{
    _mm_storeu_pd(p, v);
}

inline void store(float* p, __m128d v) noexcept
{
    _mm_storel_epi64(reinterpret_cast<__m128i_u*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
}
} // namespace block
#endif

// weighted[j] = share * power(inputs, channels, first + j) for j < count.
template <typename T>
void weightedPowers(const T* const* inputs, std::size_t channels, std::size_t first, std::size_t count,
                    double share, double* weighted) noexcept
{
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128d limit = _mm_set1_pd(kInputLimit);
    const __m128d factor = _mm_set1_pd(share);
    for (; j + 2 <= count; j += 2)
    {
        // Magnitudes are never NaN once masked, so max and min give what
        // std::max and std::min give.
        __m128d loudest = _mm_setzero_pd();
        for (std::size_t c = 0; c < channels; ++c)
        {
            const __m128d x = block::load(inputs[c] + first + j);
            loudest = _mm_max_pd(loudest, _mm_and_pd(_mm_min_pd(lanes::magnitude(x), limit), lanes::finite(x)));
        }
        block::store(weighted + j, _mm_mul_pd(factor, _mm_mul_pd(loudest, loudest)));
    }
#endif
    for (; j < count; ++j)
        weighted[j] = share * power(inputs, channels, first + j);
}

// io[c][first + j] = finiteOr(io, 0) * gain for j < count, in T.
template <typename T>
void applyGain(T* const* io, std::size_t channels, std::size_t first, std::size_t count, double gain) noexcept
{
    for (std::size_t c = 0; c < channels; ++c)
    {
        T* samples = io[c] + first;
        std::size_t j = 0;
#if defined(__SSE2__)
        const __m128d factor = _mm_set1_pd(gain);
        for (; j + 2 <= count; j += 2)
        {
            const __m128d x = block::load(samples + j);
            block::store(samples + j, _mm_mul_pd(_mm_and_pd(x, lanes::finite(x)), factor));
        }
#endif
        for (; j < count; ++j)
            samples[j] = static_cast<T>(finiteOr(static_cast<double>(samples[j]), 0.0) * gain);
    }
}

} // namespace tvo::dsp::detector
