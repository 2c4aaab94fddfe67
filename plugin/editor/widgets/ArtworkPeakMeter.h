#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// A thin bar of 36 segments drawn into one of the artwork's meter windows:
// cyan up to -7.5 dBFS, then three amber and two red segments. It shows the
// larger peak of two channels and falls by a fixed factor per refresh tick.
class ArtworkPeakMeter : public juce::Component
{
public:
    static constexpr int segmentCount = 36;
    // Per tick of the editor's 30 Hz refresh: about 1.3 dB.
    static constexpr float decayPerTick = 0.86f;

    explicit ArtworkPeakMeter(bool isInputMeter);
    ~ArtworkPeakMeter() override;

    // One refresh tick with the peaks of channels 0 and 1 gathered since the
    // last one (the editor takes them from the processor, channel 0 first).
    void refresh(float channel0Peak, float channel1Peak);

    bool isInputMeter() const noexcept { return isInput; }
    float getLevel() const noexcept { return level; }

    // How many segments a linear level lights.
    static int litSegmentCount(float level);

    void paint(juce::Graphics& g) override;

private:
    const bool isInput;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ArtworkPeakMeter)
};

} // namespace tvo::plugin
