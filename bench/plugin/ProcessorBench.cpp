// The whole processor callback beside the bare comparison engine it drives,
// at 48 kHz High, stereo, host blocks of 512, every stage engaged, with
// comparison off (one strip engine) and on (both run). The processor adds
// the meters, the command drain and the stable-parameter gate (70 canonical
// values mapped to engine settings every block); its figure over the engine's
// is that overhead.
//
// Counter rt_factor: processing time over audio time (0.05 is 5 % of a core).

#include "bench/RealTime.h"
#include "dsp/ComparisonEngine.h"
#include "plugin/processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <random>
#include <string_view>
#include <utility>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kSeconds = 10.0;
constexpr double kNoiseRms = 0.12589254117941673; // -18 dBFS

// Every stage engaged, as the strip engine's own benchmark sets it up.
constexpr std::pair<std::string_view, float> kEngagedStrip[] {
    { "global.quality", 1.0f },          { "colour.input.enabled", 1.0f },  { "colour.input.drive_db", 6.0f },
    { "colour.input.amount", 35.0f },    { "colour.output.enabled", 1.0f }, { "colour.output.drive_db", 3.0f },
    { "colour.output.amount", 20.0f },   { "filter.hp.enabled", 1.0f },     { "filter.hp.frequency_hz", 60.0f },
    { "filter.hp.slope", 3.0f },         { "filter.lp.enabled", 1.0f },     { "filter.lp.frequency_hz", 16000.0f },
    { "filter.lp.slope", 3.0f },         { "eq.low.gain_db", 3.0f },        { "eq.low_mid.gain_db", -4.0f },
    { "eq.high_mid.gain_db", 5.0f },     { "eq.high.gain_db", -6.0f },      { "comp.enabled", 1.0f },
    { "comp.threshold_dbfs", -24.0f },   { "comp.ratio", 3.0f },            { "comp.detector", 1.0f },
    { "comp.release_mode", 1.0f },       { "comp.sc_hp_enabled", 1.0f },    { "comp.sc_hp_hz", 100.0f },
    { "gate.enabled", 1.0f },            { "gate.threshold_dbfs", -50.0f }, { "output.width", 120.0f },
    { "match.enabled", 1.0f },           { "match.trim_db", -1.5f },
};

juce::AudioBuffer<float> noise(int samples)
{
    std::mt19937 generator(7);
    const auto peak = static_cast<float>(kNoiseRms * std::sqrt(3.0));
    std::uniform_real_distribution<float> uniform(-peak, peak);
    juce::AudioBuffer<float> signal(2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            signal.setSample(c, i, uniform(generator));
    return signal;
}

std::unique_ptr<tvo::plugin::PluginProcessor> engagedProcessor()
{
    auto processor = std::make_unique<tvo::plugin::PluginProcessor>();
    for (const auto& [id, value] : kEngagedStrip)
    {
        auto* parameter = processor->valueTreeState.getParameter(juce::String(std::string(id)));
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
    processor->setRateAndBufferSizeDetails(kRate, kBlock);
    processor->prepareToPlay(kRate, kBlock);
    return processor;
}

void processorCallback(benchmark::State& state, bool compare)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = engagedProcessor();
    // Both slots engaged, as in the bare engine's case.
    processor->copySelectedComparisonSlot();
    processor->setCompareEnabled(compare);
    const auto input = noise(static_cast<int>(kSeconds * kRate));
    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int offset = 0; offset + kBlock <= input.getNumSamples(); offset += kBlock)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom(c, 0, input, c, offset, kBlock);
            processor->processBlock(block, midi);
        }
        benchmark::ClobberMemory();
    }
    tvo::bench::reportRealTimeFactor(state, input.getNumSamples() / kBlock * kBlock, kRate);
}

void bareEngine(benchmark::State& state, bool compare)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto settings = engagedProcessor()->engineParameters();
    auto engine = std::make_unique<tvo::dsp::ComparisonEngine>();
    engine->restoreState({ settings, settings }, tvo::dsp::ComparisonSlot::a, compare);
    engine->prepare(kRate, kBlock, 2);
    const auto input = noise(static_cast<int>(kSeconds * kRate));
    juce::AudioBuffer<float> block(2, kBlock);
    for (auto _ : state)
    {
        for (int offset = 0; offset + kBlock <= input.getNumSamples(); offset += kBlock)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom(c, 0, input, c, offset, kBlock);
            engine->process(block.getArrayOfWritePointers(), 2, kBlock);
        }
        benchmark::ClobberMemory();
    }
    tvo::bench::reportRealTimeFactor(state, input.getNumSamples() / kBlock * kBlock, kRate);
}

BENCHMARK_CAPTURE(bareEngine, comparison_off, false)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(processorCallback, comparison_off, false)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareEngine, comparison_on, true)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(processorCallback, comparison_on, true)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
} // namespace
