#pragma once

#include "plugin/processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace tvo::plugin::test
{

// A bare processor that owns the plug-in's own parameter tree, so the editor's
// controls bind to exactly the rows they bind to in the plug-in, without the
// processor's engine behind them.
class TreeProcessor final : public juce::AudioProcessor
{
public:
    TreeProcessor() : tree(*this, nullptr, "PARAMETERS", createLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        return PluginProcessor::createParameterLayout();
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
