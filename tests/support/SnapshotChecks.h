#pragma once

// Checks on decoded states, shared by the state tests and the fuzz target.
// Each returns an empty string when the check holds, else what failed first.

#include "state/StateSnapshot.h"

#include <bit>
#include <cstdint>
#include <string>

namespace tvo::test
{

// -0.0 and +0.0 differ.
inline bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline std::string firstBitDifference(const state::StateSnapshot& actual, const state::StateSnapshot& expected)
{
    const auto specs = state::parameterSpecs();
    if (actual.schema != expected.schema)
        return "schema";
    for (std::size_t row = 0; row < state::kParameterCount; ++row)
        if (! sameBits(actual.values[row], expected.values[row]))
            return "live " + std::string(specs[row].id);
    for (std::size_t slot = 0; slot < state::kSlotCount; ++slot)
    {
        const auto& a = actual.comparison.slots[slot];
        const auto& b = expected.comparison.slots[slot];
        for (std::size_t row = 0; row < state::kParameterCount; ++row)
            if (! sameBits(a.values[row], b.values[row]))
                return "slot " + std::to_string(slot) + " " + std::string(specs[row].id);
        if (a.match != b.match)
            return "slot " + std::to_string(slot) + " match flags";
    }
    if (actual.comparison.selected != expected.comparison.selected)
        return "selected";
    if (actual.comparison.enabled != expected.comparison.enabled)
        return "enabled";
    if (actual.currentProgram != expected.currentProgram)
        return "current program";
    return {};
}

// What an accepted state always holds: schema 2, slot A or B selected, no
// negative program, every value valid for its row, the shared entries of both
// slots equal to the live ones and the live per-slot entries equal to the
// selected slot's.
inline std::string firstInvalidContent(const state::StateSnapshot& snapshot)
{
    if (snapshot.schema != state::kCurrentStateSchema)
        return "schema " + std::to_string(snapshot.schema);
    const auto& comparison = snapshot.comparison;
    if (comparison.selected >= state::kSlotCount)
        return "selected " + std::to_string(comparison.selected);
    if (snapshot.currentProgram < 0)
        return "current program " + std::to_string(snapshot.currentProgram);
    const auto specs = state::parameterSpecs();
    for (std::size_t row = 0; row < state::kParameterCount; ++row)
    {
        const auto& spec = specs[row];
        const std::string id(spec.id);
        if (! state::isValueValid(spec, snapshot.values[row]))
            return "live " + id + " invalid";
        for (std::size_t slot = 0; slot < state::kSlotCount; ++slot)
            if (! state::isValueValid(spec, comparison.slots[slot].values[row]))
                return "slot " + std::to_string(slot) + " " + id + " invalid";
        const bool shared = ! state::isSnapshotEligible(spec.id);
        for (std::size_t slot = 0; slot < state::kSlotCount; ++slot)
            if ((shared || slot == comparison.selected) && ! sameBits(comparison.slots[slot].values[row], snapshot.values[row]))
                return "slot " + std::to_string(slot) + " " + id + " differs from the live value";
    }
    return {};
}

} // namespace tvo::test
