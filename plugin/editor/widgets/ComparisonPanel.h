#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

class PluginProcessor;
struct ComparisonViewState;

// The strip of A/B comparison and level-match controls: a COMPARE switch,
// slot buttons A and B, COPY (UNDO while a copy can be undone), MATCH (CANCEL
// while a measurement runs), RESET, and a one-line status read-out. Clicks
// call the processor's comparison operations directly; everything shown
// comes from the last view state handed to update. Message thread only.
class ComparisonPanel : public juce::Component
{
public:
    static constexpr const char* componentId = "comparison-panel";

    // A flat button that draws itself completely in the panel's colours: lit
    // cyan while toggled on, a faint tint while off, dimmer when disabled.
    class ComparisonActionButton : public juce::TextButton
    {
    public:
        explicit ComparisonActionButton(const juce::String& caption);
        ~ComparisonActionButton() override;

        void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComparisonActionButton)
    };

    // The processor must outlive the panel.
    explicit ComparisonPanel(PluginProcessor& processor);
    ~ComparisonPanel() override;

    // Shows a view state: toggle states, which buttons may be used, the COPY
    // and MATCH captions, and the status text with its colour.
    void update(const ComparisonViewState& view);

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

private:
    void refresh();
    void setStatus(const juce::String& text, bool warning);

    PluginProcessor& processor;
    juce::ToggleButton compareToggle { "COMPARE" };
    ComparisonActionButton slotAButton { "A" };
    ComparisonActionButton slotBButton { "B" };
    ComparisonActionButton copyButton { "COPY" };
    ComparisonActionButton matchButton { "MATCH" };
    ComparisonActionButton resetButton { "RESET" };
    juce::Label statusLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComparisonPanel)
};

} // namespace tvo::plugin
