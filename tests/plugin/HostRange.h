#pragma once

// The host ranges of the parameter table, worked out from their definition
// (not from the plug-in's code) for the layout tests in and out of process.

#include "state/ParameterTable.h"

#include <cmath>

namespace tvo::plugin::test
{

// A logarithmic row that starts at 0 is offset by 1.
inline double logOffset(const state::ParameterSpec& spec)
{
    return spec.minimum == 0.0 ? 1.0 : 0.0;
}

// Where a value sits on the host's 0..1 travel.
inline double expectedProportion(const state::ParameterSpec& spec, double value)
{
    if (spec.scale == state::ParameterScale::logarithmic)
    {
        const double c = logOffset(spec);
        return std::log((value + c) / (spec.minimum + c)) / std::log((spec.maximum + c) / (spec.minimum + c));
    }
    return (value - spec.minimum) / (spec.maximum - spec.minimum);
}

// The value at the middle of the travel, snapped to the step grid: the
// arithmetic mean for linear rows, the geometric mean for logarithmic ones.
inline double expectedMidpoint(const state::ParameterSpec& spec)
{
    double middle = 0.5 * (spec.minimum + spec.maximum);
    if (spec.scale == state::ParameterScale::logarithmic)
    {
        const double c = logOffset(spec);
        middle = std::sqrt((spec.minimum + c) * (spec.maximum + c)) - c;
    }
    return spec.minimum + spec.step * std::round((middle - spec.minimum) / spec.step);
}

} // namespace tvo::plugin::test
