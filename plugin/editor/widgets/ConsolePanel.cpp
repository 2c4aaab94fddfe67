/*
 * Paints a console section plate on each draw: a dropped shadow, a graphite gradient plate with
 * rounded corners, faint scan lines, a bevelled title tab with the upper-case title, accent marks,
 * a steel border and two screw heads at the bottom corners. Title and accent are fixed at
 * construction. Child controls draw over the plate.
 */
#include "plugin/editor/widgets/ConsolePanel.h"

#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"

#include <algorithm>

namespace tvo::plugin
{
namespace
{
constexpr float plateCorner = 9.0f;
// This one height sets both the tab's outline and the title's text area, so the two stay aligned.
constexpr float tabHeight = 34.0f;

// Faint horizontal lines every 4 pixels, a little brighter every 8.
void drawScanLines(juce::Graphics& g, int width, int height)
{
    // Lines run every 4 pixels starting at 4, and multiples of 8 are brighter. For example, 4 is
    // dim, 8 is bright and 12 is dim. Each line is inset 2 pixels from both sides.
    for (int y = 4; y < height; y += 4)
    {
        g.setColour(juce::Colours::white.withAlpha(y % 8 == 0 ? 0.013f : 0.007f));
        g.drawHorizontalLine(y, 2.0f, static_cast<float>(width - 2));
    }
}

void drawTitleTab(juce::Graphics& g, juce::Rectangle<float> plate)
{
    const auto x = plate.getX();
    const auto y = plate.getY();
    const auto right = plate.getRight();

    juce::Path tab;
    // The tab has a rounded top-left corner. Its right edge goes out from right - 22 at the top to
    // the plate's edge 17 pixels down, then back in to right - 12 at the tab's foot.
    tab.startNewSubPath(x, y + 9.0f);
    tab.quadraticTo(x, y, x + 9.0f, y);
    tab.lineTo(right - 22.0f, y);
    tab.lineTo(right, y + 17.0f);
    tab.lineTo(right - 12.0f, y + tabHeight);
    tab.lineTo(x, y + tabHeight);
    tab.closeSubPath();

    // A diagonal gradient with a bright stop at 0.42 and a darker one at 0.55 gives the tab a
    // sheen band across its middle.
    juce::ColourGradient bevel(raisedSteel.brighter(0.1f), x, y, raisedSteel.darker(0.24f), right, y + tabHeight,
                               false);
    bevel.addColour(0.42, raisedSteel.brighter(0.28f));
    bevel.addColour(0.55, raisedSteel.darker(0.1f));
    g.setGradientFill(bevel);
    g.fillPath(tab);
    g.setColour(juce::Colours::white.withAlpha(0.22f));
    g.strokePath(tab, juce::PathStrokeType(1.0f));
}

void drawScrew(juce::Graphics& g, juce::Point<float> centre)
{
    const auto head = juce::Rectangle<float>(4.0f, 4.0f).withCentre(centre);
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.fillEllipse(head);
    g.setColour(steelEdge.withAlpha(0.5f));
    g.drawEllipse(head, 0.7f);
}
} // namespace

ConsolePanel::ConsolePanel(const juce::String& panelTitle, juce::Colour panelAccent, const juce::String& componentId)
    : title(panelTitle), accent(panelAccent)
{
    setComponentID(componentId);
    setTitle(title);
}

ConsolePanel::~ConsolePanel() = default;

void ConsolePanel::paint(juce::Graphics& g)
{
    // Insetting by 0.75 keeps the 1-pixel border stroke inside the component's bounds.
    const auto plate = getLocalBounds().toFloat().reduced(0.75f);
    const auto x = plate.getX();
    const auto y = plate.getY();

    // The shadow is offset 2 pixels down and drawn first, so the plate covers all of it except its
    // lower edge.
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRoundedRectangle(plate.translated(0.0f, 2.0f), plateCorner);
    g.setGradientFill(juce::ColourGradient(panelGraphite.brighter(0.08f), plate.getTopLeft(),
                                           chassisBlack.brighter(0.03f), plate.getBottomRight(), false));
    g.fillRoundedRectangle(plate, plateCorner);

    {
        const juce::Graphics::ScopedSaveState state(g);
        // The scan lines are clipped to the component's rectangle, not to the rounded plate.
        g.reduceClipRegion(getLocalBounds());
        drawScanLines(g, getWidth(), getHeight());
    }

    drawTitleTab(g, plate);

    // Under the tab go a faint 54 x 5 glow bar and a thin bright bar inside it. A vertical bar
    // runs down the left from y + 46 and shrinks to nothing when the plate is under 60 pixels
    // tall.
    g.setColour(accent.withAlpha(0.18f));
    g.fillRoundedRectangle(x + 9.0f, y + 29.0f, 54.0f, 5.0f, 2.5f);
    g.setColour(accent);
    g.fillRoundedRectangle(x + 11.0f, y + 31.0f, 48.0f, 2.0f, 1.0f);
    g.fillRoundedRectangle(x + 7.0f, y + 46.0f, 2.0f, std::max(0.0f, plate.getHeight() - 60.0f), 1.0f);

    g.setColour(primaryText);
    g.setFont(makeFont(15.0f, juce::Font::bold));
    // The title area is as tall as the tab and inset 12 pixels on both sides. The last argument to
    // drawText lets an over-long title end in an ellipsis.
    const juce::Rectangle<float> titleArea { x + 12.0f, y, std::max(0.0f, plate.getWidth() - 24.0f), tabHeight };
    g.drawText(title.toUpperCase(), titleArea, juce::Justification::centredLeft, true);

    g.setColour(steelEdge.withAlpha(0.85f));
    g.drawRoundedRectangle(plate, plateCorner, 1.0f);

    // The screws sit 8 pixels in from each bottom corner.
    drawScrew(g, { x + 8.0f, plate.getBottom() - 8.0f });
    drawScrew(g, { plate.getRight() - 8.0f, plate.getBottom() - 8.0f });
}

} // namespace tvo::plugin
