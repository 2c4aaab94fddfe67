#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Set-up steps that the editor's parameter controls share.
namespace tvo::plugin::controls
{

// Caption over a control: the title in upper case, bold, in the accent
// brightened a little.
void setUpCaption(juce::Label& caption, const juce::String& title, juce::Colour accent, float fontHeight,
                  juce::Justification justification);

// Name, accessible title and description (verb + title, e.g. "Adjust Width"),
// and keyboard focus for the widget a control owns.
void setUpAccessibleWidget(juce::Component& widget, const juce::String& title, const juce::String& verb);

// A non-empty identifier names both the control and the widget it owns.
void shareComponentId(juce::Component& control, juce::Component& widget, const juce::String& componentId);

// The value box under a knob or fader: editable, dark, without outline.
void setUpTextBox(juce::Slider& slider, int width, int height);

// Takes the parameter's range (start, end, interval) when the tree has it.
void applyParameterRange(juce::Slider& slider, juce::AudioProcessorValueTreeState& tree,
                         const juce::String& parameterId);

// The caption as a strip of at most 17 pixels on top, the widget below it.
void layOutUnderCaption(juce::Label& caption, juce::Component& widget, juce::Rectangle<int> area);

} // namespace tvo::plugin::controls
