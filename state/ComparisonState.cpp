/*
 * Builds a state whose two slots both start from the same value array.
 */
#include "state/ComparisonState.h"

namespace tvo::state
{

ComparisonState makeComparisonState(const ParameterValues& values) noexcept
{
    ComparisonState state;
    for (auto& slot : state.slots)
        slot.values = values;
    return state;
}

} // namespace tvo::state
