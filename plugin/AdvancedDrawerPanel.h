#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// The dark background of the advanced-controls drawer. Clicks go through it
// to the controls laid over it.
class AdvancedDrawerPanel : public juce::Component
{
public:
    AdvancedDrawerPanel();
    ~AdvancedDrawerPanel() override;

    void paint(juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AdvancedDrawerPanel)
};

} // namespace tvo::plugin
