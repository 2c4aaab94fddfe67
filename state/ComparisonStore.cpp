/*
 * Implements every edit to the comparison state: selecting a slot, capturing live values into the
 * selected slot, overlaying a slot onto live values, and copying the selected slot over the other
 * with a single undo. copySelectedToOther saves the overwritten slot in undoBackup and records it
 * as undoTarget. replace, invalidateUndo and a changing capture into that slot clear
 * undoAvailable, so undoCopy cannot restore the backup over later edits. captureSelected and
 * valuesFor touch only rows outside the four shared parameters.
 */
#include "state/ComparisonStore.h"

namespace tvo::state
{
namespace
{
bool isPerSlotRow(std::size_t row) noexcept
{
    return isSnapshotEligible(parameterSpecs()[row].id);
}

// Meaningful only for 0 and 1, which it swaps.
std::size_t otherSlot(std::size_t slot) noexcept
{
    return 1 - slot;
}
} // namespace

ComparisonStore::ComparisonStore(const ParameterValues& values) noexcept
    : currentState(makeComparisonState(values))
{
}

void ComparisonStore::replace(const ComparisonState& newState) noexcept
{
    // A selection of 2 or more would index past the slot array later, so such a state is ignored
    // whole.
    if (newState.selected >= kSlotCount)
        return;
    currentState = newState;
    undoAvailable = false;
}

void ComparisonStore::captureSelected(const ParameterValues& liveValues) noexcept
{
    const auto selected = currentState.selected;
    auto& stored = currentState.slots[selected].values;
    for (std::size_t row = 0; row < kParameterCount; ++row)
    {
        if (! isPerSlotRow(row))
            continue;
        // Not "equal" covers NaN on either side; -0 and +0 count as equal.
        if (! (stored[row] == liveValues[row]) && selected == undoTarget)
            undoAvailable = false;
        stored[row] = liveValues[row];
    }
}

ParameterValues ComparisonStore::valuesFor(std::size_t slot, const ParameterValues& liveValues) const noexcept
{
    ParameterValues values = liveValues;
    if (slot >= kSlotCount)
        return values;
    for (std::size_t row = 0; row < kParameterCount; ++row)
        if (isPerSlotRow(row))
            values[row] = currentState.slots[slot].values[row];
    return values;
}

bool ComparisonStore::select(std::size_t slot) noexcept
{
    if (slot >= kSlotCount)
        return false;
    currentState.selected = slot;
    return true;
}

void ComparisonStore::setMatchMetadata(std::size_t slot, MatchMetadata match) noexcept
{
    if (slot < kSlotCount)
        currentState.slots[slot].match = match;
}

bool ComparisonStore::copySelectedToOther() noexcept
{
    const auto source = currentState.selected;
    // No range check: selected stays 0 or 1, since select and replace refuse anything else.
    undoTarget = otherSlot(source);
    undoBackup = currentState.slots[undoTarget];
    currentState.slots[undoTarget] = currentState.slots[source];
    undoAvailable = true;
    return true;
}

bool ComparisonStore::undoCopy() noexcept
{
    if (! undoAvailable)
        return false;
    currentState.slots[undoTarget] = undoBackup;
    undoAvailable = false;
    return true;
}

} // namespace tvo::state
