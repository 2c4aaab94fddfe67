/*
 * Keeps a decaying peak level for each channel and paints two vertical wells with a decibel scale
 * between them. Each refresh call lowers the held level by decayPerTick unless meterPeak of the
 * new peak is higher, then repaints. paint maps each level through meterPosition into the lit
 * height of its bar. A focus ring is drawn while the component or a child has keyboard focus.
 */
#include "plugin/editor/widgets/StereoOutputMeter.h"

#include "plugin/editor/Fonts.h"
#include "plugin/editor/widgets/MeterScale.h"
#include "plugin/editor/Palette.h"

#include <algorithm>

namespace tvo::plugin
{
namespace
{
constexpr float wellWidth = 24.0f;
constexpr float barInset = 4.0f;

struct ScaleMark
{
    const char* text;
    float position; // (dB + 60) / 60
};
// Positions are linear in decibels over 60 dB: -12 dB gives (60 - 12) / 60 = 0.8.
constexpr ScaleMark scaleMarks[] { { "0", 1.0f },    { "-3", 0.95f },  { "-6", 0.9f }, { "-12", 0.8f },
                                   { "-24", 0.6f },  { "-36", 0.4f }, { "-60", 0.0f } };

// The coloured part grows from the bottom of the well: cyan, turning amber and
// red in the top few decibels.
juce::ColourGradient barGradient(juce::Rectangle<float> litPart, float centreX)
{
    // The gradient is stretched over the lit part, not over the well. A bar at any height
    // therefore shows amber and red at its own top.
    juce::ColourGradient gradient(systemCyan, centreX, litPart.getBottom(), highViolet, centreX, litPart.getY(),
                                  false);
    gradient.addColour(0.82, systemCyan.brighter(0.12f));
    gradient.addColour(0.94, juce::Colour(255, 205, 56));
    gradient.addColour(1.0, juce::Colour(255, 74, 67));
    return gradient;
}

void drawBar(juce::Graphics& g, float barX, float top, float bottom, float level, const char* caption, float captionY)
{
    const auto barHeight = std::max(0.0f, bottom - top);
    g.setColour(juce::Colours::black.withAlpha(0.78f));
    g.fillRoundedRectangle(barX, top, wellWidth, barHeight, 3.0f);

    // The bar is inset 4 pixels on each side of the well, so a 100-pixel well leaves 92 pixels to
    // fill.
    const auto innerHeight = std::max(0.0f, barHeight - 2.0f * barInset);
    const auto innerTop = top + barInset;
    const auto position = meterPosition(level);
    // A negative position leaves the bar empty, and positions above 1 are clamped to full. With
    // innerHeight 92 and position 0.75, empty is 23 and the lit part is 69 tall.
    const auto empty = position < 0.0 ? innerHeight
                                      : innerHeight * (1.0f - static_cast<float>(std::min(position, 1.0)));
    const juce::Rectangle<float> litPart { barX + barInset, innerTop + empty, wellWidth - 2.0f * barInset,
                                           innerHeight - empty };

    // A gradient needs two distinct end points; an empty bar has nothing to fill.
    if (litPart.getHeight() > 0.0f)
    {
        g.setGradientFill(barGradient(litPart, barX + wellWidth / 2.0f));
        g.fillRoundedRectangle(litPart, 2.0f);
    }
    g.setColour(systemCyan.withAlpha(0.12f));
    // The faint outline is drawn even for an empty bar, where it collapses onto the bottom of the
    // well.
    g.drawRoundedRectangle(litPart.expanded(2.0f), 3.0f, 2.0f);

    g.setColour(primaryText);
    g.drawText(caption, juce::Rectangle<float>(barX, captionY, wellWidth, 16.0f), juce::Justification::centred,
               false);
}
} // namespace

StereoOutputMeter::StereoOutputMeter()
{
    setTitle("Stereo output meter");
    setDescription("Real post-processing stereo peak level");
    // Taking focus lets the meter carry its title and description to keyboard users, and enables
    // the focus ring in paint.
    setWantsKeyboardFocus(true);
}

StereoOutputMeter::~StereoOutputMeter() = default;

void StereoOutputMeter::refresh(float leftPeak, float rightPeak)
{
    // The held level falls geometrically when no louder peak arrives: 1.0 becomes 0.78, then about
    // 0.61, then about 0.47.
    leftLevel = std::max(leftLevel * decayPerTick, meterPeak(leftPeak));
    rightLevel = std::max(rightLevel * decayPerTick, meterPeak(rightPeak));
    repaint();
}

void StereoOutputMeter::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(5.0f);
    g.setColour(chassisBlack.withAlpha(0.95f));
    g.fillRoundedRectangle(area, 7.0f);
    g.setColour(steelEdge.withAlpha(0.66f));
    g.drawRoundedRectangle(area, 7.0f, 1.0f);

    g.setFont(makeFont(9.0f, juce::Font::bold));
    const auto top = area.getY() + 24.0f;
    const auto bottom = area.getBottom() - 20.0f;
    const auto captionY = area.getY() + 3.0f;
    // The left well starts 18 pixels in; the right one starts 42 pixels from the right, so with a
    // 24-pixel width it also ends 18 pixels from the edge.
    drawBar(g, area.getX() + 18.0f, top, bottom, leftLevel, "L", captionY);
    drawBar(g, area.getRight() - 42.0f, top, bottom, rightLevel, "R", captionY);

    g.setColour(secondaryText.withAlpha(0.62f));
    const auto barHeight = std::max(0.0f, bottom - top);
    for (const auto& mark : scaleMarks)
        g.drawText(mark.text,
                   juce::Rectangle<float>(area.getCentreX() - 16.0f, bottom - mark.position * barHeight - 7.0f, 32.0f,
                                          14.0f),
                   juce::Justification::centred, false);

    if (hasKeyboardFocus(true))
    {
        g.setColour(primaryText);
        g.drawRoundedRectangle(area.reduced(2.0f), 6.0f, 1.5f);
    }
}

} // namespace tvo::plugin
