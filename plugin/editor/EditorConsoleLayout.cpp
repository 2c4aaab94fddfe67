// The console layout: section panels on a drawn background, used only when
// the interface artwork cannot be decoded. Sizes are window pixels; "take n"
// is min(n, what is left), and nothing goes below 0.

#include "plugin/editor/PluginEditorImpl.h"

#include <algorithm>

namespace tvo::plugin
{
namespace
{
using Area = juce::Rectangle<int>;

constexpr int panelMargin = 10;
constexpr int panelTitleHeight = 32;
constexpr int panelControlInset = 12;

Area atLeastEmpty(int x, int y, int width, int height)
{
    return { x, y, std::max(0, width), std::max(0, height) };
}

// The part of a section panel below its margin and title tab, where its
// controls go.
Area panelContent(const juce::Component& panel)
{
    auto area = panel.getLocalBounds().reduced(panelControlInset, panelMargin);
    area.removeFromTop(panelTitleHeight);
    return area;
}

void layOutInThirds(Area row, std::initializer_list<juce::Component*> components)
{
    const int third = row.getWidth() / 3;
    int index = 0;
    for (auto* component : components)
    {
        component->setBounds(index < 2 ? row.removeFromLeft(third) : row);
        ++index;
    }
}

// One equaliser band: frequency, gain and Q in a row; the outer bands put
// their shelf slope and shape below it.
void layoutBand(juce::Component& panel, juce::Component& frequency, juce::Component& gain, juce::Component& q,
                juce::Component* shelfSlope, juce::Component* shape)
{
    auto area = panelContent(panel);
    const bool outerBand = shelfSlope != nullptr && shape != nullptr;
    const auto knobRow = area.removeFromTop(outerBand ? juce::roundToInt(area.getHeight() * 0.62) : area.getHeight());
    layOutInThirds(knobRow, { &frequency, &gain, &q });
    if (! outerBand)
        return;
    auto below = area;
    shelfSlope->setBounds(below.removeFromLeft(below.getWidth() / 2));
    shape->setBounds(below.withTrimmedTop(15));
}

void layOutFilterPanel(juce::Component& panel, juce::Component& enabled, juce::Component& frequency,
                       juce::Component& slope)
{
    auto area = panelContent(panel);
    enabled.setBounds(area.removeFromTop(30));
    auto left = area.removeFromLeft(area.getWidth() / 2);
    frequency.setBounds(left);
    slope.setBounds(area.withTrimmedTop(20));
}
} // namespace

void PluginEditor::Impl::resizedConsole(Area bounds)
{
    const int x = bounds.getX(), y = bounds.getY();
    const int d = std::max(0, bounds.getHeight() - 20);
    const int headerHeight = std::min(64, d);
    const int flowHeight = std::min(34, d - headerHeight);
    const int contentWidth = std::max(0, bounds.getWidth() - 24);

    signalFlow.setBounds(atLeastEmpty(x + 12, bounds.getBottom() - 10 - flowHeight, contentWidth, flowHeight));

    // Header: product name on the left, bypass, quality and the comparison
    // panel from the right, logo and preset selector in between.
    Area header(x + 12, y + 10, contentWidth, headerHeight);
    auto name = header.removeFromLeft(360);
    titleLabel.setBounds(name.removeFromLeft(205));
    slashLabel.setBounds(name.removeFromLeft(28));
    subtitleLabel.setBounds(name);

    const auto bypassArea = header.removeFromRight(105);
    bypass.setBounds(atLeastEmpty(bypassArea.getX() + 4, y + 21, bypassArea.getWidth() - 8, headerHeight - 22));
    const auto qualityArea = header.removeFromRight(170);
    quality.setBounds(atLeastEmpty(qualityArea.getX() + 5, y + 15, qualityArea.getWidth() - 10, headerHeight - 10));
    const auto comparisonArea = header.removeFromRight(440);
    comparisonPanel.setBounds(atLeastEmpty(comparisonArea.getX(), y + 12, comparisonArea.getWidth(), headerHeight - 4));

    const auto logoArea = header.removeFromLeft(150);
    logo.setBounds(atLeastEmpty(logoArea.getX() + 16, y + 19, logoArea.getWidth() - 8, headerHeight - 18));
    presetSelector.setBounds(atLeastEmpty(header.getX() + 4, y + 24, header.getWidth() - 8, headerHeight - 28));
    statusLabel.setBounds(atLeastEmpty(header.getX() + 10, y + 14, header.getWidth() - 20, headerHeight - 8));

    // Body: input and filters on the left, output on the right, the
    // equaliser in the middle.
    const int bodyTop = y + 10 + headerHeight;
    const int bodyBottom = bounds.getBottom() - 10 - flowHeight - 8;
    auto body = atLeastEmpty(x + 12, bodyTop, contentWidth, bodyBottom - bodyTop);
    auto left = body.removeFromLeft(252);
    body.removeFromLeft(10);
    const auto right = body.removeFromRight(206);
    body.removeFromRight(10);
    auto middle = body;

    inputColourSection.setBounds(left.removeFromTop(282));
    left.removeFromTop(8);
    highPassSection.setBounds(left.removeFromTop(std::min(left.getHeight(), (left.getHeight() - 8) / 2)));
    left.removeFromTop(8);
    lowPassSection.setBounds(left);
    outputSection.setBounds(right);

    responseDisplay.setBounds(middle.removeFromTop(318));
    middle.removeFromTop(8);
    auto switchRow = middle.removeFromTop(43);
    eqEnabled.setBounds(switchRow.removeFromLeft(92).reduced(2));
    fineMode.setBounds(switchRow.removeFromRight(104).reduced(2, 4));
    const auto modeArea = switchRow.removeFromLeft(180);
    eqMode.setBounds(modeArea.withWidth(std::max(0, modeArea.getWidth() - 8)));
    middle.removeFromTop(8);

    const int bandWidth = std::max(0, (middle.getWidth() - 24) / 4);
    std::array<ConsolePanel*, 4> bands { &lowBandSection, &lowMidBandSection, &highMidBandSection, &highBandSection };
    for (size_t i = 0; i < bands.size(); ++i)
    {
        bands[i]->setBounds(i + 1 < bands.size() ? middle.removeFromLeft(bandWidth) : middle);
        middle.removeFromLeft(8);
    }

    // Input colour: three knobs, the two switches, the two choices.
    auto input = panelContent(inputColourSection);
    layOutInThirds(input.removeFromTop(126).withTrimmedBottom(4), { &inputTrim, &drive, &amount });
    auto switches = input.removeFromTop(32);
    warmInput.setBounds(switches.removeFromLeft(switches.getWidth() / 2).reduced(2));
    polarity.setBounds(switches.reduced(2));
    inputModel.setBounds(input.removeFromLeft(input.getWidth() / 2));
    inputEmphasis.setBounds(input);

    layOutFilterPanel(highPassSection, highPassEnabled, highPassFrequency, highPassSlope);
    layOutFilterPanel(lowPassSection, lowPassEnabled, lowPassFrequency, lowPassSlope);

    // Output: calibration knob, the stereo meter with the fader over it, then
    // the rate and latency readouts.
    auto output = panelContent(outputSection);
    const int panelWidth = outputSection.getWidth();
    const auto calibrationRow = output.removeFromTop(142);
    calibration.setBounds(atLeastEmpty(38, calibrationRow.getY(), panelWidth - 76, calibrationRow.getHeight()));
    const int meterHeight = output.getHeight() < 482 ? std::max(0, output.getHeight() - 92) : 390;
    const auto meter = atLeastEmpty(10, output.getY(), panelWidth - 20, std::min(meterHeight, output.getHeight()));
    output.removeFromTop(meter.getHeight());
    stereoMeter.setBounds(meter);
    outputFader.setBounds(atLeastEmpty(meter.getCentreX() - 43, meter.getY() + 9, 86, meter.getHeight() - 18));
    internalRateLabel.setBounds(output.removeFromTop(34));
    latencyLabel.setBounds(output.removeFromTop(34));

    layoutBand(lowBandSection, lowFrequency, lowGain, lowQ, &lowShelfSlope, &lowShape);
    layoutBand(lowMidBandSection, lowMidFrequency, lowMidGain, lowMidQ, nullptr, nullptr);
    layoutBand(highMidBandSection, highMidFrequency, highMidGain, highMidQ, nullptr, nullptr);
    layoutBand(highBandSection, highFrequency, highGain, highQ, &highShelfSlope, &highShape);
}

} // namespace tvo::plugin
