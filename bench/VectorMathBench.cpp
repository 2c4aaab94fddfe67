// log10, 10^x and tanh over runs of 64 values, as the models call them, per
// instruction-set level and for the standard library one value at a time,
// beside JUCE's nearest equivalents: its decibel conversions (which call the
// standard functions) and FastMathApproximations::tanh (a Pade approximant,
// far less accurate). Inputs are what the models pass: detector levels,
// gains in dB/20 and warm-curve arguments.

#include "dsp/VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr std::size_t kRun = 64;
constexpr std::size_t kValues = 4096;

enum Function : int { log10Function, exp10Function, tanhFunction };
// Levels 0 to 2 are SimdLevel; the last selection is the standard library.
constexpr int kStandardLibrary = 3;

std::vector<double> inputsFor(int function)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values(kValues);
    for (auto& v : values)
    {
        const double u = unit(random);
        v = function == log10Function   ? std::pow(10.0, -6.0 * u)  // magnitudes, -120 .. 0 dBFS
            : function == exp10Function ? -3.0 + 4.2 * u            // gains, -60 .. +24 dB
                                        : -3.0 + 6.0 * u;           // warm-curve arguments
    }
    return values;
}

void reportValues(benchmark::State& state)
{
    state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(kValues),
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

template <typename Kernel>
void runs(benchmark::State& state, const std::vector<double>& in, Kernel&& kernel)
{
    std::vector<double> out(kValues);
    for (auto _ : state)
    {
        for (std::size_t start = 0; start < kValues; start += kRun)
            kernel(in.data() + start, out.data() + start, kRun);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportValues(state);
}

void vectorMath(benchmark::State& state)
{
    const int function = static_cast<int>(state.range(0));
    const int selection = static_cast<int>(state.range(1));
    if (selection != kStandardLibrary && !tvo::dsp::isSupported(static_cast<tvo::dsp::SimdLevel>(selection)))
    {
        state.SkipWithError("not supported on this machine");
        return;
    }
    const tvo::dsp::VectorMath math = selection == kStandardLibrary
                                          ? tvo::dsp::VectorMath::standardLibrary()
                                          : tvo::dsp::VectorMath::forLevel(static_cast<tvo::dsp::SimdLevel>(selection));
    runs(state, inputsFor(function), [&](const double* in, double* out, std::size_t count) {
        if (function == log10Function)
            math.log10(in, out, count);
        else if (function == exp10Function)
            math.exp10(in, out, count);
        else
            math.tanh(in, out, count);
    });
}
BENCHMARK(vectorMath)->ArgNames({ "function", "selection" })->ArgsProduct({ { 0, 1, 2 }, { 0, 1, 2, 3 } });

// One value per call, as the per-sample paths (settings in motion, mono
// colour, the gate's detector) use it, against the standard function.
void vectorMathOneValue(benchmark::State& state)
{
    const int function = static_cast<int>(state.range(0));
    const bool standard = state.range(1) != 0;
    const tvo::dsp::VectorMath math
        = standard ? tvo::dsp::VectorMath::standardLibrary() : tvo::dsp::VectorMath::fastest();
    runs(state, inputsFor(function), [&](const double* in, double* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = function == log10Function   ? math.log10(in[i])
                     : function == exp10Function ? math.exp10(in[i])
                                                 : math.tanh(in[i]);
    });
}
BENCHMARK(vectorMathOneValue)->ArgNames({ "function", "standard" })->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } });

void juceGainToDecibels(benchmark::State& state)
{
    runs(state, inputsFor(log10Function), [](const double* in, double* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = juce::Decibels::gainToDecibels(in[i], -240.0);
    });
}
BENCHMARK(juceGainToDecibels);

void juceDecibelsToGain(benchmark::State& state)
{
    runs(state, inputsFor(exp10Function), [](const double* in, double* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = juce::Decibels::decibelsToGain(20.0 * in[i], -240.0);
    });
}
BENCHMARK(juceDecibelsToGain);

void juceFastTanh(benchmark::State& state)
{
    runs(state, inputsFor(tanhFunction), [](const double* in, double* out, std::size_t count) {
        std::copy_n(in, count, out);
        juce::dsp::FastMathApproximations::tanh(out, count);
    });
}
BENCHMARK(juceFastTanh);
} // namespace
