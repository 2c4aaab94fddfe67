#pragma once

// The second half of the warm model's stereo runs: post-emphasis, output
// scale, DC blocker and the amount's mix for the shaped signal and its
// linear reference of both channels at once, in four lanes (shaped left,
// right, linear left, right), which share the filter coefficients and the
// pole. Each lane performs the model's scalar steps in the same order, so the
// bits do not depend on the vector width; AVX2 holds the four lanes in one
// register where it is present.

#include "dsp/BiquadCoefficients.h"
#include "dsp/SimdLevel.h"

#include <array>
#include <cstddef>

namespace tvo::dsp
{

// Lanes: shaped left, shaped right, linear left, linear right.
struct WarmTailState
{
    using Lanes = std::array<double, 4>;

    Lanes s1 {}; // post-emphasis
    Lanes s2 {};
    Lanes dcInput {};
    Lanes dcOutput {};
};

template <typename T>
struct WarmTailRun
{
    // Sample j of the run is io[c][first + j]; reference may be null.
    T* const* io = nullptr;
    T* const* reference = nullptr;
    std::size_t first = 0;
    std::size_t samples = 0;
    // Per sample j, channels interleaved at 2 j + c.
    const double* shaped = nullptr;
    const double* linear = nullptr;
    // Per sample j.
    const double* amounts = nullptr;
    const double* outputScales = nullptr;
    BiquadCoefficients postEmphasis;
    bool emphasised = false;
    bool dcBlocker = false;
    double pole = 0.0;
    WarmTailState* state = nullptr;
};

template <typename T>
using WarmTailFunction = void (*)(const WarmTailRun<T>& run) noexcept;

// The variant for one instruction-set level (AVX-512 runs the AVX2 one); only
// call it where the level is supported.
template <typename T>
WarmTailFunction<T> warmTailFor(SimdLevel level) noexcept;

} // namespace tvo::dsp
