#pragma once

// Two doubles side by side in one SSE2 register, for models that run both
// channels at once. SSE2 is baseline on x86-64, and each lane rounds exactly
// as the scalar operation does, so a model that performs the scalar steps lane
// by lane, in the same order, gives the same bits. Models keep their scalar
// code for targets without SSE2.

#if defined(__SSE2__)
#include <emmintrin.h>

namespace tvo::dsp::lanes
{

inline __m128d pair(double lane0, double lane1) noexcept
{
    return _mm_set_pd(lane1, lane0);
}

inline double low(__m128d v) noexcept
{
    return _mm_cvtsd_f64(v);
}

inline double high(__m128d v) noexcept
{
    return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}

// whenSet in the lanes whose mask is all ones, otherwise elsewhere.
inline __m128d select(__m128d mask, __m128d whenSet, __m128d otherwise) noexcept
{
    return _mm_or_pd(_mm_and_pd(mask, whenSet), _mm_andnot_pd(mask, otherwise));
}

// All ones in the lanes where v is finite: v * 0 is NaN for an infinity or a
// NaN and 0 otherwise.
inline __m128d finite(__m128d v) noexcept
{
    const __m128d probe = _mm_mul_pd(v, _mm_setzero_pd());
    return _mm_cmpord_pd(probe, probe);
}

// All ones in the lanes where a, b and c are all finite.
inline __m128d finite(__m128d a, __m128d b, __m128d c) noexcept
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d probe = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a, zero), _mm_mul_pd(b, zero)), _mm_mul_pd(c, zero));
    return _mm_cmpord_pd(probe, probe);
}

// |v|, lane by lane.
inline __m128d magnitude(__m128d v) noexcept
{
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}

} // namespace tvo::dsp::lanes

#endif
