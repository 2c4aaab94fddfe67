// The level match measuring a 48 kHz stereo pair (reference and processed)
// in 512-sample blocks, beside juce::dsp::IIR::Filter doing the K-weighting
// pair on both signals and summing the squares.

#include "analysis/KWeighting.h"
#include "analysis/LevelMatch.h"
#include "bench/RealTime.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kChannels = 2;
// A measurement ends after 10 s of signal; start again before that.
constexpr std::size_t kBlocksPerMeasurement = static_cast<std::size_t>(9.0 * kRate) / kBlock;

struct SignalPair
{
    SignalPair()
    {
        // The generator state carries on from one channel into the next, so the two channels get
        // different noise.
        std::uint64_t state = 1;
        for (std::size_t ch = 0; ch < kChannels; ++ch)
        {
            reference[ch].resize(kBlock);
            processed[ch].resize(kBlock);
            for (std::size_t i = 0; i < kBlock; ++i)
            {
                // This is a linear congruential step that wraps modulo 2^64, as unsigned
                // arithmetic does.
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                // Shifting right by 40 keeps the top 24 bits, 0 to 2^24 - 1. Scaling by 2^-24
                // gives [0, 1), and subtracting 0.5 gives [-0.5, 0.5).
                reference[ch][i] = static_cast<float>(static_cast<double>(state >> 40) * 0x1.0p-24 - 0.5);
                processed[ch][i] = 0.7f * reference[ch][i];
            }
            referencePointers[ch] = reference[ch].data();
            processedPointers[ch] = processed[ch].data();
        }
    }

    std::array<std::vector<float>, kChannels> reference, processed;
    std::array<const float*, kChannels> referencePointers {}, processedPointers {};
};

// Each iteration is one 512-sample block at 48 kHz, 10.67 ms of audio.
void report(benchmark::State& state)
{
    tvo::bench::reportRealTimeFactor(state, static_cast<double>(kBlock), kRate);
}

void levelMatchMeasuring(benchmark::State& state)
{
    tvo::analysis::LevelMatch match;
    match.prepare(kRate, kChannels);
    SignalPair signal;
    std::size_t blocks = 0;
    for (auto _ : state)
    {
        // kBlocksPerMeasurement is 432000 / 512 = 843 after integer division. A new measurement is
        // requested at iterations 0, 843, 1686 and so on, every 8.99 s, before the 10 s end is
        // reached.
        if (blocks++ % kBlocksPerMeasurement == 0)
            match.requestStart();
        match.process(signal.referencePointers.data(), signal.processedPointers.data(), kChannels, kBlock);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(levelMatchMeasuring);

// What the strip pays on every block while no measurement runs.
void levelMatchIdle(benchmark::State& state)
{
    tvo::analysis::LevelMatch match;
    match.prepare(kRate, kChannels);
    SignalPair signal;
    for (auto _ : state)
    {
        // No start is ever requested here, so every block takes the path with no measurement
        // running.
        match.process(signal.referencePointers.data(), signal.processedPointers.data(), kChannels, kBlock);
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(levelMatchIdle);

juce::dsp::IIR::Coefficients<float>::Ptr juceCoefficients(const tvo::analysis::KWeightingSection& c)
{
    // a0 is passed as 1, so the section's remaining coefficients go in as they stand, narrowed to
    // float.
    return new juce::dsp::IIR::Coefficients<float>(static_cast<float>(c.b0), static_cast<float>(c.b1),
                                                   static_cast<float>(c.b2), 1.0f, static_cast<float>(c.a1),
                                                   static_cast<float>(c.a2));
}

void juceKWeightingPair(benchmark::State& state)
{
    // Both sections are designed once at 48 kHz. All four filter pairs share them through the
    // pointer, while each filter keeps its own state.
    const auto shelf = juceCoefficients(tvo::analysis::kWeightingShelf(kRate));
    const auto highPass = juceCoefficients(tvo::analysis::kWeightingHighPass(kRate));
    // Per signal and channel: shelf then high-pass.
    std::array<juce::dsp::IIR::Filter<float>, 2 * kChannels> shelves, highPasses;
    for (std::size_t f = 0; f < shelves.size(); ++f)
    {
        shelves[f].coefficients = shelf;
        highPasses[f].coefficients = highPass;
    }
    SignalPair signal;
    std::array<std::vector<float>, 2 * kChannels> work;
    for (auto& w : work)
        w.resize(kBlock);
    double energy = 0.0;
    for (auto _ : state)
    {
        for (std::size_t f = 0; f < work.size(); ++f)
        {
            // The first kChannels filters take the reference channels and the rest take the
            // processed ones; for example, f = 3 reads processed[1].
            const auto& source = f < kChannels ? signal.reference[f] : signal.processed[f - kChannels];
            // The block is copied fresh each time, so the filters see the same input on every
            // iteration rather than their own earlier output.
            std::copy(source.begin(), source.end(), work[f].begin());
            float* channel[] = { work[f].data() };
            juce::dsp::AudioBlock<float> audio(channel, 1, kBlock);
            juce::dsp::ProcessContextReplacing<float> context(audio);
            shelves[f].process(context);
            highPasses[f].process(context);
            // The squares add into one double across all iterations, standing in for the level
            // match's energy sum. DoNotOptimize keeps that sum from being dropped.
            for (const float y : work[f])
                energy += static_cast<double>(y) * static_cast<double>(y);
        }
        benchmark::DoNotOptimize(energy);
    }
    report(state);
}
BENCHMARK(juceKWeightingPair);
} // namespace
