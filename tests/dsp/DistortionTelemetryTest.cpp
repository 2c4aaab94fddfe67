/*
 * Tests that drive DistortionTelemetry through capture, readAfter, cursor, reset and
 * publishStatus. Each whole millisecond of samples becomes one bucket holding the output extremes,
 * an active flag and a residue level in dB. The residue is smoothed from -90 dB with a 25 ms time
 * constant while rising and a 250 ms one while falling. A silent reference, zero residue, a bad
 * sample or an inactive stretch gives -90 and restarts the smoothing. Resets, refused captures and
 * rate changes advance the generation by two. Reads through a cursor deliver at most the newest
 * 750 buckets, and none of this may allocate or lock.
 */
#include "dsp/DistortionTelemetry.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace tvo::dsp
{
namespace
{
// Used both as a bad sample and as a bad sample rate.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One millisecond of a 1 kHz sine at 48 kHz is one whole period, so every
// bucket sees the same energies.
std::vector<double> sineMilliseconds(std::size_t milliseconds, double amplitude = 0.5)
{
    // At 48 kHz a millisecond is 48 samples, so one sine period of 48 samples is exactly one
    // bucket.
    std::vector<double> samples(milliseconds * 48);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 48.0);
    return samples;
}

// Scaling the reference makes the residue energy ratio (factor - 1)^2. For example 1.01 gives
// 1e-4, which is -40 dB, and 1.0001 gives 1e-8, which is -80 dB.
std::vector<double> scaled(const std::vector<double>& samples, double factor)
{
    std::vector<double> result(samples);
    for (auto& s : result)
        s *= factor;
    return result;
}

// Wraps each vector as the only channel. The sample count comes from the reference, so the output
// must be at least as long.
void captureMono(DistortionTelemetry& telemetry, const std::vector<double>& reference,
                 const std::vector<double>& output, double rate = 48000.0, bool active = true)
{
    const double* r[] = { reference.data() };
    const double* o[] = { output.data() };
    telemetry.capture(r, o, 1, reference.size(), rate, active);
}

// The residue of a bucket after smoothing from `from` towards `level` for
// `buckets` milliseconds with time constant `tau`.
double smoothed(double from, double level, double buckets, double tau)
{
    // One-pole approach per bucket. For example, from -90 towards -40 with tau 0.025 over one
    // bucket: exp(-0.04) = 0.9608, and -40 + (-50)(0.9608) = -88.04, which is the first rising
    // entry below.
    return level + (from - level) * std::exp(-buckets * 0.001 / tau);
}

std::unique_ptr<DistortionTelemetry> makeTelemetry()
{
    return std::make_unique<DistortionTelemetry>(); // the ring is too big for comfort on the stack
}

TEST(DistortionTelemetry, OneBucketPerMillisecondOfSamplesAtEveryRate)
{
    struct Case
    {
        double rate;
        std::vector<std::size_t> calls;
        std::uint64_t buckets;
    };
    // Buckets follow the total samples across calls, floor(total * 1000 / rate), rather than
    // rounding each bucket. At 44.1 kHz, 88 samples is 1.995 ms, giving 1 bucket, while 89 samples
    // gives 2. Split calls such as 1, 1 and 94 at 96 kHz still add up to one bucket.
    const Case cases[] = {
        { 48000.0, { 47 }, 0 },      { 48000.0, { 48 }, 1 },          { 48000.0, { 60, 36 }, 2 },
        { 44100.0, { 44 }, 0 },      { 44100.0, { 45 }, 1 },          { 44100.0, { 88 }, 1 },
        { 44100.0, { 89 }, 2 },      { 44100.0, { 100, 341 }, 10 },   { 1000.0, { 7, 5 }, 12 },
        { 8000.0, { 4000 }, 500 },   { 192000.0, { 191 }, 0 },        { 192000.0, { 1920 }, 10 },
        { 22050.0, { 2205 }, 100 },  { 96000.0, { 1, 1, 94 }, 1 },
    };
    for (const auto& c : cases)
    {
        auto telemetry = makeTelemetry();
        for (const auto samples : c.calls)
        {
            const std::vector<double> signal(samples, 0.25);
            captureMono(*telemetry, signal, signal, c.rate);
        }
        // The cursor's index is the number of the newest published bucket, so it counts completed
        // buckets here.
        EXPECT_EQ(telemetry->cursor().index, c.buckets) << c.rate << " Hz, first call " << c.calls.front();
    }
}

TEST(DistortionTelemetry, ResidueRisesWithTwentyFiveAndFallsWithTwoHundredFiftyMilliseconds)
{
    auto telemetry = makeTelemetry();
    DistortionTelemetryCursor cursor;
    const auto reference = sineMilliseconds(100);
    // 100 ms at 48 kHz gives exactly 100 buckets, all with the same -40 dB target.
    captureMono(*telemetry, reference, scaled(reference, 1.01)); // residue -40 dB

    auto rising = telemetry->readAfter(cursor);
    ASSERT_EQ(rising.count, 100u);
    EXPECT_NEAR(rising.entries[0].residueDb, -88.04, 0.005);
    for (std::size_t k = 0; k < rising.count; ++k)
        ASSERT_NEAR(rising.entries[k].residueDb, smoothed(-90.0, -40.0, double(k + 1), 0.025), 0.01) << k;
    EXPECT_TRUE(rising.entries[0].active);
    // The output peak is 0.5 * 1.01. Sample 12 sits at the sine's crest and sample 36 at its
    // trough.
    EXPECT_NEAR(rising.entries[0].min, -0.505, 1e-6);
    EXPECT_NEAR(rising.entries[0].max, 0.505, 1e-6);
    EXPECT_TRUE(rising.statusActive);
    // The status follows the newest bucket's smoothed residue.
    EXPECT_EQ(rising.statusResidueDb, rising.entries[99].residueDb);

    const double top = rising.entries[99].residueDb;
    // The falling phase starts from wherever the rising one ended, not from -90, and uses the
    // slower 250 ms constant.
    captureMono(*telemetry, reference, scaled(reference, 1.0001)); // residue -80 dB
    auto falling = telemetry->readAfter(cursor);
    ASSERT_EQ(falling.count, 100u);
    for (std::size_t k = 0; k < falling.count; ++k)
        ASSERT_NEAR(falling.entries[k].residueDb, smoothed(top, -80.0, double(k + 1), 0.25), 0.01) << k;
}

TEST(DistortionTelemetry, SilentReferenceOrNoResidueGivesMinusNinetyAndRestartsTheSmoothing)
{
    auto telemetry = makeTelemetry();
    DistortionTelemetryCursor cursor;
    const auto reference = sineMilliseconds(20);
    const auto distorted = scaled(reference, 1.01);
    const std::vector<double> silence(48, 0.0);
    const auto oneMs = sineMilliseconds(1);

    // Twenty distorted buckets, then one bucket each of silent reference, exact match and
    // distortion again, giving 23 entries.
    captureMono(*telemetry, reference, distorted);
    captureMono(*telemetry, silence, oneMs); // silent reference, loud output
    captureMono(*telemetry, oneMs, oneMs);   // output equals reference
    captureMono(*telemetry, oneMs, scaled(oneMs, 1.01));

    const auto snapshot = telemetry->readAfter(cursor);
    ASSERT_EQ(snapshot.count, 23u);
    EXPECT_NEAR(snapshot.entries[19].residueDb, smoothed(-90.0, -40.0, 20.0, 0.025), 0.01);
    EXPECT_EQ(snapshot.entries[20].residueDb, -90.0f);
    EXPECT_EQ(snapshot.entries[21].residueDb, -90.0f);
    // The last bucket matches one step from -90 rather than continuing from entry 19, which shows
    // the -90 buckets restarted the smoothing.
    EXPECT_NEAR(snapshot.entries[22].residueDb, smoothed(-90.0, -40.0, 1.0, 0.025), 0.01);
}

TEST(DistortionTelemetry, BadSampleSpoilsItsBucketWidensItsExtremesToZeroAndRestartsTheSmoothing)
{
    struct Case
    {
        const char* name;
        double reference, output;
    };
    // 1.0e39 exceeds float's largest value of about 3.4e38. Squaring 1.0e200 overflows double even
    // though the value itself is finite.
    const Case cases[] = {
        { "NaN output", 0.5, nan },
        { "infinite reference", std::numeric_limits<double>::infinity(), 0.5 },
        { "output beyond float range", 0.5, 1.0e39 },
        { "reference squared overflows", 1.0e200, 1.0e20 },
    };
    for (const auto& c : cases)
    {
        auto telemetry = makeTelemetry();
        DistortionTelemetryCursor cursor;
        const std::vector<double> reference(480, 0.5);
        // 480 samples at 48 kHz give buckets 0 to 9, so the bad bucket lands at entry 10.
        captureMono(*telemetry, reference, scaled(reference, 1.01)); // ten buckets at -40 dB, all positive

        std::vector<double> badReference(48, 0.5), badOutput(48, 0.505);
        badReference[10] = c.reference;
        badOutput[10] = c.output;
        captureMono(*telemetry, badReference, badOutput);
        // The status drops to -90 as soon as the bad bucket is published.
        EXPECT_EQ(telemetry->readAfter(cursor).statusResidueDb, -90.0f) << c.name;

        captureMono(*telemetry, std::vector<double>(48, 0.5), std::vector<double>(48, 0.505));
        const auto snapshot = telemetry->readAfter(cursor);
        ASSERT_EQ(snapshot.count, 1u) << c.name;
        // A default cursor redelivers every bucket still held, 12 here, well under the 750 limit.
        const auto entries = telemetry->readAfter(cursor = {}).entries; // from the start again
        EXPECT_EQ(entries[10].residueDb, -90.0f) << c.name;
        // Every output sample is 0.505 or bad, so a minimum of zero shows that the bad bucket's
        // extremes were widened to include zero.
        EXPECT_EQ(entries[10].min, 0.0f) << c.name;
        EXPECT_NEAR(entries[10].max, 0.505f, 1e-6f) << c.name;
        // The bucket after the bad one starts again from -90 rather than from the earlier -40 dB
        // trend.
        EXPECT_NEAR(entries[11].residueDb, smoothed(-90.0, -40.0, 1.0, 0.025), 0.01) << c.name;
    }
}

// Two channels share a bucket: its extremes are those of both outputs, its
// residue the ratio of both channels' residue energy to both reference
// energies; a bad sample in either channel spoils it.
TEST(DistortionTelemetry, StereoBucketsTakeBothChannels)
{
    auto telemetry = makeTelemetry();
    const std::vector<double> left = sineMilliseconds(3, 0.5);
    // The right channel is inverted and a quarter of the left's amplitude. Its 10% error gives it
    // a far larger residue ratio than the left's 1%.
    const std::vector<double> right = scaled(sineMilliseconds(3, 0.5), -0.25);
    const std::vector<double> leftOut = scaled(left, 1.01);
    std::vector<double> rightOut = scaled(right, 1.1);
    // Sample 55 falls in the second 48-sample bucket.
    rightOut[48 + 7] = nan;
    const double* r[] = { left.data(), right.data() };
    const double* o[] = { leftOut.data(), rightOut.data() };
    telemetry->capture(r, o, 2, left.size(), 48000.0, true);

    DistortionTelemetryCursor cursor;
    const auto snapshot = telemetry->readAfter(cursor);
    ASSERT_EQ(snapshot.count, 3u);
    double referenceEnergy = 0.0, residueEnergy = 0.0;
    // Every bucket repeats the same sine period, so the energies of the first bucket stand for all
    // three.
    for (std::size_t i = 0; i < 48; ++i)
    {
        referenceEnergy += left[i] * left[i] + right[i] * right[i];
        residueEnergy += std::pow(leftOut[i] - left[i], 2) + std::pow(rightOut[i] - right[i], 2);
    }
    const double level = 10.0 * std::log10(residueEnergy / referenceEnergy);
    EXPECT_NEAR(snapshot.entries[0].residueDb, smoothed(-90.0, level, 1.0, 0.025), 0.01);
    EXPECT_EQ(snapshot.entries[0].min, static_cast<float>(-0.505));
    EXPECT_EQ(snapshot.entries[0].max, static_cast<float>(0.505));
    EXPECT_EQ(snapshot.entries[1].residueDb, -90.0f) << "the bad sample's bucket";
    // The minimum is already below zero from the left channel, so widening to zero leaves it at
    // -0.505.
    EXPECT_EQ(snapshot.entries[1].min, static_cast<float>(-0.505));
    EXPECT_NEAR(snapshot.entries[2].residueDb, smoothed(-90.0, level, 1.0, 0.025), 0.01) << "smoothing restarts";
}

TEST(DistortionTelemetry, InactiveCaptureSilencesTheStatusAtOnce)
{
    auto telemetry = makeTelemetry();
    DistortionTelemetryCursor cursor;
    const auto reference = sineMilliseconds(10);
    captureMono(*telemetry, reference, scaled(reference, 1.01));
    auto before = telemetry->readAfter(cursor);
    EXPECT_TRUE(before.statusActive);
    EXPECT_GT(before.statusResidueDb, -90.0f);

    const auto partial = sineMilliseconds(1);
    const std::vector<double> start(partial.begin(), partial.begin() + 10);
    // Ten samples complete no bucket, yet the status turns inactive and drops to -90 at once.
    captureMono(*telemetry, start, scaled(start, 1.01), 48000.0, false); // no bucket yet
    auto now = telemetry->readAfter(cursor);
    EXPECT_EQ(now.count, 0u);
    EXPECT_FALSE(now.statusActive);
    EXPECT_EQ(now.statusResidueDb, -90.0f);

    // The bucket that had an inactive stretch is inactive, with no residue.
    const std::vector<double> end(partial.begin() + 10, partial.end());
    // These 38 samples complete the first bucket. Because part of it was captured inactive, the
    // whole bucket counts as inactive.
    captureMono(*telemetry, end, scaled(end, 1.01), 48000.0, true);
    auto mixed = telemetry->readAfter(cursor);
    ASSERT_EQ(mixed.count, 1u);
    EXPECT_FALSE(mixed.entries[0].active);
    EXPECT_EQ(mixed.entries[0].residueDb, -90.0f);
    EXPECT_FALSE(mixed.statusActive);

    // The status can be set directly, without a capture.
    telemetry->publishStatus(true);
    EXPECT_TRUE(telemetry->readAfter(cursor).statusActive);
}

TEST(DistortionTelemetry, ResetsAndInvalidCapturesStartANewGeneration)
{
    auto telemetry = makeTelemetry();
    // A fresh telemetry starts at generation 2, and each discard of history adds exactly 2.
    EXPECT_EQ(telemetry->cursor().generation, 2u);
    const std::vector<double> signal(480, 0.25);
    const double* channel[] = { signal.data(), signal.data() };
    const double* withNull[] = { signal.data(), nullptr };

    struct Case
    {
        const char* name;
        std::function<void()> spoil;
    };
    const std::vector<Case> cases {
        { "reset", [&] { telemetry->reset(); } },
        { "999 Hz", [&] { telemetry->capture(channel, channel, 1, 48, 999.0, true); } },
        { "NaN rate", [&] { telemetry->capture(channel, channel, 1, 48, nan, true); } },
        { "3 channels", [&] { telemetry->capture(channel, channel, 3, 48, 48000.0, true); } },
        { "0 channels", [&] { telemetry->capture(channel, channel, 0, 48, 48000.0, true); } },
        { "null channel", [&] { telemetry->capture(channel, withNull, 2, 48, 48000.0, true); } },
        { "null reference", [&] { telemetry->capture(nullptr, channel, 1, 48, 48000.0, true); } },
    };
    for (const auto& c : cases)
    {
        // Each loop first publishes ten buckets so that the discard has history to drop.
        captureMono(*telemetry, signal, signal);
        DistortionTelemetryCursor old = telemetry->cursor();
        const auto publishedBefore = old.index;

        c.spoil();
        EXPECT_EQ(telemetry->cursor().generation, old.generation + 2) << c.name;
        EXPECT_EQ(telemetry->cursor().index, 0u) << c.name;
        // A cursor from before the discard reads a consistent, empty result with the status back
        // at -90.
        const auto empty = telemetry->readAfter(old);
        EXPECT_TRUE(empty.consistent);
        EXPECT_EQ(empty.count, 0u) << c.name;
        EXPECT_EQ(empty.statusResidueDb, -90.0f);

        // The old cursor picks up only what came after the reset, with the
        // indices going on from where they were.
        DistortionTelemetryCursor stale { old.generation, publishedBefore };
        captureMono(*telemetry, signal, signal);
        const auto fresh = telemetry->readAfter(stale);
        ASSERT_EQ(fresh.count, 10u) << c.name;
        EXPECT_EQ(fresh.firstIndex, publishedBefore + 1) << c.name;
    }

    // No samples: nothing at all, even with arguments that are otherwise bad.
    const auto generation = telemetry->cursor().generation;
    // With zero samples the call is ignored before any argument is checked. Five channels, null
    // arrays and a NaN rate still leave the generation as it was.
    telemetry->capture(static_cast<const double* const*>(nullptr), nullptr, 5, 0, nan, true);
    EXPECT_EQ(telemetry->cursor().generation, generation);
}

TEST(DistortionTelemetry, ChangeOfRateStartsOneNewHistory)
{
    auto telemetry = makeTelemetry();
    const std::vector<double> host(96, 0.25), common(192 * 3 + 100, 0.25);
    // 96 samples at 48 kHz make buckets 1 and 2.
    captureMono(*telemetry, host, host, 48000.0);
    const auto before = telemetry->cursor();
    EXPECT_EQ(before.index, 2u);

    // 676 samples at 192 kHz are three buckets of 192 with 100 left over. The rate change bumps
    // the generation while the index keeps counting.
    captureMono(*telemetry, common, common, 192000.0);
    const auto after = telemetry->cursor();
    EXPECT_EQ(after.generation, before.generation + 2);
    EXPECT_EQ(after.index, 5u); // three buckets of 192 samples; the tail waits

    std::vector<float> floats(92, 0.25f); // completes the fourth, in single precision
    const float* f[] = { floats.data() };
    // The float overload shares the pending samples, so 100 + 92 = 192 completes one bucket
    // without a new generation.
    telemetry->capture(f, f, 1, floats.size(), 192000.0, true);
    EXPECT_EQ(telemetry->cursor().generation, after.generation);
    EXPECT_EQ(telemetry->cursor().index, 6u);
}

TEST(DistortionTelemetry, ReadsDeliverAtMostTheNewest750InOrderAndThenNothing)
{
    auto telemetry = makeTelemetry();
    std::vector<double> indices(2000);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<double>(i + 1); // at 1000 Hz each sample is a bucket of its own
    captureMono(*telemetry, indices, indices, 1000.0);

    DistortionTelemetryCursor cursor;
    const auto snapshot = telemetry->readAfter(cursor);
    EXPECT_TRUE(snapshot.consistent);
    ASSERT_EQ(snapshot.count, 750u);
    EXPECT_EQ(snapshot.lastIndex, 2000u);
    // With 2000 buckets and 750 kept, the oldest delivered is 2000 - 750 + 1 = 1251.
    EXPECT_EQ(snapshot.firstIndex, 1251u);
    for (std::size_t j = 0; j < snapshot.count; ++j)
    {
        ASSERT_EQ(snapshot.entries[j].min, static_cast<float>(snapshot.firstIndex + j));
        ASSERT_EQ(snapshot.entries[j].max, static_cast<float>(snapshot.firstIndex + j));
    }
    // The read advanced the cursor, which was passed by reference, to the last delivered index and
    // the current generation.
    EXPECT_EQ(cursor.index, 2000u);
    EXPECT_EQ(cursor.generation, telemetry->cursor().generation);

    const auto again = telemetry->readAfter(cursor);
    EXPECT_TRUE(again.consistent);
    EXPECT_EQ(again.count, 0u);
    EXPECT_EQ(again.firstIndex, 0u);
    // An empty read reports 0 for both indices.
    EXPECT_EQ(again.lastIndex, 0u);

    captureMono(*telemetry, std::vector<double>(3, 7.0), std::vector<double>(3, 7.0), 1000.0);
    const auto three = telemetry->readAfter(cursor);
    ASSERT_EQ(three.count, 3u);
    EXPECT_EQ(three.firstIndex, 2001u);
    EXPECT_EQ(three.lastIndex, 2003u);
    // Entries past the count hold defaults of zero extremes, -90 dB and inactive.
    const DistortionTelemetrySnapshot::Entry unused = three.entries[3];
    EXPECT_EQ(unused.min, 0.0f);
    EXPECT_EQ(unused.max, 0.0f);
    EXPECT_EQ(unused.residueDb, -90.0f);
    EXPECT_FALSE(unused.active);
}

TEST(DistortionTelemetry, ReadOverlappingAResetIsInconsistentAndKeepsTheCursor)
{
    auto telemetry = makeTelemetry();
    const std::vector<double> signal(50, 0.25);
    captureMono(*telemetry, signal, signal, 1000.0);

    DistortionTelemetryCursor cursor;
    // The callback gets the telemetry as its context and resets it while the read is under way.
    const auto snapshot = telemetry->readAfterImpl(
        cursor, [](void* context) { static_cast<DistortionTelemetry*>(context)->reset(); }, telemetry.get());
    EXPECT_FALSE(snapshot.consistent);
    EXPECT_EQ(snapshot.count, 0u);
    EXPECT_EQ(snapshot.statusResidueDb, -90.0f);
    // An inconsistent read leaves the caller's cursor where it was.
    EXPECT_EQ(cursor.generation, 0u);
    EXPECT_EQ(cursor.index, 0u);
}

TEST(DistortionTelemetry, CaptureAndReadsAllocateNothing)
{
    auto telemetry = makeTelemetry();
    const auto reference = sineMilliseconds(30);
    const auto output = scaled(reference, 1.02);
    const double* r[] = { reference.data(), reference.data() };
    const double* o[] = { output.data(), output.data() };
    std::vector<float> floats(480, 0.1f);
    const float* f[] = { floats.data() };
    DistortionTelemetryCursor cursor;

    // The scope counts every allocation and lock after this point. That covers a stereo capture, a
    // float capture at a new rate that starts a new history, a reset and a read.
    tvo::test::AllocationScope scope;
    telemetry->capture(r, o, 2, reference.size(), 48000.0, true);
    telemetry->capture(f, f, 1, floats.size(), 96000.0, false);
    telemetry->reset();
    cursor = telemetry->cursor();
    const auto snapshot = telemetry->readAfter(cursor);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
    EXPECT_TRUE(snapshot.consistent);
}
} // namespace
} // namespace tvo::dsp
