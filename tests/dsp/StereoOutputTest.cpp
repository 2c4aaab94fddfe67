/*
 * Tests StereoOutput for float and double samples, with a config that holds width, balance, gain
 * in dB and mute in that order. A stage changes nothing until it is prepared with a valid rate and
 * one or two channels. A config set before prepare applies at once. One set afterwards ramps, gain
 * linearly in dB over 20 ms and mute linearly in amplitude over 10 ms. The tests cover bit-exact
 * neutral output, mid/side width, one-sided balance, ramp timing and restart rules, clamping at
 * the largest finite value, sanitising, refused preparation, ignored invalid calls and
 * allocation-free processing.
 */
#include "dsp/StereoOutput.h"

#include "tests/dsp/ChannelBuffers.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tvo::dsp
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

template <typename T>
using Block = tvo::test::ChannelBuffers<T>;

template <typename T>
Block<T> stereoBlock(std::size_t samples, T left, T right)
{
    Block<T> block(2, samples);
    std::fill(block[0].begin(), block[0].end(), left);
    std::fill(block[1].begin(), block[1].end(), right);
    return block;
}

// The config is set before prepare so it takes effect with no ramp; a failed prepare only records
// a non-fatal failure and the stage is still returned.
template <typename T>
StereoOutput<T> preparedStage(const StereoOutputConfig& config, double rate = 48000.0, std::size_t channels = 2)
{
    StereoOutput<T> stage;
    stage.setConfig(config); // before prepare: taken over without ramps
    EXPECT_TRUE(stage.prepare(rate, channels));
    return stage;
}

template <typename T>
class StereoOutputTyped : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StereoOutputTyped, SampleTypes);

TYPED_TEST(StereoOutputTyped, NeutralSettingsLeaveEveryBitAlone)
{
    using T = TypeParam;
    std::mt19937 random(7);
    std::uniform_real_distribution<T> sample(-2, 2);
    Block<T> block(2, 257);
    for (std::size_t i = 0; i < block.samples(); ++i)
    {
        block[0][i] = sample(random);
        block[1][i] = sample(random);
    }
    // A denormal and a negative zero are planted because any arithmetic on them could flush the
    // denormal or lose the zero's sign, which the bitwise comparison would catch.
    block[0][3] = std::numeric_limits<T>::denorm_min();
    block[1][5] = T(-0.0);
    const auto original = block;

    for (std::size_t channels : { 1u, 2u })
    {
        auto stage = preparedStage<T>({}, 48000.0, channels);
        EXPECT_TRUE(stage.isExactIdentity());
        stage.process(block.get(), channels, block.samples());
        EXPECT_TRUE(block == original);
    }
}

TYPED_TEST(StereoOutputTyped, WidthScalesTheSideOfAnImpulse)
{
    using T = TypeParam;
    // Impulse in the left channel: mid 1/2, side w/2.
    struct Case
    {
        double width, left, right;
    };
    for (const Case c : { Case { 0.0, 0.5, 0.5 }, Case { 0.5, 0.75, 0.25 }, Case { 1.0, 1.0, 0.0 },
                          Case { 1.5, 1.25, -0.25 } })
    {
        // Output is mid plus or minus width times side: width 0.5 gives 0.5 + 0.25 = 0.75 left and
        // 0.25 right, and width 1.5 drives the right to -0.25.
        auto stage = preparedStage<T>({ c.width, 0.0, 0.0, false });
        auto block = stereoBlock<T>(4, 0, 0);
        block[0][0] = 1;
        stage.process(block.get(), 2, 4);
        EXPECT_EQ(block[0][0], T(c.left)) << "width " << c.width;
        EXPECT_EQ(block[1][0], T(c.right)) << "width " << c.width;
        // The sample after the impulse must stay zero, so nothing smears over time.
        EXPECT_EQ(block[0][1], T(0));
        EXPECT_EQ(block[1][1], T(0));
    }
}

TYPED_TEST(StereoOutputTyped, WidthZeroGivesTheMidOnBothChannels)
{
    using T = TypeParam;
    auto stage = preparedStage<T>({ 0.0, 0.0, 0.0, false });
    auto block = stereoBlock<T>(3, 0, 0);
    block[0] = { T(0.3), T(-1.0), T(0.25) };
    block[1] = { T(0.1), T(0.5), T(-0.75) };
    const auto left = block[0];
    const auto right = block[1];
    stage.process(block.get(), 2, 3);
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Mid is formed in double and rounded once to T, and the float case expects exactly that
        // rounding.
        const T mid = static_cast<T>((static_cast<double>(left[i]) + static_cast<double>(right[i])) / 2.0);
        EXPECT_EQ(block[0][i], mid);
        EXPECT_EQ(block[1][i], mid);
    }
}

TYPED_TEST(StereoOutputTyped, BalanceOnlyAttenuatesTheOtherSide)
{
    using T = TypeParam;
    struct Case
    {
        double balance, leftGain, rightGain;
    };
    // Balance lowers only the opposite channel by its magnitude: 0.25 scales the left by 0.75 and
    // leaves the right at 1, while -0.5 halves the right.
    for (const Case c : { Case { 1.0, 0.0, 1.0 }, Case { 0.25, 0.75, 1.0 }, Case { -0.5, 1.0, 0.5 },
                          Case { -1.0, 1.0, 0.0 } })
    {
        auto stage = preparedStage<T>({ 1.0, c.balance, 0.0, false });
        auto block = stereoBlock<T>(2, T(0.5), T(-0.25));
        stage.process(block.get(), 2, 2);
        EXPECT_EQ(block[0][1], T(0.5 * c.leftGain)) << "balance " << c.balance;
        EXPECT_EQ(block[1][1], T(-0.25 * c.rightGain)) << "balance " << c.balance;
    }
}

// The gain ramp is linear in dB and lands on the target on its last sample.
TYPED_TEST(StereoOutputTyped, GainRampsLinearlyInDbOverTwentyMilliseconds)
{
    using T = TypeParam;
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0 })
    {
        auto stage = preparedStage<T>({}, rate, 1);
        // 20 ms rounded to whole samples: 160 at 8000 Hz, 882 at 44100 Hz, 960 at 48000 Hz.
        const auto steps = static_cast<std::size_t>(std::llround(0.02 * rate));
        stage.setConfig({ 1.0, 0.0, -12.0, false });

        std::vector<T> samples(steps + 10, T(1));
        T* io[] = { samples.data() };
        stage.process(io, 1, samples.size());

        for (std::size_t n = 1; n < steps; ++n)
        {
            // Output n - 1 is already n steps along, so the first sample sits one step below 0 dB;
            // for 960 steps that is -0.0125 dB.
            const double expected = std::pow(10.0, -12.0 * static_cast<double>(n) / static_cast<double>(steps) / 20.0);
            ASSERT_NEAR(samples[n - 1], expected, 1e-6 * expected) << "rate " << rate << " sample " << n;
        }
        const T target = static_cast<T>(std::pow(10.0, -12.0 / 20.0));
        // From the last ramp sample on, the gain must equal the target exactly, with no drift left
        // from summing steps.
        for (std::size_t n = steps; n <= samples.size(); ++n)
            ASSERT_EQ(samples[n - 1], target) << "rate " << rate << " sample " << n;
        EXPECT_FALSE(stage.isExactIdentity());
    }
}

TYPED_TEST(StereoOutputTyped, MuteFadesToExactSilenceAndBackInTenMilliseconds)
{
    using T = TypeParam;
    auto stage = preparedStage<T>({}, 48000.0, 1);
    constexpr std::size_t steps = 480;
    std::vector<T> samples(steps + 20, T(0.5));
    T* io[] = { samples.data() };

    stage.setConfig({ 1.0, 0.0, 0.0, true });
    stage.process(io, 1, samples.size());
    // The fade is linear in amplitude: at n = 240 (index 239) the output is half of 0.5, that is
    // 0.25.
    for (std::size_t n = 1; n < steps; ++n)
        ASSERT_NEAR(samples[n - 1], 0.5 * (1.0 - static_cast<double>(n) / steps), 1e-7) << n;
    for (std::size_t n = steps; n <= samples.size(); ++n)
        ASSERT_EQ(samples[n - 1], T(0)) << n;

    std::fill(samples.begin(), samples.end(), T(0.5));
    stage.setConfig({ 1.0, 0.0, 0.0, false });
    stage.process(io, 1, samples.size());
    // Unmuting ramps back over the same 480 samples, starting one step above silence, and ends as
    // an exact identity again.
    EXPECT_NEAR(samples[0], 0.5 / steps, 1e-9);
    EXPECT_EQ(samples[steps - 1], T(0.5));
    EXPECT_TRUE(stage.isExactIdentity());
}

TYPED_TEST(StereoOutputTyped, RepeatedTargetDoesNotRestartAndNewTargetTakesAFullRamp)
{
    using T = TypeParam;
    auto stage = preparedStage<T>({}, 1000.0, 1); // 20-sample ramps
    std::vector<T> samples(40, T(1));
    T* io[] = { samples.data() };

    stage.setConfig({ 1.0, 0.0, -20.0, false });
    stage.process(io, 1, 5); // dB at -5
    // Re-sending the same target leaves the ramp's pace and remaining count alone; a restart would
    // need 20 more samples.
    stage.setConfig({ 1.0, 0.0, -20.0, false });
    std::vector<T> rest(15, T(1));
    T* restIo[] = { rest.data() };
    stage.process(restIo, 1, 15);
    EXPECT_EQ(rest.back(), T(0.1)); // landed after 20 samples in all

    // A new target mid-ramp continues from the current dB over 20 samples.
    stage.setConfig({ 1.0, 0.0, 0.0, false });
    // Ten samples toward 0 dB at 1 dB a sample leave the gain at -10 dB.
    stage.process(restIo, 1, 10);
    stage.setConfig({ 1.0, 0.0, -40.0, false }); // from -10 dB, 1.5 dB a sample
    std::vector<T> back(20, T(1));
    T* backIo[] = { back.data() };
    stage.process(backIo, 1, 20);
    EXPECT_NEAR(back[0], std::pow(10.0, -11.5 / 20.0), 1e-6);
    // Ten steps of -1.5 dB from -10 dB give -25 dB, and the twentieth lands exactly on -40 dB, a
    // gain of 0.01.
    EXPECT_NEAR(back[9], std::pow(10.0, -25.0 / 20.0), 1e-6);
    EXPECT_EQ(back[19], T(0.01));
}

TYPED_TEST(StereoOutputTyped, OverflowHoldsAtTheLargestFiniteValue)
{
    using T = TypeParam;
    constexpr T big = std::numeric_limits<T>::max();

    // Width 1.5 and +12 dB push both samples far past the range of T; each result must hold at
    // plus or minus the largest finite value instead of becoming infinite.
    auto loud = preparedStage<T>({ 1.5, 0.0, 12.0, false });
    auto block = stereoBlock<T>(2, big, -big);
    block[1][1] = big;
    loud.process(block.get(), 2, 2);
    EXPECT_EQ(block[0][0], big);
    EXPECT_EQ(block[1][0], -big);
    EXPECT_EQ(block[0][1], big);
    EXPECT_EQ(block[1][1], big);

    // Infinite side times zero width or a fully turned balance must not
    // become NaN.
    for (const StereoOutputConfig config : { StereoOutputConfig { 0.0, 0.0, 0.0, false },
                                             StereoOutputConfig { 1.5, 1.0, 0.0, false } })
    {
        auto stage = preparedStage<T>(config);
        auto extreme = stereoBlock<T>(1, big, -big);
        stage.process(extreme.get(), 2, 1);
        EXPECT_FALSE(std::isnan(extreme[0][0]));
        EXPECT_FALSE(std::isnan(extreme[1][0]));
        EXPECT_LE(std::fabs(extreme[0][0]), big);
        EXPECT_LE(std::fabs(extreme[1][0]), big);
    }

    // A single channel at +12 dB must clamp the same way in both directions.
    auto mono = preparedStage<T>({ 1.0, 0.0, 12.0, false }, 48000.0, 1);
    std::vector<T> samples { big, -big };
    T* io[] = { samples.data() };
    mono.process(io, 1, 2);
    EXPECT_EQ(samples[0], big);
    EXPECT_EQ(samples[1], -big);
}

TEST(StereoOutput, SanitisingFallsBackThenClamps)
{
    struct Case
    {
        StereoOutputConfig in, out;
    };
    // NaN and infinite fields fall back to the neutral width 1, balance 0 and 0 dB. Finite
    // out-of-range values clamp to width 0 to 1.5, balance -1 to 1 and gain -60 to 12 dB. The mute
    // flag passes through.
    const Case cases[] = {
        { { 1.0, 0.0, nan, false }, { 1.0, 0.0, 0.0, false } },
        { { 3.0, -2.0, 0.0, true }, { 1.5, -1.0, 0.0, true } },
        { { inf, -inf, -100.0, false }, { 1.0, 0.0, -60.0, false } },
        { { -1.0, 2.0, 20.0, false }, { 0.0, 1.0, 12.0, false } },
        { { 0.7, 0.3, -6.5, true }, { 0.7, 0.3, -6.5, true } },
    };
    for (const auto& c : cases)
    {
        // The static sanitize and the config stored by setConfig must agree.
        EXPECT_EQ(StereoOutput<float>::sanitize(c.in), c.out);
        StereoOutput<double> stage;
        stage.setConfig(c.in);
        EXPECT_EQ(stage.config(), c.out);
    }
}

TEST(StereoOutput, BadPreparationIsRefusedAndKeepsTheEarlierOne)
{
    StereoOutput<float> stage;
    EXPECT_FALSE(stage.isPrepared());
    // Refused cases are rates of zero, below zero, non-finite or above 1e7 Hz, and 0 or 3
    // channels.
    for (const auto& [rate, channels] : { std::pair { 0.0, 2u }, std::pair { -48000.0, 2u }, std::pair { nan, 2u },
                                          std::pair { inf, 2u }, std::pair { 1.0e7 + 1.0, 2u },
                                          std::pair { 48000.0, 0u }, std::pair { 48000.0, 3u } })
        EXPECT_FALSE(stage.prepare(rate, channels)) << rate << " Hz, " << channels << " channels";
    EXPECT_FALSE(stage.isPrepared());

    ASSERT_TRUE(stage.prepare(1000.0, 1));
    // A refused prepare after a good one leaves the stage at 1000 Hz with one channel.
    EXPECT_FALSE(stage.prepare(48000.0, 3));
    EXPECT_TRUE(stage.isPrepared());
    // Still 1000 Hz: a gain change takes 20 samples.
    stage.setConfig({ 1.0, 0.0, -20.0, false });
    std::vector<float> samples(20, 1.0f);
    float* io[] = { samples.data() };
    stage.process(io, 1, 20);
    EXPECT_EQ(samples[19], 0.1f);
    EXPECT_GT(samples[18], 0.1f);
}

TEST(StereoOutput, InvalidCallsAreIgnoredAndOnlyPreparedChannelsAreTouched)
{
    StereoOutputConfig half { 1.0, 0.0, -6.0, false };
    StereoOutput<float> unprepared;
    unprepared.setConfig(half);
    auto block = stereoBlock<float>(8, 1.0f, 1.0f);
    // An unprepared stage leaves samples as they are even with a config set.
    unprepared.process(block.get(), 2, 8);
    EXPECT_EQ(block[0][0], 1.0f);

    auto stage = preparedStage<float>(half, 48000.0, 1);
    // A null channel array and a null channel pointer are both tolerated, and the valid right
    // buffer is not written.
    stage.process(nullptr, 1, 8);
    float* nullChannel[] = { nullptr, block[1].data() };
    stage.process(nullChannel, 2, 8);
    EXPECT_EQ(block[1][0], 1.0f);

    stage.process(block.get(), 2, 8); // prepared for one: the right stays
    // The config was set before prepare, so the first sample already carries the full -6 dB.
    EXPECT_EQ(block[0][0], static_cast<float>(std::pow(10.0, -6.0 / 20.0)));
    EXPECT_EQ(block[1][0], 1.0f);
}

TEST(StereoOutput, ResetSnapsRampsAndProcessingAllocatesNothing)
{
    auto stage = preparedStage<double>({});
    auto block = stereoBlock<double>(512, 0.25, -0.5);
    // Counts heap allocations and lock acquisitions from here on; setConfig, process and reset
    // must make none.
    tvo::test::AllocationScope scope;
    stage.setConfig({ 1.2, 0.3, -3.0, true });
    stage.process(block.get(), 2, 512);
    // reset jumps every ramp to its target at once.
    stage.reset();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);

    stage.setConfig({});
    // Returning to neutral starts ramps back, so the stage is not an identity until reset snaps
    // them.
    EXPECT_FALSE(stage.isExactIdentity());
    stage.reset();
    EXPECT_TRUE(stage.isExactIdentity());
}
} // namespace
} // namespace tvo::dsp
