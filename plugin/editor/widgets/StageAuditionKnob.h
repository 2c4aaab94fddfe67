#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// A numbered listen button in the footer: a small metal knob under the word
// LISTEN, glowing while its point of the chain is the one being heard.
class StageAuditionKnob : public juce::Button
{
public:
    StageAuditionKnob(const juce::String& title, const juce::String& componentId, int number);
    ~StageAuditionKnob() override;

    // Mirrored into the toggle state, without notification; repaints only on
    // a change.
    void setActive(bool shouldBeActive);
    bool isActive() const noexcept { return active; }
    int getNumber() const noexcept { return number; }

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool active = false;
    const int number;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StageAuditionKnob)
};

} // namespace tvo::plugin
