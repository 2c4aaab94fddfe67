/*
 * Wraps one VST3 plug-in instance so that it can be driven offline. load finds and instantiates
 * the bundle's first type, and prepare sets the bus layout, precision, rate and block size. render
 * pushes a whole buffer through processBlock in block-sized pieces. Parameters are found by the
 * plug-in's string identifier through the VST3 numeric form JUCE gives it. State moves either as
 * the host's binary blob or as the component chunk inside it. render, settle and renderBlocks size
 * their buffers from the settings stored by the last successful prepare. SignalLevels::of measures
 * peak and RMS in dB.
 */
#include "tools/host/PluginHost.h"

#include <cmath>

namespace tvo::host
{

SignalLevels SignalLevels::of(const juce::AudioBuffer<float>& buffer, int channels)
{
    double peak = 0.0, sumOfSquares = 0.0;
    std::size_t count = 0;
    // Only the first `channels` channels are measured, capped at the buffer's own channel count.
    // count totals the samples over all of them.
    for (int channel = 0; channel < std::min(channels, buffer.getNumChannels()); ++channel)
    {
        const auto* samples = buffer.getReadPointer(channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            peak = std::max(peak, static_cast<double>(std::abs(samples[i])));
            sumOfSquares += static_cast<double>(samples[i]) * samples[i];
            ++count;
        }
    }
    // Silence maps to -300 dB instead of minus infinity. A peak of 0.5 gives -6.02 dB.
    const auto toDb = [](double value) { return value > 0.0 ? 20.0 * std::log10(value) : -300.0; };
    // The RMS is taken over every measured sample of every channel together, not averaged per
    // channel.
    return { toDb(peak), count > 0 ? toDb(std::sqrt(sumOfSquares / static_cast<double>(count))) : -300.0 };
}

juce::String vst3ParameterIdFor(const juce::String& identifier)
{
    // JUCE's VST3 client: the string identifier's hash with the sign bit
    // cleared (its default "Studio One compatible" parameter identifiers).
    const auto hash = static_cast<juce::uint32>(identifier.hashCode()) & 0x7fffffffu;
    return juce::String(hash);
}

std::unique_ptr<PluginHost> PluginHost::load(const juce::File& bundle, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    // The instance is made at 48 kHz with 512-sample blocks; prepare later applies the real
    // settings.
    auto instance = format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
    if (instance == nullptr)
        return nullptr;

    return std::unique_ptr<PluginHost>(new PluginHost(std::move(instance), *types[0]));
}

PluginHost::PluginHost(std::unique_ptr<juce::AudioPluginInstance> instance, juce::PluginDescription description)
    : plugin(std::move(instance)), pluginDescription(std::move(description))
{
}

bool PluginHost::prepare(const RenderSettings& newSettings)
{
    // Resources are released before the layout changes; prepareToPlay runs again below.
    plugin->releaseResources();

    const auto channelSet = [](int channels)
    {
        switch (channels)
        {
            // Any channel count above 1 maps to stereo, so asking for 6 gives 2.
            case 0: return juce::AudioChannelSet::disabled();
            case 1: return juce::AudioChannelSet::mono();
            default: return juce::AudioChannelSet::stereo();
        }
    };

    auto layout = plugin->getBusesLayout();
    // The main bus is the first input and output bus. A plug-in lacking either is refused.
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference(0) = channelSet(newSettings.mainChannels);
    layout.outputBuses.getReference(0) = channelSet(newSettings.mainChannels);
    // The second input bus is treated as the sidechain. Asking for sidechain channels on a plug-in
    // with only one input bus fails.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference(1) = channelSet(newSettings.sidechainChannels);
    else if (newSettings.sidechainChannels > 0)
        return false;

    if (! plugin->setBusesLayout(layout))
        return false;

    plugin->setProcessingPrecision(newSettings.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                               : juce::AudioProcessor::singlePrecision);
    plugin->setRateAndBufferSizeDetails(newSettings.sampleRate, newSettings.blockSize);
    plugin->prepareToPlay(newSettings.sampleRate, newSettings.blockSize);
    // Settings are stored only after every step has succeeded. A failed prepare keeps the old
    // settings, but the plug-in's resources have already been released.
    settings = newSettings;
    return true;
}

juce::AudioProcessorParameter* PluginHost::findParameter(const juce::String& identifier) const
{
    const auto hashed = vst3ParameterIdFor(identifier);
    // The first pass matches the hashed VST3 id, or the raw identifier itself. The second pass
    // falls back to the parameter's display name.
    for (auto* parameter : plugin->getParameters())
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
        const auto hostId = hosted != nullptr ? hosted->getParameterID() : juce::String();
        if (hostId == hashed || hostId == identifier)
            return parameter;
    }
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName(1024) == identifier)
            return parameter;
    return nullptr;
}

bool PluginHost::setParameterFromText(const juce::String& identifier, const juce::String& text)
{
    auto* parameter = findParameter(identifier);
    if (parameter == nullptr)
        return false;
    // The plug-in's own text parsing turns the text into a normalised value, which is then set
    // with host notification.
    parameter->setValueNotifyingHost(parameter->getValueForText(text));
    return true;
}

bool PluginHost::setParameterNormalised(const juce::String& identifier, float normalised)
{
    auto* parameter = findParameter(identifier);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost(normalised);
    return true;
}

void PluginHost::settle()
{
    // One block of silence lets the audio side take in pending parameter changes. The 20 ms
    // message loop then delivers asynchronous updates.
    juce::AudioBuffer<float> silence(settings.mainChannels, settings.blockSize);
    silence.clear();
    render(silence);
    constexpr int kMessageLoopMilliseconds = 20;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(kMessageLoopMilliseconds);
}

juce::MemoryBlock PluginHost::saveState()
{
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    return state;
}

void PluginHost::loadState(const juce::MemoryBlock& state)
{
    plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

namespace
{
const char* const kHostStateTag = "VST3PluginState";
const char* const kComponentTag = "IComponent";
} // namespace

juce::MemoryBlock PluginHost::componentState(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    // Unwraps JUCE's binary XML. An empty block comes back if the data is not XML or lacks either
    // tag.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml != nullptr && xml->hasTagName(kHostStateTag))
        if (const auto* part = xml->getChildByName(kComponentTag))
            component.fromBase64Encoding(part->getAllSubText());
    return component;
}

juce::MemoryBlock PluginHost::hostStateWithComponent(const juce::MemoryBlock& componentState)
{
    juce::XmlElement xml(kHostStateTag);
    // The inverse of componentState: the component state is stored as base64 text in an IComponent
    // child.
    xml.createNewChildElement(kComponentTag)->addTextElement(componentState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(xml, hostState);
    return hostState;
}

juce::AudioBuffer<float> PluginHost::render(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>* sidechain)
{
    // The output has mainChannels channels and the input's length, cleared, so any unwritten
    // sample stays zero.
    juce::AudioBuffer<float> output(settings.mainChannels, input.getNumSamples());
    output.clear();
    if (settings.doublePrecision)
        renderBlocks<double>(input, sidechain, output);
    else
        renderBlocks<float>(input, sidechain, output);
    return output;
}

template <typename Sample>
void PluginHost::renderBlocks(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>* sidechain,
                              juce::AudioBuffer<float>& output)
{
    // processBlock works in place on one buffer, so it needs room for the larger of the input and
    // output channel counts.
    const auto totalChannels = std::max(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    const auto sidechainChannels = sidechain != nullptr ? settings.sidechainChannels : 0;
    juce::AudioBuffer<Sample> block(totalChannels, settings.blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += settings.blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512, then 488.
        const auto length = std::min(settings.blockSize, input.getNumSamples() - start);
        // avoidReallocating keeps the storage when a short last block shrinks the buffer.
        block.setSize(totalChannels, length, false, false, true);
        block.clear();
        for (int channel = 0; channel < settings.mainChannels; ++channel)
            for (int i = 0; i < length; ++i)
                block.setSample(channel, i, static_cast<Sample>(input.getSample(std::min(channel, input.getNumChannels() - 1), start + i)));
        for (int channel = 0; channel < sidechainChannels; ++channel)
            for (int i = 0; i < length; ++i)
                block.setSample(settings.mainChannels + channel, i,
                                static_cast<Sample>(sidechain->getSample(std::min(channel, sidechain->getNumChannels() - 1), start + i)));

        // An empty MIDI buffer is passed with every block.
        plugin->processBlock(block, midi);

        for (int channel = 0; channel < settings.mainChannels; ++channel)
            for (int i = 0; i < length; ++i)
                output.setSample(channel, start + i, static_cast<float>(block.getSample(channel, i)));
    }
}

} // namespace tvo::host
