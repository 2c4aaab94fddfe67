#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// The dark background of the advanced-controls drawer. The controls laid
// over it take their own clicks; the rest of its area takes the clicks so
// that nothing it covers can be reached through it.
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
