#pragma once

// The painted part of a knob: the skirt and well around the live knob, and the
// scale outside it. Ticks sit where the live knob's pointer points for that
// value: the parameter's normalised position over JUCE's default rotary arc.

#include "plugin/editor/ArtworkGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tvo::artwork
{

// A parameter's range as the host maps it to 0..1: linear, or logarithmic
// (equal ratios take equal turns).
struct ScaleRange
{
    double minimum = 0.0;
    double maximum = 1.0;
    bool logarithmic = false;

    double toNormalised(double value) const;
};

struct ScaleLabel
{
    double value = 0.0;
    juce::String text;
};

struct KnobScale
{
    ScaleRange range;
    std::vector<double> ticks;        // every tick
    std::vector<double> majorTicks;   // drawn longer and brighter
    std::vector<ScaleLabel> labels;   // written outside the ticks
    juce::Colour tickColour;
    float innerRadius = 0.0f;         // from the knob centre, in pixels
    float length = 6.0f;              // of a minor tick
    float labelGap = 12.0f;           // from the tick ends to the label centres
    float labelHeight = 11.0f;

    // Major ticks run this much longer than minor ones.
    static constexpr float majorTickFactor = 1.55f;

    // Where the longest ticks end.
    float outerRadius() const { return innerRadius + length * majorTickFactor; }
};

// JUCE's default rotary arc, 0 at twelve o'clock and growing clockwise.
inline constexpr float rotaryStartAngle = juce::MathConstants<float>::pi * 1.2f;
inline constexpr float rotaryEndAngle = juce::MathConstants<float>::pi * 2.8f;

juce::Point<float> pointOnCircle(juce::Point<float> centre, float radius, float angle);
float angleFor(const ScaleRange& range, double value);

// The well and chamfered skirt that frame a live knob of this hit zone, with a
// faint ring of the knob's accent, and a painted knob face under the live one.
void drawKnobSeat(juce::Graphics& g, const plugin::artwork::Rect& hitZone, juce::Colour accent);

void drawKnobScale(juce::Graphics& g, juce::Point<float> centre, const KnobScale& scale);

// The range's end values written beside the two ends of the scale, outward and
// raised by the given amount, where a label on the arc would meet what lies
// under the knob.
void drawEndLabelsBeside(juce::Graphics& g, juce::Point<float> centre, const KnobScale& scale, const juce::String& low,
                         const juce::String& high, float raise, juce::Colour colour);

} // namespace tvo::artwork
