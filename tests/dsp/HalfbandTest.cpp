/*
 * Checks three things: the 257 halfband coefficients against a Kaiser-windowed ideal halfband
 * recomputed here, the sparse tap list taken from them, and the dB magnitude response at key
 * frequencies. The magnitude checks include out-of-range and non-finite frequencies.
 */
#include "dsp/Halfband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tvo::dsp
{
namespace
{
constexpr int kCentre = 128;

// The windowed ideal halfband before normalisation, from the standard
// library's own Bessel function rather than a power series.
double unnormalisedTap(int n)
{
    // For m = 1 the ideal tap is sin(pi/2) / pi, about 0.318; the window uses beta 10.5 over a
    // half-length of 128, so x runs from -1 to 1.
    const int m = n - kCentre;
    const double ideal = m == 0 ? 0.5 : std::sin(m * std::numbers::pi / 2.0) / (m * std::numbers::pi);
    const double x = m / 128.0;
    return ideal * std::cyl_bessel_i(0.0, 10.5 * std::sqrt(1.0 - x * x)) / std::cyl_bessel_i(0.0, 10.5);
}

TEST(Halfband, TapsAreANormalisedKaiserHalfband)
{
    const double* taps = halfbandCoefficients();

    double sum = 0.0;
    for (int n = 0; n < 257; ++n)
        sum += taps[n];
    EXPECT_NEAR(sum, 1.0, 1e-15);

    double reference = 0.0;
    for (int n = 0; n < 257; ++n)
        reference += unnormalisedTap(n);
    for (int n = 0; n < 257; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(taps[n], taps[256 - n]);
        // Even offsets from the centre give the sine of a whole multiple of pi, and the table must
        // hold them as exact zeros, not tiny residues.
        if (n % 2 == 0 && n != kCentre)
            EXPECT_EQ(taps[n], 0.0);
        else
            EXPECT_NEAR(taps[n] / (unnormalisedTap(n) / reference), 1.0, 1e-12);
    }
}

TEST(Halfband, SparseTapsAreTheOddTapsAndTheCentreInOrder)
{
    const double* taps = halfbandCoefficients();
    const HalfbandTap* sparse = halfbandSparseTaps();

    std::size_t expectedIndex = 1;
    for (std::size_t i = 0; i < 129; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sparse[i].index, expectedIndex);
        EXPECT_EQ(sparse[i].coefficient, taps[expectedIndex]);
        EXPECT_NE(sparse[i].coefficient, 0.0);
        // Expected order is odd indexes 1 to 127, then the centre 128, then odd indexes from 129
        // on, so the step is one only around the centre; 129 entries in all.
        expectedIndex += (expectedIndex == 127 || expectedIndex == 128) ? 1 : 2;
    }
}

TEST(Halfband, MagnitudeAtDcHalfRateAndStopband)
{
    EXPECT_NEAR(halfbandMagnitudeDb(0.0), 0.0, 1e-9);
    EXPECT_NEAR(halfbandMagnitudeDb(0.25), 20.0 * std::log10(0.5), 1e-3);
    EXPECT_NEAR(halfbandMagnitudeDb(0.2), 0.0, 1e-3); // passband

    double worstStopband = -1000.0;
    for (double f = 0.263; f <= 0.5; f += 0.0005)
        worstStopband = std::max(worstStopband, halfbandMagnitudeDb(f));
    EXPECT_LE(worstStopband, -99.5); // -99.8 dB right at the band edge, deeper beyond
    EXPECT_GT(worstStopband, -200.0);

    // Frequencies are clamped into 0 to 0.5, not folded, so -0.1 reads as DC; NaN and infinity
    // give the -300 dB floor.
    EXPECT_EQ(halfbandMagnitudeDb(-0.1), halfbandMagnitudeDb(0.0));
    EXPECT_EQ(halfbandMagnitudeDb(0.9), halfbandMagnitudeDb(0.5));
    EXPECT_EQ(halfbandMagnitudeDb(std::numeric_limits<double>::quiet_NaN()), -300.0);
    EXPECT_EQ(halfbandMagnitudeDb(std::numeric_limits<double>::infinity()), -300.0);
}
} // namespace
} // namespace tvo::dsp
