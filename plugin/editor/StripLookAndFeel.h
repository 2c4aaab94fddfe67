#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// Draws every standard widget of the editor in the strip's palette. Knobs come
// in two styles: the console knob (metal body inside a value arc) and, for
// sliders whose property "artworkHitZone" is true, a dark face with a glowing
// ring that sits over a knob painted in the interface artwork. Disabled
// buttons inside the comparison panel are drawn muted.
class StripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Slider properties that select and colour the artwork-style knob.
    static constexpr const char* artworkHitZoneProperty = "artworkHitZone";
    static constexpr const char* artworkRingColourProperty = "artworkRingColour";
    // Component identifier of the panel whose disabled buttons are muted.
    static constexpr const char* comparisonPanelId = "comparison-panel";

    StripLookAndFeel();
    ~StripLookAndFeel() override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Font getLabelFont(juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                          float endAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StripLookAndFeel)
};

} // namespace tvo::plugin
