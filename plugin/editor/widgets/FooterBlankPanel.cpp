/*
 * Paints the footer picture clipped to a rounded frame and then strokes the frame's edge over it;
 * the panel lets every click pass through and is hidden from assistive technology.
 */
#include "plugin/editor/widgets/FooterBlankPanel.h"

#include "plugin/editor/Palette.h"

namespace tvo::plugin
{
namespace
{
constexpr float corner = 28.0f;
} // namespace

FooterBlankPanel::FooterBlankPanel(const juce::Image& footerPicture) : picture(footerPicture)
{
    setComponentID("footer-galaxy-panel");
    auto& properties = getProperties();
    properties.set(imageLoadedProperty, picture.isValid() ? 1 : 0);
    properties.set(imageModeProperty, "center-cover");
    properties.set(imageOpacityProperty, 100);
    setAccessible(false);
    setInterceptsMouseClicks(false, false);
}

FooterBlankPanel::~FooterBlankPanel() = default;

void FooterBlankPanel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    if (picture.isValid())
    {
        const juce::Graphics::ScopedSaveState state(g);
        juce::Path frame;
        frame.addRoundedRectangle(bounds, corner);
        g.reduceClipRegion(frame);

        // The scale fits the picture's width, and any extra height is cut off by the clip: a
        // 400x100 panel with an 800x300 picture gives scale 0.5, a 150-pixel-tall image, and a top
        // 25 pixels above the panel.
        const auto scale = bounds.getWidth() / static_cast<float>(picture.getWidth());
        const auto top = bounds.getY() + (bounds.getHeight() - static_cast<float>(picture.getHeight()) * scale) / 2.0f;
        g.drawImageTransformed(picture, juce::AffineTransform::scale(scale).translated(bounds.getX(), top));
    }

    g.setColour(steelEdge.withAlpha(0.42f));
    g.drawRoundedRectangle(bounds.reduced(0.5f), corner, 1.0f);
}

} // namespace tvo::plugin
