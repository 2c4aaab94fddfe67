/*
 * Runtime lookups over the parameter table: finding a row by identifier, checking a value against
 * its row, and testing whether an identifier is one of the shared parameters.
 */
#include "state/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace tvo::state
{
namespace
{
constexpr double kIntegerTolerance = 1e-12;
} // namespace

const ParameterSpec* findParameter(std::string_view id) noexcept
{
    const auto specs = parameterSpecs();
    // Linear scan of all 70 rows; the first match wins.
    const auto found = std::find_if(specs.begin(), specs.end(), [id](const ParameterSpec& spec) { return spec.id == id; });
    return found != specs.end() ? &*found : nullptr;
}

bool isValueValid(const ParameterSpec& spec, double value) noexcept
{
    if (! std::isfinite(value) || value < spec.minimum || value > spec.maximum)
        return false;
    if (spec.kind == ParameterKind::continuous)
        return true;
    // For toggles and choices, 1.0000000000001 passes (off by 1e-13), while 1.001 fails.
    return std::abs(value - std::round(value)) <= kIntegerTolerance;
}

bool isSnapshotEligible(std::string_view id) noexcept
{
    return std::find(kGlobalParameterIds.begin(), kGlobalParameterIds.end(), id) == kGlobalParameterIds.end();
}

} // namespace tvo::state
