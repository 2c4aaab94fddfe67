/*
 * Draws a needle meter for compressor gain reduction inside a lens-shaped glass. The lens is a
 * fixed cubic path in design units, scaled to the component's size. The scale ticks, the needle
 * and the readout are all placed from one scale rectangle and a pivot below it. setReading
 * sanitises the value, publishes it as a component property and as the accessibility description,
 * and repaints. paint fills the glass, then draws the scale, a clipped needle, the readout band
 * and the inner glow, all clipped to the lens; the final outline is stroked without that clip.
 */
#include "plugin/CompressorReductionMeter.h"

#include "plugin/Fonts.h"
#include "plugin/Palette.h"
#include "plugin/ValueFormat.h"

#include <algorithm>
#include <cmath>

namespace tvo::plugin
{
namespace
{
const juce::Colour glassColour { 6, 8, 14 };
constexpr float restAngle = 0.92f;
constexpr float scaleMarksDb[] { 0.0f, 1.0f, 3.0f, 5.0f, 7.0f, 10.0f, 15.0f, 20.0f };

// The lens, in the 450 x 195 design space: 24 cubic segments from (223, 5.5)
// round the glass and back.
struct CubicSegment
{
    float c1x, c1y, c2x, c2y, x, y;
};
constexpr juce::Point<float> lensStart { 223.0f, 5.5f };
constexpr CubicSegment lensSegments[] {
    { 230.8f, 5.6f, 238.5f, 6.0f, 246.8f, 6.3f },       { 255.0f, 6.5f, 263.8f, 6.6f, 273.7f, 7.1f },
    { 283.7f, 7.6f, 294.6f, 8.7f, 307.4f, 10.6f },      { 320.3f, 12.4f, 335.5f, 14.9f, 353.3f, 19.8f },
    { 371.0f, 24.7f, 391.5f, 32.5f, 408.4f, 45.3f },    { 425.2f, 58.1f, 437.5f, 76.1f, 439.4f, 95.0f },
    { 441.4f, 113.9f, 433.0f, 133.0f, 418.6f, 147.4f }, { 404.2f, 161.8f, 384.6f, 171.7f, 366.0f, 177.5f },
    { 347.4f, 183.4f, 329.7f, 185.7f, 314.6f, 186.6f }, { 299.5f, 187.4f, 286.7f, 186.9f, 275.8f, 186.4f },
    { 264.8f, 185.9f, 255.7f, 185.5f, 247.2f, 185.4f }, { 238.8f, 185.4f, 230.9f, 185.6f, 223.0f, 185.7f },
    { 215.1f, 185.8f, 207.2f, 185.9f, 198.6f, 186.0f }, { 190.1f, 186.1f, 181.0f, 186.3f, 170.2f, 186.5f },
    { 159.4f, 186.8f, 146.8f, 187.1f, 131.4f, 186.6f }, { 116.0f, 186.0f, 97.3f, 184.5f, 77.6f, 178.9f },
    { 57.9f, 173.4f, 37.5f, 163.3f, 23.9f, 148.3f },    { 10.4f, 133.4f, 4.6f, 113.7f, 8.8f, 95.0f },
    { 13.0f, 76.3f, 26.9f, 59.2f, 43.5f, 46.9f },       { 60.1f, 34.6f, 78.9f, 26.7f, 95.5f, 21.4f },
    { 112.0f, 16.1f, 126.6f, 13.2f, 139.3f, 11.3f },    { 152.0f, 9.4f, 163.0f, 8.6f, 172.7f, 7.9f },
    { 182.4f, 7.2f, 191.0f, 6.6f, 199.2f, 6.1f },       { 207.4f, 5.5f, 215.2f, 5.3f, 223.0f, 5.5f },
};

// The scale's area, from design (4, 11) to (444, 189).
juce::Rectangle<float> scaleArea(float width, float height)
{
    // Each axis is scaled separately, so the scale stretches along with the lens when the aspect
    // ratio changes.
    const auto sx = width / CompressorReductionMeter::designWidth;
    const auto sy = height / CompressorReductionMeter::designHeight;
    return { 4.0f * sx, 11.0f * sy, 440.0f * sx, 178.0f * sy };
}

// The needle turns about a pivot below the visible area.
struct NeedleGeometry
{
    juce::Point<float> pivot;
    float radius;

    juce::Point<float> pointAt(float fractionOfRadius, float angle) const
    {
        const auto r = fractionOfRadius * radius;
        // Angle 0 points straight up and positive angles lean right: the sine moves x and the
        // cosine moves y upward.
        return { pivot.x + r * std::sin(angle), pivot.y - r * std::cos(angle) };
    }
};

NeedleGeometry needleGeometry(juce::Rectangle<float> scale)
{
    // The pivot sits 0.34 scale heights below the scale's bottom. With a radius of 1.1 heights, a
    // vertical needle tip reaches 0.24 heights below the scale's top.
    return { { scale.getCentreX(), scale.getY() + 1.34f * scale.getHeight() }, 1.1f * scale.getHeight() };
}

void drawScale(juce::Graphics& g, const NeedleGeometry& needle)
{
    for (const auto db : scaleMarksDb)
    {
        const auto angle = CompressorReductionMeter::needleAngle(db);
        g.setColour(highViolet);
        // Each tick runs from 88 % to 100 % of the radius, and its label is centred at 112 %.
        g.drawLine({ needle.pointAt(0.88f, angle), needle.pointAt(1.0f, angle) }, 1.5f);
        g.setColour(primaryText);
        g.drawText(juce::String(static_cast<int>(db)),
                   juce::Rectangle<float>(30.0f, 18.0f).withCentre(needle.pointAt(1.12f, angle)),
                   juce::Justification::centred, false);
    }
}
} // namespace

CompressorReductionMeter::CompressorReductionMeter()
{
    setTitle("Measured compressor gain reduction");
    setDescription("Peak applied compressor attenuation, including Mix and excluding manual makeup");
    setComponentID(componentId);
    // Clicks pass through to whatever lies beneath the meter.
    setInterceptsMouseClicks(false, false);
}

CompressorReductionMeter::~CompressorReductionMeter() = default;

void CompressorReductionMeter::setReading(float reductionDb, bool compressorEnabled)
{
    // Only a finite, positive reading with the compressor enabled is kept. NaN, infinity, zero,
    // negative values and a disabled compressor all store 0.
    const auto shown = compressorEnabled && std::isfinite(reductionDb) && reductionDb > 0.0f;
    reduction = shown ? reductionDb : 0.0f;
    enabled = compressorEnabled;
    // The property carries the same clamped value the needle shows.
    getProperties().set(reductionProperty, static_cast<double>(reduction));
    setDescription(enabled ? formatFixed(reduction, 1) + " dB measured compressor reduction"
                           : juce::String("Compressor disabled, no applied reduction"));
    repaint();
}

juce::String CompressorReductionMeter::getReadoutText() const
{
    return enabled ? formatFixed(reduction, 1) + " dB GR" : juce::String("COMP DISABLED");
}

float CompressorReductionMeter::needleAngle(float reductionDb)
{
    // The negated comparison also sends NaN, along with negative values, to the rest angle.
    if (!(reductionDb >= 0.0f))
        return restAngle;
    // Readings sweep linearly from +restAngle at 0 dB to -restAngle at fullScaleDb and are clamped
    // there. Half of full scale lands at angle 0, straight up.
    return restAngle - 2.0f * restAngle * std::min(reductionDb, fullScaleDb) / fullScaleDb;
}

juce::Path CompressorReductionMeter::lensOutline(float width, float height)
{
    juce::Path path;
    path.startNewSubPath(lensStart);
    for (const auto& s : lensSegments)
        path.cubicTo(s.c1x, s.c1y, s.c2x, s.c2y, s.x, s.y);
    path.closeSubPath();
    // The segments are in design units, so the finished path is scaled to the component size.
    path.applyTransform(juce::AffineTransform::scale(width / designWidth, height / designHeight));
    return path;
}

void CompressorReductionMeter::paint(juce::Graphics& g)
{
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());
    // Strokes scale with the width only, so their thickness follows horizontal resizing.
    const auto strokeScale = width / designWidth;
    const auto outline = lensOutline(width, height);
    const auto scale = scaleArea(width, height);
    const auto needle = needleGeometry(scale);

    {
        const juce::Graphics::ScopedSaveState glassClip(g);
        g.reduceClipRegion(outline);
        g.setColour(glassColour);
        g.fillPath(outline);

        // The font grows with the scale's height but never drops below 9.
        g.setFont(makeFont(std::max(0.085f * scale.getHeight(), 9.0f), juce::Font::bold));
        drawScale(g, needle);

        {
            // The needle disappears behind the readout band.
            const juce::Graphics::ScopedSaveState needleClip(g);
            // Clipping to the top 79 % of the scale hides the needle before it reaches the readout
            // band, which starts at 80 %.
            g.reduceClipRegion(juce::roundToInt(scale.getX()), juce::roundToInt(scale.getY()),
                               juce::roundToInt(scale.getWidth()), juce::roundToInt(0.79f * scale.getHeight()));
            // A disabled compressor still shows the needle, dimmed to alpha 0.35.
            g.setColour(highViolet.withAlpha(enabled ? 0.95f : 0.35f));
            g.drawLine({ needle.pivot, needle.pointAt(0.96f, needleAngle(reduction)) }, 2.5f);
        }

        const juce::Rectangle<float> readout { scale.getX(), scale.getY() + 0.8f * scale.getHeight(),
                                               scale.getWidth(), 0.17f * scale.getHeight() };
        g.setColour(glassColour);
        g.fillRect(readout);
        g.setColour(primaryText);
        g.drawText(getReadoutText(), readout, juce::Justification::centred, false);

        const auto glowStroke = [strokeScale](float thickness) {
            return juce::PathStrokeType(thickness * strokeScale, juce::PathStrokeType::mitered,
                                        juce::PathStrokeType::butt);
        };
        g.setColour(highViolet.withAlpha(0.22f));
        // These glow strokes are still clipped to the lens, so only their inner half shows.
        g.strokePath(outline, glowStroke(9.0f));
        g.setColour(highViolet.withAlpha(0.35f));
        g.strokePath(outline, glowStroke(4.5f));
    }

    // This stroke comes after the clip has been restored, so the outline is drawn in full.
    g.setColour(highViolet);
    g.strokePath(outline, juce::PathStrokeType(2.5f * strokeScale, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
}

} // namespace tvo::plugin
