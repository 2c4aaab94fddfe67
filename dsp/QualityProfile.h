#pragma once

// How far a host rate is oversampled to reach the common rate at which the
// colour, filter and dynamics stages run.

#include "dsp/EngineParameters.h"

#include <cstddef>

namespace tvo::dsp
{

inline constexpr double kMinimumHostRate = 8000.0;
inline constexpr double kMaximumHostRate = 384000.0;

struct QualityProfile
{
    bool valid = false;
    Quality quality = Quality::standard; // as asked for, even when out of range
    double hostRate = 0.0;
    double commonRate = 0.0;             // hostRate * factor, 0 when not valid
    std::size_t factor = 1;              // 1, 2, 4 or 8
    std::size_t stages = 0;              // cascaded 2x stages: log2(factor)
    std::size_t latency = 0;             // host samples, up and down together

    bool operator==(const QualityProfile&) const = default;
};

// Valid for finite rates from 8 kHz to 384 kHz; High (1) doubles the factor of
// Standard, and any quality other than High counts as Standard.
QualityProfile selectQualityProfile(double hostRate, Quality quality) noexcept;

// Each 2x stage delays by 128 samples at its higher rate on the way up and again
// on the way down, which is 128 >> k host samples for stage k.
std::size_t conversionLatency(std::size_t stages) noexcept;

} // namespace tvo::dsp
