/*
 * Draws a module's off state over the interface artwork and limits clicks to the module's zone.
 * Every method maps the zone from artwork pixels into this badge's pixels through ArtworkMapping,
 * so the plate, dimmed artwork, outline and hit area all follow the badge's size. Painted sizes
 * are multiplied by the vertical scale k. Until setArtworkZone is called, the zone is an empty
 * rectangle at the origin.
 */
#include "plugin/editor/widgets/ModuleEngageBadge.h"

#include "plugin/editor/widgets/ArtworkButtonState.h"
#include "plugin/editor/ArtworkGeometry.h"
#include "plugin/editor/ArtworkMapping.h"
#include "plugin/editor/widgets/ControlSetup.h"
#include "plugin/editor/Palette.h"

namespace tvo::plugin
{
namespace
{
constexpr float dimmedArtworkOpacity = 0.32f;
} // namespace

ModuleEngageBadge::ModuleEngageBadge(const juce::String& title, const juce::String& componentId)
    : juce::Button(title)
{
    controls::setUpAccessibleWidget(*this, title, "Select");
    setComponentID(componentId);
}

ModuleEngageBadge::~ModuleEngageBadge() = default;

void ModuleEngageBadge::setEngaged(bool shouldBeEngaged)
{
    setMirroredFlag(*this, engaged, shouldBeEngaged);
}

void ModuleEngageBadge::setArtworkZone(const juce::Image& interfaceArtwork, juce::Rectangle<float> artworkZone)
{
    artwork = interfaceArtwork;
    zone = artworkZone;
    repaint();
}

juce::Rectangle<float> ModuleEngageBadge::outline() const
{
    return zone.transformedBy(ArtworkMapping::forComponent(*this).toTransform());
}

bool ModuleEngageBadge::hitTest(int x, int y)
{
    // The margin is given in artwork pixels and is scaled like the zone, so the slack for clicks
    // grows and shrinks with the editor.
    const auto margin = artwork::moduleBadgeHitMargin * ArtworkMapping::forComponent(*this).scaleY;
    const auto area = outline().expanded(margin);
    const auto px = static_cast<float>(x);
    const auto py = static_cast<float>(y);
    // The right and bottom edges are exclusive, so an area from 10 to 20 accepts x values 10
    // through 19.
    return px >= area.getX() && py >= area.getY() && px < area.getRight() && py < area.getBottom();
}

void ModuleEngageBadge::paintButton(juce::Graphics& g, bool, bool)
{
    const auto mapping = ArtworkMapping::forComponent(*this);
    const auto k = mapping.scaleY;
    const auto zoneOutline = outline();

    if (!engaged)
    {
        juce::Path plate;
        plate.addRoundedRectangle(zoneOutline.expanded(7.0f * k), 16.0f * k);
        // The shadow is drawn first, so the nearly opaque plate then covers its inner part and
        // only the spread around the edges stays visible.
        juce::DropShadow(chassisBlack, juce::roundToInt(6.0f * k), {}).drawForPath(g, plate);
        g.setColour(chassisBlack.withAlpha(0.97f));
        g.fillPath(plate);

        if (artwork.isValid())
        {
            const juce::Graphics::ScopedSaveState state(g);
            juce::Path window;
            window.addRoundedRectangle(zoneOutline.reduced(3.5f * k), 5.5f * k);
            g.reduceClipRegion(window);
            g.setOpacity(dimmedArtworkOpacity);
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.drawImageTransformed(artwork, mapping.toTransform());
        }

        g.setColour(steelEdge.withAlpha(0.55f));
        g.drawRoundedRectangle(zoneOutline.reduced(0.75f * k), 9.0f * k, 1.5f * k);
    }

    // The focus ring is drawn in both states. Its radius and offset scale with k, but its stroke
    // width stays 1.5 pixels.
    if (hasKeyboardFocus(true))
    {
        g.setColour(primaryText.withAlpha(0.78f));
        g.drawRoundedRectangle(zoneOutline.expanded(3.0f * k), 12.0f * k, 1.5f);
    }
}

} // namespace tvo::plugin
