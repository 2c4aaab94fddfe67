/*
 * Designs the two K-weighting biquads by the bilinear transform with frequency prewarping, so
 * their coefficients can be computed for any sample rate; each function returns them already
 * divided by a0.
 */
#include "analysis/KWeighting.h"

#include <cmath>
#include <numbers>

namespace tvo::analysis
{
namespace
{
constexpr double kShelfHighGain = 1.5848647011302448;
constexpr double kShelfBandGain = 1.2587209302323195;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kHighPassQ = 0.5003270373238773;

double prewarped(double frequencyHz, double sampleRate) noexcept
{
    // The argument reaches pi/2 when the sample rate is twice the frequency, and tan diverges
    // there. At 48000 Hz the shelf gives tan(0.110) ≈ 0.1105.
    return std::tan(std::numbers::pi * frequencyHz / sampleRate);
}
} // namespace

KWeightingSection kWeightingShelf(double sampleRate) noexcept
{
    const double k = prewarped(kKWeightingShelfHz, sampleRate);
    const double kk = k * k;
    // This is the shared denominator: dividing every coefficient by it gives the a0 = 1 form that
    // the Biquad expects.
    const double a0 = 1.0 + k / kShelfQ + kk;
    return {
        (kShelfHighGain + kShelfBandGain * k / kShelfQ + kk) / a0,
        2.0 * (kk - kShelfHighGain) / a0,
        (kShelfHighGain - kShelfBandGain * k / kShelfQ + kk) / a0,
        2.0 * (kk - 1.0) / a0,
        (1.0 - k / kShelfQ + kk) / a0,
    };
}

KWeightingSection kWeightingHighPass(double sampleRate) noexcept
{
    const double k = prewarped(kKWeightingHighPassHz, sampleRate);
    const double kk = k * k;
    const double a0 = 1.0 + k / kHighPassQ + kk;
    return {
        1.0 / a0,
        -2.0 / a0,
        1.0 / a0,
        2.0 * (kk - 1.0) / a0,
        (1.0 - k / kHighPassQ + kk) / a0,
    };
}

} // namespace tvo::analysis
