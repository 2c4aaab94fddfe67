#pragma once

// The host holds parameter values in single precision. Before a value is
// stored in a slot, saved, compared or mapped to engine settings it is turned
// back into the exact double the table means: a value within a small
// tolerance of the default or of the step grid takes that value, toggles and
// choices take the nearest integer.

#include "state/ParameterTable.h"

namespace tvo::plugin
{

// max(1e-6, min(step / 4, 2^-21 * max(|maximum - minimum|, |default|, 1))):
// a few float steps at the row's magnitude, never more than a quarter step.
double canonicalTolerance(const state::ParameterSpec& spec) noexcept;

// A non-finite value (a host may hand one through) gives the default, so
// nothing downstream ever sees a NaN that a saved state could not hold.
double canonicalValue(const state::ParameterSpec& spec, double liveValue) noexcept;

} // namespace tvo::plugin
