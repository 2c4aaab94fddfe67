#pragma once

// Settings sanitising shared by the stage models: a non-finite value takes its
// fallback, then the value is clamped to its range.

#include <algorithm>
#include <cmath>

namespace tvo::dsp
{

inline double finiteOr(double value, double fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}

inline double finiteClamped(double value, double fallback, double lowest, double highest) noexcept
{
    return std::clamp(finiteOr(value, fallback), lowest, highest);
}

} // namespace tvo::dsp
