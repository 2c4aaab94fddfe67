/*
 * Maps a parameter value to an angle on the rotary arc and paints the fixed parts of a knob around
 * the live one. toNormalised clamps a value and maps it to 0..1, angleFor spreads that over
 * rotaryStartAngle..rotaryEndAngle, and pointOnCircle places it, so ticks, labels and end labels
 * all share one mapping. drawKnobSeat works from the hit zone alone. drawKnobScale and
 * drawEndLabelsBeside take an explicit centre, so a caller passes the hit zone's centre to keep
 * the scale concentric with the seat.
 */
#include "tools/artwork/KnobScale.h"

#include "tools/artwork/ArtworkStyle.h"

#include <cmath>

namespace tvo::artwork
{

double ScaleRange::toNormalised(double value) const
{
    // Clamping comes first, so out-of-range values pin to the arc ends and a value at or below
    // minimum never reaches the logarithm.
    if (value <= minimum)
        return 0.0;
    if (value >= maximum)
        return 1.0;
    if (logarithmic)
        return std::log(value / minimum) / std::log(maximum / minimum);
    // Linear case: for 0..10, the value 2.5 gives 0.25.
    return (value - minimum) / (maximum - minimum);
}

juce::Point<float> pointOnCircle(juce::Point<float> centre, float radius, float angle)
{
    // Angle 0 points straight up, because screen y grows downward, and the angle grows clockwise:
    // pi/2 gives (centre.x + radius, centre.y).
    return { centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle) };
}

float angleFor(const ScaleRange& range, double value)
{
    // Example: normalised 0.5 gives 1.2pi + 0.5 * 1.6pi = 2pi, which is twelve o'clock.
    return rotaryStartAngle + (float) range.toNormalised(value) * (rotaryEndAngle - rotaryStartAngle);
}

void drawKnobSeat(juce::Graphics& g, const plugin::artwork::Rect& hitZone, juce::Colour accent)
{
    const juce::Point<float> centre { hitZone.centreX(), hitZone.centreY() };
    // The radius comes from the width alone, so a hit zone taller than it is wide still gets a
    // circle of that width.
    const auto r = hitZone.width * 0.5f;
    const auto circle = [centre](float radius)
    { return juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre); };

    // Shadow and chamfered metal collar around the opening.
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    // The shadow is a touch larger than the collar and shifted 2 px down, so it shows only below
    // the collar.
    g.fillEllipse(circle(r * 1.09f).translated(0.0f, 2.0f));
    g.setGradientFill(juce::ColourGradient(palette::steelEdge.brighter(0.25f), centre.x - r, centre.y - r,
                                           palette::chassisBlack, centre.x + r * 0.8f, centre.y + r, false));
    g.fillEllipse(circle(r * 1.07f));
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.drawEllipse(circle(r * 1.07f), 0.9f);

    // The opening: dark, so the live knob's translucent rings glow over black.
    g.setColour(juce::Colour(4, 7, 9));
    // Each layer is painted smaller than the one before, so the earlier one remains as a ring:
    // collar 1.07r, opening 1.015r, accent ring 0.97r, face 0.875r.
    g.fillEllipse(circle(r * 1.015f));
    g.setColour(accent.withAlpha(0.22f));
    g.drawEllipse(circle(r * 0.97f), r * 0.05f);

    // Painted face under the live knob (seen where the live one is absent).
    const auto face = circle(r * 0.875f);
    juce::ColourGradient faceFill(juce::Colour(36, 44, 49), face.getX(), face.getY(), juce::Colour(5, 10, 13),
                                  face.getRight(), face.getBottom(), false);
    faceFill.addColour(0.46, juce::Colour(17, 24, 29));
    g.setGradientFill(faceFill);
    g.fillEllipse(face);
    g.setColour(accent.withAlpha(0.8f));
    g.drawEllipse(circle(r * 0.915f), r * 0.045f);
    g.setColour(juce::Colours::white.withAlpha(0.1f));
    g.drawEllipse(face, 1.0f);
}

void drawKnobScale(juce::Graphics& g, juce::Point<float> centre, const KnobScale& scale)
{
    // Major ticks are matched with a relative tolerance, so a tick value that arithmetic has left
    // slightly off its major value still counts as major.
    const auto isMajor = [&scale](double value)
    {
        for (auto m : scale.majorTicks)
            if (std::abs(m - value) <= 1e-9 * std::max(1.0, std::abs(m)))
                return true;
        return false;
    };

    for (auto value : scale.ticks)
    {
        const auto angle = angleFor(scale.range, value);
        const auto major = isMajor(value);
        // Example: with innerRadius 30 and length 6, a minor tick ends at 36 and a major tick at
        // outerRadius() = 30 + 6 * 1.55 = 39.3.
        const auto outer = major ? scale.outerRadius() : scale.innerRadius + scale.length;
        g.setColour(scale.tickColour.withAlpha(major ? 0.95f : 0.6f));
        g.drawLine(juce::Line<float>(pointOnCircle(centre, scale.innerRadius, angle), pointOnCircle(centre, outer, angle)),
                   major ? 1.6f : 1.1f);
    }

    // Labels are centred labelGap beyond the longest ticks, whether or not their own value is a
    // major tick; in the example above that is 39.3 + 12 = 51.3 px.
    const auto labelRadius = scale.outerRadius() + scale.labelGap;
    const auto font = legendFont(scale.labelHeight, 0.02f);
    g.setFont(font);
    for (const auto& label : scale.labels)
    {
        const auto at = pointOnCircle(centre, labelRadius, angleFor(scale.range, label.value));
        // The box is 6 px wider than the measured text, so centred text is not clipped at its
        // edges.
        const auto width = font.getStringWidthFloat(label.text) + 6.0f;
        g.setColour(scale.tickColour.withAlpha(0.95f));
        g.drawText(label.text, juce::Rectangle<float>(width, scale.labelHeight + 4.0f).withCentre(at),
                   juce::Justification::centred, false);
    }
}

void drawEndLabelsBeside(juce::Graphics& g, juce::Point<float> centre, const KnobScale& scale, const juce::String& low,
                         const juce::String& high, float raise, juce::Colour colour)
{
    // The end labels are placed from where the longest ticks would end at the two ends of the arc,
    // whatever ticks the scale actually holds.
    const auto tickEnd = scale.outerRadius();
    const auto left = pointOnCircle(centre, tickEnd, rotaryStartAngle);
    const auto right = pointOnCircle(centre, tickEnd, rotaryEndAngle);
    const auto height = scale.labelHeight + 3.0f;
    g.setFont(legendFont(scale.labelHeight, 0.02f));
    g.setColour(colour);
    // The low label is right-aligned in a 40 px box ending 4 px left of the arc start. The high
    // label is left-aligned from 4 px right of the arc end. Both are lifted by raise.
    g.drawText(low, juce::Rectangle<float>(left.x - 44.0f, left.y - raise - height * 0.5f, 40.0f, height),
               juce::Justification::centredRight, false);
    g.drawText(high, juce::Rectangle<float>(right.x + 4.0f, right.y - raise - height * 0.5f, 40.0f, height),
               juce::Justification::centredLeft, false);
}

} // namespace tvo::artwork
