// What the compressor and the gate/expander promise alike, in both sample
// types: preparation limits, quiet refusal of invalid calls, no allocation or
// lock while processing, non-finite samples silenced, and one algorithm.

#include "dsp/CompressorModel.h"
#include "dsp/GateExpanderModel.h"
#include "tests/dsp/DynamicsTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tvo::dsp
{
namespace
{
using test::ChannelBlock;

// Only the two specialisations below are defined. Each gives an enabled configuration and a way to
// change it from step to step.
template <typename Model>
struct ModelTraits;

template <typename T>
struct ModelTraits<CompressorModel<T>>
{
    static CompressorConfig active()
    {
        CompressorConfig c;
        c.enabled = true;
        c.thresholdDbfs = -30.0;
        c.ratio = 6.0;
        c.attackMs = 1.0;
        c.makeupDb = 4.0;
        c.mix = 0.8;
        c.stereoLink = 0.5;
        c.detector = CompressorDetector::rms;
        c.releaseMode = CompressorReleaseMode::programme;
        c.sidechainHighPassEnabled = true;
        return c;
    }
    // The threshold cycles from -30 to -24 dB in 1 dB steps as step % 7 runs from 0 to 6.
    static void vary(CompressorConfig& c, int step) { c.thresholdDbfs = -30.0 + static_cast<double>(step % 7); }
};

template <typename T>
struct ModelTraits<GateExpanderModel<T>>
{
    static GateExpanderConfig active()
    {
        GateExpanderConfig c;
        c.enabled = true;
        c.mode = GateMode::gate;
        c.thresholdDbfs = -30.0;
        c.holdMs = 5.0;
        c.releaseMs = 20.0;
        return c;
    }
    static void vary(GateExpanderConfig& c, int step)
    {
        c.thresholdDbfs = -30.0 + static_cast<double>(step % 7);
        // Every fifth step also switches to expand mode, so the mode changes while audio runs.
        c.mode = step % 5 == 0 ? GateMode::expand : GateMode::gate;
    }
};

// A signal that crosses every threshold used here, on two different channels.
template <typename T>
ChannelBlock<T> programmeBlock(std::size_t channels, std::size_t samples, std::size_t offset = 0)
{
    ChannelBlock<T> block(std::vector<double>(channels, 0.0), samples);
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < samples; ++i)
        {
            const double n = static_cast<double>(i + offset);
            // The envelope sweeps slowly between -60 and -5 dBFS, since 0.5 + 0.5 sin lies in [0,
            // 1] and is scaled by 55 dB. The offset keeps the signal continuous across successive
            // blocks.
            const double level = std::pow(10.0, (-60.0 + 55.0 * (0.5 + 0.5 * std::sin(n * 0.0007))) / 20.0);
            // Each channel gets its own carrier frequency, so the channels differ.
            block.at(c, i) = static_cast<T>(level * std::sin(n * (0.05 + 0.013 * static_cast<double>(c))));
        }
    return block;
}

// Compares raw bytes, so a NaN matches itself where == would fail. Both blocks must have the same
// channel and sample counts.
template <typename T>
bool sameBits(const ChannelBlock<T>& a, const ChannelBlock<T>& b)
{
    for (std::size_t c = 0; c < a.channels(); ++c)
        if (std::memcmp(a.channel(c).data(), b.channel(c).data(), a.samples() * sizeof(T)) != 0)
            return false;
    return true;
}

template <typename Model>
class DynamicsModelContract : public ::testing::Test
{
protected:
    using Traits = ModelTraits<Model>;
    using Sample = typename test::SampleTypeOf<Model>::type;

    // The active configuration is set before prepare, at 48 kHz with blocks of up to 512 samples.
    Model preparedModel(std::size_t channels)
    {
        Model model;
        model.setConfig(Traits::active());
        EXPECT_TRUE(model.prepare(48000.0, 512, channels));
        return model;
    }
};

using DynamicsModels = ::testing::Types<CompressorModel<float>, CompressorModel<double>, GateExpanderModel<float>,
                                        GateExpanderModel<double>>;
TYPED_TEST_SUITE(DynamicsModelContract, DynamicsModels);

TYPED_TEST(DynamicsModelContract, RefusedPreparationLeavesTheModelInert)
{
    using Sample = typename TestFixture::Sample;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Arguments
    {
        double rate;
        std::size_t maxBlock, channels;
    };
    // Each case breaks one limit: a rate too high, zero, negative or not finite, three or zero
    // channels, or a zero block size.
    const Arguments refused[] {
        { 20'000'000.0, 512, 2 }, { 48000.0, 512, 3 }, { 48000.0, 512, 0 },
        { 48000.0, 0, 2 },        { nan, 512, 2 },     { std::numeric_limits<double>::infinity(), 512, 2 },
        { 0.0, 512, 2 },          { -48000.0, 512, 2 },
    };
    for (const Arguments& a : refused)
    {
        // The model is prepared successfully first, so a refused prepare must also disable a model
        // that already worked.
        auto model = this->preparedModel(2);
        EXPECT_FALSE(model.prepare(a.rate, a.maxBlock, a.channels)) << a.rate << " " << a.maxBlock << " " << a.channels;

        auto block = programmeBlock<Sample>(2, 2000);
        // A working model would zero this NaN (see NonFiniteSamplesComeOutAsZero), so bit-for-bit
        // equality shows nothing was processed.
        block.at(0, 7) = std::numeric_limits<Sample>::quiet_NaN();
        const auto original = block;
        model.process(block.io(), 2, 2000);
        EXPECT_TRUE(sameBits(block, original));
    }

    TypeParam atTheLimit;
    // 10 MHz with one-sample blocks is still accepted, which places the refused 20 MHz beyond the
    // limit.
    EXPECT_TRUE(atTheLimit.prepare(10'000'000.0, 1, 2));
}

TYPED_TEST(DynamicsModelContract, InvalidCallsLeaveTheAudioUntouched)
{
    using Sample = typename TestFixture::Sample;
    auto mono = this->preparedModel(1);
    auto stereo = this->preparedModel(2);
    auto block = programmeBlock<Sample>(2, 1000);
    const auto original = block;

    // Each of these calls breaks one rule: too many channels, zero channels, a null array or a
    // null channel pointer.
    mono.process(block.io(), 2, 1000); // more channels than prepared
    mono.process(block.io(), 0, 1000);
    mono.process(nullptr, 1, 1000);
    Sample* withHole[] { block.channel(0).data(), nullptr };
    stereo.process(withHole, 2, 1000);

    EXPECT_TRUE(sameBits(block, original));
}

TYPED_TEST(DynamicsModelContract, ProcessingAllocatesAndLocksNothing)
{
    using Sample = typename TestFixture::Sample;
    auto stereo = this->preparedModel(2);
    auto mono = this->preparedModel(1);
    auto block = programmeBlock<Sample>(2, 512);
    const auto sidechain = programmeBlock<Sample>(1, 512, 99);
    auto config = TestFixture::Traits::active();

    // The scope covers configuration changes, processing with and without a one-channel sidechain,
    // mono processing and reset.
    tvo::test::AllocationScope scope;
    for (int step = 0; step < 40; ++step)
    {
        // The configuration changes on every step, so a parameter update must not allocate either.
        TestFixture::Traits::vary(config, step);
        stereo.setConfig(config);
        mono.setConfig(config);
        stereo.process(block.io(), 2, 512);
        stereo.process(block.io(), 2, 512, sidechain.in(), 1);
        mono.process(block.io(), 1, 512);
    }
    stereo.reset();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
}

TYPED_TEST(DynamicsModelContract, NonFiniteSamplesComeOutAsZero)
{
    using Sample = typename TestFixture::Sample;
    auto model = this->preparedModel(2);
    auto block = programmeBlock<Sample>(2, 4000);
    block.at(0, 100) = std::numeric_limits<Sample>::quiet_NaN();
    block.at(1, 100) = std::numeric_limits<Sample>::infinity();
    // Bad samples sit on both channels and at two different times, including one late in the
    // block.
    block.at(0, 2500) = -std::numeric_limits<Sample>::infinity();

    model.process(block.io(), 2, 4000);

    EXPECT_EQ(block.at(0, 100), Sample(0));
    EXPECT_EQ(block.at(1, 100), Sample(0));
    EXPECT_EQ(block.at(0, 2500), Sample(0));
    for (std::size_t c = 0; c < 2; ++c)
        for (Sample s : block.channel(c))
            ASSERT_TRUE(std::isfinite(s));
}

TYPED_TEST(DynamicsModelContract, SwitchedOffPassesTheSignalBitForBit)
{
    using Sample = typename TestFixture::Sample;
    auto config = TestFixture::Traits::active();
    config.enabled = false;
    TypeParam model;
    model.setConfig(config);
    ASSERT_TRUE(model.prepare(44100.0, 4096, 2));
    // A disabled model reports itself as an exact identity after preparation.
    EXPECT_TRUE(model.isExactIdentity());

    auto block = programmeBlock<Sample>(2, 4096);
    const auto original = block;
    model.process(block.io(), 2, 4096);
    EXPECT_TRUE(sameBits(block, original));
}

// Both sample types run one algorithm in double: from the same (float) input,
// the float model writes the double model's result rounded to float.
template <template <typename> class Model>
void expectOneAlgorithmForBothSampleTypes()
{
    Model<float> single;
    Model<double> twice;
    // Both models take the same configuration type, so one configuration serves both.
    const auto config = ModelTraits<Model<double>>::active();
    single.setConfig(config);
    twice.setConfig(config);
    ASSERT_TRUE(single.prepare(96000.0, 4096, 2));
    ASSERT_TRUE(twice.prepare(96000.0, 4096, 2));

    // Runs 96000 samples, about one second at 96 kHz, through one model of each type so that state
    // carries across blocks.
    for (std::size_t offset = 0; offset < 96000; offset += 4096)
    {
        auto singleBlock = programmeBlock<float>(2, 4096, offset);
        ChannelBlock<double> doubleBlock({ 0.0, 0.0 }, 4096);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 4096; ++i)
                doubleBlock.at(c, i) = static_cast<double>(singleBlock.at(c, i));

        single.process(singleBlock.io(), 2, 4096);
        twice.process(doubleBlock.io(), 2, 4096);

        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 4096; ++i)
                ASSERT_EQ(singleBlock.at(c, i), static_cast<float>(doubleBlock.at(c, i))) << offset + i;
    }
}

TEST(DynamicsModels, FloatAndDoubleRunOneAlgorithm)
{
    expectOneAlgorithmForBothSampleTypes<CompressorModel>();
    expectOneAlgorithmForBothSampleTypes<GateExpanderModel>();
}
} // namespace
} // namespace tvo::dsp
