// The stereo output stage on 512-sample stereo blocks at 48 kHz, beside
// juce::dsp::Gain (ramped) followed by juce::dsp::Panner (balanced rule),
// which do the gain and balance part of the same job (JUCE has no width).

#include "bench/RealTime.h"
#include "dsp/StereoOutput.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
// Every case here processes one 512-sample stereo block per iteration at this rate, so each
// iteration's real-time budget is 512 / 48000 ≈ 10.7 ms.
constexpr double kRate = 48000.0;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kChannels = 2;

// Fresh input every iteration, so that a resting gain below 0 dB does not
// drive the buffer into denormals.
class StereoBlock
{
public:
    // work starts as a copy of source and neither is resized afterwards, so the pointers taken
    // into work stay valid for the object's life.
    StereoBlock() : source(kChannels, std::vector<float>(kBlock)), work(source)
    {
        // Channel 0 gets a 440 Hz sine and channel 1 a 550 Hz one, both at amplitude 0.25.
        for (std::size_t ch = 0; ch < kChannels; ++ch)
            for (std::size_t i = 0; i < kBlock; ++i)
                source[ch][i] = static_cast<float>(
                    0.25 * std::sin(2.0 * std::numbers::pi * (440.0 + 110.0 * static_cast<double>(ch))
                                    * static_cast<double>(i) / kRate));
        for (std::size_t ch = 0; ch < kChannels; ++ch)
            pointers[ch] = work[ch].data();
    }

    // Restores work from the untouched source before each in-place process call and returns the
    // same pointer array every time.
    float* const* refill()
    {
        for (std::size_t ch = 0; ch < kChannels; ++ch)
            std::copy(source[ch].begin(), source[ch].end(), work[ch].begin());
        return pointers.data();
    }

private:
    std::vector<std::vector<float>> source;
    std::vector<std::vector<float>> work;
    std::array<float*, kChannels> pointers {};
};

void report(benchmark::State& state)
{
    tvo::bench::reportRealTimeFactor(state, static_cast<double>(kBlock), kRate);
}

// The stage gets first before prepare, then the configs alternate each iteration; with the same
// config twice setConfig is still called every block, so its cost is part of every case.
void runStereoOutput(benchmark::State& state, tvo::dsp::StereoOutputConfig first, tvo::dsp::StereoOutputConfig second)
{
    tvo::dsp::StereoOutput<float> stage;
    stage.setConfig(first);
    stage.prepare(kRate, kChannels);
    StereoBlock block;
    bool useSecond = false;
    for (auto _ : state)
    {
        stage.setConfig(useSecond ? second : first);
        useSecond = !useSecond;
        stage.process(block.refill(), kChannels, kBlock);
        // Keeps the compiler from dropping the in-place writes, since nothing reads the block
        // afterwards.
        benchmark::ClobberMemory();
    }
    report(state);
}

// Width, balance and gain at rest away from neutral.
void stereoOutputSettled(benchmark::State& state)
{
    const tvo::dsp::StereoOutputConfig config { 1.2, 0.3, -3.0, false };
    runStereoOutput(state, config, config);
}
BENCHMARK(stereoOutputSettled);

// A new gain every block: the gain ramp never rests.
void stereoOutputRamping(benchmark::State& state)
{
    runStereoOutput(state, { 1.2, 0.3, -3.0, false }, { 1.2, 0.3, -6.0, false });
}
BENCHMARK(stereoOutputRamping);

void stereoOutputNeutral(benchmark::State& state)
{
    // Default-constructed configs in both slots, so nothing changes between blocks.
    runStereoOutput(state, {}, {});
}
BENCHMARK(stereoOutputNeutral);

void runJuceGainAndPanner(benchmark::State& state, float firstGainDb, float secondGainDb)
{
    const juce::dsp::ProcessSpec spec { kRate, static_cast<juce::uint32>(kBlock),
                                        static_cast<juce::uint32>(kChannels) };
    juce::dsp::Gain<float> gain;
    juce::dsp::Panner<float> panner;
    gain.prepare(spec);
    // A 20 ms ramp is 960 samples at 48 kHz, longer than one block, so in the ramping case the
    // gain is still gliding when the next target arrives.
    gain.setRampDurationSeconds(0.02);
    gain.setGainDecibels(firstGainDb);
    // Snaps the smoothed gain to the first target, so the first block does not ramp from unity.
    gain.reset();
    panner.prepare(spec);
    panner.setRule(juce::dsp::PannerRule::balanced);
    // The pan of 0.3 pairs with the 0.3 in the stage's configs above.
    panner.setPan(0.3f);
    StereoBlock block;
    bool useSecond = false;
    for (auto _ : state)
    {
        gain.setGainDecibels(useSecond ? secondGainDb : firstGainDb);
        useSecond = !useSecond;
        juce::dsp::AudioBlock<float> audio(block.refill(), kChannels, kBlock);
        juce::dsp::ProcessContextReplacing<float> context(audio);
        gain.process(context);
        panner.process(context);
        benchmark::ClobberMemory();
    }
    report(state);
}

void juceGainAndPanner(benchmark::State& state)
{
    runJuceGainAndPanner(state, -3.0f, -3.0f);
}
BENCHMARK(juceGainAndPanner);

void juceGainAndPannerRamping(benchmark::State& state)
{
    runJuceGainAndPanner(state, -3.0f, -6.0f);
}
BENCHMARK(juceGainAndPannerRamping);
} // namespace
