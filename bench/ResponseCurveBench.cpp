#include "bench/FilterEqBenchCase.h"
#include "bench/RealTime.h"
#include "dsp/FilterEqDesign.h"
#include "plugin/editor/ResponseCurves.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

// What one repaint of the response display computes: 320 points of the filter
// and EQ response (every section busy, High quality at a 48 kHz host) or of
// the compressor's static curve. The real-time factor is against one frame of
// the editor's 30 Hz refresh. Beside it, juce::dsp evaluating the magnitude of
// the same eight sections, designed once per curve.
namespace
{
constexpr double kCommonRate = 384000.0;
constexpr int kPoints = 320;
constexpr double kFramesPerSecond = 30.0;

double pointHz(int k)
{
    return 20.0 * std::pow(1000.0, static_cast<double>(k) / (kPoints - 1));
}

void responseCurve320Points(benchmark::State& state)
{
    const auto config = tvo::bench::everyFilterEqSectionActive();
    for (auto _ : state)
        for (int k = 0; k < kPoints; ++k)
            benchmark::DoNotOptimize(tvo::plugin::filterEqResponseDb(config, pointHz(k), kCommonRate));
    tvo::bench::reportRealTimeFactor(state, 1.0, kFramesPerSecond);
}
BENCHMARK(responseCurve320Points);

void juceMagnitudeCurve320Points(benchmark::State& state)
{
    const auto config = tvo::bench::everyFilterEqSectionActive();
    for (auto _ : state)
    {
        tvo::dsp::BiquadBank bank;
        tvo::dsp::detail::fillCoefficients(config, kCommonRate, bank);
        std::array<juce::dsp::IIR::Coefficients<double>::Ptr, tvo::dsp::kFilterEqSectionCount> sections;
        for (std::size_t j = 0; j < bank.size(); ++j)
        {
            const auto& s = bank[j];
            sections[j] = new juce::dsp::IIR::Coefficients<double>(s.b0, s.b1, s.b2, 1.0, s.a1, s.a2);
        }
        for (int k = 0; k < kPoints; ++k)
        {
            double magnitude = 1.0;
            for (const auto& section : sections)
                magnitude *= section->getMagnitudeForFrequency(pointHz(k), kCommonRate);
            benchmark::DoNotOptimize(20.0 * std::log10(std::max(1e-15, magnitude)));
        }
    }
    tvo::bench::reportRealTimeFactor(state, 1.0, kFramesPerSecond);
}
BENCHMARK(juceMagnitudeCurve320Points);

void compressorCurve320Points(benchmark::State& state)
{
    tvo::dsp::CompressorConfig config;
    config.enabled = true;
    config.thresholdDbfs = -30.0;
    config.ratio = 4.0;
    config.kneeDb = 6.0;
    config.makeupDb = 6.0;
    config.mix = 0.7;
    for (auto _ : state)
        for (int k = 0; k < kPoints; ++k)
            benchmark::DoNotOptimize(tvo::plugin::compressorCurveOutputDb(config, -60.0 + 84.0 * k / (kPoints - 1)));
    tvo::bench::reportRealTimeFactor(state, 1.0, kFramesPerSecond);
}
BENCHMARK(compressorCurve320Points);
} // namespace
