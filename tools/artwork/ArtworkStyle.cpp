/*
 * Paints the recurring parts of the chassis artwork with JUCE: letter-spaced legends and section
 * titles, raised plates, sunken wells, screw heads, glowing accent lines and a brushed grain over
 * finished pixels. The shape painters stack several fills and outlines from shadow to highlight,
 * and each leaves its last colour or gradient set on the Graphics it was given. drawSectionTitle
 * builds on legendFont and drawGlowLine; addGrain works on an image's pixels directly and gives
 * the same result for the same seed.
 */
#include "tools/artwork/ArtworkStyle.h"

namespace tvo::artwork
{

juce::Rectangle<float> toJuce(const plugin::artwork::Rect& r)
{
    return { r.x, r.y, r.width, r.height };
}

juce::Font legendFont(float height, float tracking)
{
    // The horizontal scale of 0.9 condenses the letters, and the kerning factor adds spacing in
    // proportion to the height.
    return juce::Font("DejaVu Sans", height, juce::Font::bold).withHorizontalScale(0.9f).withExtraKerningFactor(tracking);
}

void drawLegend(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
                float height, juce::Justification justification, float tracking)
{
    g.setFont(legendFont(height, tracking));
    g.setColour(colour);
    // With ellipses off, text wider than the area is not shortened with an ellipsis.
    g.drawText(text, area, justification, false);
}

void drawSectionTitle(juce::Graphics& g, const juce::String& text, juce::Point<float> topLeft, juce::Colour accent)
{
    constexpr float height = 14.0f;
    const auto font = legendFont(height, 0.16f);
    // The title box is measured with the same font, then padded by 8 across and 4 down so the text
    // is not clipped.
    const auto width = font.getStringWidthFloat(text);
    g.setFont(font);
    g.setColour(palette::primaryText.withAlpha(0.92f));
    g.drawText(text, juce::Rectangle<float>(topLeft.x, topLeft.y, width + 8.0f, height + 4.0f),
               juce::Justification::centredLeft, false);
    const auto barY = topLeft.y + height + 7.0f;
    // The bar starts 7 below the text height and is capped at 46 long: a title 120 wide gets a 46
    // bar, one 30 wide a 30 bar.
    drawGlowLine(g, { topLeft.x, barY, topLeft.x + juce::jmin(width, 46.0f), barY }, accent, 2.0f);
}

void drawPlate(juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // The drop shadow is shifted down 2.5 and grown by 1 on each side, with a corner 1 larger to
    // keep it concentric; drawn first, only its lower fringe shows past the plate.
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.fillRoundedRectangle(area.translated(0.0f, 2.5f).expanded(1.0f), corner + 1.0f);

    g.setGradientFill(juce::ColourGradient(palette::panelGraphite.brighter(0.12f), area.getX(), area.getY(),
                                           palette::chassisBlack.brighter(0.06f), area.getX(), area.getBottom(),
                                           false));
    g.fillRoundedRectangle(area, corner);

    // Bevel: a lit top edge and a dark lower edge.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.16f), area.getX(), area.getY(),
                                           juce::Colours::white.withAlpha(0.0f), area.getX(), area.getY() + 18.0f,
                                           false));
    // The white gradient fades out over the top 18 pixels, so this inset outline is lit only near
    // the top edge.
    g.drawRoundedRectangle(area.reduced(0.75f), corner, 1.2f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(area.expanded(0.5f), corner + 0.5f, 1.0f);
    g.setColour(palette::steelEdge.withAlpha(0.28f));
    // jmax stops the corner going negative when corner is below 1.5.
    g.drawRoundedRectangle(area.reduced(1.5f), juce::jmax(0.0f, corner - 1.5f), 0.8f);
}

void drawWell(juce::Graphics& g, juce::Rectangle<float> area, float corner, float depth)
{
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.9f), area.getX(), area.getY(),
                                           juce::Colour(8, 11, 13), area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle(area, corner);
    // Inner shadow along the top, catch light along the bottom lip.
    g.setColour(juce::Colours::black.withAlpha(0.7f * depth));
    // depth scales both the inner shadow and the catch light: depth 0.5 gives shadow alpha 0.35
    // and highlight 0.09, while depth 0 leaves only the fill and the steel outline.
    g.drawRoundedRectangle(area.reduced(0.5f).translated(0.0f, 1.0f), corner, 1.6f);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.0f), area.getX(), area.getCentreY(),
                                           juce::Colours::white.withAlpha(0.18f * depth), area.getX(),
                                           area.getBottom(), false));
    // The highlight gradient starts transparent at the vertical centre, so only the lower lip
    // lights up.
    g.drawRoundedRectangle(area.expanded(0.75f), corner + 0.75f, 1.0f);
    g.setColour(palette::steelEdge.withAlpha(0.38f));
    g.drawRoundedRectangle(area, corner, 0.8f);
}

void drawScrew(juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    const auto head = juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    // Shadow slightly larger than the head and 0.8 lower.
    g.fillEllipse(head.expanded(1.2f).translated(0.0f, 0.8f));
    g.setGradientFill(juce::ColourGradient(juce::Colour(128, 138, 144), head.getX(), head.getY(),
                                           juce::Colour(30, 36, 40), head.getRight(), head.getBottom(), false));
    g.fillEllipse(head);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.drawEllipse(head, 0.7f);

    // The slot spans 0.72 of the radius on each side of the centre along slotAngle in radians:
    // radius 5 and angle 0 give a horizontal slot from x - 3.6 to x + 3.6, 1.7 thick.
    const auto dx = radius * 0.72f * std::cos(slotAngle), dy = radius * 0.72f * std::sin(slotAngle);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawLine(centre.x - dx, centre.y - dy, centre.x + dx, centre.y + dy, radius * 0.34f);
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.drawLine(centre.x - dx, centre.y - dy + 0.8f, centre.x + dx, centre.y + dy + 0.8f, 0.6f);
}

void drawGlowLine(juce::Graphics& g, juce::Line<float> line, juce::Colour colour, float thickness)
{
    // Three passes, widest and faintest first: thickness 2 draws 7 wide at alpha 0.16, 4 wide at
    // 0.32, then 2 wide at 0.95. withAlpha replaces the colour's alpha rather than scaling it.
    g.setColour(colour.withAlpha(0.16f));
    g.drawLine(line, thickness * 3.5f);
    g.setColour(colour.withAlpha(0.32f));
    g.drawLine(line, thickness * 2.0f);
    g.setColour(colour.withAlpha(0.95f));
    g.drawLine(line, thickness);
}

void addGrain(juce::Image& image, float amount, juce::int64 seed)
{
    juce::Random random(seed);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        // Brushed metal: the grain runs in horizontal streaks.
        float streak = 0.0f;
        for (int x = 0; x < pixels.width; ++x)
        {
            // streak is a running average that keeps 0.9 of itself and takes 0.1 of a fresh value
            // in [-1, 1], so neighbouring pixels share a slowly wandering offset; it restarts at 0
            // on each row, so rows differ.
            streak = 0.9f * streak + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
            // The same offset goes to all three channels, shifting brightness without tinting;
            // each channel is clamped to 0..255 and the rebuilt colour is opaque.
            const auto noise = amount * (0.55f * (random.nextFloat() * 2.0f - 1.0f) + 2.2f * streak);
            const auto c = pixels.getPixelColour(x, y);
            const auto shade = [noise](juce::uint8 v)
            { return (juce::uint8) juce::jlimit(0, 255, juce::roundToInt((float) v + noise)); };
            pixels.setPixelColour(x, y, juce::Colour(shade(c.getRed()), shade(c.getGreen()), shade(c.getBlue())));
        }
    }
}

} // namespace tvo::artwork
