/*
 * Checks CommonRateProcessor, which raises host-rate audio to a common rate through halfband
 * stages and brings it back down, against a one-sample-at-a-time reference and against a set of
 * edge cases. Each test takes a QualityProfile from selectQualityProfile and calls prepare with a
 * block limit and a channel count. It then pairs upsample, which returns a view of the raised
 * samples, with downsample, which reads that view and writes host-rate output. The chain between
 * the two calls may rewrite the view in place. Further tests cover latency after reset, settling
 * on a constant, the factor-one pass-through, refused calls, prepare's checks, and processing
 * without allocations or locks.
 */
#include "dsp/CommonRateProcessor.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace tvo::dsp
{
namespace
{
// The conversion exactly as defined, one sample at a time: 257-sample rings,
// every sparse tap visited in ascending order, the decimation phase carried
// across calls. Slow and obviously right; the converter must match it bit for
// bit however its input is cut into blocks.
template <typename T>
class LiteralStage
{
public:
    // Each channel gets its own zero-filled up ring and down ring with a write position of 0, so
    // every stage starts from silence, as a freshly prepared converter is compared against it.
    explicit LiteralStage(std::size_t channels) : up(channels), down(channels), upPositions(channels),
                                                  downPositions(channels) {}

    // Doubles the rate of channel c by following each input sample with an inserted zero and
    // evaluating the filter after each push, so n inputs give 2n outputs. The factor 2 makes up
    // for the level that the inserted zeros halve. out is cleared first, so it holds only this
    // call's samples.
    void upsample(const std::vector<T>& in, std::vector<T>& out, std::size_t c)
    {
        out.clear();
        for (const T x : in)
        {
            push(up[c], upPositions[c], x);
            out.push_back(2 * evaluate(up[c], upPositions[c]));
            push(up[c], upPositions[c], T { 0 });
            out.push_back(2 * evaluate(up[c], upPositions[c]));
        }
    }

    // One channel at a time is enough here: every call passes an even count,
    // so the shared phase is 0 again at the end of each channel.
    void downsample(const std::vector<T>& in, std::vector<T>& out, std::size_t c)
    {
        out.clear();
        for (const T x : in)
        {
            push(down[c], downPositions[c], x);
            // The filter sees every input, but only pushes made on phase 0 produce an output, so
            // 2n inputs give n outputs.
            if (phase == 0)
                out.push_back(evaluate(down[c], downPositions[c]));
            // Flipping after each sample carries the phase from one call and one channel into the
            // next.
            phase ^= 1;
        }
    }

private:
    using Ring = std::array<T, 257>;

    // Writes at position and advances it modulo 257, so the ring holds the newest 257 samples and
    // position then marks the oldest one.
    static void push(Ring& ring, std::size_t& position, T value)
    {
        ring[position] = value;
        position = (position + 1) % 257;
    }

    // Returns the filter output for the sample just pushed. A tap of index k reads the sample k
    // steps older than the newest: with position 0 the newest sits at 256, so a tap of index 3
    // reads ring[253]. Taps are summed in double in their stored order and rounded to T once,
    // because floating addition isn't associative and the converter has to produce the same bits.
    static T evaluate(const Ring& ring, std::size_t position)
    {
        const std::size_t newest = position == 0 ? 256 : position - 1;
        const HalfbandTap* taps = halfbandSparseTaps();
        double sum = 0.0;
        for (std::size_t t = 0; t < kHalfbandSparseTapCount; ++t)
            sum = sum + taps[t].coefficient * static_cast<double>(ring[(newest + 257 - taps[t].index) % 257]);
        return static_cast<T>(sum);
    }

    std::vector<Ring> up {}, down {};
    std::vector<std::size_t> upPositions, downPositions;
    int phase = 0;
};

template <typename T>
bool sameBits(T a, T b)
{
    // memcmp compares representations, so +0 and -0 differ here even though == treats them as
    // equal.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Audio that reaches the corners of the arithmetic: signed zeros, a wide range
// of magnitudes, and stretches so quiet that float results are subnormal.
template <typename T>
class AwkwardSignal
{
public:
    explicit AwkwardSignal(std::uint64_t seed) : random(seed) {}

    // Quiet stretches must outlast the filters' memory to matter.
    void startBlock()
    {
        // uniform spans [-1, 1], so each block flips between quiet and loud with probability 0.15.
        if (uniform(random) > 0.7)
            quiet = ! quiet;
    }

    T next()
    {
        const double kind = uniform(random);
        // A draw below -0.9 (probability 0.05) gives a signed zero, split evenly between +0 and
        // -0.
        if (kind < -0.9)
            return kind < -0.95 ? T { 0 } : -T { 0 };
        if (quiet)
            return static_cast<T>(uniform(random) * 1e-42);
        // Loud samples scale a uniform value by 10 raised to a power between -3 and 3, so
        // magnitudes span six decades around 1.
        return static_cast<T>(uniform(random) * std::pow(10.0, 3.0 * uniform(random)));
    }

private:
    std::mt19937_64 random;
    std::uniform_real_distribution<double> uniform { -1.0, 1.0 };
    bool quiet = false;
};

// One row per profile shape: the host rate and quality handed to selectQualityProfile, and the
// stage count it has to yield.
struct StageCase
{
    double hostRate;
    Quality quality;
    std::size_t stages;
};

// The three rows cover one, two and three halfband stages.
const std::vector<StageCase> stageCases {
    { 96000.0, Quality::standard, 1 },
    { 48000.0, Quality::standard, 2 },
    { 48000.0, Quality::high, 3 },
};

template <typename T>
class CommonRateProcessorTyped : public testing::Test
{
};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(CommonRateProcessorTyped, SampleTypes);

TYPED_TEST(CommonRateProcessorTyped, MatchesTheLiteralConvolutionBitForBitInAnyBlocking)
{
    using T = TypeParam;
    constexpr std::size_t maximumBlock = 37;
    constexpr std::size_t hostSamples = 700;

    for (const auto& stageCase : stageCases)
        for (std::size_t channels = 1; channels <= 2; ++channels)
        {
            SCOPED_TRACE(testing::Message() << stageCase.stages << " stages, " << channels << " channels");
            // Seeding from the case makes each run reproducible; the signal takes its own seed
            // from the same generator.
            std::mt19937_64 random(stageCase.stages * 10 + channels);
            AwkwardSignal<T> signal(random());
            const auto profile = selectQualityProfile(stageCase.hostRate, stageCase.quality);
            ASSERT_EQ(profile.stages, stageCase.stages);

            CommonRateProcessor<T> converter;
            ASSERT_TRUE(converter.prepare(profile, maximumBlock, channels));
            // One literal stage per converter stage, each with per-channel rings, so the reference
            // carries history across blocks just as the converter does.
            std::vector<LiteralStage<T>> literal;
            for (std::size_t k = 0; k < profile.stages; ++k)
                literal.emplace_back(channels);

            std::uniform_int_distribution<std::size_t> blockLength(0, maximumBlock);
            for (std::size_t done = 0; done < hostSamples;)
            {
                // Lengths of 0 are drawn too, and the last block is clipped to the samples that
                // remain.
                const std::size_t n = std::min(blockLength(random), hostSamples - done);
                done += n;
                signal.startBlock();

                std::vector<std::vector<T>> host(channels, std::vector<T>(n));
                std::vector<T*> hostPointers;
                for (auto& channel : host)
                {
                    std::generate(channel.begin(), channel.end(), [&] { return signal.next(); });
                    hostPointers.push_back(channel.data());
                }
                const auto expectedHost = host;

                const auto view = converter.upsample(hostPointers.data(), channels, n);
                ASSERT_EQ(view.channelCount, channels);
                // Each stage doubles the rate, so the view holds n times the profile's factor
                // samples per channel.
                ASSERT_EQ(view.sampleCount, n * profile.factor);

                std::vector<std::vector<T>> processed(channels);
                for (std::size_t c = 0; c < channels; ++c)
                {
                    std::vector<T> expected = expectedHost[c], next;
                    // Up stages run in ascending order on channel c only, so channels never share
                    // a ring.
                    for (auto& stage : literal)
                    {
                        stage.upsample(expected, next, c);
                        std::swap(expected, next);
                    }
                    for (std::size_t i = 0; i < view.sampleCount; ++i)
                        ASSERT_TRUE(sameBits(view.data[c][i], expected[i])) << "up, channel " << c << ", sample " << i;

                    // The chain between up and down works in place on the view.
                    for (std::size_t i = 0; i < view.sampleCount; ++i)
                        view.data[c][i] = signal.next();
                    // These replaced samples are what downsample has to read, so they become the
                    // reference input for the down direction.
                    processed[c].assign(view.data[c], view.data[c] + view.sampleCount);
                }

                std::vector<std::vector<T>> out(channels, std::vector<T>(n));
                std::vector<T*> outPointers;
                for (auto& channel : out)
                    outPointers.push_back(channel.data());
                converter.downsample(view.data, outPointers.data(), channels, n);

                for (std::size_t c = 0; c < channels; ++c)
                {
                    std::vector<T> expected = processed[c], next;
                    // The down direction runs the stages in reverse, last raising stage first; k--
                    // > 0 counts from size-1 down to 0 and stops there.
                    for (std::size_t k = literal.size(); k-- > 0;)
                    {
                        literal[k].downsample(expected, next, c);
                        std::swap(expected, next);
                    }
                    // The view's n·factor samples halve at every stage and must come back to
                    // exactly n.
                    ASSERT_EQ(expected.size(), n);
                    for (std::size_t i = 0; i < n; ++i)
                        ASSERT_TRUE(sameBits(out[c][i], expected[i])) << "down, channel " << c << ", sample " << i;
                }
            }
        }
}

// Runs host samples through up and down in blocks and returns channel 0.
template <typename T>
std::vector<T> roundTrip(CommonRateProcessor<T>& converter, const std::vector<T>& signal, std::size_t block)
{
    std::vector<T> result;
    std::vector<T> in(block), out(block);
    for (std::size_t done = 0; done < signal.size(); done += block)
    {
        // The last block may be shorter; only its n samples are copied in and appended, so the
        // result has the signal's length.
        const std::size_t n = std::min(block, signal.size() - done);
        std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(done), n, in.begin());
        T* inPointer = in.data();
        T* outPointer = out.data();
        // One channel, and the view goes to downsample with nothing applied in between.
        const auto view = converter.upsample(&inPointer, 1, n);
        converter.downsample(view.data, &outPointer, 1, n);
        result.insert(result.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return result;
}

TYPED_TEST(CommonRateProcessorTyped, ImpulseAfterResetPeaksAtTheLatency)
{
    using T = TypeParam;
    for (const auto& stageCase : stageCases)
    {
        const auto profile = selectQualityProfile(stageCase.hostRate, stageCase.quality);
        CommonRateProcessor<T> converter;
        ASSERT_TRUE(converter.prepare(profile, 64, 1));
        // The run of 0.5 fills the filters' history; reset has to clear it, or the impulse
        // response below would carry an offset.
        roundTrip(converter, std::vector<T>(300, T { 0.5 }), 64); // history to forget
        converter.reset();

        std::vector<T> impulse(400, T { 0 });
        impulse[0] = T { 1 };
        const auto response = roundTrip(converter, impulse, 64);
        // Magnitudes are compared so that a negative peak counts too. With the impulse at index 0,
        // the peak's index is the round-trip delay in host samples; it must equal profile.latency,
        // with a height within 0.1 of 1.
        const auto peak = std::max_element(response.begin(), response.end(),
                                           [](T a, T b) { return std::abs(a) < std::abs(b); });
        EXPECT_EQ(static_cast<std::size_t>(peak - response.begin()), profile.latency)
            << stageCase.stages << " stages";
        EXPECT_NEAR(*peak, 1.0, 0.1);
    }
}

TYPED_TEST(CommonRateProcessorTyped, ConstantSettlesToItself)
{
    using T = TypeParam;
    // A looser bound for float, whose rounding error through several stages is larger.
    const double tolerance = sizeof(T) == sizeof(float) ? 1e-6 : 1e-9;
    for (const auto& stageCase : stageCases)
    {
        CommonRateProcessor<T> converter;
        ASSERT_TRUE(converter.prepare(selectQualityProfile(stageCase.hostRate, stageCase.quality), 100, 1));
        const auto response = roundTrip(converter, std::vector<T>(600, T { -0.75 }), 100);
        // Only samples from 500 on are checked, after the filters have settled; the round trip
        // must return -0.75 with no gain error.
        for (std::size_t i = 500; i < response.size(); ++i)
            ASSERT_NEAR(response[i], -0.75, tolerance) << stageCase.stages << " stages, sample " << i;
    }
}

TYPED_TEST(CommonRateProcessorTyped, FactorOneHandsBackTheCallersBuffersAndCopiesDown)
{
    using T = TypeParam;
    CommonRateProcessor<T> converter;
    // At 192 kHz the standard profile needs no conversion, so upsample hands back the caller's
    // pointer array itself together with the host sample count.
    ASSERT_TRUE(converter.prepare(selectQualityProfile(192000.0, Quality::standard), 8, 2));

    std::array<T, 8> left { 1, -2, 3, -4, 5, 6, 7, 8 }, right { 0.5, 0, -0.0, 1e-30f, 9, 9, 9, 9 };
    std::array<T*, 2> input { left.data(), right.data() };
    const auto view = converter.upsample(input.data(), 2, 8);
    EXPECT_EQ(view.data, input.data());
    EXPECT_EQ(view.sampleCount, 8u);

    std::array<T, 8> outLeft {}, outRight {};
    std::array<T*, 2> output { outLeft.data(), outRight.data() };
    converter.downsample(view.data, output.data(), 2, 8);
    EXPECT_EQ(outLeft, left);
    // -0.0 equals +0.0 under ==, so the sign of the copied zero is checked bit by bit before the
    // whole-array comparison.
    EXPECT_TRUE(sameBits(outRight[2], right[2]));
    EXPECT_EQ(outRight, right);

    // With input and output being the same buffers there is nothing to copy, and the earlier
    // outputs must stay as they were.
    converter.downsample(input.data(), input.data(), 2, 8); // same buffers: nothing to do
    EXPECT_EQ(outLeft, left);
}

TYPED_TEST(CommonRateProcessorTyped, InvalidCallsReturnTheEmptyViewOrLeaveTheOutputUntouched)
{
    using T = TypeParam;
    constexpr std::size_t block = 16;
    // Each input holds 8 × (block + 1) samples, the most that any call below names at factor 8.
    std::array<T, 8 * (block + 1)> left {}, right {};
    std::array<T*, 2> buffers { left.data(), right.data() };
    std::array<T, block + 1> untouched;
    // Filled with 42 so that any write by a refused downsample shows up.
    untouched.fill(T { 42 });
    std::array<T*, 1> output { untouched.data() };

    CommonRateProcessor<T> converter;
    const auto profile = selectQualityProfile(48000.0, Quality::high);
    // A refused upsample returns null data and zero counts, and the matching downsample must leave
    // untouched as it was filled.
    const auto expectRefused = [&](std::size_t channels, std::size_t samples, T* const* in, T* const* out) {
        const auto view = converter.upsample(in, channels, samples);
        EXPECT_EQ(view.data, nullptr);
        EXPECT_EQ(view.channelCount, 0u);
        EXPECT_EQ(view.sampleCount, 0u);
        converter.downsample(in, out, channels, samples);
        EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](T x) { return x == T { 42 }; }));
    };

    expectRefused(1, block, buffers.data(), output.data()); // not prepared
    ASSERT_TRUE(converter.prepare(profile, block, 1));
    // Zero channels, more channels than prepared, more samples than the block limit, a null
    // channel array and a null channel pointer are each refused.
    expectRefused(0, block, buffers.data(), output.data());
    expectRefused(2, block, buffers.data(), output.data());
    expectRefused(1, block + 1, buffers.data(), output.data());
    expectRefused(1, block, nullptr, output.data());
    std::array<T*, 1> nullChannel { nullptr };
    expectRefused(1, block, nullChannel.data(), output.data());
    // A null output array or a null output channel has to be ignored.
    converter.downsample(buffers.data(), nullptr, 1, block); // must not crash
    converter.downsample(buffers.data(), nullChannel.data(), 1, block);

    // Zero samples is not a refusal: the view has real data and one channel, just no samples.
    const auto empty = converter.upsample(buffers.data(), 1, 0);
    EXPECT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.channelCount, 1u);
    EXPECT_EQ(empty.sampleCount, 0u);

    // One channel of a converter prepared for two is fine.
    ASSERT_TRUE(converter.prepare(profile, block, 2));
    // Factor 8 for the three-stage profile: a block of 16 becomes 128 samples.
    EXPECT_EQ(converter.upsample(buffers.data(), 1, block).sampleCount, 8 * block);
}

TEST(CommonRateProcessor, PrepareRefusesBadArgumentsAndInconsistentProfiles)
{
    const auto good = selectQualityProfile(48000.0, Quality::high);
    auto eightTimesInOneStage = good;
    // Factor 8 is claimed with one stage, which doubles the rate only once.
    eightTimesInOneStage.stages = 1;
    auto wrongLatency = good;
    wrongLatency.latency = 128;
    auto wrongRate = good;
    // 48 kHz at factor 8 is 384 kHz, so 96 kHz does not fit this profile.
    wrongRate.commonRate = 96000.0;
    auto fourStages = selectQualityProfile(48000.0, Quality::high);
    // Consistent in factor, latency and rate, yet four stages is still refused.
    fourStages.stages = 4;
    fourStages.factor = 16;
    fourStages.latency = conversionLatency(4);
    fourStages.commonRate = 48000.0 * 16;
    auto invalid = good;
    invalid.valid = false;

    struct Row
    {
        const char* what;
        QualityProfile profile;
        std::size_t block;
        std::size_t channels;
    };
    const std::vector<Row> rows {
        { "three channels", good, 64, 3 },
        { "no channels", good, 64, 0 },
        { "no block", good, 0, 2 },
        { "absurd block", good, std::size_t(-1) / 4, 2 },
        { "invalid profile", invalid, 64, 2 },
        { "out-of-range rate", selectQualityProfile(400000.0, Quality::high), 64, 2 },
        { "factor 8 in one stage", eightTimesInOneStage, 64, 2 },
        { "latency of another stage count", wrongLatency, 64, 2 },
        { "common rate of another factor", wrongRate, 64, 2 },
        { "four stages", fourStages, 64, 2 },
    };

    for (const auto& row : rows)
    {
        CommonRateProcessor<double> converter;
        // Each row starts from a good preparation, so a refused prepare must also drop that
        // earlier state, leaving isPrepared false.
        ASSERT_TRUE(converter.prepare(good, 64, 2));
        EXPECT_FALSE(converter.prepare(row.profile, row.block, row.channels)) << row.what;
        EXPECT_FALSE(converter.isPrepared()) << row.what;
    }

    CommonRateProcessor<float> converter;
    EXPECT_TRUE(converter.prepare(good, 64, 2));
    EXPECT_TRUE(converter.isPrepared());
    // profile() must return exactly the profile passed to prepare.
    EXPECT_EQ(converter.profile(), good);
}

TEST(CommonRateProcessor, ProcessingAndResetAllocateNothingAndTakeNoLock)
{
    CommonRateProcessor<float> converter;
    ASSERT_TRUE(converter.prepare(selectQualityProfile(44100.0, Quality::high), 256, 2));
    std::vector<float> left(256, 0.25f), right(256, -0.25f);
    std::array<float*, 2> buffers { left.data(), right.data() };

    // Counts allocations and lock acquisitions while in scope; four up/down rounds and a reset
    // must add none.
    tvo::test::AllocationScope scope;
    for (int block = 0; block < 4; ++block)
    {
        const auto view = converter.upsample(buffers.data(), 2, 256);
        // The view goes straight back into the host buffers, which serve as both input and output.
        converter.downsample(view.data, buffers.data(), 2, 256);
    }
    converter.reset();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
}
} // namespace
} // namespace tvo::dsp
