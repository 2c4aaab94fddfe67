#pragma once

// The content of a saved state: the live values and both comparison slots.

#include "state/ComparisonState.h"
#include "state/ParameterTable.h"

#include <string_view>

namespace tvo::state
{

inline constexpr int kCurrentStateSchema = 2;

struct StateSnapshot
{
    int schema = kCurrentStateSchema; // 1 or 2; snapshots made here carry 2
    ParameterValues values {};        // canonical live values
    ComparisonState comparison {};
    // The factory program last chosen, which the edits in the values may have
    // changed since; 0 when the text records none (schema 2 only).
    int currentProgram = 0;

    // The live value of the identifier, or a quiet NaN for one not in the table.
    double value(std::string_view id) const noexcept;

    // Stores a valid value by identifier into the live values and, for a
    // per-slot parameter, into the selected slot; a shared parameter goes into
    // both slots. False, and nothing changes, for an unknown identifier or a
    // value the row does not accept.
    bool set(std::string_view id, double newValue) noexcept;

    bool operator==(const StateSnapshot&) const = default;
};

// Schema 2, every row at its default, both slots at the defaults.
StateSnapshot defaultState() noexcept;

} // namespace tvo::state
