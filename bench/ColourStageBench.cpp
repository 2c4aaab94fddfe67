// Both colour stages at the highest common rate (384 kHz, stereo, blocks of
// 4096 = 512 host samples at 48 kHz), beside juce::dsp chains doing a similar
// job: a tanh wave shaper with a first-order DC high-pass, and the same with
// drive, inverse emphasis shelves and a dry/wet mix.

#include "bench/RealTime.h"
#include "dsp/ColourStage.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr double kStageRate = 384000.0;
constexpr std::size_t kHostBlock = 512;
// 4096 is 512 × 8, the stage rate being eight times the host rate, so one stage block stands for
// one host block.
constexpr std::size_t kStageBlock = 4096;
constexpr std::size_t kChannels = 2;

// The same programme every iteration, so that each case sees the same input.
class Programme
{
public:
    // The pointers point into work. refill copies source over work and returns them, so every
    // iteration processes a fresh copy while source stays untouched.
    Programme() : source(kChannels, std::vector<float>(kStageBlock)), work(source)
    {
        for (std::size_t ch = 0; ch < kChannels; ++ch)
            for (std::size_t i = 0; i < kStageBlock; ++i)
            {
                const double t = static_cast<double>(i) / kStageRate;
                // Channel 0 carries 220 Hz and channel 1 carries 330 Hz, both at 0.1, plus a
                // shared 3100 Hz tone at 0.05, so no sample exceeds 0.15.
                source[ch][i] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * (220.0 + 110.0 * ch) * t)
                                                   + 0.05 * std::sin(2.0 * std::numbers::pi * 3100.0 * t));
            }
        for (std::size_t ch = 0; ch < kChannels; ++ch)
            pointers[ch] = work[ch].data();
    }

    float* const* refill()
    {
        // The processing is in place; without this copy each block would be fed the previous
        // block's output.
        work = source;
        return pointers.data();
    }

private:
    std::vector<std::vector<float>> source;
    std::vector<std::vector<float>> work;
    std::array<float*, kChannels> pointers {};
};

// Every case uses the kind's default settings with only enabled turned on.
tvo::dsp::ColourStageConfig enabledDefaults(tvo::dsp::ColourStageKind kind)
{
    auto config = tvo::dsp::defaultColourStageConfig(kind);
    config.enabled = true;
    return config;
}

void report(benchmark::State& state)
{
    // One iteration counts as 512 samples at 48 kHz, about 10.7 ms of audio.
    tvo::bench::reportRealTimeFactor(state, static_cast<double>(kHostBlock), kHostRate);
}

void colourInputStage(benchmark::State& state)
{
    tvo::dsp::ColourStage<float> stage(tvo::dsp::ColourStageKind::input);
    stage.setConfig(enabledDefaults(tvo::dsp::ColourStageKind::input));
    stage.prepare(kStageRate, kStageBlock, kChannels);
    Programme programme;
    std::vector<std::vector<float>> reference(kChannels, std::vector<float>(kStageBlock));
    std::array<float*, kChannels> referencePointers { reference[0].data(), reference[1].data() };
    for (auto _ : state)
    {
        // The input stage also writes a linear reference into its own buffers, which are reused
        // every iteration.
        stage.processWithLinearReference(programme.refill(), referencePointers.data(), kChannels, kStageBlock);
        // ClobberMemory stops the compiler from treating the buffer writes as unused and removing
        // them.
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(colourInputStage);

void colourOutputStage(benchmark::State& state)
{
    tvo::dsp::ColourStage<float> stage(tvo::dsp::ColourStageKind::output);
    stage.setConfig(enabledDefaults(tvo::dsp::ColourStageKind::output));
    stage.prepare(kStageRate, kStageBlock, kChannels);
    Programme programme;
    for (auto _ : state)
    {
        stage.process(programme.refill(), kChannels, kStageBlock);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(colourOutputStage);

// Runs the input stage with its settings changed before every block.
template <typename Change>
void runInputStageChanging(benchmark::State& state, Change change)
{
    tvo::dsp::ColourStage<float> stage(tvo::dsp::ColourStageKind::input);
    auto config = enabledDefaults(tvo::dsp::ColourStageKind::input);
    stage.setConfig(config);
    stage.prepare(kStageRate, kStageBlock, kChannels);
    Programme programme;
    std::size_t block = 0;
    for (auto _ : state)
    {
        // The block count lets the change alternate between blocks; the new settings are applied
        // before each block.
        change(config, block++);
        stage.setConfig(config);
        stage.process(programme.refill(), kChannels, kStageBlock);
        benchmark::ClobberMemory();
    }
    report(state);
}

// Drive automated without pause: the drive gain is recomputed every sample.
void colourInputStageDriveMoving(benchmark::State& state)
{
    // The drive alternates between 3 dB and 15 dB from one block to the next.
    runInputStageChanging(state, [](auto& config, std::size_t block) { config.driveDb = block % 2 ? 15.0 : 3.0; });
}
BENCHMARK(colourInputStageDriveMoving);

// A new emphasis every block keeps both models running (the worst case).
void colourInputStageEmphasisTransition(benchmark::State& state)
{
    runInputStageChanging(state, [](auto& config, std::size_t block) {
        // The block count cycles through the emphasis values 0, 1 and 2.
        config.emphasis = static_cast<tvo::dsp::WarmEmphasis>(block % 3);
    });
}
BENCHMARK(colourInputStageEmphasisTransition);

using JuceFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

juce::dsp::ProcessSpec stageSpec()
{
    // The rate, the maximum block size and the channel count are the same as the stage's.
    return { kStageRate, static_cast<juce::uint32>(kStageBlock), static_cast<juce::uint32>(kChannels) };
}

juce::dsp::WaveShaper<float> tanhShaper()
{
    // The unary plus turns the captureless lambda into a plain function pointer, the function type
    // of WaveShaper<float>.
    return { +[](float x) { return std::tanh(x); } };
}

void juceTanhWithDcHighPass(benchmark::State& state)
{
    juce::dsp::WaveShaper<float> shaper = tanhShaper();
    JuceFilter dcBlocker;
    *dcBlocker.state = *juce::dsp::IIR::Coefficients<float>::makeFirstOrderHighPass(kStageRate, 1.0f);
    // The coefficients are set before prepare, which sizes the per-channel filters.
    dcBlocker.prepare(stageSpec());
    Programme programme;
    for (auto _ : state)
    {
        // The block wraps the refilled channels, and each processor replaces their samples in
        // place.
        juce::dsp::AudioBlock<float> block(programme.refill(), kChannels, kStageBlock);
        juce::dsp::ProcessContextReplacing<float> context(block);
        shaper.process(context);
        dcBlocker.process(context);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(juceTanhWithDcHighPass);

// The input stage's job as juce::dsp would do it: drive, emphasis shelf, tanh,
// inverse shelf, make-up, DC high-pass, dry/wet mix.
void juceEmphasisedTanhChain(benchmark::State& state)
{
    juce::dsp::Gain<float> driveIn, driveOut;
    // The +21 dB drive before the shaper is undone by the -21 dB after it.
    driveIn.setGainDecibels(21.0f);
    driveOut.setGainDecibels(-21.0f);
    // The two 180 Hz low shelves use gain factors 1.585 and 0.631, about +4 dB and -4 dB, so the
    // second undoes the first.
    JuceFilter preEmphasis, postEmphasis, dcBlocker;
    *preEmphasis.state = *juce::dsp::IIR::Coefficients<float>::makeLowShelf(kStageRate, 180.0f, 0.7071f, 1.585f);
    *postEmphasis.state = *juce::dsp::IIR::Coefficients<float>::makeLowShelf(kStageRate, 180.0f, 0.7071f, 0.631f);
    *dcBlocker.state = *juce::dsp::IIR::Coefficients<float>::makeFirstOrderHighPass(kStageRate, 1.0f);
    juce::dsp::WaveShaper<float> shaper = tanhShaper();
    juce::dsp::DryWetMixer<float> mixer;
    // The output is 20% shaped signal and 80% dry signal.
    mixer.setWetMixProportion(0.2f);

    const auto spec = stageSpec();
    for (auto* processor : { &driveIn, &driveOut })
        processor->prepare(spec);
    for (auto* filter : { &preEmphasis, &postEmphasis, &dcBlocker })
        filter->prepare(spec);
    mixer.prepare(spec);

    Programme programme;
    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block(programme.refill(), kChannels, kStageBlock);
        juce::dsp::ProcessContextReplacing<float> context(block);
        // The dry copy must be taken before the chain overwrites the block; mixWetSamples blends
        // it back at the end.
        mixer.pushDrySamples(block);
        driveIn.process(context);
        preEmphasis.process(context);
        shaper.process(context);
        postEmphasis.process(context);
        driveOut.process(context);
        dcBlocker.process(context);
        mixer.mixWetSamples(block);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(juceEmphasisedTanhChain);
} // namespace
