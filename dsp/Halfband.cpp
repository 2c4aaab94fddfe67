/*
 * Builds the shared halfband filter on first use: each tap is the ideal halfband impulse response
 * at its offset from the centre times a Kaiser window, and the taps are then scaled to sum to 1.
 * The sparse table is drawn from the dense one, and the magnitude function evaluates the dense
 * taps' frequency response directly.
 */
#include "dsp/Halfband.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace tvo::dsp
{
namespace
{
constexpr double kKaiserBeta = 10.5;
constexpr double kBesselTolerance = 2.220446049250313e-16; // 2^-52
constexpr int kBesselMaximumTerms = 40;
constexpr double kInverseHalfLength = 0.0078125;           // 1 / 128

// Modified Bessel function of the first kind, order 0, from its power series;
// takes (z/2)^2 so the caller decides how that square is formed.
double besselI0(double halfArgumentSquared) noexcept
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= kBesselMaximumTerms; ++k)
    {
        // Each term is the previous one times q / k^2, so term k is q^k / (k!)^2 without forming
        // factorials; the series stops once a term no longer changes the sum, or after 40 terms.
        term = term * halfArgumentSquared / static_cast<double>(k * k);
        sum += term;
        if (term <= sum * kBesselTolerance)
            break;
    }
    return sum;
}

double kaiserWindow(int offset, double denominator) noexcept
{
    // Offsets run from -128 to 128, so x spans -1 to 1 and the window's ends fall on the outermost
    // taps.
    const double x = static_cast<double>(offset) * kInverseHalfLength;
    const double z = kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - x * x));
    const double halfZ = z / 2.0;
    // The denominator is I0(beta), so the window is exactly 1 at the centre.
    return besselI0(halfZ * halfZ) / denominator;
}

double idealHalfband(int offset) noexcept
{
    if (offset == 0)
        return 0.5;
    if (offset % 2 == 0)
        return 0.0;
    // Odd offsets give sin(pi k / 2) / (pi k): offset 1 gives 1/pi, offset 3 gives -1/(3 pi).
    const double angle = static_cast<double>(offset) * std::numbers::pi;
    return std::sin(angle / 2.0) / angle;
}

std::array<double, kHalfbandLength> designHalfband() noexcept
{
    const double halfBeta = kKaiserBeta / 2.0;
    const double denominator = besselI0(halfBeta * halfBeta);

    std::array<double, kHalfbandLength> taps {};
    double sum = 0.0;
    for (std::size_t n = 0; n < kHalfbandLength; ++n)
    {
        const int offset = static_cast<int>(n) - static_cast<int>(kHalfbandCentre);
        taps[n] = idealHalfband(offset) * kaiserWindow(offset, denominator);
        sum += taps[n];
    }
    // Dividing by the sum sets the DC gain to exactly 1.
    for (auto& tap : taps)
        tap /= sum;
    return taps;
}

std::array<HalfbandTap, kHalfbandSparseTapCount> makeSparseTaps(const double* taps) noexcept
{
    std::array<HalfbandTap, kHalfbandSparseTapCount> sparse {};
    std::size_t count = 0;
    for (std::size_t n = 0; n < kHalfbandLength && count < sparse.size(); ++n)
        if (! (taps[n] == 0.0))
            sparse[count++] = { n, taps[n] };
    return sparse;
}
} // namespace

const double* halfbandCoefficients() noexcept
{
    static const auto taps = designHalfband();
    return taps.data();
}

const HalfbandTap* halfbandSparseTaps() noexcept
{
    static const auto sparse = makeSparseTaps(halfbandCoefficients());
    return sparse.data();
}

double halfbandMagnitudeDb(double frequency) noexcept
{
    if (! std::isfinite(frequency))
        return -300.0;

    const double f = std::clamp(frequency, 0.0, 0.5);
    const double* taps = halfbandCoefficients();
    std::complex<double> response {};
    for (std::size_t n = 0; n < kHalfbandLength; ++n)
        response += taps[n] * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(n));
    // The 1e-15 floor keeps a zero response from reaching log10, so the result never falls below
    // -300 dB.
    return 20.0 * std::log10(std::max(std::abs(response), 1e-15));
}

} // namespace tvo::dsp
