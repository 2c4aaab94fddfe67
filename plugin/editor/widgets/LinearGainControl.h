#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tvo::plugin
{

// A caption over a vertical fader for a gain in dB (the output gain).
class LinearGainControl : public juce::Component
{
public:
    LinearGainControl(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                      const juce::String& title, juce::Colour colour);
    ~LinearGainControl() override;

    void resized() override;

    juce::Label caption;
    juce::Slider slider;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinearGainControl)
};

} // namespace tvo::plugin
