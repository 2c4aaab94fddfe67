#pragma once

// Builds the comparison engines the comparison tests share.

#include "dsp/ComparisonEngine.h"
#include "tests/support/AllocationCounter.h"

#include <limits>
#include <memory>

namespace tvo::test
{

// Engines live on the heap: four processing states are too large for a stack.
inline std::unique_ptr<dsp::ComparisonEngine> preparedComparison(const dsp::ComparisonEngine::SlotRecords& slots,
                                                                 dsp::ComparisonSlot selected, bool compare,
                                                                 std::size_t channels, double rate,
                                                                 std::size_t block)
{
    auto engine = std::make_unique<dsp::ComparisonEngine>();
    engine->restoreState(slots, selected, compare);
    engine->prepare(rate, block, channels);
    return engine;
}

// Allocations one strip engine's preparation makes.
inline std::size_t stripPreparationAllocations(const dsp::EngineParameters& parameters, double rate,
                                               std::size_t block, std::size_t channels)
{
    auto engine = std::make_unique<dsp::StripEngine>();
    engine->setParameters(parameters);
    AllocationFailure probe(std::numeric_limits<std::size_t>::max());
    engine->prepare(rate, block, channels);
    return probe.allocations();
}

// A comparison engine whose background engine failed to prepare: allocation
// runs out `extra` allocations after the selected engine's preparation.
inline std::unique_ptr<dsp::ComparisonEngine> withoutBackground(const dsp::ComparisonEngine::SlotRecords& slots,
                                                                dsp::ComparisonSlot selected, double rate,
                                                                std::size_t block, std::size_t channels,
                                                                std::size_t extra = 0)
{
    const std::size_t allowed
        = stripPreparationAllocations(slots[selected == dsp::ComparisonSlot::b ? 1 : 0], rate, block, channels);
    auto engine = std::make_unique<dsp::ComparisonEngine>();
    engine->restoreState(slots, selected, true);
    AllocationFailure failure(allowed + extra);
    engine->prepare(rate, block, channels);
    return engine;
}

} // namespace tvo::test
