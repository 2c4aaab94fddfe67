/*
 * Paints the logo into a transparent ARGB image. An emblem on the left, made of a ring and one
 * sine period, is sized from the image height. A wordmark is scaled so that its width fills the
 * rest of the row. drawLogo creates the Graphics context and passes it to drawEmblem. The emblem
 * clips its wave to the ring's inner circle inside a save/restore pair, so the clip does not reach
 * the wordmark.
 */
#include "tools/artwork/LogoArtwork.h"

#include "tools/artwork/ArtworkStyle.h"

#include <cmath>

namespace tvo::artwork
{
namespace
{
constexpr int logoWidth = 2172;
constexpr int logoHeight = 724;

// A ring cut by one period of a sine: the wave runs from edge to edge of the
// ring's inside, so the two read as one mark.
void drawEmblem(juce::Graphics& g, juce::Point<float> centre, float radius)
{
    const auto cyan = palette::systemCyan, violet = palette::highViolet;
    const auto ringWidth = radius * 0.16f;
    // The square is reduced by half the stroke width, so the ring's outer edge stays within radius
    // of the centre.
    const auto ring = juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre).reduced(ringWidth * 0.5f);
    g.setGradientFill(juce::ColourGradient(cyan, ring.getX(), ring.getY(), violet, ring.getRight(), ring.getBottom(), false));
    g.drawEllipse(ring, ringWidth);

    // The radius of the ring's inside edge. With a height of 724: radius 289.6, ringWidth 46.3,
    // and inner = 266.4 - 23.2 = 243.3.
    const auto inner = ring.getWidth() * 0.5f - ringWidth * 0.5f;
    juce::Path wave;
    constexpr int steps = 160;
    for (int i = 0; i <= steps; ++i)
    {
        const auto t = (float) i / (float) steps;
        // x runs from one side of the inner circle to the other. The minus sign makes the first
        // half of the period rise, because screen y grows downward.
        const juce::Point<float> p { centre.x - inner + 2.0f * inner * t,
                                     centre.y - inner * 0.46f * std::sin(t * juce::MathConstants<float>::twoPi) };
        if (i == 0)
            wave.startNewSubPath(p);
        else
            wave.lineTo(p);
    }
    juce::Path clip;
    clip.addEllipse(juce::Rectangle<float>(inner * 2.0f, inner * 2.0f).withCentre(centre));
    // Without the restore, the circular clip would also cut the wordmark drawn afterwards.
    g.saveState();
    g.reduceClipRegion(clip);
    g.setGradientFill(juce::ColourGradient(palette::primaryText, centre.x - inner, centre.y, cyan, centre.x + inner, centre.y, false));
    g.strokePath(wave, juce::PathStrokeType(radius * 0.15f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.restoreState();
}

} // namespace

juce::Image drawLogo()
{
    juce::Image image(juce::Image::ARGB, logoWidth, logoHeight, true, juce::SoftwareImageType());
    juce::Graphics g(image);

    const auto height = (float) logoHeight;
    drawEmblem(g, { height * 0.5f, height * 0.5f }, height * 0.4f);

    // Wordmark, fitted into the space right of the emblem.
    const juce::String word { "SOLVARIK" };
    const auto left = height * 1.0f, right = (float) logoWidth - height * 0.04f;
    auto font = juce::Font("DejaVu Sans", 100.0f, juce::Font::bold).withExtraKerningFactor(0.06f);
    // The font is measured at height 100 and then rescaled to fit the span. The span is 2143.04 -
    // 724 = 1419.04 px, so a word that measures 1000 px at height 100 gets height 141.9.
    font = font.withHeight(100.0f * (right - left) / font.getStringWidthFloat(word));
    g.setFont(font);
    // Taking 0.73 of the ascent as the cap height centres the capitals vertically on the image's
    // middle.
    const auto capHeight = font.getAscent() * 0.73f;
    const auto baseline = height * 0.5f + capHeight * 0.5f;
    g.setGradientFill(juce::ColourGradient(palette::primaryText, 0.0f, baseline - capHeight, palette::secondaryText, 0.0f, baseline,
                                           false));
    g.drawSingleLineText(word, juce::roundToInt(left), juce::roundToInt(baseline));
    return image;
}

} // namespace tvo::artwork
