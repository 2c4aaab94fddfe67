#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// A section plate of the console layout: a graphite plate with a bevelled
// title tab, accent marks and two screws. The section's controls are its
// children.
class ConsolePanel : public juce::Component
{
public:
    ConsolePanel(const juce::String& title, juce::Colour accent, const juce::String& componentId);
    ~ConsolePanel() override;

    const juce::String& getPanelTitle() const noexcept { return title; }
    juce::Colour getAccent() const noexcept { return accent; }

    void paint(juce::Graphics& g) override;

private:
    const juce::String title;
    const juce::Colour accent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConsolePanel)
};

} // namespace tvo::plugin
