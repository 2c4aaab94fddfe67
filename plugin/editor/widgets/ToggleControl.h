#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tvo::plugin
{

// A text button that switches a toggle parameter on and off.
class ToggleControl : public juce::Component
{
public:
    // A non-empty componentId names both the control and its button.
    ToggleControl(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& title,
                  juce::Colour colour, const juce::String& componentId);
    ~ToggleControl() override;

    void resized() override;

    juce::TextButton button;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToggleControl)
};

} // namespace tvo::plugin
