#pragma once

// Slot numbers as the processor keeps them (0 A, anything else B) and as the
// engine takes them.

#include "dsp/EngineParameters.h"

#include <cstddef>
#include <cstdint>

namespace tvo::plugin
{

constexpr dsp::ComparisonSlot toComparisonSlot(std::int64_t slot) noexcept
{
    return slot == 0 ? dsp::ComparisonSlot::a : dsp::ComparisonSlot::b;
}

constexpr std::size_t toSlotIndex(std::int64_t slot) noexcept
{
    return slot == 0 ? 0 : 1;
}

// A slot's bit in a publication's match-reset mask: 1 for A, 2 for B.
constexpr std::uint8_t slotMaskBit(std::size_t slot) noexcept
{
    return slot == 0 ? 1 : 2;
}

} // namespace tvo::plugin
