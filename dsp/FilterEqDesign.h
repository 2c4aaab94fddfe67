#pragma once

// Designs of the cut filters and the four-band equaliser as eight second-order
// sections, and the complex response of those same sections. The editor draws
// filterEqTransfer, the model processes fillCoefficients: both start from the
// same sanitised settings, so the curve shown is the curve heard.
//
// Bells and shelves follow the Audio EQ Cookbook; the cut slopes are
// Butterworth cascades with a bilinear first-order section for odd orders.
// Everything is computed in double and allocates nothing.

#include "dsp/BiquadCoefficients.h"
#include "dsp/EngineParameters.h"

#include <array>
#include <complex>
#include <cstddef>

namespace tvo::dsp
{

// Fixed layout of a bank: two high-pass sections, two low-pass sections, then
// one section per equaliser band (low, low-mid, high-mid, high).
inline constexpr std::size_t kFilterEqSectionCount = 8;
inline constexpr std::size_t kHighPassFirstSection = 0;
inline constexpr std::size_t kLowPassFirstSection = 2;
inline constexpr std::size_t kFirstBandSection = 4;

using BiquadBank = std::array<BiquadCoefficients, kFilterEqSectionCount>;

// The Q a bell is designed with. Musical mode narrows the bell as its gain
// grows, up to 1.75 times the set Q at 18 dB.
double effectiveBellQ(double q, double gainDb, EqMode mode) noexcept;

int slopeDbPerOctave(CutSlope slope) noexcept;

// Response of the whole bank at one frequency. A bad sample rate reports a
// flat 1 + 0i; the frequency is held inside 0 .. 0.499 * sampleRate.
std::complex<double> filterEqTransfer(const FilterEqConfig& config, double frequencyHz, double sampleRate) noexcept;

// Building blocks of the designs. Only the filter model and the tests use
// them; everyone else goes through filterEqTransfer or FilterEqModel.
namespace detail
{
// Settings made safe for a rate: non-finite fields take their defaults,
// everything is clamped, frequencies are capped below Nyquist.
FilterEqConfig sanitize(FilterEqConfig config, double sampleRate) noexcept;

// Sanitises for the rate and overwrites all eight sections; sections the
// settings do not need are the identity.
void fillCoefficients(const FilterEqConfig& config, double sampleRate, BiquadBank& bank) noexcept;

// One cut filter as two sections (the second is the identity for 6 and
// 12 dB/oct).
std::array<BiquadCoefficients, 2> designCut(bool highPass, double sampleRate, double cornerHz, CutSlope slope) noexcept;

// Finite, every coefficient below 16 in magnitude, both poles strictly inside
// the unit circle.
bool validCoefficients(const BiquadCoefficients& coefficients) noexcept;
} // namespace detail

} // namespace tvo::dsp
