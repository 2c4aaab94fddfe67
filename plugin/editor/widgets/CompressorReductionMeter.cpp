/*
 * Draws the gain-reduction needle meter. setReading cleans a reading, publishes it as a component
 * property and as the accessible description, then asks for a repaint. paint rebuilds the lens
 * outline, scale area and needle pivot from the current size on every call, scaling design
 * coordinates separately in x and y. It paints in layers inside the lens clip: glass fill, scale
 * marks, the needle clipped above the readout band, the readout band, then two faint glow strokes.
 * The solid outline is stroked last, outside the clip.
 */
#include "plugin/editor/widgets/CompressorReductionMeter.h"

#include "plugin/editor/ArtworkGeometry.h"
#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"
#include "plugin/editor/ValueFormat.h"

#include <algorithm>
#include <cmath>

namespace tvo::plugin
{
namespace
{
const juce::Colour glassColour { 6, 8, 14 };
// The needle's angle at 0 dB, in radians clockwise from straight up. The scale sweeps
// symmetrically to -restAngle at full scale, 1.84 rad (about 105 degrees) in all.
constexpr float restAngle = 0.92f;
// Ticks and labels go at these reductions. The dial is linear in dB, so 0 to 5 dB takes a quarter
// of the sweep.
constexpr float scaleMarksDb[] { 0.0f, 1.0f, 3.0f, 5.0f, 7.0f, 10.0f, 15.0f, 20.0f };

// The scale's area, from design (4, 11) to (444, 189).
juce::Rectangle<float> scaleArea(float width, float height)
{
    // The x and y factors are separate, so a component of another aspect ratio stretches the
    // layout instead of letterboxing it.
    const auto sx = width / artwork::gainReductionDesignWidth;
    const auto sy = height / artwork::gainReductionDesignHeight;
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
        // Because the angle is clockwise from vertical, sin gives the sideways offset and cos the
        // upward offset. Angle 0 with fraction 1 is the point straight above the pivot at distance
        // radius.
        return { pivot.x + r * std::sin(angle), pivot.y - r * std::cos(angle) };
    }
};

NeedleGeometry needleGeometry(juce::Rectangle<float> scale)
{
    // The pivot sits 1.34 scale heights below the scale's top and the radius is 1.1 heights. The
    // arc's highest point, at angle 0, therefore lies 0.24 heights below the scale top. At the
    // 0.92 rest angle (cos about 0.6) the tip drops to about 0.67 heights.
    return { { scale.getCentreX(), scale.getY() + 1.34f * scale.getHeight() }, 1.1f * scale.getHeight() };
}

void drawScale(juce::Graphics& g, const NeedleGeometry& needle)
{
    // Each mark is a tick from 0.88 to the full radius, with its whole-dB number centred in a 30 x
    // 18 box at 1.12 radii.
    for (const auto db : scaleMarksDb)
    {
        const auto angle = CompressorReductionMeter::needleAngle(db);
        g.setColour(highViolet);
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
    setInterceptsMouseClicks(false, false);
}

CompressorReductionMeter::~CompressorReductionMeter() = default;

void CompressorReductionMeter::setReading(float reductionDb, bool compressorEnabled)
{
    // A disabled compressor, NaN, infinity, zero or a negative value all collapse to 0. The needle
    // then rests, and the property never carries a non-finite value.
    const auto shown = compressorEnabled && std::isfinite(reductionDb) && reductionDb > 0.0f;
    reduction = shown ? reductionDb : 0.0f;
    enabled = compressorEnabled;
    // The property holds the same clamped number the needle shows, stored as a double.
    getProperties().set(reductionProperty, static_cast<double>(reduction));
    setDescription(enabled ? formatFixed(reduction, 1) + " dB measured compressor reduction"
                           : juce::String("Compressor disabled, no applied reduction"));
    // Repaints on every call, even when the reading is unchanged.
    repaint();
}

juce::String CompressorReductionMeter::getReadoutText() const
{
    return enabled ? formatFixed(reduction, 1) + " dB GR" : juce::String("COMP DISABLED");
}

float CompressorReductionMeter::needleAngle(float reductionDb)
{
    // The negated comparison also sends NaN to the rest angle.
    if (!(reductionDb >= 0.0f))
        return restAngle;
    // The angle falls linearly from restAngle to -restAngle. For example, 5 dB gives 0.92 - 1.84 *
    // 5 / 20 = 0.46 rad. Anything above fullScaleDb is capped, so 30 dB reads -0.92.
    return restAngle - 2.0f * restAngle * std::min(reductionDb, fullScaleDb) / fullScaleDb;
}

juce::Path CompressorReductionMeter::lensOutline(float width, float height)
{
    juce::Path path;
    path.startNewSubPath(artwork::gainReductionLensStart.x, artwork::gainReductionLensStart.y);
    for (const auto& s : artwork::gainReductionLensSegments)
        path.cubicTo(s.control1.x, s.control1.y, s.control2.x, s.control2.y, s.end.x, s.end.y);
    path.closeSubPath();
    // The segments are in design pixels. Scaling by component size over design size maps them onto
    // the component.
    path.applyTransform(juce::AffineTransform::scale(width / artwork::gainReductionDesignWidth,
                                                     height / artwork::gainReductionDesignHeight));
    return path;
}

void CompressorReductionMeter::paint(juce::Graphics& g)
{
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());
    // Stroke widths follow only the horizontal scale.
    const auto strokeScale = width / artwork::gainReductionDesignWidth;
    const auto outline = lensOutline(width, height);
    const auto scale = scaleArea(width, height);
    const auto needle = needleGeometry(scale);

    {
        // Everything up to the end of this block is clipped to the lens.
        const juce::Graphics::ScopedSaveState glassClip(g);
        g.reduceClipRegion(outline);
        g.setColour(glassColour);
        g.fillPath(outline);

        // The font height is 8.5% of the scale height, but never below 9 pixels.
        g.setFont(makeFont(std::max(0.085f * scale.getHeight(), 9.0f), juce::Font::bold));
        drawScale(g, needle);

        {
            // The needle disappears behind the readout band.
            const juce::Graphics::ScopedSaveState needleClip(g);
            // Limits the needle to the top 79% of the scale. The readout band starts at 80%, so
            // the needle stops just above it. The saved state restores the glass clip afterwards.
            g.reduceClipRegion(juce::roundToInt(scale.getX()), juce::roundToInt(scale.getY()),
                               juce::roundToInt(scale.getWidth()), juce::roundToInt(0.79f * scale.getHeight()));
            // A disabled compressor's needle is drawn faint, and it sits at the rest angle because
            // its reduction is 0.
            g.setColour(highViolet.withAlpha(enabled ? 0.95f : 0.35f));
            g.drawLine({ needle.pivot, needle.pointAt(0.96f, needleAngle(reduction)) }, 2.5f);
        }

        // The band covers 80% to 97% of the scale height. It is filled with the glass colour so
        // that any ticks beneath it are hidden before the text goes on top.
        const juce::Rectangle<float> readout { scale.getX(), scale.getY() + 0.8f * scale.getHeight(),
                                               scale.getWidth(), 0.17f * scale.getHeight() };
        g.setColour(glassColour);
        g.fillRect(readout);
        g.setColour(primaryText);
        g.drawText(getReadoutText(), readout, juce::Justification::centred, false);

        const auto glowStroke = [strokeScale](float thickness) {
            // The glow strokes use mitered joins and butt caps, and their width scales with the
            // artwork.
            return juce::PathStrokeType(thickness * strokeScale, juce::PathStrokeType::mitered,
                                        juce::PathStrokeType::butt);
        };
        // Both wide translucent strokes are still clipped to the lens, so only their inner halves
        // show, as a halo inside the glass.
        g.setColour(highViolet.withAlpha(0.22f));
        g.strokePath(outline, glowStroke(9.0f));
        g.setColour(highViolet.withAlpha(0.35f));
        g.strokePath(outline, glowStroke(4.5f));
    }

    // The clip has been restored here, so the solid outline is drawn at its full width over the
    // edge.
    g.setColour(highViolet);
    g.strokePath(outline, juce::PathStrokeType(2.5f * strokeScale, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
}

} // namespace tvo::plugin
