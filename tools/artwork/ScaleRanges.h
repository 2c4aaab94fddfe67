#pragma once

// The range of a parameter whose knob the artwork paints a scale for, straight
// from the parameter table.

#include "state/ParameterTable.h"
#include "tools/artwork/KnobScale.h"

#include <string_view>

namespace tvo::artwork
{

consteval ScaleRange scaleRangeOf(std::string_view parameterId)
{
    const auto& spec = state::parameterSpecs()[state::parameterIndex(parameterId)];
    return { spec.minimum, spec.maximum, spec.scale == state::ParameterScale::logarithmic };
}

} // namespace tvo::artwork
