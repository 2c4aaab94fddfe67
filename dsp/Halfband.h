#pragma once

// The one halfband low-pass that every 2x conversion stage uses: 257 taps, a
// Kaiser-windowed ideal halfband (beta 10.5) normalised to unity gain at DC.
// Every even tap except the centre is exactly zero, so only 129 taps count.

#include <cstddef>

namespace tvo::dsp
{

inline constexpr std::size_t kHalfbandLength = 257;
inline constexpr std::size_t kHalfbandCentre = 128;
inline constexpr std::size_t kHalfbandSparseTapCount = 129;

struct HalfbandTap
{
    std::size_t index = 0;
    double coefficient = 0.0;
};

// Both tables are built once, on first use, thread-safely.
const double* halfbandCoefficients() noexcept;
// The non-zero taps in ascending index order: the odd indices and the centre.
const HalfbandTap* halfbandSparseTaps() noexcept;

// Magnitude in dB at a frequency in cycles per sample of the rate the filter
// runs at (clamped to 0..0.5); -300 for a non-finite frequency.
double halfbandMagnitudeDb(double frequency) noexcept;

} // namespace tvo::dsp
