/*
 * Helpers that each set up one part of a parameter control: caption look, accessibility and focus,
 * shared identifiers, value box colours, range and caption layout. They keep no state of their
 * own, so each call acts only on the components passed to it.
 */
#include "plugin/editor/widgets/ControlSetup.h"

#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"

#include <algorithm>

namespace tvo::plugin::controls
{
namespace
{
constexpr int captionHeight = 17;
} // namespace

void setUpCaption(juce::Label& caption, const juce::String& title, juce::Colour accent, float fontHeight,
                  juce::Justification justification)
{
    // Setting the text with dontSendNotification does not fire the label's change listeners.
    caption.setText(title.toUpperCase(), juce::dontSendNotification);
    caption.setJustificationType(justification);
    caption.setFont(makeFont(fontHeight, juce::Font::bold));
    caption.setColour(juce::Label::textColourId, accent.brighter(0.2f));
}

void setUpAccessibleWidget(juce::Component& widget, const juce::String& title, const juce::String& verb)
{
    widget.setName(title);
    widget.setTitle(title);
    // For example, the verb "Adjust" and the title "Width" give "Adjust Width".
    widget.setDescription(verb + " " + title);
    widget.setWantsKeyboardFocus(true);
}

void shareComponentId(juce::Component& control, juce::Component& widget, const juce::String& componentId)
{
    // An empty identifier leaves both components' existing IDs untouched.
    if (componentId.isEmpty())
        return;
    control.setComponentID(componentId);
    widget.setComponentID(componentId);
}

void setUpTextBox(juce::Slider& slider, int width, int height)
{
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, width, height);
    slider.setColour(juce::Slider::textBoxTextColourId, primaryText);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, chassisBlack);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

void applyParameterRange(juce::Slider& slider, juce::AudioProcessorValueTreeState& tree,
                         const juce::String& parameterId)
{
    // An unknown parameter leaves the slider's current range as it was. An interval of 0 makes the
    // slider continuous.
    if (const auto* parameter = tree.getParameter(parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        slider.setRange(range.start, range.end, range.interval);
    }
}

void layOutUnderCaption(juce::Label& caption, juce::Component& widget, juce::Rectangle<int> area)
{
    // An area shorter than 17 pixels goes wholly to the caption and leaves the widget zero height.
    // A 40-pixel area gives the caption 17 and the widget 23.
    caption.setBounds(area.removeFromTop(std::min(captionHeight, area.getHeight())));
    widget.setBounds(area);
}

} // namespace tvo::plugin::controls
