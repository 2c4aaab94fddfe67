#pragma once

// The two comparison slots A and B as plain values. Slot values are full
// arrays of 70 in table order, but only the per-slot entries carry meaning:
// the four shared parameters are always taken from the live values.

#include "state/ParameterTable.h"

#include <array>
#include <cstddef>

namespace tvo::state
{

struct MatchMetadata
{
    bool valid = false;   // the slot holds a level-match result
    bool stale = false;   // the result no longer fits the slot's settings
    bool clamped = false; // the matched trim reached its limit

    bool operator==(const MatchMetadata&) const = default;
};

struct SlotState
{
    ParameterValues values {};
    MatchMetadata match {};

    bool operator==(const SlotState&) const = default;
};

inline constexpr std::size_t kSlotCount = 2;

struct ComparisonState
{
    std::array<SlotState, kSlotCount> slots {}; // 0 is A, 1 is B
    std::size_t selected = 0;                  // 0 or 1 in every state a store holds
    bool enabled = false;

    bool operator==(const ComparisonState&) const = default;
};

// Both slots hold the values, no match flags, slot A selected, comparison off.
ComparisonState makeComparisonState(const ParameterValues& values) noexcept;

} // namespace tvo::state
