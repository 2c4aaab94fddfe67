#pragma once

#include "plugin/editor/EditorPictures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tvo::plugin
{

class PluginProcessor;
class EqResponseComponent;

// The plug-in window: the interface artwork stretched over the whole window
// with live controls over it (or the console layout when the artwork is
// missing), refreshed from the processor by a 30 Hz timer. Everything it
// shows it polls on the message thread; the audio thread never calls it.
class PluginEditor : public juce::AudioProcessorEditor,
                     private juce::Timer,
                     private juce::ComponentMovementWatcher
{
public:
    static constexpr int minimumWidth = 1244;
    static constexpr int minimumHeight = 700;
    static constexpr int maximumWidth = 2000;
    static constexpr int maximumHeight = 1126;
    static constexpr int defaultWidth = 1504;
    static constexpr int defaultHeight = 847;
    static constexpr int refreshRateHz = 30;

    explicit PluginEditor(PluginProcessor& processor);
    // With the given pictures instead of the embedded ones (an invalid
    // interface artwork selects the console layout).
    PluginEditor(PluginProcessor& processor, const EditorPictures& pictures);
    ~PluginEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Read-only views of the editor's state, for inspection.
    EqResponseComponent& responseGraph() noexcept;
    bool referenceArtworkLoaded() const noexcept;
    double referenceAspectRatio() const noexcept;
    // 1 compressor, 2 equaliser, 3 distortion: the footer key of the display mode.
    int selectedTarget() const noexcept;
    // 2 while the drawer is open, else 0 (EQ) or 1 (compressor) by the display mode, -1 otherwise.
    int selectedModule() const noexcept;
    int selectedAudition() const noexcept;

    struct Impl;

private:
    void timerCallback() override;
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;

    void refreshFromProcessor();

    std::unique_ptr<Impl> body;
    // A refresh is owed to the screen: the next paint runs it first.
    bool refreshPending = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditor)
};

} // namespace tvo::plugin
