/*
 * Turns a live, float-precision parameter value into its canonical double. It snaps to the default
 * or to the nearest grid step within a tolerance derived from the parameter spec.
 */
#include "plugin/processor/CanonicalValue.h"

#include <algorithm>
#include <cmath>

namespace tvo::plugin
{
namespace
{
constexpr double kMinimumTolerance = 1e-6;
constexpr double kRelativeTolerance = 0x1p-21; // a few float steps
} // namespace

double canonicalTolerance(const state::ParameterSpec& spec) noexcept
{
    const double magnitude = std::max({ std::abs(spec.maximum - spec.minimum), std::abs(spec.defaultValue), 1.0 });
    // For a range of 0 to 100 with step 0.1, the relative term is 100 * 2^-21, about 4.8e-5, and a
    // quarter step is 0.025, so the tolerance is about 4.8e-5. A step of 0 makes the min 0, which
    // gives the 1e-6 floor.
    return std::max(kMinimumTolerance, std::min(spec.step / 4.0, kRelativeTolerance * magnitude));
}

double canonicalValue(const state::ParameterSpec& spec, double liveValue) noexcept
{
    if (! std::isfinite(liveValue))
        return spec.defaultValue;

    const double tolerance = canonicalTolerance(spec);
    if (std::abs(liveValue - spec.defaultValue) <= tolerance)
        return spec.defaultValue;

    if (spec.kind != state::ParameterKind::continuous)
        return std::round(liveValue);

    if (spec.step > 0.0)
    {
        // The product n * step, not the double nearest to the decimal.
        const double gridValue = std::clamp(std::round(liveValue / spec.step) * spec.step, spec.minimum, spec.maximum);
        if (std::abs(liveValue - gridValue) <= tolerance)
            return gridValue;
    }
    // A value off the grid by more than the tolerance is kept unchanged.
    return liveValue;
}

} // namespace tvo::plugin
