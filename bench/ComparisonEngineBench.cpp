// The strip case with comparison on: the background slot's engine runs on a
// copy of every block beside the heard one, so the load is about twice a
// single strip's. Beside it, the same engine with comparison off, and two
// juce::dsp strips doing the same job (one on a copy of the block).
//
// Counters: rt_factor (processing time over audio time) and slowest_block
// (the slowest block's time over its real-time budget), as for the strip.

#include "bench/StripBenchCase.h"
#include "dsp/ComparisonEngine.h"

#include <array>
#include <memory>

namespace
{
using tvo::bench::JuceStrip;
using tvo::bench::kHostBlock;
using tvo::bench::noise;
using tvo::bench::realisticStrip;
using tvo::bench::runBlocks;
using tvo::dsp::ComparisonEngine;

template <typename T>
void comparison(benchmark::State& state, bool compare, std::size_t channels)
{
    constexpr double rate = 48000.0;
    const std::size_t total = static_cast<std::size_t>(10.0 * rate);
    const auto input = noise<T>(channels, total);
    auto work = input;
    ComparisonEngine::SlotRecords slots { realisticStrip(1), realisticStrip(1) };
    slots[1].compressor.thresholdDbfs = -18.0;
    slots[1].filters.bands[2].gainDb = 2.0;
    auto engine = std::make_unique<ComparisonEngine>();
    engine->restoreState(slots, tvo::dsp::ComparisonSlot::a, compare);
    engine->prepare(rate, kHostBlock, channels);
    std::array<T*, 2> pointers {};
    runBlocks(state, rate, total, [&](std::size_t offset) {
        for (std::size_t c = 0; c < channels; ++c)
            pointers[c] = work[c].data() + offset;
        engine->process(pointers.data(), channels, kHostBlock);
    });
    state.counters["slots_processed"] = static_cast<double>(engine->diagnostics().slotsProcessed);
}

void comparisonFloat(benchmark::State& state, bool compare, std::size_t channels)
{
    comparison<float>(state, compare, channels);
}

void comparisonDouble(benchmark::State& state, bool compare, std::size_t channels)
{
    comparison<double>(state, compare, channels);
}

BENCHMARK_CAPTURE(comparisonFloat, on_stereo_48k_high, true, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(comparisonDouble, on_stereo_48k_high, true, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(comparisonFloat, on_mono_48k_high, true, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(comparisonFloat, off_stereo_48k_high, false, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

void juceStripPair(benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const std::size_t total = static_cast<std::size_t>(10.0 * rate);
    const auto input = noise<float>(2, total);
    auto work = input;
    std::array<std::vector<float>, 2> copy { std::vector<float>(kHostBlock), std::vector<float>(kHostBlock) };
    auto heard = std::make_unique<JuceStrip>();
    auto background = std::make_unique<JuceStrip>();
    heard->prepare(rate);
    background->prepare(rate);
    std::array<float*, 2> pointers {};
    std::array<float*, 2> copyPointers { copy[0].data(), copy[1].data() };
    runBlocks(state, rate, total, [&](std::size_t offset) {
        pointers = { work[0].data() + offset, work[1].data() + offset };
        for (std::size_t c = 0; c < 2; ++c)
            std::copy_n(pointers[c], kHostBlock, copyPointers[c]);
        background->process(copyPointers.data());
        heard->process(pointers.data());
    });
}
BENCHMARK(juceStripPair)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
