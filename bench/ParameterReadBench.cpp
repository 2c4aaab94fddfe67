#include "bench/RealTime.h"
#include "plugin/processor/CanonicalValue.h"
#include "plugin/processor/EngineMapping.h"
#include "state/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace
{
constexpr double kBlockSamples = 512.0;
constexpr double kHostRate = 48000.0;

using LiveValues = std::array<std::atomic<float>, tvo::state::kParameterCount>;

// Live values a little off their defaults, as single-precision host values.
void setLiveValues(LiveValues& live)
{
    const auto specs = tvo::state::parameterSpecs();
    for (std::size_t row = 0; row < specs.size(); ++row)
        live[row] = static_cast<float>(specs[row].defaultValue + 0.5 * specs[row].step);
}

// What the audio thread does once per block: 70 live values to canonical
// doubles, then to the engine's settings.
void canonicalEngineParametersPerBlock(benchmark::State& state)
{
    LiveValues live;
    setLiveValues(live);
    const auto specs = tvo::state::parameterSpecs();
    for (auto _ : state)
    {
        tvo::state::ParameterValues values;
        for (std::size_t row = 0; row < values.size(); ++row)
            values[row] = tvo::plugin::canonicalValue(specs[row], static_cast<double>(live[row].load()));
        auto parameters = tvo::plugin::mapEngineParameters(values, tvo::dsp::AuditionTap::fullChain);
        benchmark::DoNotOptimize(parameters);
    }
    tvo::bench::reportRealTimeFactor(state, kBlockSamples, kHostRate);
}
BENCHMARK(canonicalEngineParametersPerBlock);

// JUCE's own per-block read of 70 float parameters: each one's plain value
// through its range from the normalised value, the usual plug-in idiom.
void juceParameterReadPerBlock(benchmark::State& state)
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    for (const auto& spec : tvo::state::parameterSpecs())
        parameters.push_back(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID { juce::String(std::string(spec.id)), 1 }, juce::String(std::string(spec.name)),
            juce::NormalisableRange<float>(static_cast<float>(spec.minimum), static_cast<float>(spec.maximum),
                                           static_cast<float>(spec.step)),
            static_cast<float>(spec.defaultValue + 0.5 * spec.step)));
    for (auto _ : state)
    {
        std::array<double, tvo::state::kParameterCount> values;
        for (std::size_t row = 0; row < values.size(); ++row)
            values[row] = parameters[row]->convertFrom0to1(parameters[row]->getValue());
        benchmark::DoNotOptimize(values);
    }
    tvo::bench::reportRealTimeFactor(state, kBlockSamples, kHostRate);
}
BENCHMARK(juceParameterReadPerBlock);
} // namespace
