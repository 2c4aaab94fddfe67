// Telemetry capture at the common rate of Standard quality at 48 kHz
// (192 kHz, stereo, 2048 samples = one 512-sample host block). There is no
// juce::dsp counterpart.

#include "bench/RealTime.h"
#include "dsp/DistortionTelemetry.h"

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
// Every iteration stands for one 512-sample host block at 48 kHz, which is 2048 samples at the
// common rate of 192 kHz, the same 10.67 ms of audio.
constexpr double kHostRate = 48000.0;
constexpr double kCommonRate = 192000.0;
constexpr std::size_t kHostBlock = 512;
constexpr std::size_t kCommonBlock = 2048;

void telemetryCapture(benchmark::State& state)
{
    auto telemetry = std::make_unique<tvo::dsp::DistortionTelemetry>();
    std::array<std::vector<float>, 2> reference, output;
    std::array<const float*, 2> referencePointers {}, outputPointers {};
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        reference[ch].resize(kCommonBlock);
        output[ch].resize(kCommonBlock);
        for (std::size_t i = 0; i < kCommonBlock; ++i)
        {
            // The output is a soft-clipped copy of the reference whose gain near zero is 1, so the
            // two differ only where the curve bends: at the 0.3 peak, tanh(0.45) / 1.5 gives about
            // 0.281.
            const double x = 0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kCommonRate);
            reference[ch][i] = static_cast<float>(x);
            output[ch][i] = static_cast<float>(std::tanh(1.5 * x) / 1.5);
        }
        referencePointers[ch] = reference[ch].data();
        outputPointers[ch] = output[ch].data();
    }
    for (auto _ : state)
    {
        telemetry->capture(referencePointers.data(), outputPointers.data(), 2, kCommonBlock, kCommonRate, true);
        benchmark::ClobberMemory();
    }
    // The factor is taken against the host block the iteration stands for, not against the 2048
    // common-rate samples it captures.
    tvo::bench::reportRealTimeFactor(state, static_cast<double>(kHostBlock), kHostRate);
}
BENCHMARK(telemetryCapture);

// A reader's poll of the newest 750 buckets, as the waveform view does 30
// times a second.
void telemetryReadAll(benchmark::State& state)
{
    auto telemetry = std::make_unique<tvo::dsp::DistortionTelemetry>();
    // The telemetry is filled once, before timing, with one second of a constant 0.25 at the host
    // rate, passed as both reference and output.
    std::vector<float> signal(48000, 0.25f);
    const float* pointers[] = { signal.data() };
    telemetry->capture(pointers, pointers, 1, signal.size(), kHostRate, true);
    for (auto _ : state)
    {
        // The cursor is built anew in each iteration, so every iteration makes the same read and
        // none depends on an earlier one.
        tvo::dsp::DistortionTelemetryCursor cursor;
        auto snapshot = telemetry->readAfter(cursor);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(telemetryReadAll);
} // namespace
