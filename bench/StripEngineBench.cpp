// One whole strip engine on stereo noise at -18 dBFS (RMS), every stage
// engaged with realistic settings, in host blocks of 512, beside a juce::dsp
// chain doing a similar job (8x oversampling, tanh colour, cut filters, four
// EQ bands, compressor, noise gate, second tanh, gain and panner).
//
// Counters: rt_factor (processing time over audio time; 0.05 is 5 % of one
// core) and slowest_block (the slowest block's time over its real-time
// budget). Run with --benchmark_repetitions to get medians.
//
// The settling cases time the engine after an EQ gain returns from 18 dB to
// 0, while it decides its engagement after every host sample, against the
// same settings held at 18 dB.

#include "bench/StripBenchCase.h"
#include "dsp/StripEngine.h"

#include <array>
#include <memory>

namespace
{
using tvo::dsp::EngineParameters;
using tvo::dsp::StripEngine;
using tvo::bench::JuceStrip;
using tvo::bench::kHostBlock;
using tvo::bench::noise;
using tvo::bench::realisticStrip;
using tvo::bench::runBlocks;

template <typename T>
void stripEngine(benchmark::State& state, double rate, std::int32_t quality, std::size_t channels, double seconds)
{
    const std::size_t total = static_cast<std::size_t>(seconds * rate);
    const auto input = noise<T>(channels, total);
    auto work = input;
    auto engine = std::make_unique<StripEngine>();
    engine->setParameters(realisticStrip(quality));
    engine->prepare(rate, kHostBlock, channels);
    std::array<T*, 2> pointers {};
    runBlocks(state, rate, total, [&](std::size_t offset) {
        for (std::size_t c = 0; c < channels; ++c)
            pointers[c] = work[c].data() + offset;
        engine->process(pointers.data(), channels, kHostBlock);
    });
}

void stripFloat(benchmark::State& state, double rate, std::int32_t quality, std::size_t channels, double seconds)
{
    stripEngine<float>(state, rate, quality, channels, seconds);
}

void stripDouble(benchmark::State& state, double rate, std::int32_t quality, std::size_t channels, double seconds)
{
    stripEngine<double>(state, rate, quality, channels, seconds);
}

BENCHMARK_CAPTURE(stripFloat, stereo_48k_high_60s, 48000.0, 1, 2, 60.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stripDouble, stereo_48k_high, 48000.0, 1, 2, 10.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stripFloat, mono_48k_high, 48000.0, 1, 1, 10.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stripFloat, stereo_44k1_standard, 44100.0, 0, 2, 10.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stripFloat, stereo_384k_high, 384000.0, 1, 2, 5.0)->Iterations(1)->Unit(benchmark::kMillisecond);

// The equaliser alone at 18 dB (held), or just returned from 18 dB to 0 and
// gliding there while the engine runs one host sample per chunk, until the
// chain has faded out.
void settling(benchmark::State& state, bool returned)
{
    constexpr double rate = 48000.0;
    EngineParameters boosted;
    boosted.quality = 1;
    boosted.filters.bands[2].gainDb = 18.0;
    EngineParameters neutral = boosted;
    neutral.filters.bands[2].gainDb = 0.0;

    const std::size_t total = static_cast<std::size_t>(rate);
    const auto input = noise<float>(2, total);
    auto work = input;
    auto engine = std::make_unique<StripEngine>();
    std::array<float*, 2> pointers {};
    const auto processAt = [&](std::size_t offset) {
        pointers = { work[0].data() + offset, work[1].data() + offset };
        engine->process(pointers.data(), 2, kHostBlock);
    };

    std::size_t timedSamples = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        engine->setParameters(boosted);
        engine->prepare(rate, kHostBlock, 2);
        for (std::size_t offset = 0; offset + kHostBlock <= total / 2; offset += kHostBlock)
            processAt(offset);
        if (returned)
            engine->setParameters(neutral);
        state.ResumeTiming();
        for (std::size_t offset = 0; offset + kHostBlock <= total; offset += kHostBlock)
        {
            processAt(offset);
            timedSamples += kHostBlock;
            if (engine->processingState<float>().engagement == StripEngine::EngagementState::idle)
                break;
        }
    }
    state.counters["rt_factor"] =
        benchmark::Counter(static_cast<double>(timedSamples) / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["timed_seconds"] = static_cast<double>(timedSamples) / rate / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(settling, eq_held_at_18dB, false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(settling, eq_returned_to_0dB, true)->Iterations(3)->Unit(benchmark::kMillisecond);

void juceStrip(benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const std::size_t total = static_cast<std::size_t>(10.0 * rate);
    const auto input = noise<float>(2, total);
    auto work = input;
    auto strip = std::make_unique<JuceStrip>();
    strip->prepare(rate);
    std::array<float*, 2> pointers {};
    runBlocks(state, rate, total, [&](std::size_t offset) {
        pointers = { work[0].data() + offset, work[1].data() + offset };
        strip->process(pointers.data());
    });
}
BENCHMARK(juceStrip)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
