#pragma once

// A processor in-process, with a view of the command channel's inside for the
// tests (ProcessorProbe is the processor's test friend) and helpers that play
// host: set parameters as a host does, prepare, and run blocks.

#include "plugin/processor/PluginProcessor.h"
#include "state/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string_view>

namespace tvo::plugin::test
{

struct ProcessorProbe
{
    using CommandType = PluginProcessor::CommandType;
    using ComparisonCommand = PluginProcessor::ComparisonCommand;

    // A publication of the committed store over the live values, as the
    // comparison operations make them.
    static bool publish(PluginProcessor& p, CommandType type = CommandType::PublishState, bool restore = false,
                        bool cancelMatch = false)
    {
        const std::lock_guard lock(p.stateMutex);
        return p.publishStateLocked(p.comparisonStore, p.canonicalValues(), type, restore, cancelMatch, 0, false);
    }

    static bool publishStore(PluginProcessor& p, const state::ComparisonStore& next,
                             const state::ParameterValues& values)
    {
        const std::lock_guard lock(p.stateMutex);
        return p.publishStateLocked(next, values, CommandType::PublishState, false, false, 0, false);
    }

    static bool enqueue(PluginProcessor& p, const ComparisonCommand& command)
    {
        const std::lock_guard lock(p.stateMutex);
        return p.enqueueComparisonCommand(command);
    }

    // The audio thread's side, run by the test thread while no block runs.
    static void drain(PluginProcessor& p) { p.drainComparisonCommands(); }
    static auto stable(const PluginProcessor& p) { return p.stableEngineParameters(); }
    static void tick(PluginProcessor& p) { p.timerCallback(); }
    static bool timerRunning(const PluginProcessor& p) { return p.isTimerRunning(); }

    static int queued(const PluginProcessor& p) { return p.commandFifo.getNumReady(); }
    static bool overflow(const PluginProcessor& p) { return p.commandOverflow.load(); }
    static std::uint64_t publishSequence(const PluginProcessor& p) { return p.publishSequence.load(); }
    static std::uint64_t appliedSequence(const PluginProcessor& p) { return p.appliedSequence.load(); }
    static std::uint64_t statusSequence(const PluginProcessor& p) { return p.statusSequence.load(); }
    static std::uint64_t captureSequence(const PluginProcessor& p) { return p.captureSequence.load(); }
    static std::uint64_t preparationChanges(const PluginProcessor& p) { return p.preparationChanges.load(); }
    static std::uint64_t settingEdits(const PluginProcessor& p, std::size_t slot) { return p.settingEdits[slot].load(); }
    static std::uint64_t slotEdits(const PluginProcessor& p, std::size_t slot) { return p.slotEdits[slot].load(); }
    static bool levelMatchActive(const PluginProcessor& p) { return p.levelMatchActive.load(); }
    static bool engineResyncPending(const PluginProcessor& p) { return p.engineResyncPending; }
    static analysis::LevelMatchPhase matchStatus(const PluginProcessor& p, std::size_t slot)
    {
        return p.matchStatus[slot];
    }
    static state::ComparisonState store(const PluginProcessor& p)
    {
        const std::lock_guard lock(p.stateMutex);
        return p.comparisonStore.state();
    }
    static const state::ComparisonStore& committedStore(const PluginProcessor& p) { return p.comparisonStore; }
    static const dsp::ComparisonEngine& engine(const PluginProcessor& p) { return p.comparisonEngine; }

    // What the audio side last published, overridden where a rule that reads
    // only the published status is tested on its own.
    static void publishStatus(PluginProcessor& p, dsp::ComparisonStatus status, std::int32_t audible)
    {
        p.audioStatus.store(static_cast<std::uint8_t>(status));
        p.audibleSlot.store(audible);
    }
    static std::uint8_t audioStatus(const PluginProcessor& p) { return p.audioStatus.load(); }
};

inline const state::ParameterSpec& specOf(std::string_view id)
{
    const auto* spec = state::findParameter(id);
    EXPECT_NE(spec, nullptr) << id;
    return *spec;
}

inline std::size_t rowOf(std::string_view id)
{
    return state::parameterRow(specOf(id));
}

inline juce::RangedAudioParameter& hostParameter(PluginProcessor& p, std::string_view id)
{
    auto* parameter = p.valueTreeState.getParameter(juce::String(std::string(id)));
    EXPECT_NE(parameter, nullptr) << id;
    return *parameter;
}

// Sets a parameter in its own unit, as a host or the editor does.
inline void setParameter(PluginProcessor& p, std::string_view id, double value)
{
    auto& parameter = hostParameter(p, id);
    parameter.setValueNotifyingHost(parameter.convertTo0to1(static_cast<float>(value)));
}

inline double parameterValue(const PluginProcessor& p, std::string_view id)
{
    return p.canonicalParameterValue(rowOf(id));
}

// Prepares as JUCE's plug-in clients do: rate and block size first.
inline void prepare(PluginProcessor& p, double rate, int block, int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.inputBuses.add(juce::AudioChannelSet::disabled());
    layout.outputBuses.add(set);
    EXPECT_TRUE(p.setBusesLayout(layout));
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
}

// Deterministic noise in [-amplitude, amplitude].
class NoiseSource
{
public:
    explicit NoiseSource(double amplitude, std::uint32_t seed = 7) : amplitude(amplitude), state(seed) {}

    template <typename Sample>
    void fill(juce::AudioBuffer<Sample>& buffer, int channels)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < channels; ++c)
            {
                state = state * 1664525u + 1013904223u;
                buffer.setSample(c, i, static_cast<Sample>(amplitude * (static_cast<double>(state >> 8) / 8388608.0 - 1.0)));
            }
    }

private:
    double amplitude;
    std::uint32_t state;
};

// Runs blocks of noise (or silence) through the processor; returns the last block.
inline juce::AudioBuffer<float> runBlocks(PluginProcessor& p, int blocks, int blockSize, double amplitude = 0.1,
                                          int channels = 2)
{
    thread_local NoiseSource noise(1.0);
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        if (amplitude > 0.0)
        {
            noise.fill(buffer, channels);
            buffer.applyGain(static_cast<float>(amplitude));
        }
        p.processBlock(buffer, midi);
    }
    return buffer;
}

// Runs until the audio side reports the background run finished (at least
// one block, so that the last publication is taken over), at a rate low
// enough that its two seconds pass quickly.
inline void runUntilReady(PluginProcessor& p, int blockSize = 512)
{
    const auto ready = static_cast<std::uint8_t>(dsp::ComparisonStatus::ready);
    runBlocks(p, 1, blockSize);
    for (int b = 0; b < 400 && ProcessorProbe::audioStatus(p) != ready; ++b)
        runBlocks(p, 1, blockSize);
    ASSERT_EQ(ProcessorProbe::audioStatus(p), ready);
}

// Runs a callback on the thread that changes one parameter. A hook added
// after the processor's own listener runs before it (JUCE calls listeners
// last-added first), between the new value going live and its notification.
class ParameterHook final : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ParameterHook(PluginProcessor& p, const char* id, std::function<void()> hook)
        : processor(p), identifier(id), action(std::move(hook))
    {
        processor.valueTreeState.addParameterListener(identifier, this);
    }
    ~ParameterHook() override { processor.valueTreeState.removeParameterListener(identifier, this); }
    ParameterHook(const ParameterHook&) = delete;
    ParameterHook& operator=(const ParameterHook&) = delete;

    void parameterChanged(const juce::String&, float) override { action(); }

private:
    PluginProcessor& processor;
    juce::String identifier;
    std::function<void()> action;
};

// Keeps JUCE's message manager alive around each processor.
class ProcessorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
};

} // namespace tvo::plugin::test
