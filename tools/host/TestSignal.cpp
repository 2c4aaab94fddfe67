/*
 * Turns a colon-separated spec into a TestSignal, names it for reports, and writes its samples
 * into a buffer. parse fills a local copy and copies it to the result only on success, so a
 * rejected spec leaves the caller's signal unchanged. fill overwrites every channel from sample
 * zero, turning dBFS into a linear gain; for example, -18 dBFS gives about 0.126.
 */
#include "tools/host/TestSignal.h"

#include <cmath>

namespace tvo::host
{

bool TestSignal::parse(const juce::String& text, TestSignal& result)
{
    const auto fields = juce::StringArray::fromTokens(text, ":", "");
    const auto& name = fields[0];
    TestSignal signal;

    if (name == "sine" && fields.size() <= 3)
    {
        signal.kind = Kind::sine;
        if (fields.size() > 1)
            signal.frequencyHz = fields[1].getDoubleValue();
        if (fields.size() > 2)
            signal.levelDbfs = fields[2].getDoubleValue();
        // A frequency that reads as zero or below is refused, such as the 0 that "sine:abc"
        // produces.
        if (! (signal.frequencyHz > 0.0))
            return false;
    }
    else if (name == "noise" && fields.size() <= 2)
    {
        signal.kind = Kind::noise;
        if (fields.size() > 1)
            signal.levelDbfs = fields[1].getDoubleValue();
    }
    else if (name == "impulse" && fields.size() == 1)
        signal.kind = Kind::impulse;
    else if (name == "silence" && fields.size() == 1)
        signal.kind = Kind::silence;
    else
        return false;

    result = signal;
    return true;
}

juce::String TestSignal::describe() const
{
    switch (kind)
    {
        case Kind::sine: return "sine " + juce::String(frequencyHz) + " Hz at " + juce::String(levelDbfs, 1) + " dBFS";
        case Kind::noise: return "white noise at " + juce::String(levelDbfs, 1) + " dBFS RMS";
        case Kind::impulse: return "unit impulse";
        case Kind::silence: return "silence";
    }
    return {};
}

void TestSignal::fill(juce::AudioBuffer<float>& buffer, double sampleRate) const
{
    buffer.clear();
    const auto amplitude = std::pow(10.0, levelDbfs / 20.0);
    // One generator with a fixed seed is made per call, outside the channel loop. Each fill
    // therefore gives the same samples, while channels draw successive values and so differ from
    // each other.
    juce::Random random(0x5eed);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer(channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            switch (kind)
            {
                case Kind::sine:
                    // Phase is zero at sample 0 on each channel, so all channels carry the same
                    // sine. At 48000 Hz, a 1000 Hz tone repeats every 48 samples.
                    samples[i] = static_cast<float>(amplitude * std::sin(juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate));
                    break;
                case Kind::noise:
                    // Uniform noise in [-a*sqrt(3), a*sqrt(3)] has RMS a.
                    samples[i] = static_cast<float>(amplitude * std::sqrt(3.0) * (2.0 * random.nextDouble() - 1.0));
                    break;
                case Kind::impulse: samples[i] = i == 0 ? 1.0f : 0.0f; break;
                case Kind::silence: break;
            }
        }
    }
}

} // namespace tvo::host
