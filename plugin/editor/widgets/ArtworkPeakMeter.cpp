/*
 * A segmented peak meter. refresh folds the peaks of two channels into one level that falls by a
 * fixed factor on each tick, and paint turns that level into a count of lit segments through the
 * meter scale. Each segment's colour depends only on its index, so the colour zones stay fixed
 * whatever the level.
 */
#include "plugin/editor/widgets/ArtworkPeakMeter.h"

#include "plugin/editor/widgets/MeterScale.h"
#include "plugin/editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace tvo::plugin
{
namespace
{
// With 36 segments, indices 0 to 30 are cyan, 31 to 33 amber and 34 to 35 red.
constexpr int lastCyanSegment = 30;
constexpr int lastAmberSegment = 33;
constexpr float unlitAlpha = 0.11f;
const juce::Colour windowColour { 6, 13, 17 };
const juce::Colour amber { 255, 190, 48 };
const juce::Colour red { 255, 77, 67 };

juce::Colour segmentColour(int index)
{
    if (index <= lastCyanSegment)
        return systemCyan;
    return index <= lastAmberSegment ? amber : red;
}
} // namespace

ArtworkPeakMeter::ArtworkPeakMeter(bool isInputMeter) : isInput(isInputMeter)
{
    setTitle(isInput ? "Input peak meter" : "Output peak meter");
    setDescription(isInput ? "Real pre-processing stereo peak level" : "Real post-processing stereo peak level");
    setInterceptsMouseClicks(false, false);
    setAccessible(false);
}

ArtworkPeakMeter::~ArtworkPeakMeter() = default;

void ArtworkPeakMeter::refresh(float channel0Peak, float channel1Peak)
{
    const auto peak = std::max(meterPeak(channel1Peak), std::max(meterPeak(channel0Peak), 0.0f));
    // Peak hold with a fall. After a level of 1.0 and then silence, the meter reads 0.86 and then
    // about 0.74, and any new peak above the fallen value replaces it at once.
    level = std::max(level * decayPerTick, peak);
    repaint();
}

int ArtworkPeakMeter::litSegmentCount(float level)
{
    const auto position = meterPosition(level);
    if (position < 0.0)
        return 0;
    // The position is capped at 1 and rounded to the nearest segment. A position of 0.5 lights 18
    // segments, and anything past full scale lights all 36.
    return static_cast<int>(std::lround(segmentCount * std::min(position, 1.0)));
}

void ArtworkPeakMeter::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(2.0f, 1.5f);
    g.setColour(windowColour);
    g.fillRoundedRectangle(area, 2.5f);

    const auto lit = litSegmentCount(level);
    const auto gap = std::max(0.0032f * area.getWidth(), 1.0f);
    // n segments need n-1 gaps. A 200-pixel area gives a 1-pixel gap and segments of (200 - 35) /
    // 36, about 4.58 px. An area too narrow for any width keeps only its dark window.
    const auto segmentWidth = (area.getWidth() - static_cast<float>(segmentCount - 1) * gap) / segmentCount;
    if (segmentWidth <= 0.0f)
        return;

    for (int i = 0; i < segmentCount; ++i)
    {
        const auto colour = segmentColour(i);
        g.setColour(i < lit ? colour : colour.withAlpha(unlitAlpha));
        g.fillRoundedRectangle(area.getX() + static_cast<float>(i) * (segmentWidth + gap), area.getY(), segmentWidth,
                               area.getHeight(), 1.0f);
    }
}

} // namespace tvo::plugin
