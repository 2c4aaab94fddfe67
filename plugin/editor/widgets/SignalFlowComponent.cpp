/*
 * Paints a fixed row of five stage boxes joined by arrows inside a rounded frame. Each time it
 * paints, it works out whether each box is lit from the raw parameter values in the tree. It has
 * no listener, so nothing here repaints it when a parameter changes.
 */
#include "plugin/editor/widgets/SignalFlowComponent.h"

#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"

#include <algorithm>
#include <iterator>

namespace tvo::plugin
{
namespace
{
constexpr float arrowWidth = 24.0f;

struct Stage
{
    const char* name;
    bool lit;
};

void drawStage(juce::Graphics& g, juce::Rectangle<float> box, const Stage& stage)
{
    g.setColour(stage.lit ? systemCyan.withAlpha(0.14f) : panelGraphite);
    g.fillRoundedRectangle(box, 5.0f);
    const auto edge = stage.lit ? systemCyan.withAlpha(0.95f) : secondaryText.darker(0.3f).withAlpha(0.5f);
    g.setColour(edge);
    g.drawRoundedRectangle(box, 5.0f, stage.lit ? 1.5f : 1.0f);
    g.drawText(stage.name, box, juce::Justification::centred, false);
}
} // namespace

SignalFlowComponent::SignalFlowComponent(juce::AudioProcessorValueTreeState& parameterTree) : tree(parameterTree)
{
    // Hidden from accessibility clients; it only shows state that the controls already expose.
    setAccessible(false);
}

SignalFlowComponent::~SignalFlowComponent() = default;

float SignalFlowComponent::rawValue(const char* parameterId) const
{
    const auto* value = tree.getRawParameterValue(parameterId);
    // An id missing from the tree reads as 0, which leaves that stage unlit.
    return value != nullptr ? value->load() : 0.0f;
}

bool SignalFlowComponent::isOn(const char* parameterId) const
{
    // Toggle parameters are stored as 0 or 1, so half-way is the on/off threshold.
    return rawValue(parameterId) >= 0.5f;
}

void SignalFlowComponent::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(1.0f);
    g.setColour(chassisBlack.withAlpha(0.94f));
    g.fillRoundedRectangle(area, 8.0f);
    g.setColour(steelEdge.withAlpha(0.6f));
    g.drawRoundedRectangle(area, 8.0f, 1.0f);

    // WARM_v1 lights only when the input colour is both enabled and has a non-zero amount. FILTERS
    // lights when either filter is on. INPUT and OUTPUT are always lit.
    const Stage stages[] {
        { "INPUT", true },
        { "WARM_v1", isOn("colour.input.enabled") && rawValue("colour.input.amount") > 0.0f },
        { "FILTERS", isOn("filter.hp.enabled") || isOn("filter.lp.enabled") },
        { "EQ", isOn("eq.enabled") },
        { "OUTPUT", true },
    };
    constexpr auto stageCount = static_cast<int>(std::size(stages));

    // Leaves 170 pixels free on each side. At a width of 600 the row is 258 wide, so each box is
    // (258 - 4 * 24) / 5 = 32.4.
    auto row = area.reduced(170.0f, 5.0f);
    // The max keeps box widths from going negative in a narrow component, and the mins at 284 and
    // 288 never take more than what remains of the row.
    const auto boxWidth = std::max(0.0f, (row.getWidth() - arrowWidth * (stageCount - 1)) / stageCount);
    g.setFont(makeFont(10.5f, juce::Font::bold));
    for (int i = 0; i < stageCount; ++i)
    {
        drawStage(g, row.removeFromLeft(std::min(boxWidth, row.getWidth())), stages[i]);
        if (i + 1 < stageCount)
        {
            g.setColour(systemCyan.withAlpha(0.65f));
            g.drawText(">", row.removeFromLeft(std::min(arrowWidth, row.getWidth())), juce::Justification::centred,
                       false);
        }
    }
}

} // namespace tvo::plugin
