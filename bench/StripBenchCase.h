/*
 * Provides the shared setup for the strip benchmarks. realisticStrip builds engine settings, noise
 * builds a fixed test signal, runBlocks walks that signal in 512-sample host blocks and times each
 * one, and JuceStrip is the comparison chain. A caller makes the signal once, then inside the
 * runBlocks callback points its processor at the block starting at the given offset. JuceStrip
 * needs prepare before process, and each process call handles exactly one two-channel host block
 * in place.
 */
#pragma once

// The strip case the engine benchmarks share: realistic settings with every
// stage engaged, stereo noise at -18 dBFS (RMS) in host blocks of 512, a
// block timer, and the juce::dsp chain that does a similar job (8x
// oversampling, tanh colour, cut filters, four EQ bands, compressor, noise
// gate, second tanh, gain and panner).

#include "bench/RealTime.h"
#include "dsp/EngineParameters.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace tvo::bench
{

inline constexpr std::size_t kHostBlock = 512;
inline constexpr double kNoiseRms = 0.12589254117941673; // -18 dBFS

// Every field not set here keeps the EngineParameters default; only quality comes from the caller.
inline tvo::dsp::EngineParameters realisticStrip(std::int32_t quality)
{
    using namespace tvo::dsp;
    EngineParameters p;
    p.quality = quality;
    p.inputColourEnabled = true;
    p.inputModel = 1;
    p.inputEmphasis = 1; // Body
    p.inputDriveDb = 6.0;
    p.inputAmount = 0.35;
    p.outputColourEnabled = true;
    p.outputDriveDb = 3.0;
    p.outputAmount = 0.2;
    p.filters.hpEnabled = true;
    p.filters.hpHz = 60.0;
    p.filters.hpSlope = CutSlope::db24;
    p.filters.lpEnabled = true;
    p.filters.lpHz = 16000.0;
    p.filters.lpSlope = CutSlope::db24;
    p.filters.bands[0].gainDb = 3.0;
    p.filters.bands[1].gainDb = -4.0;
    p.filters.bands[2].gainDb = 5.0;
    p.filters.bands[3].gainDb = -6.0;
    p.compressor.enabled = true;
    p.compressor.thresholdDbfs = -24.0;
    p.compressor.ratio = 3.0;
    p.compressor.detector = CompressorDetector::rms;
    p.compressor.releaseMode = CompressorReleaseMode::programme;
    p.compressor.sidechainHighPassEnabled = true;
    p.compressor.sidechainHighPassHz = 100.0;
    p.gate.enabled = true;
    p.gate.mode = GateMode::expand;
    p.gate.thresholdDbfs = -50.0;
    p.width = 1.2;
    p.matchEnabled = true;
    p.matchTrimDb = -1.5;
    return p;
}

// Uniform noise scaled to the wanted RMS, generated once per case.
template <typename T>
std::vector<std::vector<T>> noise(std::size_t channels, std::size_t samples)
{
    // The fixed seed gives the same signal on every call; the channels still differ because the
    // generator keeps running from one channel into the next.
    std::mt19937 generator(7);
    // A uniform spread on [-a, a] has RMS a / sqrt(3), so the bound is the RMS times sqrt(3):
    // 0.1259 × 1.732 ≈ 0.218.
    const double peak = kNoiseRms * std::sqrt(3.0);
    std::uniform_real_distribution<double> uniform(-peak, peak);
    std::vector<std::vector<T>> signal(channels, std::vector<T>(samples));
    for (auto& channel : signal)
        for (T& sample : channel)
            sample = static_cast<T>(uniform(generator));
    return signal;
}

// Times each block; the processing itself happens in the callback.
template <typename Process>
void runBlocks(benchmark::State& state, double rate, std::size_t totalSamples, Process&& processBlock)
{
    using Clock = std::chrono::steady_clock;
    // Real-time budget of one host block, e.g. 512 / 48000 ≈ 10.7 ms; slowest_block divides by it,
    // so a value above 1 means a block overran.
    const double budget = static_cast<double>(kHostBlock) / rate;
    // Kept across all benchmark iterations, so the counter reports the worst block of the whole
    // run.
    double slowest = 0.0;
    for (auto _ : state)
    {
        // Only whole host blocks are processed: 10 s at 44.1 kHz is 441000 samples, or 861 blocks,
        // and the last 168 samples are skipped, matching the truncated count reported below.
        for (std::size_t offset = 0; offset + kHostBlock <= totalSamples; offset += kHostBlock)
        {
            const auto start = Clock::now();
            processBlock(offset);
            slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
        }
        benchmark::ClobberMemory();
    }
    reportRealTimeFactor(state, static_cast<double>(totalSamples / kHostBlock * kHostBlock), rate);
    state.counters["slowest_block"] = slowest / budget;
}

// The juce::dsp chain for the strip case.
struct JuceStrip
{
    using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    // Two channels and a factor of 3 stages, 2^3 = 8 times the host rate, which prepare relies on
    // when it multiplies by 8.
    juce::dsp::Oversampling<float> oversampling { 2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                  true, true };
    juce::dsp::WaveShaper<float> inputColour { +[](float x) { return std::tanh(x); } };
    std::array<Filter, 8> filters;
    juce::dsp::Compressor<float> compressor;
    juce::dsp::NoiseGate<float> gate;
    juce::dsp::WaveShaper<float> outputColour { +[](float x) { return std::tanh(x); } };
    juce::dsp::Gain<float> gain;
    juce::dsp::Panner<float> panner;

    void prepare(double rate)
    {
        // Sizes the oversampler for 512-sample host blocks; process always hands it exactly that
        // many.
        oversampling.initProcessing(kHostBlock);
        const double common = rate * 8.0;
        const juce::dsp::ProcessSpec spec { common, static_cast<juce::uint32>(kHostBlock * 8), 2 };
        using C = juce::dsp::IIR::Coefficients<float>;
        const float fs = static_cast<float>(common);
        // The first four entries are the cut filters, each two cascaded second-order sections for
        // a fourth-order slope, then come the four EQ bands, all designed at the oversampled rate.
        const std::array<C::Ptr, 8> designs {
            C::makeHighPass(fs, 60.0f, 0.541f),  C::makeHighPass(fs, 60.0f, 1.307f),
            C::makeLowPass(fs, 16000.0f, 0.541f), C::makeLowPass(fs, 16000.0f, 1.307f),
            C::makeLowShelf(fs, 100.0f, 0.7f, 1.41f), C::makePeakFilter(fs, 350.0f, 0.7f, 0.63f),
            C::makePeakFilter(fs, 3000.0f, 0.7f, 1.78f), C::makeHighShelf(fs, 10000.0f, 0.7f, 0.5f),
        };
        for (std::size_t i = 0; i < filters.size(); ++i)
        {
            *filters[i].state = *designs[i];
            filters[i].prepare(spec);
        }
        // The compressor and gate run inside the oversampled context, so they are prepared at 8
        // times the rate with 4096-sample blocks.
        compressor.setThreshold(-24.0f);
        compressor.setRatio(3.0f);
        compressor.prepare(spec);
        gate.setThreshold(-50.0f);
        gate.setRatio(2.0f);
        gate.prepare(spec);
        // Gain and panner run after downsampling, so they get the host rate and block size.
        const juce::dsp::ProcessSpec hostSpec { rate, static_cast<juce::uint32>(kHostBlock), 2 };
        gain.setGainDecibels(-1.5f);
        gain.prepare(hostSpec);
        panner.setPan(0.1f);
        panner.prepare(hostSpec);
    }

    void process(float* const* channels)
    {
        juce::dsp::AudioBlock<float> block(channels, 2, kHostBlock);
        auto up = oversampling.processSamplesUp(block);
        juce::dsp::ProcessContextReplacing<float> context(up);
        inputColour.process(context);
        for (auto& filter : filters)
            filter.process(context);
        compressor.process(context);
        gate.process(context);
        outputColour.process(context);
        // Writes the downsampled result back into the caller's buffers, which gain and panner then
        // process in place.
        oversampling.processSamplesDown(block);
        juce::dsp::ProcessContextReplacing<float> hostContext(block);
        gain.process(hostContext);
        panner.process(hostContext);
    }
};

} // namespace tvo::bench
