// The compressor and the gate/expander at the highest common rate (384 kHz,
// 48 kHz host at High quality), stereo, beside juce::dsp::Compressor and
// juce::dsp::NoiseGate doing the same job on the same signal. One iteration is
// one 512-sample host block, so rt_factor is the share of one core that one
// instance takes in real time (the strip runs two per slot, four with
// comparison on; compressorModelPair is the strip's two compressors at once).

#include "bench/RealTime.h"
#include "dsp/CompressorModel.h"
#include "dsp/GateExpanderModel.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr double kCommonRate = 384000.0;
constexpr std::size_t kHostBlock = 512;
constexpr std::size_t kCommonBlock = kHostBlock * 8;
constexpr std::size_t kChannels = 2;
constexpr std::size_t kSourceBlocks = 94; // about one second

// A second of stereo programme: two tones per channel whose level swings from
// -70 to -6 dBFS a few times a second, so that the compressor spends part of
// the time above its threshold and the gate part of the time closed.
template <typename T>
const std::array<std::vector<T>, kChannels>& programmeSource()
{
    static const auto source = [] {
        std::array<std::vector<T>, kChannels> channels;
        const std::size_t length = kCommonBlock * kSourceBlocks;
        for (std::size_t c = 0; c < kChannels; ++c)
        {
            channels[c].resize(length);
            for (std::size_t i = 0; i < length; ++i)
            {
                const double t = static_cast<double>(i) / kCommonRate;
                const double swing = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * (3.0 + static_cast<double>(c)) * t);
                const double level = std::pow(10.0, (-70.0 + 64.0 * swing) / 20.0);
                const double low = std::sin(2.0 * std::numbers::pi * (110.0 + 7.0 * static_cast<double>(c)) * t);
                const double high = std::sin(2.0 * std::numbers::pi * 2900.0 * t);
                channels[c][i] = static_cast<T>(level * (0.6 * low + 0.4 * high));
            }
        }
        return channels;
    }();
    return source;
}

// Copies the next source block into each of `Signals` work buffers and hands
// their channel pointers to `process`.
template <typename T, std::size_t Signals = 1, typename Process>
void runBlocks(benchmark::State& state, Process&& process)
{
    const auto& source = programmeSource<T>();
    std::array<std::array<std::vector<T>, kChannels>, Signals> work;
    std::array<std::array<T*, kChannels>, Signals> pointers;
    for (std::size_t s = 0; s < Signals; ++s)
        for (std::size_t c = 0; c < kChannels; ++c)
        {
            work[s][c].resize(kCommonBlock);
            pointers[s][c] = work[s][c].data();
        }
    std::size_t block = 0;
    for (auto _ : state)
    {
        for (std::size_t s = 0; s < Signals; ++s)
            for (std::size_t c = 0; c < kChannels; ++c)
                std::memcpy(work[s][c].data(), source[c].data() + block * kCommonBlock, kCommonBlock * sizeof(T));
        if constexpr (Signals == 1)
            process(pointers[0].data());
        else
            process(pointers[0].data(), pointers[1].data());
        benchmark::DoNotOptimize(work[0][0].data());
        block = (block + 1) % kSourceBlocks;
    }
    tvo::bench::reportRealTimeFactor(state, static_cast<double>(kHostBlock), kHostRate);
}

template <typename JuceProcessor>
void runJuceProcessor(benchmark::State& state, JuceProcessor& processor)
{
    processor.prepare({ kCommonRate, static_cast<juce::uint32>(kCommonBlock), static_cast<juce::uint32>(kChannels) });
    runBlocks<double>(state, [&](double* const* io) {
        juce::dsp::AudioBlock<double> block(io, kChannels, kCommonBlock);
        processor.process(juce::dsp::ProcessContextReplacing<double>(block));
    });
}

tvo::dsp::CompressorConfig compressorConfig(bool heavy)
{
    tvo::dsp::CompressorConfig c;
    c.enabled = true;
    c.thresholdDbfs = -24.0;
    c.ratio = 4.0;
    c.kneeDb = 6.0;
    c.attackMs = 10.0;
    c.releaseMs = 100.0;
    c.makeupDb = 3.0;
    if (heavy) // every per-channel path: RMS, unlinked blend, parallel mix, detector filter
    {
        c.detector = tvo::dsp::CompressorDetector::rms;
        c.releaseMode = tvo::dsp::CompressorReleaseMode::programme;
        c.stereoLink = 0.5;
        c.mix = 0.5;
        c.sidechainHighPassEnabled = true;
    }
    return c;
}

template <typename T>
void compressorModel(benchmark::State& state)
{
    tvo::dsp::CompressorModel<T> model;
    model.setConfig(compressorConfig(state.range(0) != 0));
    model.prepare(kCommonRate, kCommonBlock, kChannels);
    runBlocks<T>(state, [&](T* const* io) { model.process(io, kChannels, kCommonBlock); });
}
BENCHMARK_TEMPLATE(compressorModel, double)->ArgName("heavy")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(compressorModel, float)->ArgName("heavy")->Arg(0)->Arg(1);

// Both routes' compressors of a strip, side by side in one call.
template <typename T>
void compressorModelPair(benchmark::State& state)
{
    std::array<tvo::dsp::CompressorModel<T>, 2> models;
    for (auto& model : models)
    {
        model.setConfig(compressorConfig(state.range(0) != 0));
        model.prepare(kCommonRate, kCommonBlock, kChannels);
    }
    runBlocks<T, 2>(state, [&](T* const* first, T* const* second) {
        tvo::dsp::CompressorModel<T>::processPair(models[0], first, models[1], second, kChannels, kCommonBlock,
                                                  nullptr, 0);
    });
}
BENCHMARK_TEMPLATE(compressorModelPair, float)->ArgName("heavy")->Arg(0)->Arg(1);

void juceCompressor(benchmark::State& state)
{
    juce::dsp::Compressor<double> compressor;
    compressor.setThreshold(-24.0);
    compressor.setRatio(4.0);
    compressor.setAttack(10.0);
    compressor.setRelease(100.0);
    runJuceProcessor(state, compressor);
}
BENCHMARK(juceCompressor);

template <typename T>
void gateExpanderModel(benchmark::State& state)
{
    tvo::dsp::GateExpanderConfig config;
    config.enabled = true;
    config.mode = state.range(0) != 0 ? tvo::dsp::GateMode::expand : tvo::dsp::GateMode::gate;
    config.thresholdDbfs = -40.0;
    config.ratio = 4.0;
    config.rangeDb = 40.0;
    config.attackMs = 1.0;
    config.releaseMs = 100.0;
    tvo::dsp::GateExpanderModel<T> model;
    model.setConfig(config);
    model.prepare(kCommonRate, kCommonBlock, kChannels);
    runBlocks<T>(state, [&](T* const* io) { model.process(io, kChannels, kCommonBlock); });
}
BENCHMARK_TEMPLATE(gateExpanderModel, double)->ArgName("expand")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(gateExpanderModel, float)->ArgName("expand")->Arg(0)->Arg(1);

void juceNoiseGate(benchmark::State& state)
{
    juce::dsp::NoiseGate<double> gate;
    gate.setThreshold(-40.0);
    gate.setRatio(4.0);
    gate.setAttack(1.0);
    gate.setRelease(100.0);
    runJuceProcessor(state, gate);
}
BENCHMARK(juceNoiseGate);
} // namespace
