#include "bench/FilterEqBenchCase.h"
#include "bench/RealTime.h"
#include "dsp/FilterEqDesign.h"
#include "dsp/FilterEqModel.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <random>
#include <vector>

// The filter and EQ model at the highest common rate (48 kHz host, High
// quality: 384 kHz), stereo, all eight sections busy, beside the same eight
// sections in juce::dsp::IIR::Filter<double>. Each iteration filters a fresh
// copy of one host block; the real-time factor is against the host rate.
// The pair cases run two models in step, as the strip's two route equalisers
// run: four signals in one set of lanes, beside sixteen juce filters.
namespace
{
constexpr double kHostRate = 48000.0;
constexpr std::size_t kOversampling = 8;
constexpr double kCommonRate = kHostRate * kOversampling;
constexpr std::size_t kHostBlock = 512;
constexpr std::size_t kBlock = kHostBlock * kOversampling;
constexpr std::size_t kChannels = 2;

template <typename T>
struct StereoBlock
{
    std::array<std::vector<T>, kChannels> input;
    std::array<std::vector<T>, kChannels> work;
    std::array<T*, kChannels> pointers {};

    explicit StereoBlock(unsigned seed = 1)
    {
        std::mt19937 generator(seed);
        std::uniform_real_distribution<double> uniform(-0.5, 0.5);
        for (std::size_t c = 0; c < kChannels; ++c)
        {
            input[c].resize(kBlock);
            for (T& sample : input[c])
                sample = static_cast<T>(uniform(generator));
            work[c] = input[c];
            pointers[c] = work[c].data();
        }
    }

    void refill()
    {
        for (std::size_t c = 0; c < kChannels; ++c)
            std::copy(input[c].begin(), input[c].end(), work[c].begin());
    }
};

template <typename T>
void filterEqModel384kStereo(benchmark::State& state)
{
    tvo::dsp::FilterEqModel<T> model;
    model.setConfig(tvo::bench::everyFilterEqSectionActive());
    model.prepare(kCommonRate, kBlock, kChannels, 64, kOversampling);
    StereoBlock<T> block;

    for (auto _ : state)
    {
        block.refill();
        model.process(block.pointers.data(), kChannels, kBlock);
        benchmark::DoNotOptimize(block.work[0].data());
        benchmark::ClobberMemory();
    }
    tvo::bench::reportRealTimeFactor(state, static_cast<double>(kHostBlock), kHostRate);
}
BENCHMARK_TEMPLATE(filterEqModel384kStereo, double);
BENCHMARK_TEMPLATE(filterEqModel384kStereo, float);

template <typename T>
void filterEqModelPair384kStereo(benchmark::State& state)
{
    std::array<tvo::dsp::FilterEqModel<T>, 2> models;
    for (auto& model : models)
    {
        model.setConfig(tvo::bench::everyFilterEqSectionActive());
        model.prepare(kCommonRate, kBlock, kChannels, 64, kOversampling);
    }
    std::array<StereoBlock<T>, 2> blocks { StereoBlock<T>(1), StereoBlock<T>(2) };

    for (auto _ : state)
    {
        for (auto& block : blocks)
            block.refill();
        tvo::dsp::FilterEqModel<T>::processPair(models[0], blocks[0].pointers.data(), models[1],
                                                blocks[1].pointers.data(), kChannels, kBlock);
        benchmark::DoNotOptimize(blocks[0].work[0].data());
        benchmark::DoNotOptimize(blocks[1].work[0].data());
        benchmark::ClobberMemory();
    }
    tvo::bench::reportRealTimeFactor(state, static_cast<double>(kHostBlock), kHostRate);
}
BENCHMARK_TEMPLATE(filterEqModelPair384kStereo, double);
BENCHMARK_TEMPLATE(filterEqModelPair384kStereo, float);

// The same eight sections, fixed (juce::dsp has no glide), one filter per
// section and channel, each run over the whole block, for one stereo signal
// or for two.
void juceIirFilters384k(benchmark::State& state, std::size_t signals)
{
    tvo::dsp::BiquadBank bank;
    tvo::dsp::detail::fillCoefficients(tvo::bench::everyFilterEqSectionActive(), kCommonRate, bank);

    using Filters = std::array<juce::dsp::IIR::Filter<double>, tvo::dsp::kFilterEqSectionCount>;
    std::vector<std::array<Filters, kChannels>> filters(signals);
    const juce::dsp::ProcessSpec setup { kCommonRate, static_cast<juce::uint32>(kBlock), 1 };
    for (auto& signal : filters)
        for (auto& channel : signal)
            for (std::size_t j = 0; j < bank.size(); ++j)
            {
                const auto& s = bank[j];
                channel[j].coefficients = new juce::dsp::IIR::Coefficients<double>(s.b0, s.b1, s.b2, 1.0, s.a1, s.a2);
                channel[j].prepare(setup);
            }
    std::vector<StereoBlock<double>> blocks;
    for (std::size_t b = 0; b < signals; ++b)
        blocks.emplace_back(static_cast<unsigned>(b + 1));

    for (auto _ : state)
    {
        for (std::size_t b = 0; b < signals; ++b)
        {
            blocks[b].refill();
            for (std::size_t c = 0; c < kChannels; ++c)
            {
                juce::dsp::AudioBlock<double> channel(blocks[b].pointers.data() + c, 1, kBlock);
                juce::dsp::ProcessContextReplacing<double> context(channel);
                for (auto& filter : filters[b][c])
                    filter.process(context);
            }
            benchmark::DoNotOptimize(blocks[b].work[0].data());
        }
        benchmark::ClobberMemory();
    }
    tvo::bench::reportRealTimeFactor(state, static_cast<double>(kHostBlock), kHostRate);
}

void juceIirFilter384kStereo(benchmark::State& state)
{
    juceIirFilters384k(state, 1);
}
BENCHMARK(juceIirFilter384kStereo);

void juceIirFilterPair384kStereo(benchmark::State& state)
{
    juceIirFilters384k(state, 2);
}
BENCHMARK(juceIirFilterPair384kStereo);

// One redesign of a full bank: the model does one or two per control update,
// about 1500 times per second whatever the rate.
void filterEqDesignOneBank(benchmark::State& state)
{
    const tvo::dsp::FilterEqConfig config = tvo::bench::everyFilterEqSectionActive();
    tvo::dsp::BiquadBank bank;
    for (auto _ : state)
    {
        tvo::dsp::detail::fillCoefficients(config, kCommonRate, bank);
        benchmark::DoNotOptimize(bank);
    }
    // One design per control update of 1 / 1500 s.
    tvo::bench::reportRealTimeFactor(state, kHostRate / 1500.0, kHostRate);
}
BENCHMARK(filterEqDesignOneBank);
} // namespace
