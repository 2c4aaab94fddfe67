#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// The on/off region of a module in the interface artwork. While the module is
// on it draws nothing (the artwork shows it as painted); while it is off it
// covers the region with a dark plate on which a dimmed copy of the same
// artwork lines up with the picture behind the editor. Its component is a
// little larger than the zone, for plate, shadow and focus ring, while clicks
// count only on the zone and a small margin.
class ModuleEngageBadge : public juce::Button
{
public:
    ModuleEngageBadge(const juce::String& title, const juce::String& componentId);
    ~ModuleEngageBadge() override;

    // Mirrored into the toggle state, without notification; repaints only on
    // a change.
    void setEngaged(bool shouldBeEngaged);
    bool isEngaged() const noexcept { return engaged; }

    // The interface artwork (a juce::Image shares its pixels, so every badge
    // may hold the editor's decoded picture) and the module's zone in artwork
    // pixels.
    void setArtworkZone(const juce::Image& interfaceArtwork, juce::Rectangle<float> artworkZone);
    const juce::Image& getArtwork() const noexcept { return artwork; }
    juce::Rectangle<float> getZone() const noexcept { return zone; }

    // The zone in this badge's own pixels.
    juce::Rectangle<float> outline() const;

    bool hitTest(int x, int y) override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool engaged = false;
    juce::Image artwork;
    juce::Rectangle<float> zone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModuleEngageBadge)
};

} // namespace tvo::plugin
