#pragma once

#include <algorithm>
#include <cmath>

namespace tvo::plugin
{

// The peak meters show linear amplitude on a decibel scale from -60 dBFS to
// 0 dBFS: position 0 at -60 dBFS and below, 1 at full scale, above 1 for
// louder peaks.
inline double meterPosition(float level)
{
    constexpr double floorLevel = 0.001; // -60 dBFS
    constexpr double rangeDb = 60.0;
    return (20.0 * std::log10(std::max(static_cast<double>(level), floorLevel)) + rangeDb) / rangeDb;
}

// A peak as a meter takes it. The processor's peaks come from raw host
// samples, which may be infinite; an infinite peak reads as full scale, since
// a meter that decays by a factor would otherwise stay lit for good.
inline float meterPeak(float peak)
{
    if (std::isnan(peak))
        return 0.0f;
    if (std::isinf(peak))
        return peak > 0.0f ? 1.0f : 0.0f;
    return peak;
}

} // namespace tvo::plugin
