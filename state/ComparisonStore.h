#pragma once

// Owns the comparison state and makes every change to it, with a one-step undo
// of copying the selected slot onto the other. Plain value type, not
// thread-safe: the owner serialises access and works on copies.

#include "state/ComparisonState.h"
#include "state/ParameterTable.h"

#include <cstddef>

namespace tvo::state
{

class ComparisonStore
{
public:
    explicit ComparisonStore(const ParameterValues& values) noexcept;

    const ComparisonState& state() const noexcept { return currentState; }

    // Takes the state over and drops the undo; a state whose selection is not
    // 0 or 1 is ignored entirely.
    void replace(const ComparisonState& newState) noexcept;
    void invalidateUndo() noexcept { undoAvailable = false; }

    // Stores the per-slot entries of the live values into the selected slot.
    // Changing the slot the last copy overwrote drops the undo.
    void captureSelected(const ParameterValues& liveValues) noexcept;

    // The live values with the slot's per-slot entries in place of the live
    // ones; the shared entries stay live. Any slot index above 1 gives the
    // live values unchanged.
    ParameterValues valuesFor(std::size_t slot, const ParameterValues& liveValues) const noexcept;

    bool select(std::size_t slot) noexcept;
    void setEnabled(bool enabled) noexcept { currentState.enabled = enabled; }
    void setMatchMetadata(std::size_t slot, MatchMetadata match) noexcept;

    bool copyUndoAvailable() const noexcept { return undoAvailable; }
    bool copySelectedToOther() noexcept;
    bool undoCopy() noexcept;

private:
    ComparisonState currentState;
    SlotState undoBackup {};
    std::size_t undoTarget = 0;
    bool undoAvailable = false;
};

} // namespace tvo::state
