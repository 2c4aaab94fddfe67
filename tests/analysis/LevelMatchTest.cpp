/*
 * Tests LevelMatch, which compares a reference and a processed signal block by block and reports
 * through snapshot() the gain in dB that would bring the processed side back to the reference.
 * TestSignal produces both sides with a known gain. feed() pushes one block through process().
 * measure() calls requestStart() and keeps feeding 1000-sample blocks until the phase leaves
 * measuring. The cases cover the 10 second target, the 30 second capture limit, the six seconds of
 * accepted signal needed for a match, the -60 dB window gate, how bad blocks and non-finite
 * samples end a run, and how requests and markStale show up after the next process() call.
 */
#include "analysis/LevelMatch.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace tvo::analysis
{
namespace
{
using Phase = LevelMatchPhase;

// Stereo test signal: uniform noise (or a sine) for the first
// `signalSamples`, silence after; the processed side is the reference times
// a fixed gain.
class TestSignal
{
public:
    // processedGain scales each processed sample relative to the reference. amplitude scales the
    // source before that, so noise in [-1, 1) gives a reference mean square of amplitude squared
    // over three.
    TestSignal(std::size_t signalSamples, double processedGain, double amplitude = 0.5)
        : signalSamples(signalSamples), gain(processedGain), amplitude(amplitude)
    {
    }

    // A positive step selects the sine in source(), so a frequency of zero keeps the noise.
    // Example: 1000 Hz at 48000 Hz gives a step of 2π/48, which is 48 samples per period.
    void useSine(double frequencyHz, double rate) { sineStep = 2.0 * std::numbers::pi * frequencyHz / rate; }

    // Fills the next `samples` of both signals.
    void next(std::size_t samples)
    {
        // Both planar buffers are resized to the block length, and resizing may move their data.
        // Fetch the pointer tables again after every next().
        for (std::size_t c = 0; c < 2; ++c)
        {
            reference[c].resize(samples);
            processed[c].resize(samples);
        }
        // position keeps counting across calls, so the signal continues seamlessly over blocks and
        // silence starts on sample signalSamples whatever the block size.
        for (std::size_t i = 0; i < samples; ++i, ++position)
            for (std::size_t c = 0; c < 2; ++c)
            {
                // The source is drawn once per channel per sample, so the two channels carry
                // different noise. After signalSamples both sides are exact zeros.
                const double r = position < signalSamples ? amplitude * source(c) : 0.0;
                reference[c][i] = r;
                // Because processed is exactly gain times reference, the level difference to
                // expect is -20·log10(gain) dB.
                processed[c][i] = gain * r;
            }
    }

    // The table is refreshed on every call, so it points at the buffers as they are after the
    // latest next().
    const double* const* referencePointers()
    {
        referenceChannels[0] = reference[0].data();
        referenceChannels[1] = reference[1].data();
        return referenceChannels;
    }
    const double* const* processedPointers()
    {
        processedChannels[0] = processed[0].data();
        processedChannels[1] = processed[1].data();
        return processedChannels;
    }

private:
    // The sine is scaled by sqrt(2) so its mean square over whole periods is 1, which makes
    // amplitude squared the mean square per channel. The channel index shifts the phase by that
    // many radians.
    double source(std::size_t channel)
    {
        if (sineStep > 0.0)
            return std::sqrt(2.0) * std::sin(sineStep * static_cast<double>(position) + static_cast<double>(channel));
        // This is a 64-bit linear congruential step from a fixed seed, so every run sees the same
        // noise.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits times 2^-53 give a double in [0, 1), which is then mapped to [-1, 1).
        return static_cast<double>(state >> 11) * 0x1.0p-53 * 2.0 - 1.0;
    }

    std::size_t signalSamples;
    double gain;
    double amplitude;
    double sineStep = 0.0;
    std::uint64_t state = 12345;
    std::size_t position = 0;
    std::vector<double> reference[2], processed[2];
    const double* referenceChannels[2] {};
    const double* processedChannels[2] {};
};

// channels may be 1. process() then reads only the first pointer of each stereo table.
void feed(LevelMatch& match, TestSignal& signal, std::size_t samples, std::size_t channels = 2)
{
    signal.next(samples);
    match.process(signal.referencePointers(), signal.processedPointers(), channels, samples);
}

// Feeds blocks until the measurement is over (or well past its limit).
LevelMatchSnapshot measure(LevelMatch& match, TestSignal& signal, double rate, std::size_t channels = 2)
{
    match.requestStart();
    // Feeding gives up after 31 seconds, one second past the capture limit that the cases expect
    // to end the run.
    const auto limit = static_cast<std::size_t>(31.0 * rate);
    // Blocks are 1000 samples long, so a run that ends mid-block shows that LevelMatch stops on
    // its own sample count. For example, 10 s at 11025 Hz ends at 110250 samples.
    for (std::size_t fed = 0; fed < limit; fed += 1000)
    {
        feed(match, signal, 1000, channels);
        if (match.snapshot().phase != Phase::measuring)
            break;
    }
    return match.snapshot();
}

// Forty seconds of signal outlasts the capture limit, so every window carries signal and the run
// ends at the 10 second target.
LevelMatchSnapshot measureGain(double processedGain, double rate = 48000.0)
{
    LevelMatch match;
    match.prepare(rate, 2);
    TestSignal signal(static_cast<std::size_t>(40 * rate), processedGain);
    return measure(match, signal, rate);
}

TEST(LevelMatch, PureGainGivesItsInverseInDbClampedToTwelve)
{
    struct Case
    {
        double gainDb, expectedDb;
        bool clamped;
    };
    const Case cases[] = {
        { 0.0, 0.0, false },   { -3.0, 3.0, false },  { 6.0, -6.0, false },   { -11.9, 11.9, false },
        { 11.9, -11.9, false }, { -20.0, 12.0, true }, { 12.5, -12.0, true }, { 40.0, -12.0, true },
    };
    for (const auto& c : cases)
    {
        // Example: -20 dB is a gain of 0.1, whose inverse is +20 dB. That is beyond 12, so the
        // result is 12 with clamped set.
        const auto result = measureGain(std::pow(10.0, c.gainDb / 20.0));
        EXPECT_EQ(result.phase, Phase::matched) << c.gainDb;
        EXPECT_NEAR(result.gainDb, c.expectedDb, 1e-9) << c.gainDb;
        EXPECT_EQ(result.clamped, c.clamped) << c.gainDb;
        EXPECT_TRUE(result.valid);
        EXPECT_FALSE(result.stale);
        EXPECT_EQ(result.acceptedSeconds, 10.0);
        EXPECT_EQ(result.capturedSeconds, 10.0);
    }
}

TEST(LevelMatch, StopsOnTheExactSampleAfterTenSecondsOfSignal)
{
    LevelMatch match;
    match.prepare(48000.0, 2);
    // At 48000 Hz windows are 4800 samples (0.1 s), and 480000 samples is the 100th window
    // boundary.
    TestSignal signal(480000, 0.5);
    match.requestStart();
    // 479999 samples fill 99 whole windows (475200 samples) and most of the 100th, so the
    // published capture time is still 9.9.
    feed(match, signal, 479999);
    EXPECT_EQ(match.snapshot().phase, Phase::measuring);
    EXPECT_DOUBLE_EQ(match.snapshot().capturedSeconds, 9.9); // published at the last window boundary

    // The one remaining sample completes the 100th window, and the result is published on that
    // sample.
    feed(match, signal, 1);
    const auto result = match.snapshot();
    EXPECT_EQ(result.phase, Phase::matched);
    EXPECT_EQ(result.capturedSeconds, 10.0);
    EXPECT_EQ(result.acceptedSeconds, 10.0);
}

// Signal for a while, then silence: the measurement runs to the capture
// limit and keeps only the windows with signal. Rates that are not a
// multiple of 10 get windows of alternating length and still end exactly on
// 30 seconds.
TEST(LevelMatch, SignalThenSilenceRunsToThirtySecondsAndCountsOnlyTheSignal)
{
    struct Case
    {
        double rate;
        std::size_t signalSamples;
        Phase phase;
        double acceptedSeconds;
    };
    // At 48000 Hz, 336000 samples are 7 s of signal. 288000 (6 s) still matches while 283200 (5.9
    // s) does not, so six seconds of accepted windows is the minimum. The other rates also get
    // exactly 7 s, for example 7 × 11025 = 77175.
    const Case cases[] = {
        { 48000.0, 336000, Phase::matched, 7.0 },
        { 48000.0, 288000, Phase::matched, 6.0 },
        { 48000.0, 283200, Phase::insufficientSignal, 5.9 },
        { 48000.0, 240000, Phase::insufficientSignal, 5.0 },
        { 11025.0, 77175, Phase::matched, 7.0 },
        { 8001.0, 56007, Phase::matched, 7.0 },
        { 44100.0, 308700, Phase::matched, 7.0 },
    };
    for (const auto& c : cases)
    {
        LevelMatch match;
        match.prepare(c.rate, 2);
        TestSignal signal(c.signalSamples, 0.5);
        const auto result = measure(match, signal, c.rate);
        EXPECT_EQ(result.phase, c.phase) << c.rate << " Hz, " << c.signalSamples;
        // Captured time in samples must equal floor(30 × rate), for example 330750 at 11025 Hz, so
        // the last window ends exactly on the limit.
        EXPECT_EQ(result.capturedSeconds * c.rate, std::floor(30.0 * c.rate)) << c.rate << " Hz";
        EXPECT_DOUBLE_EQ(result.acceptedSeconds, c.acceptedSeconds) << c.rate << " Hz";
        EXPECT_EQ(result.valid, c.phase == Phase::matched);
    }
}

TEST(LevelMatch, TenSecondsAtARateThatIsNotAMultipleOfTenEndOnTheBoundary)
{
    LevelMatch match;
    // The stage is prepared for mono and fed mono blocks. 10 s at 11025 Hz is 110250 samples,
    // which falls inside a 1000-sample block of measure().
    match.prepare(11025.0, 1);
    TestSignal signal(1000000, 1.0);
    const auto result = measure(match, signal, 11025.0, 1);
    EXPECT_EQ(result.phase, Phase::matched);
    EXPECT_EQ(result.capturedSeconds, 10.0);
    EXPECT_EQ(result.acceptedSeconds, 10.0);
}

// A window counts when the reference's mean square over all prepared
// channels reaches -60 dB; a channel the block does not carry counts as
// silence.
TEST(LevelMatch, WindowsAreAcceptedFromMinusSixtyDbMeanSquare)
{
    struct Case
    {
        double meanSquare;
        std::size_t preparedChannels, fedChannels;
        bool accepted;
    };
    // The mean square is averaged over the prepared channels. With two prepared and one fed,
    // 1.5e-6 averages to 0.75e-6 and is rejected, while 2.1e-6 averages to 1.05e-6 and is
    // accepted. The first two cases sit 0.1 % either side of 1e-6 (-60 dB).
    const Case cases[] = {
        { 1.001e-6, 2, 2, true },
        { 0.999e-6, 2, 2, false },
        { 1.001e-6, 1, 1, true },
        { 1.5e-6, 2, 1, false },
        { 2.1e-6, 2, 1, true },
    };
    for (const auto& c : cases)
    {
        LevelMatch match;
        match.prepare(48000.0, c.preparedChannels);
        // The sine source has a mean square of amplitude squared, so the square root yields the
        // wanted mean square per channel.
        TestSignal signal(2000000, 0.5, std::sqrt(c.meanSquare));
        signal.useSine(1000.0, 48000.0); // whole periods in every window
        const auto result = measure(match, signal, 48000.0, c.fedChannels);
        // Every window has the same level, so either all windows pass the gate or none do, giving
        // 10 s or 0 s.
        EXPECT_EQ(result.acceptedSeconds, c.accepted ? 10.0 : 0.0) << c.meanSquare;
        EXPECT_EQ(result.phase, c.accepted ? Phase::matched : Phase::insufficientSignal) << c.meanSquare;
    }
}

TEST(LevelMatch, NonFiniteSampleEndsTheMeasurementAndKeepsTheEarlierResult)
{
    for (const bool inProcessed : { false, true })
        for (const double bad : { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity() })
        {
            LevelMatch match;
            match.prepare(48000.0, 2);
            TestSignal signal(3000000, 0.5);
            // This first run stops at 480000 samples, well inside the 3000000 samples of signal.
            const auto first = measure(match, signal, 48000.0);
            ASSERT_EQ(first.phase, Phase::matched);

            match.requestStart();
            // 10000 samples are measured cleanly before the spoiled block.
            feed(match, signal, 10000);
            signal.next(100);
            // Processed channel 1 is copied so one value can be replaced without touching the
            // TestSignal buffers.
            std::vector<double> spoiled(signal.processedPointers()[1], signal.processedPointers()[1] + 100);
            spoiled[40] = bad;
            const double* processed[] = { signal.processedPointers()[0], spoiled.data() };
            const double* reference[] = { signal.referencePointers()[0], spoiled.data() };
            const double* clean[] = { signal.referencePointers()[0], signal.referencePointers()[1] };
            // This picks whether the bad value reaches the reference side or the processed side.
            // The other side gets the unchanged reference channels.
            match.process(inProcessed ? clean : reference, inProcessed ? processed : clean, 2, 100);

            const auto result = match.snapshot();
            EXPECT_EQ(result.phase, Phase::insufficientSignal);
            // Capture stops on the bad sample itself: 10000 + 40 samples, which is not a window
            // boundary.
            EXPECT_DOUBLE_EQ(result.capturedSeconds, 10040.0 / 48000.0);
            // The failed run leaves the earlier gain, its validity and its generation in place.
            EXPECT_EQ(result.gainDb, first.gainDb);
            EXPECT_TRUE(result.valid);
            EXPECT_EQ(result.generation, first.generation);
        }
}

TEST(LevelMatch, InvalidBlocksEndTheMeasurement)
{
    std::vector<double> samples(64, 0.1);
    const double* one[] = { samples.data(), samples.data() };
    const double* withNull[] = { samples.data(), nullptr };
    struct Case
    {
        const char* name;
        const double* const* reference;
        const double* const* processed;
        std::size_t channels;
    };
    // Each case breaks one rule of process(): a null table, zero channels, more channels than the
    // two prepared, or a null channel pointer.
    const Case cases[] = {
        { "null reference", nullptr, one, 2 },
        { "null processed", one, nullptr, 2 },
        { "no channels", one, one, 0 },
        { "more channels than prepared", one, one, 3 },
        { "null channel pointer", one, withNull, 2 },
    };
    for (const auto& c : cases)
    {
        LevelMatch match;
        match.prepare(48000.0, 2);
        match.requestStart();
        // A valid block comes first so the run is really measuring when the bad block arrives.
        match.process(one, one, 2, 64);
        ASSERT_EQ(match.snapshot().phase, Phase::measuring);
        match.process(c.reference, c.processed, c.channels, 64);
        EXPECT_EQ(match.snapshot().phase, Phase::insufficientSignal) << c.name;
    }

    // Not measuring: an invalid block is simply ignored.
    LevelMatch idle;
    idle.prepare(48000.0, 2);
    idle.process(static_cast<const double* const*>(nullptr), nullptr, 0, 64);
    EXPECT_EQ(idle.snapshot().phase, Phase::idle);
}

TEST(LevelMatch, RequestsMoveThePhaseAsTaken)
{
    std::vector<float> samples(256, 0.1f);
    const float* channels[] = { samples.data(), samples.data() };
    // The blocks are float, so process() is exercised with float samples here and with double
    // samples elsewhere.
    const auto block = [&](LevelMatch& match) { match.process(channels, channels, 2, 256); };

    LevelMatch match;
    match.prepare(48000.0, 2);
    // This generation is the baseline for counting how often the result is replaced.
    const auto prepared = match.snapshot();
    EXPECT_EQ(prepared.phase, Phase::idle);

    // Only the newest request counts.
    match.requestCancel();
    match.requestStart();
    block(match);
    EXPECT_EQ(match.snapshot().phase, Phase::measuring);

    match.requestCancel();
    match.process(channels, channels, 2, 0); // requests are taken even without samples
    EXPECT_EQ(match.snapshot().phase, Phase::cancelled);

    // Marking stale without a result: nothing to be stale, phase unchanged.
    match.markStale();
    block(match);
    EXPECT_EQ(match.snapshot().phase, Phase::cancelled);
    EXPECT_FALSE(match.snapshot().stale);

    // With a result: stale when idle, cancelled when measuring.
    TestSignal signal(3000000, 0.25);
    // A gain of 0.25 gives a new result, and the generation rises by exactly one for it.
    const auto result = measure(match, signal, 48000.0);
    ASSERT_EQ(result.phase, Phase::matched);
    EXPECT_EQ(result.generation, prepared.generation + 1);
    // markStale on a finished result changes the phase to stale.
    match.markStale();
    block(match);
    EXPECT_EQ(match.snapshot().phase, Phase::stale);
    EXPECT_TRUE(match.snapshot().stale);

    match.requestStart();
    block(match);
    EXPECT_EQ(match.snapshot().phase, Phase::measuring);
    EXPECT_TRUE(match.snapshot().stale); // a start keeps the result as it was
    EXPECT_EQ(match.snapshot().gainDb, result.gainDb);
    match.markStale();
    block(match);
    EXPECT_EQ(match.snapshot().phase, Phase::cancelled);
    EXPECT_TRUE(match.snapshot().stale);

    // reset clears the result to 0 dB, invalid and not clamped, and counts as one more generation.
    match.reset();
    block(match);
    const auto cleared = match.snapshot();
    EXPECT_EQ(cleared.phase, Phase::idle);
    EXPECT_EQ(cleared.gainDb, 0.0);
    EXPECT_FALSE(cleared.valid);
    EXPECT_FALSE(cleared.stale);
    EXPECT_FALSE(cleared.clamped);
    EXPECT_EQ(cleared.generation, result.generation + 1);

    // prepare also advances the generation by one.
    match.prepare(48000.0, 2);
    EXPECT_EQ(match.snapshot().generation, cleared.generation + 1);
}

TEST(LevelMatch, UnusablePreparationMakesEveryStartInsufficient)
{
    struct Case
    {
        double rate;
        std::size_t channels;
    };
    // Rates below 3364 Hz (the lowest accepted, checked below), channel counts of 0 or above 2,
    // and NaN, huge or negative rates leave LevelMatch unable to measure. A start then ends at
    // once with nothing captured.
    const Case cases[] = {
        { 3000.0, 2 }, { 3363.948901911066, 1 }, { 48000.0, 3 }, { 48000.0, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 2 }, { 6.0e17, 2 }, { -48000.0, 1 },
    };
    std::vector<float> samples(64, 0.1f);
    const float* channels[] = { samples.data(), samples.data() };
    for (const auto& c : cases)
    {
        LevelMatch match;
        match.prepare(c.rate, c.channels);
        match.requestStart();
        // Only one channel is fed, which fits every preparation that has at least one channel.
        match.process(channels, channels, 1, 64);
        const auto snapshot = match.snapshot();
        EXPECT_EQ(snapshot.phase, Phase::insufficientSignal) << c.rate << " Hz, " << c.channels;
        EXPECT_EQ(snapshot.capturedSeconds, 0.0);
    }

    LevelMatch lowest;
    lowest.prepare(3364.0, 1);
    lowest.requestStart();
    lowest.process(channels, channels, 1, 64);
    EXPECT_EQ(lowest.snapshot().phase, Phase::measuring);

    // Without prepare(), a start ends the same way as with an unusable preparation.
    LevelMatch neverPrepared;
    neverPrepared.requestStart();
    neverPrepared.process(channels, channels, 1, 64);
    EXPECT_EQ(neverPrepared.snapshot().phase, Phase::insufficientSignal);
}

TEST(LevelMatch, MeasuringRequestsAndSnapshotsAllocateNothing)
{
    LevelMatch match;
    match.prepare(48000.0, 2);
    TestSignal signal(3000000, 0.5);
    // The signal is generated before the scope opens, because next() resizes vectors and would
    // count as allocations.
    signal.next(4800);
    std::vector<float> floats(4800, 0.25f);
    const float* f[] = { floats.data(), floats.data() };

    // Everything from here to the checks is counted, both heap allocations and mutex locks.
    tvo::test::AllocationScope scope;
    match.requestStart();
    // The counted work covers double and float blocks, a start, markStale, reset and a mono block.
    match.process(signal.referencePointers(), signal.processedPointers(), 2, 4800);
    match.process(f, f, 2, 4800);
    match.markStale();
    match.reset();
    match.process(f, f, 1, 4800);
    const auto snapshot = match.snapshot();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
    // The last reset leaves the phase idle despite the start before it.
    EXPECT_EQ(snapshot.phase, Phase::idle);
}
} // namespace
} // namespace tvo::analysis
