#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tvo::host
{

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int mainChannels = 2;      // 1 or 2
    int sidechainChannels = 0; // 0 (bus off), 1 or 2
    bool doublePrecision = false;
};

struct SignalLevels
{
    double peakDbfs = -300.0;
    double rmsDbfs = -300.0;

    static SignalLevels of(const juce::AudioBuffer<float>& buffer, int channels);
};

// One plug-in instance loaded from a VST3 bundle through JUCE's hosting. Use
// it on the message thread of a process that holds a juce::ScopedJuceInitialiser_GUI.
class PluginHost
{
public:
    static std::unique_ptr<PluginHost> load(const juce::File& bundle, juce::String& error);

    const juce::PluginDescription& description() const noexcept { return pluginDescription; }
    juce::AudioPluginInstance& instance() noexcept { return *plugin; }

    // Sets the bus layout and prepares; false when the plug-in refuses the layout.
    bool prepare(const RenderSettings& settings);
    const RenderSettings& renderSettings() const noexcept { return settings; }
    int latencySamples() const { return plugin->getLatencySamples(); }

    // Finds a parameter by the plug-in's own string identifier (e.g.
    // "input.trim_db"), by the host-side numeric identifier, or by name.
    juce::AudioProcessorParameter* findParameter(const juce::String& identifier) const;
    // Sets a parameter from a value as the plug-in writes it ("6", "24 dB/oct").
    bool setParameterFromText(const juce::String& identifier, const juce::String& text);
    bool setParameterNormalised(const juce::String& identifier, float normalised);

    // Runs one block of silence, in which the plug-in takes over what it has
    // queued for its audio thread (a program, for one), then the message loop
    // for a moment, as a host does between blocks: requests to re-read the
    // plug-in's parameters arrive there.
    void settle();

    juce::MemoryBlock saveState();
    void loadState(const juce::MemoryBlock& state);

    // A saved host state holds the plug-in component's own data (its
    // "IComponent" part) beside the controller's; these take it out and wrap
    // component data as a host state of its own.
    static juce::MemoryBlock componentState(const juce::MemoryBlock& hostState);
    static juce::MemoryBlock hostStateWithComponent(const juce::MemoryBlock& componentState);

    // Runs the main input (and the sidechain, when the layout has one) through
    // the plug-in in blocks of the prepared size; returns the main output.
    juce::AudioBuffer<float> render(const juce::AudioBuffer<float>& input,
                                    const juce::AudioBuffer<float>* sidechain = nullptr);

private:
    PluginHost(std::unique_ptr<juce::AudioPluginInstance> instance, juce::PluginDescription description);

    template <typename Sample>
    void renderBlocks(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>* sidechain,
                      juce::AudioBuffer<float>& output);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::PluginDescription pluginDescription;
    RenderSettings settings;
};

// The host-side identifier JUCE's VST3 client gives a parameter with this
// string identifier.
juce::String vst3ParameterIdFor(const juce::String& identifier);

} // namespace tvo::host
