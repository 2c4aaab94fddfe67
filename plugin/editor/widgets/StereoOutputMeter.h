#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// Two vertical bars, left and right output peak, with a decibel scale between
// them; the console layout shows it when the interface artwork is missing.
class StereoOutputMeter : public juce::Component
{
public:
    // Per tick of the editor's 30 Hz refresh: about 2.2 dB.
    static constexpr float decayPerTick = 0.78f;

    StereoOutputMeter();
    ~StereoOutputMeter() override;

    // One refresh tick with the output peaks of channels 0 and 1 gathered
    // since the last one.
    void refresh(float leftPeak, float rightPeak);

    float getLeftLevel() const noexcept { return leftLevel; }
    float getRightLevel() const noexcept { return rightLevel; }

    void paint(juce::Graphics& g) override;

private:
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StereoOutputMeter)
};

} // namespace tvo::plugin
