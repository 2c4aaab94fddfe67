/*
 * Tests StripEngine with typed tests over float and double in mono and stereo, alongside plain
 * tests. Each test builds a heap engine with preparedEngine and drives it through the harness's
 * run and runSpan helpers. Results are checked bit for bit or within a tolerance against delayed
 * input, the latency table, the engagement state and the diagnostics. The test groups cover
 * preparation and its refusals, the idle host-rate path, engaging and disengaging, independence
 * from block cuts under automation, extreme settings, settings sanitising, and audio-path
 * allocations, locks and floating-point mode.
 */
#include "dsp/StripEngine.h"

#include "tests/dsp/StripEngineHarness.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace tvo::dsp
{
namespace
{
using test::Signal;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double kRate = 48000.0;
// Default block limit for prepared engines and the block length most runs use.
constexpr std::size_t kBlock = 256;

using Engagement = StripEngine::EngagementState;

// Pairs a sample type with a channel count, so each typed test runs in all four combinations
// listed below.
template <typename T, std::size_t Channels>
struct Layout
{
    using Sample = T;
    static constexpr std::size_t channels = Channels;
};

using Layouts = ::testing::Types<Layout<float, 1>, Layout<float, 2>, Layout<double, 1>, Layout<double, 2>>;

// Engines live on the heap: two processing states with their buffers and
// models are too large for a test's stack frame.
std::unique_ptr<StripEngine> preparedEngine(const EngineParameters& parameters, std::size_t channels,
                                            double rate = kRate, std::size_t block = kBlock)
{
    auto engine = std::make_unique<StripEngine>();
    // Settings are set before prepare because quality only takes effect at a preparation.
    engine->setParameters(parameters);
    engine->prepare(rate, block, channels);
    return engine;
}

// Bit for bit, -0 apart from +0.
template <typename T>
bool sameBits(T a, T b)
{
    // memcmp also treats identical NaN bit patterns as equal, which == would not.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename L>
class StripEngineLayout : public ::testing::Test
{
protected:
    using T = typename L::Sample;
    static constexpr std::size_t channels = L::channels;
};
TYPED_TEST_SUITE(StripEngineLayout, Layouts);

// ---- preparation -----------------------------------------------------------

std::string prepareError(double rate, std::size_t block, std::size_t channels)
{
    // Returns the invalid_argument message or a marker, so each case can be compared as text. Any
    // other exception type propagates out of the test.
    StripEngine engine;
    try
    {
        engine.prepare(rate, block, channels);
    }
    catch (const std::invalid_argument& error)
    {
        return error.what();
    }
    return "no exception";
}

TEST(StripEngine, PrepareRejectsBadArgumentsWithItsMessagesInOrder)
{
    const std::string rate = "sample rate must be positive and finite";
    const std::string block = "maximum block size must be greater than zero";
    const std::string channels = "Tarvo's Zuzuz supports one or two channels";
    const std::string unsupported = "unsupported sample rate";
    struct Case
    {
        double rate;
        std::size_t block, channels;
        const std::string& message;
    };
    // The order of the checks matters. A bad rate wins over a zero block, as { nan, 0, 3 } shows;
    // a zero block wins over a bad channel count, as { 48000, 0, 3 } shows. Unsupported rates are
    // judged last, so 4000 with three channels still reports channels. 1e-310 is positive and
    // finite, yet still unsupported.
    const Case cases[] {
        { 0.0, 512, 2, rate },           { nan, 512, 2, rate },          { -48000.0, 512, 2, rate },
        { inf, 512, 2, rate },           { nan, 0, 3, rate },            { 48000.0, 0, 2, block },
        { 48000.0, 0, 3, block },        { 48000.0, 512, 3, channels },  { 48000.0, 512, 0, channels },
        { 4000.0, 512, 3, channels },    { 4000.0, 512, 2, unsupported }, { 400000.0, 512, 2, unsupported },
        { 7999.9, 512, 2, unsupported }, { 384000.1, 512, 1, unsupported }, { 1e-310, 512, 2, unsupported },
    };
    for (const auto& c : cases)
        EXPECT_EQ(prepareError(c.rate, c.block, c.channels), c.message) << c.rate << " " << c.block << " " << c.channels;
}

TEST(StripEngine, ABlockLimitWhoseBuffersWouldWrapIsRefused)
{
    StripEngine engine;
    // max/4 is nonzero and passes the argument checks, but the buffers it implies would overflow
    // size_t. The engine must refuse it instead of wrapping.
    EXPECT_THROW(engine.prepare(48000.0, std::numeric_limits<std::size_t>::max() / 4, 2), std::invalid_argument);
    EXPECT_FALSE(engine.isPrepared());
}

TEST(StripEngine, ReportsTheLatencyOfEveryRateBandAndQuality)
{
    struct Case
    {
        double rate;
        std::int32_t quality;
        std::size_t latency, factor;
    };
    // At standard quality, rates up to 50 kHz use factor 4, and 50000.1 already drops to 2. High
    // quality doubles the factor: at 48 kHz the factor goes from 4 to 8 and the latency from 224
    // to 256.
    const Case cases[] {
        { 8000.0, 0, 224, 4 },   { 44100.0, 0, 224, 4 },  { 50000.0, 0, 224, 4 },  { 50000.1, 0, 160, 2 },
        { 96000.0, 0, 160, 2 },  { 100000.0, 0, 160, 2 }, { 192000.0, 0, 32, 1 },  { 384000.0, 0, 32, 1 },
        { 48000.0, 1, 256, 8 },  { 96000.0, 1, 224, 4 },  { 192000.0, 1, 160, 2 }, { 384000.0, 1, 160, 2 },
    };
    StripEngine fresh;
    // An unprepared engine reports 32 samples, the same latency as factor 1.
    EXPECT_EQ(fresh.latencySamples(), 32u);
    EXPECT_FALSE(fresh.qualityProfile().valid);
    for (const auto& c : cases)
    {
        EngineParameters parameters;
        parameters.quality = c.quality;
        const auto engine = preparedEngine(parameters, 2, c.rate);
        EXPECT_EQ(engine->latencySamples(), c.latency) << c.rate << " quality " << c.quality;
        EXPECT_EQ(engine->qualityProfile().factor, c.factor) << c.rate;
        EXPECT_EQ(engine->hostSampleRate(), c.rate);
    }
}

TEST(StripEngine, QualityIsTakenOverOnlyByTheNextPreparation)
{
    StripEngine engine;
    engine.prepare(48000.0, kBlock, 2);
    EngineParameters high;
    high.quality = 1;
    engine.setParameters(high);
    // Still the standard-quality latency of the first prepare; quality 1 only applies from the
    // next one.
    EXPECT_EQ(engine.latencySamples(), 224u);
    engine.prepare(48000.0, kBlock, 2);
    EXPECT_EQ(engine.latencySamples(), 256u);
}

TEST(StripEngine, AnEngineWhosePreparationFailedPassesAudioThroughUntouched)
{
    auto engine = preparedEngine(test::everyStageOn(), 2);
    // Unlike the argument refusals in the next test, an unsupported rate leaves the engine
    // unprepared, and an unprepared engine passes audio through without even delaying it.
    EXPECT_THROW(engine->prepare(400000.0, kBlock, 2), std::invalid_argument);
    EXPECT_FALSE(engine->isPrepared());

    Signal<float> signal = test::noise<float>(2, 3 * kBlock, 0.5);
    const Signal<float> input = signal;
    test::run(*engine, signal, kBlock);
    EXPECT_EQ(signal, input);
    EXPECT_EQ(engine->diagnostics().outputPeak, 0.0);
}

// A call refused for its arguments must not leave the engine reporting one
// latency while delivering another.
TYPED_TEST(StripEngineLayout, ARefusedPreparationKeepsAPreparedEngineProcessingAsBefore)
{
    using T = typename TestFixture::T;
    struct Refused
    {
        double rate;
        std::size_t block, channels;
    };
    // Every case is refused for its arguments (bad rate, zero block or bad channel count), never
    // for an unsupported rate.
    const Refused cases[] {
        { 0.0, 128, 1 }, { nan, kBlock, 2 }, { -inf, kBlock, 2 }, { kRate, 0, 2 }, { kRate, kBlock, 0 }, { kRate, kBlock, 3 },
    };
    EngineParameters high;
    high.quality = 1;
    for (const auto& c : cases)
    {
        // A fresh engine per case, so one refusal cannot affect the next.
        const auto engine = preparedEngine(high, TestFixture::channels);
        const std::size_t latency = engine->latencySamples();
        ASSERT_EQ(latency, 256u);
        EXPECT_THROW(engine->prepare(c.rate, c.block, c.channels), std::invalid_argument);
        EXPECT_TRUE(engine->isPrepared());
        EXPECT_EQ(engine->latencySamples(), latency);

        // Neutral settings must move the impulse by exactly the reported latency and leave every
        // other sample exactly zero.
        Signal<T> signal = test::impulse<T>(TestFixture::channels, 1000, 0, 0.5);
        test::run(*engine, signal, kBlock);
        for (const auto& channel : signal)
            for (std::size_t i = 0; i < channel.size(); ++i)
                ASSERT_TRUE(sameBits(channel[i], i == latency ? static_cast<T>(0.5) : T {}))
                    << c.rate << " " << c.block << " " << c.channels << " at " << i;
    }
}

TEST(StripEngine, InvalidProcessCallsLeaveTheBufferAndZeroOnlyThePerCallReadouts)
{
    auto engine = preparedEngine({}, 2);
    Signal<double> loud = test::sine<double>(2, kBlock, 1000.0, kRate, 0.9);
    // Runs loud material first, so the peak is nonzero and a later zero proves the invalid call
    // reset it.
    test::run(*engine, loud, kBlock);
    ASSERT_GT(engine->diagnostics().outputPeak, 0.0);

    Signal<double> signal = test::noise<double>(2, kBlock, 0.5);
    const Signal<double> input = signal;
    double* withNull[] { signal[0].data(), nullptr };
    // A single null channel pointer makes the whole call invalid; even the valid first channel is
    // left untouched.
    engine->process(withNull, 2, kBlock);
    EXPECT_EQ(engine->diagnostics().outputPeak, 0.0);
    engine->process(static_cast<double* const*>(nullptr), 2, kBlock);
    double* pointers[] { signal[0].data(), signal[1].data() };
    engine->process(pointers, 0, kBlock);
    engine->process(pointers, 2, 0);
    EXPECT_EQ(signal, input);

    // An unprepared engine also leaves the buffer alone.
    StripEngine unprepared;
    unprepared.process(pointers, 2, kBlock);
    EXPECT_EQ(signal, input);
}

// ---- the host-rate path ----------------------------------------------------

TYPED_TEST(StripEngineLayout, NeutralSettingsDelayAnImpulseByExactlyTheLatency)
{
    using T = typename TestFixture::T;
    // These three rates use factors 4, 2 and 1 at standard quality.
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        const auto engine = preparedEngine({}, TestFixture::channels, rate);
        const std::size_t latency = engine->latencySamples();
        Signal<T> signal = test::impulse<T>(TestFixture::channels, 1000, 10, 0.123456789);
        // Blocks of 100 samples make the impulse and its delayed copy fall in different blocks.
        test::run(*engine, signal, 100);
        for (const auto& channel : signal)
            for (std::size_t i = 0; i < channel.size(); ++i)
                ASSERT_TRUE(sameBits(channel[i], i == 10 + latency ? static_cast<T>(0.123456789) : T {}))
                    << rate << " at " << i;
        // This count stayed zero, so the chain never ran: the delay alone produced the output.
        EXPECT_EQ(engine->diagnostics().commonRateSamples, 0u);
    }
}

TYPED_TEST(StripEngineLayout, TrimAndPolarityApplyAtOnceEvenWhileIdle)
{
    using T = typename TestFixture::T;
    EngineParameters parameters;
    // 20·log10(2) dB is an amplitude gain of exactly 2, so 0.5 inverted becomes -1.0.
    parameters.inputTrimDb = 20.0 * std::log10(2.0);
    parameters.polarityInverted = true;
    const auto engine = preparedEngine(parameters, TestFixture::channels);
    const std::size_t latency = engine->latencySamples();
    Signal<T> signal = test::impulse<T>(TestFixture::channels, 600, 0, 0.5);
    test::run(*engine, signal, kBlock);
    for (const auto& channel : signal)
        EXPECT_NEAR(channel[latency], -1.0, 1e-6);
    // Trim and polarity alone do not engage the chain.
    EXPECT_EQ(engine->template processingState<T>().engagement, Engagement::idle);
}

TYPED_TEST(StripEngineLayout, NonFiniteInputBecomesZeroAndIsCounted)
{
    using T = typename TestFixture::T;
    const auto engine = preparedEngine({}, TestFixture::channels);
    const std::size_t latency = engine->latencySamples();
    Signal<T> signal = test::silence<T>(TestFixture::channels, 600);
    // NaN, +inf and -inf each count once. The finite 0.25 after them must come out unchanged.
    signal[0][3] = static_cast<T>(nan);
    signal[0][4] = static_cast<T>(inf);
    signal[0][5] = static_cast<T>(-inf);
    signal[0][6] = static_cast<T>(0.25);
    test::run(*engine, signal, kBlock);
    EXPECT_EQ(engine->diagnostics().nonFiniteInputSamples, 3u);
    for (std::size_t i = 3; i < 6; ++i)
        EXPECT_EQ(signal[0][latency + i], T {});
    EXPECT_EQ(signal[0][latency + 6], static_cast<T>(0.25));

    // The peak covers only the latest call, so a silent call after the run reads zero.
    Signal<T> quiet = test::silence<T>(TestFixture::channels, 64);
    test::run(*engine, quiet, 64);
    EXPECT_EQ(engine->diagnostics().outputPeak, 0.0);
}

TYPED_TEST(StripEngineLayout, BypassFadesToTheDelayedSanitisedInputWhateverElseIsSet)
{
    using T = typename TestFixture::T;
    EngineParameters parameters = test::everyStageOn();
    // Every stage is on and the strip is muted, so any leak of chain output into the bypassed
    // result would show.
    parameters.mute = true;
    const auto engine = preparedEngine(parameters, TestFixture::channels);
    const std::size_t latency = engine->latencySamples();

    // The warm-up engages the chain before bypass is switched on.
    Signal<T> warmUp = test::noise<T>(TestFixture::channels, 4000, 0.3, 7);
    test::run(*engine, warmUp, kBlock);
    parameters.bypass = true;
    engine->setParameters(parameters);

    Signal<T> input = test::noise<T>(TestFixture::channels, 2000, 0.3, 9);
    input[0][700] = static_cast<T>(nan);
    Signal<T> signal = input;
    test::run(*engine, signal, 100);
    // The expected output is the sanitised input, in which the NaN has become zero.
    input[0][700] = T {};
    for (std::size_t c = 0; c < TestFixture::channels; ++c)
        for (std::size_t i = std::max<std::size_t>(64, latency); i < signal[c].size(); ++i)
            ASSERT_TRUE(sameBits(signal[c][i], input[c][i - latency])) << c << " at " << i;
    EXPECT_EQ(engine->latencySamples(), latency);
}

TEST(StripEngine, ResetWithBypassOnStartsFullyBypassed)
{
    EngineParameters parameters = test::everyStageOn();
    parameters.bypass = true;
    auto engine = preparedEngine(parameters, 2);
    Signal<float> warmUp = test::noise<float>(2, 1000, 0.3);
    test::run(*engine, warmUp, kBlock);
    // After a reset with bypass on there is no fade: the first latency samples are zero and the
    // rest are exactly the delayed input.
    engine->reset();

    Signal<float> input = test::noise<float>(2, 1000, 0.3, 3);
    Signal<float> signal = input;
    test::run(*engine, signal, kBlock);
    const std::size_t latency = engine->latencySamples();
    for (std::size_t i = 0; i < latency; ++i)
        ASSERT_EQ(signal[0][i], 0.0f);
    for (std::size_t i = latency; i < signal[0].size(); ++i)
        ASSERT_EQ(signal[0][i], input[0][i - latency]);
}

TYPED_TEST(StripEngineLayout, MatchTrimRampsLinearlyAndRestartsFromWhereItIs)
{
    using T = typename TestFixture::T;
    const auto engine = preparedEngine({}, TestFixture::channels);
    const std::size_t latency = engine->latencySamples();
    const std::size_t ramp = 960; // 20 ms at 48 kHz
    // Fills the delay line with 0.5, so the ramp's output is 0.5 times the gain from the first
    // sample on.
    Signal<T> primer = test::silence<T>(TestFixture::channels, latency);
    for (auto& channel : primer)
        std::fill(channel.begin(), channel.end(), static_cast<T>(0.5));
    test::run(*engine, primer, kBlock);

    EngineParameters parameters;
    parameters.matchEnabled = true;
    parameters.matchTrimDb = -6.0;
    engine->setParameters(parameters);
    // About 0.501.
    const double target = std::pow(10.0, -6.0 / 20.0);

    const std::size_t firstSpan = 400;
    Signal<T> dc = test::silence<T>(TestFixture::channels, firstSpan);
    for (auto& channel : dc)
        std::fill(channel.begin(), channel.end(), static_cast<T>(0.5));
    Signal<T> signal = dc;
    test::run(*engine, signal, 100);
    for (std::size_t i = 0; i < firstSpan; ++i)
    {
        // The first output sample already carries one step, since the gain after i + 1 samples is
        // 1 + (target - 1)(i + 1)/960. At i = 0 this is about 0.99948.
        const double expected = 1.0 + (target - 1.0) * static_cast<double>(i + 1) / static_cast<double>(ramp);
        ASSERT_NEAR(signal[0][i] / 0.5, expected, 1e-6) << i;
    }

    // Halfway the target moves back to unity: a full new ramp from the
    // current gain.
    const double reached = 1.0 + (target - 1.0) * static_cast<double>(firstSpan) / static_cast<double>(ramp);
    parameters.matchEnabled = false;
    engine->setParameters(parameters);
    Signal<T> more(TestFixture::channels, std::vector<T>(ramp + 10, static_cast<T>(0.5)));
    test::run(*engine, more, 128);
    for (std::size_t i = 0; i < ramp; ++i)
    {
        const double expected = reached + (1.0 - reached) * static_cast<double>(i + 1) / static_cast<double>(ramp);
        ASSERT_NEAR(more[0][i] / 0.5, expected, 1e-6) << i;
    }
    // Past the ramp the gain is exactly unity, so the sample is exactly 0.5.
    EXPECT_EQ(more[0][ramp + 5], static_cast<T>(0.5));
}

TEST(StripEngine, ExtraChannelsBeyondThePreparedCountAreLeftAlone)
{
    // Prepared for one channel but given two, so only channel 0 is processed.
    auto engine = preparedEngine(test::everyStageOn(), 1);
    Signal<float> signal = test::noise<float>(2, 2000, 0.3);
    const Signal<float> input = signal;
    test::run(*engine, signal, kBlock);
    EXPECT_EQ(signal[1], input[1]);
    EXPECT_NE(signal[0], input[0]);
}

// ---- engagement ------------------------------------------------------------

EngineParameters quietCompressorOn()
{
    // With the threshold at 0 dBFS, quiet material passes uncompressed, yet an enabled compressor
    // still engages the chain.
    EngineParameters parameters;
    parameters.compressor.enabled = true;
    parameters.compressor.thresholdDbfs = 0.0;
    parameters.compressor.ratio = 4.0;
    return parameters;
}

TYPED_TEST(StripEngineLayout, EngagingPrimesForOneLatencyThenFadesTheChainIn)
{
    using T = typename TestFixture::T;
    const auto engine = preparedEngine({}, TestFixture::channels);
    const std::size_t latency = engine->latencySamples();
    const Signal<T> warmInput = test::noise<T>(TestFixture::channels, 1000, 0.01);
    Signal<T> warmUp = warmInput;
    test::run(*engine, warmUp, kBlock);

    EngineParameters parameters = quietCompressorOn();
    parameters.inputTrimDb = 6.0;
    engine->setParameters(parameters);
    // Long enough to cover priming, the 64-sample fade and 200 samples of steady output.
    const Signal<T> input = test::sine<T>(TestFixture::channels, 2 * latency + 200, 1000.0, kRate, 0.01);
    Signal<T> signal = input;

    // One sample short of a full latency, the engine is still priming; the next single sample
    // completes priming with the mix at 0.
    test::runSpan<T>(*engine, signal, 0, latency - 1, [](std::size_t) { return 1000; });
    const auto& state = engine->template processingState<T>();
    EXPECT_EQ(state.engagement, Engagement::priming);
    test::runSpan<T>(*engine, signal, latency - 1, latency, [](std::size_t) { return 1; });
    EXPECT_EQ(state.engagement, Engagement::engaged);
    EXPECT_EQ(state.engageMix, 0.0);
    test::runSpan<T>(*engine, signal, latency, latency + 32, [](std::size_t) { return 1000; });
    // 32 samples in, the mix is at half, so the fade-in lasts 64 samples.
    EXPECT_EQ(state.engageMix, 0.5);
    test::runSpan<T>(*engine, signal, latency + 32, signal[0].size(), [](std::size_t) { return 1000; });
    EXPECT_EQ(state.engageMix, 1.0);

    // While priming the output is still the earlier input (trimmed as it was
    // then); once faded in it is the chain's, which here only delays.
    for (std::size_t i = 0; i < latency; ++i)
        ASSERT_EQ(signal[0][i], warmInput[0][warmInput[0].size() - latency + i]) << i;
    const double gain = std::pow(10.0, 6.0 / 20.0);
    // Once the fade has ended, the chain only delays the input and applies the 6 dB trim, because
    // the compressor does nothing at this level.
    for (std::size_t i = latency + 64; i < signal[0].size(); ++i)
        ASSERT_NEAR(signal[0][i], static_cast<double>(input[0][i - latency]) * gain, 1e-5) << i;
    EXPECT_GT(engine->diagnostics().commonRateSamples, 0u);
}

TYPED_TEST(StripEngineLayout, DisengagingSettlesSampleBySampleFadesOutAndStopsTheChain)
{
    using T = typename TestFixture::T;
    const auto engine = preparedEngine(quietCompressorOn(), TestFixture::channels);
    Signal<T> running = test::noise<T>(TestFixture::channels, 4000, 0.01);
    test::run(*engine, running, kBlock);
    const auto& state = engine->template processingState<T>();
    ASSERT_EQ(state.engagement, Engagement::engaged);

    // Back to neutral settings. The compressor ramps off first, and only after that does the
    // engagement turn to disengaging.
    engine->setParameters({});
    const std::size_t latency = engine->latencySamples();
    Signal<T> input = test::noise<T>(TestFixture::channels, 20000, 0.01, 3);
    Signal<T> signal = input;
    std::size_t fadeStart = 0, idleAt = 0;
    // One sample per call, so each state change is located to the exact sample; the loop stops at
    // the first idle sample.
    for (std::size_t i = 0; i < signal[0].size() && idleAt == 0; ++i)
    {
        test::runSpan<T>(*engine, signal, i, i + 1, [](std::size_t) { return 1; });
        if (fadeStart == 0 && state.engagement == Engagement::disengaging)
            fadeStart = i;
        if (state.engagement == Engagement::idle)
            idleAt = i;
    }
    ASSERT_GT(fadeStart, 0u) << "the compressor's 64-sample off ramp comes first";
    // Idle comes 63 samples after disengaging begins, which is 64 samples counting the first.
    ASSERT_EQ(idleAt, fadeStart + 63);

    // From then on the chain does not run and the output is the delayed input.
    const auto converted = engine->diagnostics().commonRateSamples;
    test::runSpan<T>(*engine, signal, idleAt + 1, signal[0].size(), [](std::size_t) { return 333; });
    EXPECT_EQ(engine->diagnostics().commonRateSamples, converted);
    for (std::size_t i = idleAt + 1 + latency; i < signal[0].size(); ++i)
        ASSERT_TRUE(sameBits(signal[0][i], input[0][i - latency])) << i;
}

// While an equaliser glides back to neutral the engine may run the chain in
// chunks up to the filters' next control update, since the engagement cannot
// change before it; the chain must still stop at the very sample, and give
// the very bits, that one host sample per call gives.
TEST(StripEngine, AGlideBackToNeutralStopsAtTheSameSampleHoweverTheHostCutsItsBlocks)
{
    EngineParameters boosted;
    boosted.filters.bands[2].gainDb = 18.0;
    EngineParameters neutral = boosted;
    neutral.filters.bands[2].gainDb = 0.0;
    // Runs 2048 boosted samples, then neutral settings until the glide has ended, using either one
    // sample or 512 samples per call.
    const auto settle = [&](std::size_t block) {
        const auto engine = preparedEngine(boosted, 2, kRate, 512);
        Signal<float> signal = test::noise<float>(2, 32000, 0.1, 5);
        test::runSpan<float>(*engine, signal, 0, 2048, [](std::size_t) { return 512; });
        engine->setParameters(neutral);
        test::runSpan<float>(*engine, signal, 2048, signal[0].size(), [block](std::size_t) { return block; });
        EXPECT_EQ(engine->processingState<float>().engagement, Engagement::idle) << "the glide has ended";
        return std::make_pair(signal, engine->diagnostics().commonRateSamples);
    };
    const auto [perSample, perSampleConverted] = settle(1);
    const auto [whole, wholeConverted] = settle(512);
    // The same chain-sample count and the same bits both ways, so chunking neither runs extra
    // chain samples nor changes the output.
    EXPECT_EQ(wholeConverted, perSampleConverted);
    EXPECT_TRUE(whole == perSample);
}

// ---- whole strip -----------------------------------------------------------

// Settings that change at fixed samples, so that runs cut differently see
// the same changes at the same places.
struct Change
{
    // Unlike the scenario runner's Change, this one applies exactly at its sample, because
    // automatedRun ends a span there.
    std::size_t at;
    std::function<void(EngineParameters&)> edit;
};

// Rising samples within the 24000-sample run. The change at 9000 replaces every setting, so the
// edits after it start from defaults plus a compressor.
std::vector<Change> automation()
{
    return {
        { 3000, [](auto& p) { p.gatePosition = GatePosition::preEq; } },
        { 5000, [](auto& p) { p.auditionTap = AuditionTap::afterEqualiser; } },
        { 6000, [](auto& p) { p.inputEmphasis = 2; } },
        { 7000, [](auto& p) { p.filters.hpSlope = CutSlope::db6; } },
        { 9000, [](auto& p) { p = EngineParameters {}; p.compressor.enabled = true; p.compressor.ratio = 3.0; } },
        { 12000, [](auto& p) { p.compressor.enabled = false; } },
        { 15000, [](auto& p) { p.filters.bands[2].gainDb = 18.0; } },
        { 17000, [](auto& p) { p.filters.bands[2].gainDb = 0.0; } },
        { 21000, [](auto& p) { p.bypass = true; } },
    };
}

template <typename T>
Signal<T> automatedRun(std::size_t channels, std::size_t maximumBlock,
                       const std::function<std::size_t(std::size_t)>& blockLength)
{
    EngineParameters parameters = test::everyStageOn();
    auto engine = preparedEngine(parameters, channels, kRate, maximumBlock);
    Signal<T> signal = test::noise<T>(channels, 24000, 0.25, 11);
    std::size_t position = 0;
    for (const auto& change : automation())
    {
        // Runs up to the change's sample and then applies it, so every way of cutting blocks sees
        // each change at the same sample.
        test::runSpan<T>(*engine, signal, position, change.at, blockLength);
        change.edit(parameters);
        engine->setParameters(parameters);
        position = change.at;
    }
    test::runSpan<T>(*engine, signal, position, signal[0].size(), blockLength);
    return signal;
}

TYPED_TEST(StripEngineLayout, OutputDoesNotDependOnHowTheHostCutsItsBlocks)
{
    using T = typename TestFixture::T;
    const auto reference = automatedRun<T>(TestFixture::channels, 512, [](std::size_t) { return 512; });
    // Ragged lengths range from 0 to 699, beyond the 512 limit. The third run gives 1000-sample
    // blocks to an engine limited to 37.
    const auto ragged = automatedRun<T>(TestFixture::channels, 512, [](std::size_t i) { return (i * 97 + 13) % 700; });
    const auto smallLimit = automatedRun<T>(TestFixture::channels, 37, [](std::size_t) { return 1000; });
    EXPECT_TRUE(reference == ragged);
    EXPECT_TRUE(reference == smallLimit);
    // This loop only finds the first differing sample per channel for the failure message; the
    // equality checks above decide the result.
    for (std::size_t c = 0; c < reference.size(); ++c)
        for (std::size_t i = 0; i < reference[c].size(); ++i)
            if (!sameBits(reference[c][i], ragged[c][i]) || !sameBits(reference[c][i], smallLimit[c][i]))
            {
                ADD_FAILURE() << "channel " << c << " first differs at " << i << ": " << reference[c][i] << " "
                              << ragged[c][i] << " " << smallLimit[c][i];
                break;
            }
}

TYPED_TEST(StripEngineLayout, FiniteInputNeverGivesNonFiniteOutputWithEveryStageAtItsLimit)
{
    using T = typename TestFixture::T;
    EngineParameters parameters = test::everyStageOn();
    // A trim far beyond what the engine applies; HugeTrimIsHeldToTheParameterRange shows how a
    // large trim is held.
    parameters.inputTrimDb = 1e6;
    parameters.inputDriveDb = 18.0;
    parameters.outputDriveDb = 12.0;
    for (auto& band : parameters.filters.bands)
        band.gainDb = 18.0;
    parameters.compressor.makeupDb = 24.0;
    parameters.outputGainDb = 12.0;
    parameters.width = 1.5;
    parameters.matchTrimDb = 12.0;
    const auto engine = preparedEngine(parameters, TestFixture::channels);

    Signal<T> signal = test::noise<T>(TestFixture::channels, 6000, 1.0);
    const T largest = std::numeric_limits<T>::max();
    // Every 97th sample alternates between plus and minus the largest finite value of T.
    for (std::size_t i = 0; i < 6000; i += 97)
        signal[0][i] = i % 2 ? largest : -largest;
    test::run(*engine, signal, kBlock);
    for (const auto& channel : signal)
        for (const T sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
    EXPECT_TRUE(std::isfinite(engine->diagnostics().outputPeak));
}

TEST(StripEngine, HugeTrimIsHeldToTheParameterRange)
{
    EngineParameters parameters;
    parameters.inputTrimDb = 40.0;
    auto engine = preparedEngine(parameters, 1);
    EXPECT_EQ(engine->parameters().inputTrimDb, 40.0);
    Signal<double> signal = test::impulse<double>(1, 600, 0, 0.01);
    test::run(*engine, signal, kBlock);
    // The trim is stored as given but applied held: the impulse comes out 24 dB up, not 40.
    EXPECT_NEAR(signal[0][engine->latencySamples()], 0.01 * std::pow(10.0, 24.0 / 20.0), 1e-12);
}

TEST(StripEngine, SettingsAreSanitisedOnEntry)
{
    StripEngine engine;
    EngineParameters parameters;
    // Each of these fields is out of range or non-finite, and the expectations below give the
    // value the engine keeps for each: for example, NaN width becomes 1.0 and an infinite trim
    // becomes 0.
    parameters.quality = 7;
    parameters.inputModel = -3;
    parameters.inputEmphasis = 9;
    parameters.gatePosition = static_cast<GatePosition>(5);
    parameters.auditionTap = static_cast<AuditionTap>(4);
    parameters.width = nan;
    parameters.matchTrimDb = 20.0;
    parameters.inputTrimDb = inf;
    engine.setParameters(parameters);
    const auto& stored = engine.parameters();
    EXPECT_EQ(stored.quality, 0);
    EXPECT_EQ(stored.inputModel, 1);
    EXPECT_EQ(stored.inputEmphasis, 2);
    EXPECT_EQ(stored.gatePosition, GatePosition::postDynamics);
    EXPECT_EQ(stored.auditionTap, AuditionTap::fullChain);
    EXPECT_EQ(stored.width, 1.0);
    EXPECT_EQ(stored.matchTrimDb, 12.0);
    EXPECT_EQ(stored.inputTrimDb, 0.0);
    EXPECT_FALSE(engine.mainFilterConfig().eqEnabled);
    EXPECT_FALSE(engine.equalizerConfig().hpEnabled);
}

// ---- real-time safety ------------------------------------------------------

TEST(StripEngine, TheAudioPathAllocatesNothingAndTakesNoLock)
{
    constexpr std::size_t maximumBlock = 64;
    auto engine = preparedEngine({}, 2, kRate, maximumBlock);
    Signal<float> floats = test::noise<float>(2, 30000, 0.3);
    Signal<double> doubles = test::noise<double>(2, 30000, 0.3);
    const Signal<float> sidechain = test::noise<float>(2, 30000, 0.3, 4);

    std::vector<EngineParameters> settings;
    settings.push_back(test::everyStageOn());
    settings.push_back(settings.back());
    settings.back().inputEmphasis = 2;
    settings.back().filters.lpSlope = CutSlope::db6;
    settings.back().gatePosition = GatePosition::preEq;
    settings.back().compressor.sidechainSource = SidechainSource::external;
    settings.back().auditionTap = AuditionTap::afterCompressor;
    settings.push_back({});
    settings.push_back(quietCompressorOn());
    settings.back().bypass = true;

    // Counts every allocation and lock from here to the end of the test, across setParameters, the
    // level-match requests and processing.
    test::AllocationScope scope;
    std::size_t position = 0;
    for (std::size_t round = 0; round < 12; ++round)
    {
        engine->setParameters(settings[round % settings.size()]);
        if (round % 3 == 0)
            engine->levelMatch().requestStart();
        if (round % 3 == 2)
            engine->levelMatch().requestCancel();
        const std::size_t end = position + 2400;
        // Block lengths range from 1 to 73, so they cross the 64-sample limit.
        const auto blockLength = [round](std::size_t i) { return (i * 7 + round) % (maximumBlock + 9) + 1; };
        // Even rounds process float with an external stereo sidechain and odd rounds process
        // double without one, on the same engine.
        if (round % 2 == 0)
            test::runSpan<float>(*engine, floats, position, end, blockLength, &sidechain);
        else
            test::runSpan<double>(*engine, doubles, position, end, blockLength);
        position = end;
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
}

#if defined(__SSE__) || defined(__x86_64__)
TEST(StripEngine, SubnormalsAreFlushedWhileProcessingAndTheCallersModeIsKept)
{
    auto engine = preparedEngine({}, 1);
    // A thousand times the smallest subnormal is still subnormal, as the assertion checks.
    const float subnormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    ASSERT_EQ(std::fpclassify(subnormal), FP_SUBNORMAL);
    Signal<float> signal(1, std::vector<float>(600, subnormal));
    // The control register must be the same after processing as before.
    const unsigned before = _mm_getcsr();
    test::run(*engine, signal, kBlock);
    EXPECT_EQ(_mm_getcsr(), before);
    // Because subnormals are flushed, every output sample past the latency is exactly zero.
    for (std::size_t i = engine->latencySamples(); i < signal[0].size(); ++i)
        ASSERT_EQ(signal[0][i], 0.0f);
}
#endif

} // namespace
} // namespace tvo::dsp
