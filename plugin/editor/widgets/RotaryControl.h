#pragma once

#include "plugin/editor/ValueFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tvo::plugin
{

// A knob bound to one parameter, with a caption above and its value text
// below. In artwork mode it loses both and sits over a knob painted in the
// interface artwork: its zones are given in artwork pixels (1672 x 941) and
// mapped onto the parent's current size, and it may draw its own value
// readout box.
class RotaryControl : public juce::Component
{
public:
    // Component property holding the mapped readout box as "x y w h".
    static constexpr const char* artworkReadoutProperty = "artwork-readout";

    RotaryControl(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& title,
                  juce::Colour colour, ValueFormat format);
    ~RotaryControl() override;

    // Switches to artwork mode for good; the readout box is drawn only when
    // showReadout is true and a readout zone is set.
    void setArtworkMode(bool showReadout);
    void setArtworkRingColour(juce::Colour colour);

    ValueFormat getFormat() const noexcept { return format; }
    bool isArtworkMode() const noexcept { return artworkMode; }
    bool showsReadout() const noexcept { return showReadout; }
    // The readout zone in this control's own pixels (empty without one).
    juce::Rectangle<float> getReadoutBounds() const noexcept { return readoutBounds; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void moved() override;

    juce::Slider slider;
    std::function<void()> onDragStarted;
    // In artwork pixels; the owner writes them, then calls resized().
    juce::Rectangle<float> hitZone;
    juce::Rectangle<float> readoutZone;
    juce::Label caption;

private:
    void layOutArtwork();

    const ValueFormat format;
    bool artworkMode = false;
    bool showReadout = false;
    juce::Rectangle<float> readoutBounds;
    // Declared last so that it lets go of the slider before the slider goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RotaryControl)
};

} // namespace tvo::plugin
