/*
 * A button over a region of the artwork that paints only the state the artwork lacks. paintButton
 * picks one of three looks from the Style: a key cap when number is non-zero, otherwise a hollow
 * frame when frameStyle is set, otherwise a zone. The selection comes from setSelected through
 * setMirroredFlag, not from clicks. Every look draws the hover and focus ring through
 * showsInteractionRing. The key cap and the frame scale with the button's height, while the zone
 * and the caption use fixed pixel sizes.
 */
#include "plugin/editor/widgets/ArtworkSelectionButton.h"

#include "plugin/editor/widgets/ArtworkButtonState.h"
#include "plugin/editor/widgets/ControlSetup.h"
#include "plugin/editor/Fonts.h"

#include <algorithm>

namespace tvo::plugin
{
namespace
{
// Key cap and frame are drawn for a 48-pixel-high button and scale with it.
constexpr float designHeight = 48.0f;
const juce::Colour captionColour { 174, 255, 255 };

// The interaction ring is stronger while the button is held down.
float ringAlpha(bool down)
{
    return down ? 0.95f : 0.64f;
}

// Gives the integer rectangle used for the caption text, with position and size each rounded to
// the nearest pixel.
juce::Rectangle<int> roundedToWholePixels(juce::Rectangle<float> area)
{
    return { juce::roundToInt(area.getX()), juce::roundToInt(area.getY()), juce::roundToInt(area.getWidth()),
             juce::roundToInt(area.getHeight()) };
}
} // namespace

ArtworkSelectionButton::ArtworkSelectionButton(const juce::String& title, const juce::String& componentId)
    : juce::Button(title)
{
    controls::setUpAccessibleWidget(*this, title, "Select");
    setComponentID(componentId);
}

ArtworkSelectionButton::~ArtworkSelectionButton() = default;

void ArtworkSelectionButton::setStyle(const Style& newStyle)
{
    style = newStyle;
    repaint();
}

void ArtworkSelectionButton::setSelected(bool shouldBeSelected)
{
    // This is the only way the selection changes; clicking the button leaves it alone.
    setMirroredFlag(*this, selected, shouldBeSelected);
}

void ArtworkSelectionButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                         bool shouldDrawButtonAsDown)
{
    // The number is tested first, so a Style with both a number and frameStyle draws a key cap.
    if (style.number != 0)
        paintKeyCap(g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    else if (style.frameStyle)
        paintFrame(g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    else
        paintZone(g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ArtworkSelectionButton::paintKeyCap(juce::Graphics& g, bool highlighted, bool down) const
{
    // Scale factor against the 48-pixel design. A 24-pixel-high button gives s = 0.5, so the digit
    // is drawn at 12 pt and the cap corner at 4.25 px.
    const auto s = static_cast<float>(getHeight()) / designHeight;
    const auto cap = getLocalBounds().toFloat().reduced(0.5f * s);
    const auto face = cap.reduced(2.0f * s);

    g.setColour(chassisBlack);
    g.fillRoundedRectangle(cap, 8.5f * s);
    if (selected)
    {
        g.setColour(style.accent.withAlpha(0.12f));
        g.fillRoundedRectangle(face, 6.5f * s);
    }
    g.setColour(selected ? style.accent : steelEdge);
    // A selected face gets a 2s-wide outline in the accent; otherwise it gets a thin steel edge
    // one s wide.
    g.drawRoundedRectangle(face, 6.5f * s, selected ? 2.0f * s : s);

    g.setColour(selected ? style.accent : primaryText);
    g.setFont(makeFont(24.0f * s, juce::Font::bold));
    g.drawText(juce::String(style.number), face, juce::Justification::centred, false);

    if (showsInteractionRing(*this, highlighted, down))
    {
        g.setColour(primaryText.withAlpha(ringAlpha(down)));
        g.drawRoundedRectangle(face.reduced(3.0f * s), 3.5f * s, s);
    }
}

void ArtworkSelectionButton::paintFrame(juce::Graphics& g, bool highlighted, bool down) const
{
    const auto s = static_cast<float>(getHeight()) / designHeight;
    const auto outer = getLocalBounds().toFloat().reduced(0.5f * s);

    // A hollow frame: the artwork shows through the opening.
    juce::Path frame;
    frame.addRoundedRectangle(outer, 8.5f * s);
    // max(0, …) keeps the opening from getting a negative size on a button narrower than 20s or
    // shorter than 18s.
    frame.addRoundedRectangle(outer.getX() + 10.0f * s, outer.getY() + 9.0f * s,
                              std::max(0.0f, outer.getWidth() - 20.0f * s),
                              std::max(0.0f, outer.getHeight() - 18.0f * s), 3.5f * s);
    // With even-odd filling, the inner rounded rectangle becomes a hole, so only the band between
    // the two shapes is painted black.
    frame.setUsingNonZeroWinding(false);
    g.setColour(chassisBlack);
    g.fillPath(frame);

    const auto rim = outer.reduced(3.5f * s);
    g.setColour(selected ? style.accent : steelEdge);
    g.drawRoundedRectangle(rim, 6.0f * s, selected ? 2.0f * s : s);

    if (showsInteractionRing(*this, highlighted, down))
    {
        g.setColour(primaryText.withAlpha(ringAlpha(down)));
        g.drawRoundedRectangle(rim.reduced(1.5f * s), 4.5f * s, s);
    }
}

void ArtworkSelectionButton::paintZone(juce::Graphics& g, bool highlighted, bool down) const
{
    const auto zone = getLocalBounds().toFloat().reduced(1.5f);
    // working is the area used by the outline, the caption and the ring. It shrinks by style.inset
    // only while selected, so all three move inward together on selection.
    auto working = zone;

    if (selected)
    {
        working = zone.reduced(style.inset);
        // noFill keeps the accent outline but leaves the artwork under it untinted.
        if (!style.noFill)
        {
            g.setColour(style.accent.withAlpha(0.12f));
            g.fillRoundedRectangle(working, style.cornerRadius);
        }
        g.setColour(style.accent);
        g.drawRoundedRectangle(working, style.cornerRadius, 1.2f);
    }
    else if (!style.noFill)
    {
        // An unselected zone with a fill is darkened and edged in faint steel, so it reads as
        // inactive.
        g.setColour(juce::Colours::black.withAlpha(0.58f));
        g.fillRoundedRectangle(zone, style.cornerRadius);
        g.setColour(steelEdge.withAlpha(0.42f));
        g.drawRoundedRectangle(zone, style.cornerRadius, 1.0f);
    }

    // An empty caption is never drawn. A non-empty one shows while selected, or at all times with
    // alwaysShowCaption.
    if (style.caption.isNotEmpty() && (selected || style.alwaysShowCaption))
        paintCaption(g, working);

    if (showsInteractionRing(*this, highlighted, down))
    {
        g.setColour(style.accent.withAlpha(ringAlpha(down)));
        // The ring's corner follows the 2.5 px inset but never drops below 2 px; a cornerRadius of
        // 4 gives 2.
        g.drawRoundedRectangle(working.reduced(2.5f), std::max(style.cornerRadius - 2.5f, 2.0f), down ? 1.5f : 1.0f);
    }
}

void ArtworkSelectionButton::paintCaption(juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto plate = area.reduced(2.5f);
    const auto corner = std::max(style.cornerRadius - 1.0f, 2.0f);
    // The dark plate comes first, so the accent tint over it looks the same whatever artwork lies
    // underneath.
    g.setColour(chassisBlack.withAlpha(0.82f));
    g.fillRoundedRectangle(plate, corner);
    g.setColour(style.accent.withAlpha(selected ? 0.18f : 0.1f));
    g.fillRoundedRectangle(plate, corner);

    g.setFont(makeFont(14.5f, juce::Font::bold));
    const auto textArea = roundedToWholePixels(plate);

    // A soft glow: the caption smeared sideways in the accent, under the
    // caption itself.
    g.setColour(style.accent.withAlpha(selected ? 0.52f : 0.38f));
    // Four copies shifted 1 and 2 px to each side, drawn before the caption, form the glow.
    for (const auto shift : { -2, -1, 1, 2 })
        g.drawText(style.caption, textArea.translated(shift, 0), juce::Justification::centred, false);
    g.setColour(captionColour);
    // The caption is fitted to one line inside 3 px of padding, so long text shrinks or is cut.
    // The glow copies above use plain drawText and are not fitted.
    g.drawFittedText(style.caption, textArea.reduced(3), juce::Justification::centred, 1);

    g.setColour(style.accent);
    // The border goes on last so that the glow cannot cover it.
    g.drawRoundedRectangle(plate, style.cornerRadius, selected ? 1.6f : 1.0f);
}

} // namespace tvo::plugin
