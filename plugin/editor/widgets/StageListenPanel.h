#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// The glowing panel behind the footer's listen buttons; it only paints.
class StageListenPanel : public juce::Component
{
public:
    StageListenPanel();
    ~StageListenPanel() override;

    void paint(juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StageListenPanel)
};

} // namespace tvo::plugin
