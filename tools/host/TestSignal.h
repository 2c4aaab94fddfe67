#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tvo::host
{

// A generated input: "sine:<hz>:<dBFS>", "noise:<dBFS>", "impulse" or
// "silence". Noise is seeded, so renders are repeatable.
struct TestSignal
{
    enum class Kind { sine, noise, impulse, silence };

    Kind kind = Kind::sine;
    double frequencyHz = 1000.0;
    double levelDbfs = -18.0;

    static bool parse(const juce::String& text, TestSignal& result);
    juce::String describe() const;
    void fill(juce::AudioBuffer<float>& buffer, double sampleRate) const;
};

} // namespace tvo::host
