#pragma once

// The two K-weighting filters of loudness measurement (a high shelf near
// 1.7 kHz, then a high-pass near 38 Hz), designed from their analogue
// prototypes for any sample rate rather than taken from the 48 kHz tables.

#include "dsp/BiquadCoefficients.h"

namespace tvo::analysis
{

inline constexpr double kKWeightingShelfHz = 1681.974450955533;
inline constexpr double kKWeightingHighPassHz = 38.13547087602444;

// Valid for rates above twice the shelf frequency.
dsp::BiquadCoefficients kWeightingShelf(double sampleRate) noexcept;
dsp::BiquadCoefficients kWeightingHighPass(double sampleRate) noexcept;

} // namespace tvo::analysis
