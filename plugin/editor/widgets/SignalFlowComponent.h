#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tvo::plugin
{

// The console layout's strip of five stage boxes, INPUT > WARM_v1 > FILTERS >
// EQ > OUTPUT, each lit while its stage is doing work. It reads the switches
// from the parameter tree when it paints.
class SignalFlowComponent : public juce::Component
{
public:
    explicit SignalFlowComponent(juce::AudioProcessorValueTreeState& tree);
    ~SignalFlowComponent() override;

    void paint(juce::Graphics& g) override;

private:
    bool isOn(const char* parameterId) const;
    float rawValue(const char* parameterId) const;

    juce::AudioProcessorValueTreeState& tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SignalFlowComponent)
};

} // namespace tvo::plugin
