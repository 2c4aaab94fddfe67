/*
 * Draws an on/off badge's key cap and, inside it, one of three small curves chosen by Emblem, all
 * tinted with the module's accent. emblemPath samples the chosen curve as a polyline across a box,
 * with v running from 0 at the bottom to 1 at the top. drawModuleEmblem paints the cap in layers
 * and adds a dashed diagonal for the compressor only. It then strokes the glyph three times, from
 * wide and faint to thin and bright, so the curve glows, and ends with a lamp in the top-right
 * corner.
 */
#include "tools/artwork/ModuleEmblem.h"

#include "tools/artwork/ArtworkStyle.h"

#include <cmath>

namespace tvo::artwork
{
namespace
{

juce::Path emblemPath(Emblem emblem, juce::Rectangle<float> box)
{
    juce::Path path;
    const auto x0 = box.getX(), y0 = box.getY(), w = box.getWidth(), h = box.getHeight();
    // 48 segments, so 49 points, from the box's left edge to its right edge.
    constexpr int steps = 48;
    for (int i = 0; i <= steps; ++i)
    {
        const auto t = (float) i / (float) steps;
        float v = 0.0f; // 0 bottom .. 1 top
        switch (emblem)
        {
            case Emblem::equaliser:
            {
                // A Gaussian bell centred at t = 0.5: v = 0.92 at the middle, and about 0.225 at
                // the edges, where d = ±3.125.
                const auto d = (t - 0.5f) / 0.16f;
                v = 0.22f + 0.7f * std::exp(-0.5f * d * d);
                break;
            }
            case Emblem::compressor:
            {
                // Input level t against output: unity up to the knee, then about 3:1.
                constexpr float knee = 0.55f;
                // Above the knee the slope is 0.3. At t = 1 this gives v = 0.55 + 0.45 * 0.3 =
                // 0.685.
                v = t < knee ? t : knee + (t - knee) * 0.3f;
                break;
            }
            case Emblem::distortion:
            {
                const auto s = std::sin(t * juce::MathConstants<float>::twoPi);
                // Dividing by tanh(2.6) brings the flattened peaks to exactly ±0.42, so v spans
                // 0.08..0.92.
                v = 0.5f + 0.42f * std::tanh(2.6f * s) / std::tanh(2.6f);
                break;
            }
        }
        // v is flipped into screen y, which grows downward.
        const juce::Point<float> p { x0 + t * w, y0 + (1.0f - v) * h };
        if (i == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    return path;
}

} // namespace

void drawModuleEmblem(juce::Graphics& g, const plugin::artwork::Rect& zone, Emblem emblem, juce::Colour accent)
{
    const auto key = toJuce(zone);

    // Key cap: dark glass with a lit rim.
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    // The shadow is expanded 2.5 px and moved 1.5 px down, so it shows mainly below the cap.
    g.fillRoundedRectangle(key.expanded(2.5f).translated(0.0f, 1.5f), 9.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(20, 28, 33), key.getX(), key.getY(), juce::Colour(6, 10, 13),
                                           key.getX(), key.getBottom(), false));
    g.fillRoundedRectangle(key, 8.0f);
    g.setColour(accent.withAlpha(0.14f));
    g.fillRoundedRectangle(key.reduced(2.0f), 6.5f);
    g.setColour(accent.withAlpha(0.25f));
    g.drawRoundedRectangle(key.expanded(1.5f), 9.5f, 3.0f);
    g.setColour(accent.withAlpha(0.9f));
    g.drawRoundedRectangle(key.reduced(0.75f), 7.5f, 1.5f);

    // The emblem glyph with its glow, and the lit "on" lamp in the corner.
    const auto glyphBox = key.reduced(key.getWidth() * 0.2f, key.getHeight() * 0.26f).translated(0.0f, 2.0f);
    const auto glyph = emblemPath(emblem, glyphBox);
    if (emblem == Emblem::compressor)
    {
        // Unity reference behind the curve.
        g.setColour(accent.withAlpha(0.55f));
        const float dashes[] { 2.5f, 2.5f };
        // The diagonal from bottom-left to top-right is the line v = t. The compressor curve
        // follows it up to the knee and then falls below it.
        g.drawDashedLine({ glyphBox.getBottomLeft(), glyphBox.getTopRight() }, dashes, 2, 1.2f);
    }

    const auto stroke = [&](float width, juce::Colour colour)
    {
        g.setColour(colour);
        g.strokePath(glyph, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // The widest, faintest stroke goes first, so each narrower and brighter stroke lies on top of
    // it.
    stroke(7.0f, accent.withAlpha(0.18f));
    stroke(4.0f, accent.withAlpha(0.4f));
    stroke(2.0f, accent.brighter(0.5f));

    const juce::Point<float> lamp { key.getRight() - 7.0f, key.getY() + 7.0f };
    g.setColour(accent.withAlpha(0.3f));
    g.fillEllipse(juce::Rectangle<float>(9.0f, 9.0f).withCentre(lamp));
    g.setColour(accent.brighter(0.6f));
    g.fillEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre(lamp));
}

} // namespace tvo::artwork
