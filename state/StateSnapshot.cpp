/*
 * Looks up and updates live values by identifier while keeping the two comparison slots in step
 * with them. It also builds the default state from the parameter table's defaults.
 */
#include "state/StateSnapshot.h"

#include <limits>

namespace tvo::state
{
double StateSnapshot::value(std::string_view id) const noexcept
{
    const auto* spec = findParameter(id);
    return spec != nullptr ? values[parameterRow(*spec)] : std::numeric_limits<double>::quiet_NaN();
}

bool StateSnapshot::set(std::string_view id, double newValue) noexcept
{
    const auto* spec = findParameter(id);
    if (spec == nullptr || ! isValueValid(*spec, newValue))
        return false;

    const auto row = parameterRow(*spec);
    values[row] = newValue;
    if (isSnapshotEligible(id))
    {
        // A snapshot is plain data; one whose selection is out of range has no
        // selected slot to write to.
        if (comparison.selected < kSlotCount)
            comparison.slots[comparison.selected].values[row] = newValue;
    }
    else
    {
        // A shared row is kept equal in both slots, so switching the selected slot never changes
        // it.
        for (auto& slot : comparison.slots)
            slot.values[row] = newValue;
    }
    return true;
}

StateSnapshot defaultState() noexcept
{
    StateSnapshot snapshot;
    const auto specs = parameterSpecs();
    for (std::size_t i = 0; i < kParameterCount; ++i)
        snapshot.values[i] = specs[i].defaultValue;
    // The slots are derived from the finished live defaults, so they can only be built after the
    // loop has filled every row.
    snapshot.comparison = makeComparisonState(snapshot.values);
    return snapshot;
}

} // namespace tvo::state
