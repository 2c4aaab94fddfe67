#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tvo::plugin
{

// A transparent switch over a switch painted in the interface artwork, bound
// to one parameter. Off, the artwork's own switch shows; on, a cyan tint.
class ArtworkParameterToggle : public juce::Button
{
public:
    ArtworkParameterToggle(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                           const juce::String& title, const juce::String& componentId);
    ~ArtworkParameterToggle() override;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    // Lets go of the button before the button goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ArtworkParameterToggle)
};

} // namespace tvo::plugin
