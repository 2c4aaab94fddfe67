#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace tvo::plugin::test
{

// A bare processor that owns a parameter tree with a few rows shaped like the
// plug-in's own (identifiers, ranges, steps and defaults); the editor's
// controls bind to it as they bind to the real processor's tree.
class TreeProcessor final : public juce::AudioProcessor
{
public:
    TreeProcessor() : tree(*this, nullptr, "PARAMETERS", createLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        using Float = juce::AudioParameterFloat;
        auto continuous = [](const char* id, float minimum, float maximum, float step, float defaultValue) {
            return std::make_unique<Float>(juce::ParameterID { id, 1 }, id,
                                           juce::NormalisableRange<float>(minimum, maximum, step), defaultValue);
        };

        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add(continuous("input.trim_db", -24.0f, 24.0f, 0.1f, 0.0f));
        layout.add(continuous("output.gain_db", -60.0f, 12.0f, 0.1f, 0.0f));
        layout.add(continuous("filter.hp.frequency_hz", 20.0f, 500.0f, 0.01f, 40.0f));
        layout.add(continuous("eq.low.gain_db", -18.0f, 18.0f, 0.1f, 0.0f));
        layout.add(continuous("comp.ratio", 1.0f, 20.0f, 0.01f, 2.0f));
        layout.add(continuous("comp.attack_ms", 0.1f, 100.0f, 0.01f, 20.0f));
        layout.add(std::make_unique<juce::AudioParameterChoice>(
            juce::ParameterID { "filter.hp.slope", 1 }, "High Pass Slope",
            juce::StringArray { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct" }, 1));
        layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "global.bypass", 1 }, "Bypass", false));
        return layout;
    }

    // Sets a parameter to a value in its own unit, as the host would.
    void set(const char* id, float value)
    {
        auto* parameter = tree.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    float get(const char* id) const { return tree.getRawParameterValue(id)->load(); }

    const juce::String getName() const override { return "Tree"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

// Keeps JUCE's message manager and a parameter tree alive for each test.
class ParameterTreeTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    TreeProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.tree;
};

} // namespace tvo::plugin::test
