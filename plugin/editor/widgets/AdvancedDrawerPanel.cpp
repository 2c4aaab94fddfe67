#include "plugin/editor/widgets/AdvancedDrawerPanel.h"

#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"

#include <algorithm>

namespace tvo::plugin
{
namespace
{
constexpr float corner = 14.0f;
} // namespace

AdvancedDrawerPanel::AdvancedDrawerPanel()
{
    setComponentID("advanced-drawer");
    setTitle("Advanced controls");
    setAccessible(false);
    // The controls of its pages lie over it as its siblings; its own area
    // takes the clicks so that they do not reach what it covers.
    setInterceptsMouseClicks(true, true);
}

AdvancedDrawerPanel::~AdvancedDrawerPanel() = default;

void AdvancedDrawerPanel::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(1.0f);
    g.setColour(juce::Colour(5, 11, 15).withAlpha(0.97f));
    g.fillRoundedRectangle(area, corner);
    g.setColour(systemCyan.withAlpha(0.72f));
    g.drawRoundedRectangle(area, corner, 1.5f);

    const auto heading = area.reduced(16.0f, 8.0f);
    g.setColour(primaryText);
    g.setFont(makeFont(12.0f, juce::Font::bold));
    g.drawText("MORE / ADVANCED", heading.withHeight(std::min(18.0f, heading.getHeight())),
               juce::Justification::centredLeft, false);
}

} // namespace tvo::plugin
