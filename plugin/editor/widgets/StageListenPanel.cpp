/*
 * Paints a rounded panel with a vertical dark gradient, then a wide faint cyan stroke and a thin
 * bright one on the same outline, which reads as a glow. It ignores mouse clicks on itself and its
 * children and stays out of the accessibility tree, so it only ever serves as a background.
 */
#include "plugin/editor/widgets/StageListenPanel.h"

#include "plugin/editor/Palette.h"

namespace tvo::plugin
{
namespace
{
constexpr float corner = 22.0f;
} // namespace

StageListenPanel::StageListenPanel()
{
    setComponentID("footer-listen-panel");
    setAccessible(false);
    setInterceptsMouseClicks(false, false);
}

StageListenPanel::~StageListenPanel() = default;

void StageListenPanel::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(2.0f, 1.5f);
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(23, 29, 33), area.getY(), juce::Colour(4, 7, 9),
                                                     area.getBottom()));
    g.fillRoundedRectangle(area, corner);

    const auto edge = area.reduced(1.0f);
    g.setColour(systemCyan.withAlpha(0.16f));
    // The 6-pixel faint stroke is drawn before the 2-pixel bright stroke, so the bright edge lies
    // centred on top of it.
    g.drawRoundedRectangle(edge, corner, 6.0f);
    g.setColour(systemCyan.withAlpha(0.92f));
    g.drawRoundedRectangle(edge, corner, 2.0f);
}

} // namespace tvo::plugin
