#include "tools/artwork/FooterPicture.h"

#include "tools/artwork/ArtworkStyle.h"

#include <cmath>

namespace tvo::artwork
{
namespace
{
constexpr int pictureWidth = 525;
constexpr int pictureHeight = 350;

// Soft clouds: overlapping radial glows along a gentle diagonal band.
void drawNebula(juce::Graphics& g, juce::Random& random)
{
    struct Cloud
    {
        juce::Colour colour;
        float alpha;
    };
    const Cloud clouds[] { { palette::systemCyan.darker(0.6f), 0.09f }, { palette::highViolet.darker(0.5f), 0.1f },
                           { juce::Colour(40, 70, 120), 0.12f } };
    for (int i = 0; i < 26; ++i)
    {
        const auto t = random.nextFloat();
        const auto x = t * (float) pictureWidth;
        const auto y = 175.0f + 40.0f * std::sin(t * 5.0f) + (random.nextFloat() - 0.5f) * 70.0f;
        const auto radius = 40.0f + random.nextFloat() * 90.0f;
        const auto& cloud = clouds[i % 3];
        g.setGradientFill(juce::ColourGradient(cloud.colour.withAlpha(cloud.alpha), x, y, cloud.colour.withAlpha(0.0f), x + radius,
                                               y, true));
        g.fillEllipse(x - radius, y - radius, radius * 2.0f, radius * 2.0f);
    }
}

void drawStars(juce::Graphics& g, juce::Random& random)
{
    for (int i = 0; i < 420; ++i)
    {
        const auto x = random.nextFloat() * (float) pictureWidth;
        const auto y = random.nextFloat() * (float) pictureHeight;
        const auto brightness = std::pow(random.nextFloat(), 3.0f);
        const auto size = 0.6f + 1.3f * brightness;
        const auto tint = random.nextBool() ? juce::Colour(200, 225, 255) : juce::Colour(255, 236, 214);
        if (brightness > 0.55f)
        {
            g.setColour(tint.withAlpha(0.08f));
            g.fillEllipse(juce::Rectangle<float>(size * 5.0f, size * 5.0f).withCentre({ x, y }));
        }
        g.setColour(tint.withAlpha(0.16f + 0.5f * brightness));
        g.fillEllipse(juce::Rectangle<float>(size, size).withCentre({ x, y }));
    }
}

} // namespace

juce::Image drawFooterPicture()
{
    juce::Image image(juce::Image::RGB, pictureWidth, pictureHeight, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(7, 10, 15), 0.0f, 0.0f, juce::Colour(4, 6, 10), 0.0f, (float) pictureHeight,
                                           false));
    g.fillAll();
    juce::Random random(0x5eed);
    drawNebula(g, random);
    drawStars(g, random);
    return image;
}

} // namespace tvo::artwork
