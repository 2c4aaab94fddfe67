#pragma once

#include "dsp/EngineParameters.h"
#include "state/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tvo::plugin
{

class PluginProcessor final : public juce::AudioProcessor
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // "global.bypass", which the VST3 client offers the host as its bypass switch.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // One host parameter per table row, in table order.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Live host values as exact canonical doubles; lock-free and allocation-free,
    // so the audio thread may call them. The row index must be below 70.
    double canonicalParameterValue(std::size_t row) const noexcept;
    state::ParameterValues canonicalValues() const noexcept;

    // Engine settings from 70 values plus the current audition tap.
    dsp::EngineParameters engineParameters(const state::ParameterValues& values) const noexcept;
    dsp::EngineParameters engineParameters() const noexcept;
    dsp::FilterEqConfig currentFilterEqConfig() const noexcept;
    dsp::CompressorConfig currentCompressorConfig() const noexcept;

    // The listen tap chosen in the editor: processor state, not a parameter.
    dsp::AuditionTap auditionTap() const noexcept;
    void setAuditionTap(dsp::AuditionTap tap) noexcept;

private:
    template <typename Sample>
    void process(juce::AudioBuffer<Sample>& buffer);

    void bindRawParameterValues();

    juce::AudioProcessorValueTreeState valueTreeState;
    std::array<std::atomic<float>*, state::kParameterCount> rawParameterValues {};
    std::atomic<std::int32_t> currentAuditionTap { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};

} // namespace tvo::plugin
