/*
 * Builds a caption over a vertical fader that is bound to one host parameter through a slider
 * attachment, and shows the fader's value as signed decibels.
 */
#include "plugin/editor/widgets/LinearGainControl.h"

#include "plugin/editor/widgets/ControlSetup.h"
#include "plugin/editor/ValueFormat.h"

namespace tvo::plugin
{
namespace
{
constexpr int textBoxWidth = 82;
constexpr int textBoxHeight = 23;
} // namespace

LinearGainControl::LinearGainControl(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                     const juce::String& title, juce::Colour colour)
{
    controls::setUpCaption(caption, title, colour, 10.5f, juce::Justification::centred);
    addAndMakeVisible(caption);

    slider.setSliderStyle(juce::Slider::LinearVertical);
    controls::setUpTextBox(slider, textBoxWidth, textBoxHeight);
    slider.setColour(juce::Slider::trackColourId, colour);
    controls::setUpAccessibleWidget(slider, title, "Adjust");
    controls::applyParameterRange(slider, tree, parameterId);
    addAndMakeVisible(slider);
    // The attachment is held by pointer and is destroyed with the control, which ends the link
    // between the slider and the parameter.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, parameterId, slider);

    // Installed after the attachment, which sets its own text function.
    slider.textFromValueFunction = [](double value) { return formatSignedDb(value); };
    // Redraws the text box right away, so the current value shows in the new format instead of
    // waiting for the next change.
    slider.updateText();
}

LinearGainControl::~LinearGainControl() = default;

void LinearGainControl::resized()
{
    controls::layOutUnderCaption(caption, slider, getLocalBounds());
}

} // namespace tvo::plugin
