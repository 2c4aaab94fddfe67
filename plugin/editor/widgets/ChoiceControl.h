#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tvo::plugin
{

// A caption over a combo box that lists a choice parameter's labels.
class ChoiceControl : public juce::Component
{
public:
    // A non-empty componentId names both the control and its combo box.
    ChoiceControl(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& title,
                  juce::Colour colour, const juce::String& componentId);
    ~ChoiceControl() override;

    void resized() override;

    juce::ComboBox comboBox;
    juce::Label caption;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChoiceControl)
};

} // namespace tvo::plugin
