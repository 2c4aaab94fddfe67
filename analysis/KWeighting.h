#pragma once

// The two K-weighting filters of loudness measurement (a high shelf near
// 1.7 kHz, then a high-pass near 38 Hz), designed from their analogue
// prototypes for any sample rate rather than taken from the 48 kHz tables.

namespace tvo::analysis
{

// One second-order section, normalised so that a0 = 1:
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
// The level match keeps its own record so that the analysis needs nothing of
// the engine that uses it.
struct KWeightingSection
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

inline constexpr double kKWeightingShelfHz = 1681.974450955533;
inline constexpr double kKWeightingHighPassHz = 38.13547087602444;

// Valid for rates above twice the shelf frequency.
KWeightingSection kWeightingShelf(double sampleRate) noexcept;
KWeightingSection kWeightingHighPass(double sampleRate) noexcept;

} // namespace tvo::analysis
