/*
 * Tests a filter bank with two cut filters and four EQ bands by running it against its own drawn
 * curve (filterEqTransfer), against other copies of itself driven differently, and against glide
 * and crossfade timings worked out by hand. Seeded noise and a single-pointer mono wrapper feed
 * every test. Each test sets a config, prepares, then drives process and reads the output,
 * isExactIdentity or rejectedCoefficientCount. The timing tests recompute the control rate and
 * smoothing step they expect the model to use: a redesign every rate/1500 samples, and a one-pole
 * glide with a 20 ms time constant.
 */
#include "dsp/FilterEqModel.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace tvo::dsp
{
namespace
{
// Non-finite values used both as refused prepare arguments and as poisoned input samples.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Seeded generator, so two calls with the same seed give identical signals; that is what lets
// different models be compared bit for bit on copies of one input.
template <typename T>
std::vector<T> noise(std::size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<T> signal(length);
    for (T& sample : signal)
        sample = static_cast<T>(uniform(generator));
    return signal;
}

// Wraps one buffer as a one-channel array by passing the address of a local pointer; length 0
// means to the end from offset, e.g. size 1000 and offset 200 run 800 samples.
template <typename T>
void processMono(FilterEqModel<T>& model, std::vector<T>& signal, std::size_t offset = 0, std::size_t length = 0)
{
    T* channel = signal.data() + offset;
    model.process(&channel, 1, length == 0 ? signal.size() - offset : length);
}

// The config is set before prepare, and the block limit is always 512. A failed prepare is only
// reported through EXPECT_TRUE, and the model is still returned.
template <typename T>
FilterEqModel<T> preparedModel(const FilterEqConfig& config, double rate, std::size_t channels = 1,
                               std::size_t transitionBase = 64, std::size_t rateFactor = 1)
{
    FilterEqModel<T> model;
    model.setConfig(config);
    EXPECT_TRUE(model.prepare(rate, 512, channels, transitionBase, rateFactor));
    return model;
}

// All eight sections busy.
FilterEqConfig everySectionActive()
{
    // Both cut filters are on with different slopes, and every band has a nonzero gain, so no
    // section can drop out as neutral.
    FilterEqConfig config;
    config.hpEnabled = true;
    config.hpHz = 60.0;
    config.hpSlope = CutSlope::db24;
    config.lpEnabled = true;
    config.lpHz = 15000.0;
    config.lpSlope = CutSlope::db18;
    config.eqEnabled = true;
    config.mode = EqMode::musical;
    config.bands[0] = { 120.0, 5.0, 0.7, 0.8, BandShape::shelf };
    config.bands[1] = { 400.0, -7.0, 2.0, 0.7, BandShape::bell };
    config.bands[2] = { 3000.0, 9.0, 1.2, 0.7, BandShape::bell };
    config.bands[3] = { 9000.0, -4.0, 0.7, 0.5, BandShape::shelf };
    return config;
}

// Default settings, which the tests treat as the setting under which the model is exactly neutral.
FilterEqConfig neutral()
{
    return FilterEqConfig {};
}

// Rounded rate/1500 with a floor of one: 48000 gives 32, 44100 gives 29, 192000 gives 128 and 1000
// gives 1, i.e. one update per sample.
std::size_t updateIntervalAt(double rate)
{
    return static_cast<std::size_t>(std::max(1LL, std::llround(rate / 1500.0)));
}

double smoothingCoefficientAt(double rate)
{
    // Per-update step of a one-pole with a 20 ms time constant; at 48 kHz this is 1 -
    // exp(-32/960), about 0.0328.
    return 1.0 - std::exp(-static_cast<double>(updateIntervalAt(rate)) / (0.02 * rate));
}

// A unit impulse followed by zeros, run in one call, so the result is the model's full impulse
// response from a fresh state.
template <typename T>
std::vector<T> impulseResponse(FilterEqModel<T>& model, std::size_t length)
{
    std::vector<T> response(length, T(0));
    response[0] = T(1);
    processMono(model, response);
    return response;
}

// Empty fixture; it only carries TypeParam so the typed tests run once for float and once for
// double.
template <typename T>
class FilterEqModelTyped : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FilterEqModelTyped, SampleTypes);

TEST(FilterEqModel, PrepareRefusesBadArgumentsAndChangesNothing)
{
    // One set of prepare arguments; the transition base is left fixed at 64 in every case.
    struct Case
    {
        double rate;
        std::size_t maxBlock;
        std::size_t channels;
        std::size_t rateFactor;
    };
    // Refuses zero, negative and non-finite rates, a zero block limit, zero or three channels, and
    // a zero rate factor.
    const std::vector<Case> refused {
        { 0.0, 512, 1, 1 }, { -48000.0, 512, 1, 1 }, { nan, 512, 1, 1 }, { inf, 512, 1, 1 },
        { 48000.0, 0, 1, 1 }, { 48000.0, 512, 0, 1 }, { 48000.0, 512, 3, 1 }, { 48000.0, 512, 1, 0 },
    };

    const std::vector<double> input = noise<double>(2000, 1);
    for (const Case& c : refused)
    {
        FilterEqModel<double> unprepared;
        unprepared.setConfig(everySectionActive());
        EXPECT_FALSE(unprepared.prepare(c.rate, c.maxBlock, c.channels, 64, c.rateFactor));
        // A model whose every prepare has failed must leave the audio untouched.
        std::vector<double> untouched = input;
        processMono(unprepared, untouched);
        EXPECT_EQ(untouched, input) << "an unprepared model passes audio through";

        // A prepared model keeps running as before.
        auto model = preparedModel<double>(everySectionActive(), 48000.0);
        auto reference = preparedModel<double>(everySectionActive(), 48000.0);
        // The refused prepare must not disturb a running model: its output must still match a twin
        // that never saw the call.
        EXPECT_FALSE(model.prepare(c.rate, c.maxBlock, c.channels, 64, c.rateFactor));
        std::vector<double> a = input, b = input;
        processMono(model, a);
        processMono(reference, b);
        EXPECT_EQ(a, b);
    }
}

// The editor's curve is filterEqTransfer; what is heard is the model. Their
// steady-state responses must agree.
TYPED_TEST(FilterEqModelTyped, SteadyStateResponseIsTheDrawnCurve)
{
    using T = TypeParam;
    // Relative tolerance, with a floor of 1e-3 on the magnitude. Deep in a cut's stopband, e.g. 20
    // Hz under the 60 Hz high-pass, the allowed error therefore becomes absolute instead of
    // shrinking to nothing.
    const double tolerance = std::is_same_v<T, float> ? 2e-5 : 1e-8;
    for (const double rate : { 48000.0, 192000.0 })
    {
        const FilterEqConfig config = everySectionActive();
        auto model = preparedModel<T>(config, rate);
        // One second of impulse response per rate, later summed as a direct DFT at each test
        // frequency.
        const std::vector<T> response = impulseResponse(model, static_cast<std::size_t>(rate));

        for (const double hz : { 20.0, 60.0, 100.0, 400.0, 1000.0, 3000.0, 9000.0, 15000.0, 20000.0 })
        {
            // Radians per sample; 1000 Hz at 48 kHz gives about 0.1309.
            const double omega = 2.0 * std::numbers::pi * hz / rate;
            std::complex<double> measured;
            for (std::size_t n = 0; n < response.size(); ++n)
                measured += static_cast<double>(response[n]) * std::polar(1.0, -omega * static_cast<double>(n));
            const std::complex<double> drawn = filterEqTransfer(config, hz, rate);
            EXPECT_LE(std::abs(measured - drawn), tolerance * std::max(std::abs(drawn), 1e-3))
                << "rate " << rate << " at " << hz << " Hz: " << measured << " vs " << drawn;
        }
    }
}

// A high shelf's gain at Nyquist is exactly its set gain, so an alternating
// input reads the gliding gain off the output once each redesign has settled.
TEST(FilterEqModel, GainGlidesWithTheControlRateAndLandsExactly)
{
    for (const double rate : { 44100.0, 48000.0, 192000.0 })
    {
        // Both values are recomputed here rather than read from the model, so the test pins down
        // the control rate as well as the result.
        const std::size_t interval = updateIntervalAt(rate);
        const double k = smoothingCoefficientAt(rate);

        FilterEqConfig config;
        // Starts at 0 dB, then gets a 6 dB target through setConfig after prepare, so the change
        // has to glide instead of being built in at prepare.
        config.bands[3] = { 20000.0, 0.0, 0.7, 1.0, BandShape::shelf };
        auto model = preparedModel<double>(config, rate);
        config.bands[3].gainDb = 6.0;
        model.setConfig(config);
        EXPECT_FALSE(model.isExactIdentity());

        // Just over one second of whole update intervals; at 48 kHz that is 48000/32 + 1 = 1501
        // updates, or 48032 samples.
        const std::size_t updates = (static_cast<std::size_t>(rate) / interval) + 1;
        std::vector<double> signal(updates * interval);
        for (std::size_t n = 0; n < signal.size(); ++n)
            signal[n] = n % 2 == 0 ? 1.0 : -1.0;
        processMono(model, signal);

        // The first update happens on the first sample.
        for (std::size_t m = 0; m < 60; ++m)
        {
            // After update m the gain has closed 1 - (1-k)^(m+1) of the gap; at 48 kHz, update 0
            // expects about 6 * 0.0328, or 0.197 dB.
            const double expectedDb = 6.0 * (1.0 - std::pow(1.0 - k, static_cast<double>(m + 1)));
            // Reads the last sample of update m's interval, which is the sample furthest from the
            // next redesign.
            const double outputDb = 20.0 * std::log10(std::abs(signal[m * interval + interval - 1]));
            ASSERT_NEAR(outputDb, expectedDb, 1e-3) << "rate " << rate << " update " << m;
        }

        // Back to 0 dB: the model turns neutral at the very update where the
        // gain lands on exactly 0.
        std::size_t landingUpdate = 0;
        // Replays the glide back to 0 with a snap to exactly 0 below 1e-12 and counts the updates
        // needed; the model is expected to become neutral at that same update.
        for (double gain = 6.0; gain != 0.0; ++landingUpdate)
        {
            gain += k * (0.0 - gain);
            if (std::abs(gain) < 1e-12)
                gain = 0.0;
        }
        config.bands[3].gainDb = 0.0;
        model.setConfig(config);
        std::vector<double> sample { 0.25 };
        // Updates fall on samples 0, interval, 2*interval and so on, so the last update needed
        // lands on sample (landingUpdate-1)*interval. The loop processes exactly through that
        // sample while checking beforehand that the model is not yet neutral.
        for (std::size_t n = 0; n <= (landingUpdate - 1) * interval; ++n)
        {
            ASSERT_FALSE(model.isExactIdentity()) << "rate " << rate << " sample " << n;
            processMono(model, sample);
        }
        EXPECT_TRUE(model.isExactIdentity()) << "rate " << rate;

        // Once neutral, the output must equal the input bit for bit, not just come close.
        const std::vector<double> input = noise<double>(1000, 2);
        std::vector<double> output = input;
        processMono(model, output);
        EXPECT_EQ(output, input);
    }
}

// After a glide the sections must be exactly those of the target: a model
// that glided and one that started at the target give the same impulse
// response bit for bit. Frequencies above 8 kHz are the hard case.
TEST(FilterEqModel, EveryGlideLandsOnItsTargetBitForBit)
{
    struct Case
    {
        // Label shown on failure, an edit giving the starting config, and an edit giving the
        // target.
        const char* what;
        std::function<void(FilterEqConfig&)> from;
        std::function<void(FilterEqConfig&)> to;
    };
    // A high shelf at 10 kHz, shared as the start of two cases.
    const auto shelfHigh = [](FilterEqConfig& c) { c.bands[3] = { 10000.0, 6.0, 0.7, 0.7, BandShape::shelf }; };
    const std::vector<Case> cases {
        { "high band frequency", shelfHigh, [](auto& c) { c.bands[3].frequencyHz = 18000.0; } },
        { "high band frequency down", [](auto& c) { c.bands[3] = { 19500.0, 6.0, 0.7, 0.7, BandShape::bell }; }, [](auto& c) { c.bands[3].frequencyHz = 11000.0; } },
        { "low-pass corner", [](auto& c) { c.lpEnabled = true; c.lpHz = 9000.0; }, [](auto& c) { c.lpHz = 19000.0; } },
        { "high-pass corner", [](auto& c) { c.hpEnabled = true; c.hpHz = 40.0; }, [](auto& c) { c.hpHz = 450.0; } },
        { "bell Q", [](auto& c) { c.bands[2] = { 9000.0, 6.0, 0.5, 0.7, BandShape::bell }; }, [](auto& c) { c.bands[2].q = 9.0; } },
        { "shelf slope", shelfHigh, [](auto& c) { c.bands[3].shelfSlope = 0.9; } },
        { "gain", [](auto& c) { c.bands[1] = { 1000.0, -3.0, 0.7, 0.7, BandShape::bell }; }, [](auto& c) { c.bands[1].gainDb = 6.5; } },
    };

    const double rate = 48000.0;
    for (const Case& c : cases)
    {
        FilterEqConfig start;
        c.from(start);
        FilterEqConfig goal = start;
        c.to(goal);

        auto glided = preparedModel<double>(start, rate);
        glided.setConfig(goal);
        // 1.5 s of silence, which is 2250 updates at 48 kHz. This gives every glide time to land
        // before the impulse responses are compared.
        std::vector<double> silence(static_cast<std::size_t>(1.5 * rate), 0.0);
        processMono(glided, silence);

        auto direct = preparedModel<double>(goal, rate);
        // Exact vector equality: any remainder of the glide in the coefficients would show up in
        // the 4096-sample responses.
        EXPECT_EQ(impulseResponse(glided, 4096), impulseResponse(direct, 4096)) << c.what;
    }
}

TEST(FilterEqModel, TopologyChangeRunsUnheardThenCrossfades)
{
    const double rate = 192000.0;
    const std::size_t interval = updateIntervalAt(rate);
    // The transition length is base 64 times rate factor 4, which gives 256 samples.
    const std::size_t length = 64 * 4;

    FilterEqConfig before;
    before.hpEnabled = true;
    before.hpHz = 80.0;
    before.bands[1].gainDb = 4.0;
    FilterEqConfig after = before;
    // Switching the high-pass off and changing the mode changes the topology, so the model must
    // crossfade instead of gliding.
    after.hpEnabled = false;
    after.mode = EqMode::musical;

    // At 192 kHz the interval is 128, so the change arrives at sample 384; the input is 384 + 768
    // samples long.
    const std::size_t changeAt = 3 * interval; // on an update
    const std::vector<double> input = noise<double>(changeAt + 3 * length, 3);

    // Only the model under test gets rate factor 4. The reference banks never transition, so their
    // transition length does not matter.
    auto model = preparedModel<double>(before, rate, 1, 64, 4);
    auto oldBank = preparedModel<double>(before, rate);
    auto newBank = preparedModel<double>(after, rate);

    std::vector<double> heard = input, old = input, fresh = input;
    processMono(model, heard, 0, changeAt);
    model.setConfig(after);
    processMono(model, heard, changeAt);
    processMono(oldBank, old);
    // The new bank starts from a cleared state at the change, so it models the new sections
    // starting up silently at that sample.
    processMono(newBank, fresh, changeAt);

    // For one transition length after the change, the new sections run unheard and only the old
    // bank is audible.
    for (std::size_t i = 0; i < changeAt + length; ++i)
        ASSERT_EQ(heard[i], old[i]) << "sample " << i;
    for (std::size_t i = 0; i < length; ++i)
    {
        const std::size_t n = changeAt + length + i;
        // A linear fade with t = i/length; e.g. i = 64 gives 1 - 192/256 = 0.25.
        const double t = 1.0 - static_cast<double>(length - i) / static_cast<double>(length);
        ASSERT_EQ(heard[n], old[n] * (1.0 - t) + fresh[n] * t) << "fade sample " << i;
    }
    // After the warm-up and the fade, which together last two transition lengths, only the new
    // bank is heard.
    for (std::size_t n = changeAt + 2 * length; n < input.size(); ++n)
        ASSERT_EQ(heard[n], fresh[n]) << "sample " << n;
}

// Neutral settings whose topology changes still run one transition (unheard,
// but the model must not report itself neutral meanwhile); continuous edits
// start none.
TEST(FilterEqModel, TopologyEditsRunOneTransitionOfTwiceTheLength)
{
    struct Case
    {
        const char* what;
        std::function<void(FilterEqConfig&)> edit;
        // Whether the edit changes the structure of the bank and so needs a transition.
        bool topology;
    };
    const std::vector<Case> cases {
        { "EQ mode", [](auto& c) { c.mode = EqMode::musical; }, true },
        { "low band shape", [](auto& c) { c.bands[0].shape = BandShape::bell; }, true },
        { "high band shape", [](auto& c) { c.bands[3].shape = BandShape::bell; }, true },
        { "high-pass slope while off", [](auto& c) { c.hpSlope = CutSlope::db24; }, true },
        { "low-pass slope while off", [](auto& c) { c.lpSlope = CutSlope::db6; }, true },
        { "EQ switched off", [](auto& c) { c.eqEnabled = false; }, true },
        { "middle band shape (always a bell)", [](auto& c) { c.bands[1].shape = BandShape::shelf; }, false },
        { "frequency and Q", [](auto& c) { c.bands[0].frequencyHz = 300.0; c.bands[2].q = 3.0; }, false },
        { "high-pass corner while off", [](auto& c) { c.hpHz = 200.0; }, false },
    };

    // Base 0 is tested too; the test expects a length of at least one sample even then.
    for (const std::size_t base : { std::size_t { 64 }, std::size_t { 0 } })
        for (const Case& c : cases)
        {
            // 64 times 4 gives 256. The max keeps base 0 at 1, so that case expects a two-sample
            // transition.
            const std::size_t length = std::max<std::size_t>(1, base * 4);
            auto model = preparedModel<double>(neutral(), 48000.0, 1, base, 4);
            FilterEqConfig edited = neutral();
            c.edit(edited);
            model.setConfig(edited);

            std::vector<double> sample { 0.5 };
            for (std::size_t n = 0; n < 2 * length + 40; ++n)
            {
                processMono(model, sample);
                // A topology edit stays non-neutral for 2*length samples; e.g. length 256 turns
                // neutral after sample 511, and length 1 after sample 1. Continuous edits from
                // neutral to neutral stay neutral throughout.
                const bool expected = !c.topology || n >= 2 * length - 1;
                ASSERT_EQ(model.isExactIdentity(), expected) << c.what << ", L " << length << ", after sample " << n;
            }
        }
}

TEST(FilterEqModel, CutFilterSwitchedOffTurnsNeutralOnlyAfterTheCrossfade)
{
    FilterEqConfig highPass;
    highPass.hpEnabled = true;
    // Rate factor 2 makes the transition 128 samples long.
    auto model = preparedModel<double>(highPass, 48000.0, 1, 64, 2);
    const std::size_t length = 128;
    std::vector<double> signal = noise<double>(32, 4);
    // 32 samples is exactly one update interval at 48 kHz, so the high-pass has been built before
    // the switch.
    processMono(model, signal); // one whole update interval
    EXPECT_FALSE(model.isExactIdentity());

    model.setConfig(neutral());
    EXPECT_FALSE(model.isExactIdentity()) << "the high-pass is still heard";
    std::vector<double> sample { 0.5 };
    // Runs 2*length - 1 samples, every one still non-neutral; the final sample then completes the
    // transition.
    for (std::size_t n = 0; n + 1 < 2 * length; ++n)
    {
        processMono(model, sample);
        ASSERT_FALSE(model.isExactIdentity()) << "after sample " << n;
    }
    processMono(model, sample);
    EXPECT_TRUE(model.isExactIdentity());

    const std::vector<double> input = noise<double>(500, 5);
    std::vector<double> output = input;
    processMono(model, output);
    EXPECT_EQ(output, input);
}

TEST(FilterEqModel, TopologyChangeDuringATransitionFollowsRightAfterIt)
{
    // Base 64 and factor 1 make each transition 64 samples long, so one full transition takes 128.
    const std::size_t length = 64;
    auto model = preparedModel<double>(neutral(), 48000.0, 1, 64, 1);
    FilterEqConfig highPass;
    highPass.hpEnabled = true;
    model.setConfig(highPass);

    std::vector<double> sample { 0.5 };
    for (std::size_t n = 0; n < 4 * length + 10; ++n)
    {
        // A second topology change arrives while the first transition is running. It must wait for
        // that transition and then run its own, so neutrality only comes after 4 * 64 samples.
        if (n == 10)
            model.setConfig(neutral());
        processMono(model, sample);
        ASSERT_EQ(model.isExactIdentity(), n >= 4 * length - 1) << "after sample " << n;
    }
}

TYPED_TEST(FilterEqModelTyped, NonFiniteInputGivesZeroThereAndRecovers)
{
    using T = TypeParam;
    const T bad[] { std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity() };

    // Only the first section busy: its output at the bad sample is exactly 0.
    FilterEqConfig highPass;
    highPass.hpEnabled = true;
    highPass.hpHz = 200.0;
    auto single = preparedModel<T>(highPass, 48000.0);
    std::vector<T> signal = noise<T>(3000, 6);
    // Places NaN, +inf and -inf 1000 samples apart, at samples 500, 1500 and 2500.
    for (std::size_t i = 0; i < 3; ++i)
        signal[500 + 1000 * i] = bad[i];
    processMono(single, signal);
    // With a single section, a non-finite input sample must come out exactly as 0.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(signal[500 + 1000 * i], T(0));
    for (const T sample : signal)
        ASSERT_TRUE(std::isfinite(sample));

    // Eight sections: the later ones ring on, but nothing turns non-finite
    // and the model goes on filtering.
    auto full = preparedModel<T>(everySectionActive(), 48000.0);
    std::vector<T> busy = noise<T>(3000, 7);
    // One NaN in the middle of the full bank. Later sections keep ringing from their state, but
    // every sample must stay finite, and the last sample must still carry signal.
    busy[1200] = bad[0];
    processMono(full, busy);
    for (const T sample : busy)
        ASSERT_TRUE(std::isfinite(sample));
    EXPECT_GT(std::abs(busy[2999]), T(0));
}

TYPED_TEST(FilterEqModelTyped, DecayFlushesToExactZeroWithoutDenormals)
{
    using T = TypeParam;
    auto model = preparedModel<T>(everySectionActive(), 48000.0);
    // Two seconds of impulse response. No sample may be subnormal, and the tail must reach exact
    // zero.
    const std::vector<T> response = impulseResponse(model, 96000);
    for (const T sample : response)
        ASSERT_NE(std::fpclassify(sample), FP_SUBNORMAL);
    EXPECT_EQ(response.back(), T(0));
}

// The same signal with the same setting changes at the same samples gives the
// same output however the host cuts it into blocks.
TYPED_TEST(FilterEqModelTyped, OutputDoesNotDependOnBlockSizes)
{
    using T = TypeParam;
    FilterEqConfig start = everySectionActive();
    // With the high-pass off at the start, the return to start at sample 7000 is a topology change
    // too.
    start.hpEnabled = false;
    FilterEqConfig second = everySectionActive();
    second.bands[1].gainDb = 3.0;
    second.lpHz = 11000.0;
    // The third config changes mode, low band shape and high-pass state. Applied 100 samples after
    // the second config, it lands a topology change on top of a running glide.
    FilterEqConfig third = second;
    third.mode = EqMode::precision;
    third.bands[0].shape = BandShape::bell;
    third.hpEnabled = false;

    struct Event
    {
        std::size_t at;
        FilterEqConfig config;
    };
    // Config changes at samples 1000, 1100 and 7000 of a 12000-sample stereo run.
    const std::vector<Event> events { { 1000, second }, { 1100, third }, { 7000, start } };
    const std::size_t total = 12000;
    const std::vector<T> left = noise<T>(total, 8), right = noise<T>(total, 9);

    const auto run = [&](const std::function<std::size_t(std::size_t)>& blockSize) {
        auto model = preparedModel<T>(start, 96000.0, 2, 64, 2);
        std::vector<T> l = left, r = right;
        std::size_t done = 0, nextEvent = 0;
        while (done < total)
        {
            // A config is applied exactly when done reaches its sample; the clipping below
            // guarantees that a block boundary falls there.
            if (nextEvent < events.size() && events[nextEvent].at == done)
                model.setConfig(events[nextEvent++].config);
            std::size_t block = std::min(blockSize(done), total - done);
            if (nextEvent < events.size())
                block = std::min(block, events[nextEvent].at - done);
            T* io[] { l.data() + done, r.data() + done };
            model.process(io, 2, block);
            done += block;
        }
        return std::make_pair(l, r);
    };

    std::mt19937 generator(10);
    std::uniform_int_distribution<std::size_t> sizes(1, 700);
    // The three schedules are one large block cut only at events, single samples, and seeded
    // random lengths from 1 to 700.
    const auto whole = run([](std::size_t) { return std::size_t { 1 } << 20; });
    const auto single = run([](std::size_t) { return std::size_t { 1 }; });
    const auto random = run([&](std::size_t) { return sizes(generator); });
    EXPECT_TRUE(whole == single);
    EXPECT_TRUE(whole == random);
    // Guards against passing trivially: the output must actually differ from the input.
    EXPECT_NE(whole.first, left) << "the signal was filtered";
}

// Two models run as a pair give, bit for bit, what each gives alone: in step
// (the same settings at the same samples: glides, a topology crossfade, a
// non-finite sample in one signal) and out of step (different settings, or
// one model a sample ahead), mono and stereo, in blocks of any length.
TYPED_TEST(FilterEqModelTyped, PairRunsExactlyAsTwoModelsAlone)
{
    using T = TypeParam;
    FilterEqConfig start = everySectionActive();
    start.hpEnabled = false;
    // The second config's changes are continuous, so they glide.
    FilterEqConfig glided = start;
    glided.bands[1].gainDb = 3.0;
    glided.lpHz = 11000.0;
    // The reshaped config changes topology, so it crossfades.
    FilterEqConfig reshaped = glided;
    reshaped.mode = EqMode::precision;
    reshaped.bands[0].shape = BandShape::bell;
    // A neutral config with only the high-pass on, used to put the second model of a pair on
    // different settings.
    FilterEqConfig other = neutral();
    other.hpEnabled = true;

    struct Case
    {
        const char* name;
        std::size_t channels;
        FilterEqConfig secondStart;
        // The second model runs this many samples ahead before the comparison starts.
        std::size_t secondLead; // samples the second model runs ahead first
    };
    const Case cases[] { { "in step, stereo", 2, start, 0 },
                         { "in step, mono", 1, start, 0 },
                         { "different settings", 2, other, 0 },
                         { "a sample apart", 2, start, 1 } };
    constexpr std::size_t total = 6000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<T>> input;
        for (unsigned seed = 20; seed < 24; ++seed)
            input.push_back(noise<T>(total, seed));
        // A NaN in signal 2, the first channel of the second model, and an inf in signal 0, the
        // first channel of the first.
        input[2][2500] = static_cast<T>(nan);
        input[0][2600] = static_cast<T>(inf);

        std::vector<FilterEqModel<T>> models;
        for (int m = 0; m < 4; ++m)
            models.push_back(preparedModel<T>(m % 2 == 0 ? start : c.secondStart, 96000.0, c.channels, 64, 2));
        // One sample longer than the lead, so the buffer is never empty even with no lead. The
        // odd-numbered models run their lead on this scratch buffer, so each pair's second member
        // gets ahead in the same way.
        std::vector<T> lead(c.secondLead + 1);
        for (std::size_t m = 1; m < 4; m += 2)
        {
            T* channels[] { lead.data(), lead.data() };
            models[m].process(channels, 1, c.secondLead);
        }

        auto paired = input;
        auto alone = input;
        std::mt19937 generator(3);
        std::uniform_int_distribution<std::size_t> sizes(1, 500);
        for (std::size_t done = 0; done < total;)
        {
            for (auto& model : models)
                model.setConfig(done >= 4000 ? reshaped : done >= 1000 ? glided : start);
            // A random length, clipped to what remains and to the next change at 1000 or 4000;
            // after 4000 the third term is just the total.
            const std::size_t block = std::min({ sizes(generator), total - done,
                                                 done < 1000 ? 1000 - done : done < 4000 ? 4000 - done : total });
            // Pointers to a pair of signals, first and first + 1, starting at the current sample.
            const auto at = [&](std::vector<std::vector<T>>& signals, std::size_t first) {
                return std::array<T*, 2> { signals[first].data() + done, signals[first + 1].data() + done };
            };
            auto first = at(paired, 0);
            auto second = at(paired, 2);
            FilterEqModel<T>::processPair(models[0], first.data(), models[1], second.data(), c.channels, block);
            auto third = at(alone, 0);
            auto fourth = at(alone, 2);
            models[2].process(third.data(), c.channels, block);
            models[3].process(fourth.data(), c.channels, block);
            done += block;
        }
        for (std::size_t s = 0; s < 4; ++s)
        {
            EXPECT_TRUE(paired[s] == alone[s]) << "signal " << s;
            // A signal must have changed only if it is a first channel (an even index) or the run
            // is stereo. In mono, the second signal of each pair lies beyond the prepared channel
            // count and must stay as it was.
            EXPECT_EQ(paired[s] != input[s], s % 2 == 0 || c.channels == 2) << "signal " << s;
        }
    }
}

TEST(FilterEqModel, ChannelsAreIndependentAndExtraOnesUntouched)
{
    const FilterEqConfig config = everySectionActive();
    const std::vector<float> left = noise<float>(3000, 11), right = noise<float>(3000, 12);

    auto stereo = preparedModel<float>(config, 48000.0, 2);
    auto monoLeft = preparedModel<float>(config, 48000.0);
    auto monoRight = preparedModel<float>(config, 48000.0);
    std::vector<float> l = left, r = right, ml = left, mr = right;
    float* io[] { l.data(), r.data() };
    // A stereo model must give each channel exactly what a separate mono model gives.
    stereo.process(io, 2, l.size());
    processMono(monoLeft, ml);
    processMono(monoRight, mr);
    EXPECT_EQ(l, ml);
    EXPECT_EQ(r, mr);

    auto mono = preparedModel<float>(config, 48000.0);
    l = left;
    r = right;
    // A one-channel model asked to process two channels filters only the first and leaves the
    // second untouched.
    mono.process(io, 2, l.size());
    EXPECT_EQ(l, ml);
    EXPECT_EQ(r, right) << "a channel beyond the prepared ones";

    // A null channel array, zero channels and zero length are each expected to leave the buffers
    // as they were.
    mono.process(nullptr, 1, 100);
    mono.process(io, 0, 100);
    mono.process(io, 1, 0);
    EXPECT_EQ(l, ml);
}

// At a rate far below any the engine runs at, a lower bound above the cap
// puts the low-pass beyond Nyquist: that section is refused, the rest plays.
TEST(FilterEqModel, RefusedSectionsAreCountedPerRebuildAndReplacedByIdentity)
{
    FilterEqConfig impossible;
    impossible.lpEnabled = true;
    impossible.lpHz = 100.0;
    impossible.bands[1] = { 100.0, 6.0, 0.7, 0.7, BandShape::bell };

    FilterEqModel<double> model;
    model.setConfig(impossible);
    // At 1000 Hz the update interval is one sample, and the transition length is 1 * 1.
    ASSERT_TRUE(model.prepare(1000.0, 64, 1, 1, 1));
    EXPECT_EQ(model.rejectedCoefficientCount(), 1u) << "the bank built by reset";

    std::vector<double> signal = noise<double>(5, 13);
    // Five samples mean five more rebuilds, each refusing the low-pass again, so the count goes
    // from 1 to 6.
    processMono(model, signal); // one update per sample at this rate
    EXPECT_EQ(model.rejectedCoefficientCount(), 6u);

    FilterEqConfig bellOnly;
    bellOnly.bands[1] = impossible.bands[1];
    // A reference with the bell alone; matching it shows the refused low-pass contributes nothing.
    auto reference = preparedModel<double>(bellOnly, 1000.0);
    std::vector<double> expected = noise<double>(5, 13);
    processMono(reference, expected);
    EXPECT_EQ(signal, expected) << "the refused low-pass acts as the identity";

    model.setConfig(bellOnly);
    // A reset with no impossible section brings the count back to 0.
    model.reset();
    EXPECT_EQ(model.rejectedCoefficientCount(), 0u);
}

TEST(FilterEqModel, ProcessingAndTransitionsAllocateNothing)
{
    FilterEqModel<float> singlePrecision;
    FilterEqModel<double> doublePrecision;
    // Highest rate and rate factor with two channels, prepared before the scope opens, so only
    // setConfig and process are counted.
    ASSERT_TRUE(singlePrecision.prepare(384000.0, 512, 2, 64, 8));
    ASSERT_TRUE(doublePrecision.prepare(384000.0, 512, 2, 64, 8));
    std::vector<float> lf = noise<float>(4096, 15), rf = lf;
    std::vector<double> ld = noise<double>(4096, 16), rd = ld;
    float* floats[] { lf.data(), rf.data() };
    double* doubles[] { ld.data(), rd.data() };

    FilterEqConfig changed = everySectionActive();
    tvo::test::AllocationScope scope;
    for (int round = 0; round < 4; ++round)
    {
        // Alternating the high-pass changes topology every round, while the stepped band gain
        // starts a glide.
        changed.hpEnabled = round % 2 == 0;
        changed.bands[2].gainDb = round * 2.0;
        singlePrecision.setConfig(changed);
        doublePrecision.setConfig(changed);
        singlePrecision.process(floats, 2, lf.size());
        doublePrecision.process(doubles, 2, ld.size());
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // Besides heap allocations, the scope also counts locks taken during processing; both must be
    // zero.
    EXPECT_EQ(scope.locks(), 0u);
}
} // namespace
} // namespace tvo::dsp
