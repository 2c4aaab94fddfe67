/*
 * Entry point for the plugin. It declares a required stereo main input and output and an optional
 * stereo sidechain, and builds the parameter tree from createParameterLayout. Both precision
 * callbacks forward to one template, which passes the main input through unchanged.
 */
#include "plugin/PluginProcessor.h"

namespace tvo::plugin
{

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), false)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState(*this, nullptr, "RerizEtripState", createParameterLayout())
{
    // Binding must follow the valueTreeState construction above, because the raw values come from
    // its parameters.
    bindRawParameterValues();
}

PluginProcessor::~PluginProcessor() = default;

const juce::String PluginProcessor::getName() const
{
    return "Tarvo's Zuzuz";
}

void PluginProcessor::prepareToPlay(double, int) {}

void PluginProcessor::releaseResources() {}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process(buffer);
}

void PluginProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    process(buffer);
}

template <typename Sample>
void PluginProcessor::process(juce::AudioBuffer<Sample>& buffer)
{
    // Channels at or above the main input count are cleared. In JUCE's buffer these include any
    // sidechain channels and outputs that have no input.
    const auto inputChannels = getMainBusNumInputChannels();
    for (auto channel = inputChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}

bool PluginProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [](const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    // Input and output must match and be mono or stereo, so mono-to-stereo layouts are refused.
    if (mainIn != mainOut || ! monoOrStereo(mainOut))
        return false;

    // Input bus 1 is the sidechain. It may be disabled, mono or stereo.
    const auto sidechain = layouts.getChannelSet(true, 1);
    return sidechain.isDisabled() || monoOrStereo(sidechain);
}

} // namespace tvo::plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's factory; the caller takes ownership of the new processor.
    return new tvo::plugin::PluginProcessor();
}
