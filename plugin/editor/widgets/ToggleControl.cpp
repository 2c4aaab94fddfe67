/*
 * Wraps a single TextButton that fills the component. Clicking flips its toggle state, and the
 * attachment keeps that state and the parameter in step. The button shows the uppercase title and
 * uses the given colour while on.
 */
#include "plugin/editor/widgets/ToggleControl.h"

#include "plugin/editor/widgets/ControlSetup.h"
#include "plugin/editor/Palette.h"

namespace tvo::plugin
{

ToggleControl::ToggleControl(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                             const juce::String& title, juce::Colour colour, const juce::String& componentId)
{
    button.setButtonText(title.toUpperCase());
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonColourId, chassisBlack.brighter(0.1f));
    button.setColour(juce::TextButton::buttonOnColourId, colour);
    controls::setUpAccessibleWidget(button, title, "Toggle");

    controls::shareComponentId(*this, button, componentId);

    addAndMakeVisible(button);
    // Created after the button is fully configured, and released only when the control is
    // destroyed.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, parameterId, button);
}

ToggleControl::~ToggleControl() = default;

void ToggleControl::resized()
{
    button.setBounds(getLocalBounds());
}

} // namespace tvo::plugin
