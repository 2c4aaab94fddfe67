// Up- and downsampling at 48 kHz, High quality (8x), stereo, 512-sample
// blocks: our converter beside juce::dsp::Oversampling<double> at 8x with its
// equiripple FIR halfbands at maximum quality doing the same round trip.

#include "bench/RealTime.h"
#include "dsp/CommonRateProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <chrono>
#include <random>
#include <vector>

namespace
{
constexpr double kHostRate = 48000.0;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kChannels = 2;
// Three 2x stages give the 8x factor.
constexpr std::size_t kJuceStages = 3;

// A fixed seed gives every run the same input, uniform in [-0.5, 0.5).
template <typename T>
std::vector<T> noise(std::size_t length, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<T> samples(length);
    for (auto& x : samples)
        x = static_cast<T>(uniform(random));
    return samples;
}

template <typename T>
class OurRoundTrip
{
public:
    OurRoundTrip()
    {
        converter.prepare(tvo::dsp::selectQualityProfile(kHostRate, tvo::dsp::Quality::high), kBlock, kChannels);
    }

    void run()
    {
        // The returned view holds the converter's oversampled data, and downsample writes the
        // result back into the channel pointers.
        const auto view = converter.upsample(pointers.data(), kChannels, kBlock);
        converter.downsample(view.data, pointers.data(), kChannels, kBlock);
        // Keep feeding the same noise instead of the ever more filtered output.
        std::copy(source.begin(), source.end(), left.begin());
        std::copy(source.begin(), source.end(), right.begin());
    }

private:
    tvo::dsp::CommonRateProcessor<T> converter;
    std::vector<T> source = noise<T>(kBlock, 1);
    std::vector<T> left = source, right = source;
    std::array<T*, kChannels> pointers { left.data(), right.data() };
};

class JuceRoundTrip
{
public:
    JuceRoundTrip() : oversampling(kChannels, kJuceStages, Oversampling::filterHalfBandFIREquiripple, true)
    {
        // This sizes the internal buffers for blocks of up to 512 samples.
        oversampling.initProcessing(kBlock);
    }

    void run()
    {
        juce::dsp::AudioBlock<double> block(buffer);
        oversampling.processSamplesUp(block);
        oversampling.processSamplesDown(block);
        // Every later iteration starts from the same noise, as OurRoundTrip does.
        for (int c = 0; c < static_cast<int>(kChannels); ++c)
            buffer.copyFrom(c, 0, source.data(), static_cast<int>(kBlock));
    }

private:
    using Oversampling = juce::dsp::Oversampling<double>;
    Oversampling oversampling;
    std::vector<double> source = noise<double>(kBlock, 1);
    juce::AudioBuffer<double> buffer { static_cast<int>(kChannels), static_cast<int>(kBlock) };
};

template <typename T>
void commonRateRoundTrip(benchmark::State& state)
{
    OurRoundTrip<T> ours;
    for (auto _ : state)
        ours.run();
    // One iteration counts as 512 samples at 48 kHz.
    tvo::bench::reportRealTimeFactor(state, kBlock, kHostRate);
}
BENCHMARK_TEMPLATE(commonRateRoundTrip, float);
BENCHMARK_TEMPLATE(commonRateRoundTrip, double);

void juceOversamplingRoundTrip(benchmark::State& state)
{
    JuceRoundTrip juceOversampler;
    for (auto _ : state)
        juceOversampler.run();
    tvo::bench::reportRealTimeFactor(state, kBlock, kHostRate);
}
BENCHMARK(juceOversamplingRoundTrip);

// Both round trips alternate block by block, so that a busy shared machine
// slows them alike; the ratio is the figure to compare across runs.
void commonRateVersusJuce(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    OurRoundTrip<double> ours;
    JuceRoundTrip juceOversampler;
    Clock::duration ourTime {}, juceTime {};
    for (auto _ : state)
    {
        const auto start = Clock::now();
        ours.run();
        const auto middle = Clock::now();
        juceOversampler.run();
        const auto end = Clock::now();
        ourTime += middle - start;
        juceTime += end - middle;
        // Only our part goes into the manual iteration time, so the benchmark's time column
        // measures ours; the JUCE time appears only in the counters.
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }

    // The total is iterations × 512 / 48000; for example, 1000 iterations give about 10.67 s of
    // audio.
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / kHostRate;
    const double ourSeconds = std::chrono::duration<double>(ourTime).count();
    const double juceSeconds = std::chrono::duration<double>(juceTime).count();
    // This is processing seconds per second of audio: below 1 is faster than real time.
    state.counters["rt_factor"] = ourSeconds / audioSeconds;
    state.counters["juce_rt_factor"] = juceSeconds / audioSeconds;
    // Below 1 means our round trip took less time than JUCE's.
    state.counters["ours_over_juce"] = ourSeconds / juceSeconds;
}
// With UseManualTime the reported time is the sum of the SetIterationTime values, not the wall
// time of the loop.
BENCHMARK(commonRateVersusJuce)->UseManualTime();
} // namespace
