/*
 * Picks how many cascaded 2x stages bring a host rate to the common rate: two at or below 50 kHz,
 * one up to 100 kHz, none above, plus one for High quality. A non-finite or out-of-range rate
 * returns the profile invalid, with factor 1 and common rate 0. Latency adds 128 host samples for
 * the first stage, halved for each further one.
 */
#include "dsp/QualityProfile.h"

#include <cmath>

namespace tvo::dsp
{
namespace
{
// Band edges: a rate on an edge belongs to the lower band.
constexpr double kUpperEdgeOfLowBand = 50000.0;
constexpr double kUpperEdgeOfMiddleBand = 100000.0;

constexpr std::size_t kHalfbandStageLatency = 128;

std::size_t standardStagesFor(double hostRate) noexcept
{
    if (hostRate <= kUpperEdgeOfLowBand)
        return 2;
    if (hostRate <= kUpperEdgeOfMiddleBand)
        return 1;
    return 0;
}
} // namespace

std::size_t conversionLatency(std::size_t stages) noexcept
{
    std::size_t latency = 0;
    for (std::size_t k = 0; k < stages; ++k)
        latency += kHalfbandStageLatency >> k;
    return latency;
}

QualityProfile selectQualityProfile(double hostRate, Quality quality) noexcept
{
    QualityProfile profile;
    profile.quality = quality;
    profile.hostRate = hostRate;

    if (! std::isfinite(hostRate) || hostRate < kMinimumHostRate || hostRate > kMaximumHostRate)
        return profile;

    const bool high = quality == Quality::high;
    profile.stages = standardStagesFor(hostRate) + (high ? 1 : 0);
    profile.factor = std::size_t { 1 } << profile.stages;
    profile.latency = conversionLatency(profile.stages);
    profile.commonRate = hostRate * static_cast<double>(profile.factor);
    profile.valid = true;
    return profile;
}

} // namespace tvo::dsp
