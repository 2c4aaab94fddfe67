#include "tools/artwork/LogoArtwork.h"

#include "tools/artwork/ArtworkStyle.h"

#include <cmath>

namespace tvo::artwork
{
namespace
{
constexpr int logoWidth = 2172;
constexpr int logoHeight = 724;

// A ring with an S-shaped wave through it: one period of a sine, its ends
// tucked into the ring.
void drawEmblem(juce::Graphics& g, juce::Point<float> centre, float radius)
{
    const auto ringBox = juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre);
    const auto cyan = palette::systemCyan, violet = palette::highViolet;

    g.setColour(cyan.withAlpha(0.12f));
    g.drawEllipse(ringBox, radius * 0.3f);
    g.setGradientFill(juce::ColourGradient(cyan, ringBox.getX(), ringBox.getY(), violet, ringBox.getRight(), ringBox.getBottom(), false));
    g.drawEllipse(ringBox.reduced(radius * 0.04f), radius * 0.13f);

    juce::Path wave;
    const auto span = radius * 1.38f;
    constexpr int steps = 120;
    for (int i = 0; i <= steps; ++i)
    {
        const auto t = (float) i / (float) steps;
        const juce::Point<float> p { centre.x - span * 0.5f + span * t,
                                     centre.y - radius * 0.42f * std::sin(t * juce::MathConstants<float>::twoPi) };
        if (i == 0)
            wave.startNewSubPath(p);
        else
            wave.lineTo(p);
    }
    const juce::PathStrokeType stroke { radius * 0.15f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    g.setColour(cyan.withAlpha(0.18f));
    g.strokePath(wave, juce::PathStrokeType(radius * 0.32f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setGradientFill(juce::ColourGradient(palette::primaryText, centre.x - span * 0.5f, centre.y, cyan.brighter(0.3f),
                                           centre.x + span * 0.5f, centre.y, false));
    g.strokePath(wave, stroke);
}

} // namespace

juce::Image drawLogo()
{
    juce::Image image(juce::Image::ARGB, logoWidth, logoHeight, true, juce::SoftwareImageType());
    juce::Graphics g(image);

    const auto height = (float) logoHeight;
    const auto emblemRadius = height * 0.36f;
    drawEmblem(g, { height * 0.5f, height * 0.5f }, emblemRadius);

    // Wordmark, fitted into the space right of the emblem.
    const juce::String word { "SOLVARIK" };
    const auto left = height * 0.98f, right = (float) logoWidth - height * 0.06f;
    auto font = juce::Font("DejaVu Sans", 100.0f, juce::Font::bold).withExtraKerningFactor(0.1f);
    font = font.withHeight(100.0f * (right - left) / font.getStringWidthFloat(word));
    g.setFont(font);
    const auto baseline = height * 0.5f + font.getAscent() * 0.36f;
    g.setGradientFill(juce::ColourGradient(palette::primaryText, 0.0f, baseline - font.getAscent() * 0.72f,
                                           palette::secondaryText, 0.0f, baseline, false));
    g.drawSingleLineText(word, juce::roundToInt(left), juce::roundToInt(baseline));

    // Accent rule under the wordmark.
    const auto ruleY = baseline + height * 0.09f;
    g.setColour(palette::systemCyan.withAlpha(0.2f));
    g.fillRoundedRectangle(left + 4.0f, ruleY - 10.0f, height * 0.62f, 34.0f, 17.0f);
    g.setColour(palette::systemCyan);
    g.fillRoundedRectangle(left + 4.0f, ruleY, height * 0.62f, 14.0f, 7.0f);
    return image;
}

} // namespace tvo::artwork
