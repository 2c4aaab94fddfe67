#pragma once

#include "plugin/editor/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// A button over a region of the interface artwork that paints only what the
// artwork lacks: its selection, an optional caption and its hover and focus
// ring. Three looks: a key cap with a number, a hollow frame, or a zone.
class ArtworkSelectionButton : public juce::Button
{
public:
    struct Style
    {
        float cornerRadius = 4.0f;
        bool noFill = false; // the zone look draws no tinted fill
        float inset = 2.0f;  // of the selected zone
        juce::Colour accent = systemCyan;
        juce::String caption;
        bool alwaysShowCaption = false;
        int number = 0; // non-zero: the key-cap look
        bool frameStyle = false;
    };

    ArtworkSelectionButton(const juce::String& title, const juce::String& componentId);
    ~ArtworkSelectionButton() override;

    const Style& getStyle() const noexcept { return style; }
    void setStyle(const Style& newStyle);

    // Mirrored into the toggle state, without notification; repaints only on
    // a change.
    void setSelected(bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void paintKeyCap(juce::Graphics& g, bool highlighted, bool down) const;
    void paintFrame(juce::Graphics& g, bool highlighted, bool down) const;
    void paintZone(juce::Graphics& g, bool highlighted, bool down) const;
    void paintCaption(juce::Graphics& g, juce::Rectangle<float> area) const;

    Style style;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ArtworkSelectionButton)
};

} // namespace tvo::plugin
