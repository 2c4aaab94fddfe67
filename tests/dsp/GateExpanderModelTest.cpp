/*
 * Tests the gate/expander and its static curve, expanderTargetAttenuationDb. They cover curve
 * values, settling in expand mode, gate opening and closing around the threshold and its
 * hysteresis band, hold counting, importing and exporting the preparation state, attack and
 * release timing, the mix while switching off, settling to exact identity, one shared gain from a
 * sidechain, independence from block size, and clamping of settings. The shared support helpers
 * drive blocks of constant values, while a local helper reruns the detector's 5 ms power one-pole
 * so a threshold can be set exactly on a level the detector will reach. Each test sets a config,
 * prepares, then processes and reads attenuationDb, the identity checks or the exported gate
 * state.
 */
#include "dsp/GateExpanderModel.h"
#include "tests/dsp/DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tvo::dsp
{
namespace
{
using test::ChannelBlock;
using test::dbToGain;
using test::runConstant;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Baseline gate: open at -50 dBFS with 3 dB of hysteresis, a 50 ms hold (2400 samples at 48 kHz),
// a 150 ms release, and at most 20 dB of attenuation.
GateExpanderConfig gateConfig()
{
    GateExpanderConfig c;
    c.enabled = true;
    c.mode = GateMode::gate;
    c.thresholdDbfs = -50.0;
    c.hysteresisDb = 3.0;
    c.attackMs = 1.0;
    c.holdMs = 50.0;
    c.releaseMs = 150.0;
    c.rangeDb = 20.0;
    return c;
}

// Double-precision model with a block limit of 512; a failed prepare is only reported.
GateExpanderModel<double> preparedGate(const GateExpanderConfig& config, double rate, std::size_t channels = 1)
{
    GateExpanderModel<double> model;
    model.setConfig(config);
    EXPECT_TRUE(model.prepare(rate, 512, channels));
    return model;
}

// The detector power after a run of DC segments (value, samples), formed by
// the 5 ms one-pole exactly as the model forms it, and its level in dB.
double detectorLevelDbAfter(double rate, const std::vector<std::pair<double, std::size_t>>& segments)
{
    // At 48 kHz the time constant is 240 samples, so the coefficient is exp(-1/240), about
    // 0.99584. The envelope is mean-square power starting from 0, so an empty segment list gives
    // log10(0).
    const double coefficient = std::exp(-1.0 / (0.005 * rate));
    double envelope = 0.0;
    for (const auto& [value, samples] : segments)
        for (std::size_t i = 0; i < samples; ++i)
            envelope = coefficient * envelope + (1.0 - coefficient) * (value * value);
    return 10.0 * std::log10(envelope);
}

TEST(ExpanderCurve, MatchesTheCurveTable)
{
    struct Case
    {
        double level, threshold, ratio, range, expected;
    };
    const Case cases[] {
        { -60.0, -50.0, 2.0, 20.0, 10.0 },
        { -80.0, -50.0, 4.0, 20.0, 20.0 },   // limited by the range
        { -40.0, -50.0, 2.0, 20.0, 0.0 },    // above the threshold
        { -60.0, -50.0, 0.5, 20.0, 0.0 },    // ratio below 1: no attenuation
        { -60.0, -50.0, 15.0, 80.0, 80.0 },  // ratio limited to 10: 90, then the range
        { -52.0, -50.0, 15.0, 80.0, 18.0 },
        { nan, -50.0, 2.0, 20.0, 20.0 },     // non-finite level reads -240
        { -60.0, nan, nan, nan, 10.0 },      // threshold -50, ratio 2, range 20
        { -90.0, -100.0, 2.0, 20.0, 10.0 },  // threshold limited to -80
        { -200.0, -50.0, 2.0, 100.0, 80.0 }, // range limited to 80
        { -60.0, -50.0, 2.0, -5.0, 0.0 },    // range limited to 0
    };
    // Every row follows (threshold - level) * (ratio - 1), clamped to between 0 and the range,
    // after the limits noted in the table. For example, -52 against -50 at ratio 15, limited to
    // 10, gives 2 * 9 = 18 dB.
    for (const Case& c : cases)
        EXPECT_NEAR(expanderTargetAttenuationDb(c.level, c.threshold, c.ratio, c.range), c.expected, 1e-12)
            << c.level << " " << c.threshold << " " << c.ratio << " " << c.range;
}

TEST(GateExpanderModel, ExpandModeOnDcSettlesOnTheCurve)
{
    struct Case
    {
        double levelDb, thresholdDb, ratio, rangeDb, expected;
    };
    const Case cases[] {
        { -60.0, -50.0, 2.0, 20.0, 10.0 }, { -80.0, -50.0, 4.0, 20.0, 20.0 }, { -40.0, -50.0, 2.0, 20.0, 0.0 },
        { -55.0, -40.0, 3.0, 80.0, 30.0 }, { -50.5, -50.0, 10.0, 20.0, 4.5 }, { -79.0, -20.0, 1.5, 80.0, 29.5 },
        { -69.0, -50.0, 2.0, 20.0, 19.0 }, // just short of the range
    };
    for (const Case& c : cases)
    {
        GateExpanderConfig config = gateConfig();
        config.mode = GateMode::expand;
        // A 10 ms release and 2 s of samples at 8 kHz let the attenuation settle fully on the
        // curve.
        config.releaseMs = 10.0;
        config.thresholdDbfs = c.thresholdDb;
        config.ratio = c.ratio;
        config.rangeDb = c.rangeDb;
        auto model = preparedGate(config, 8000.0, 2);
        const double x = dbToGain(c.levelDb);

        // Opposite signs on the two channels carry the same power to the detector; the second
        // channel then shows the gain with its sign kept.
        const auto out = runConstant(model, { x, -x }, 16000);

        EXPECT_NEAR(model.attenuationDb(), c.expected, 1e-6) << c.levelDb << " " << c.thresholdDb;
        // The tolerance scales with x, so quiet cases are held to the same relative accuracy as
        // loud ones.
        EXPECT_NEAR(out.channel(1).back(), -x * dbToGain(-c.expected), x * 1e-7);
    }
}

TEST(GateExpanderModel, ALevelExactlyAtTheThresholdDoesNotOpenAClosedGate)
{
    constexpr double rate = 48000.0;
    constexpr std::size_t atThreshold = 100;
    GateExpanderConfig config = gateConfig();
    config.hysteresisDb = 0.0;
    config.holdMs = 0.0;
    config.releaseMs = 10.0;
    // The threshold is the exact level the detector reaches after 100 samples of 0.1 rising from
    // silence.
    config.thresholdDbfs = detectorLevelDbAfter(rate, { { 0.1, atThreshold } }); // rising from silence
    auto model = preparedGate(config, rate);

    runConstant(model, { 0.1 }, atThreshold - 1);
    const double before = model.attenuationDb();
    runConstant(model, { 0.1 }, 1);
    const double atLevel = model.attenuationDb();
    runConstant(model, { 0.1 }, 1);

    // Right after prepare the gate is closed, so even the quiet build-up is attenuated, with the
    // release moving it toward the range.
    EXPECT_GT(before, 0.0);
    EXPECT_GT(atLevel, before); // still closed: closing further towards the range
    // One sample above the threshold opens the gate, and the attenuation starts falling.
    EXPECT_LT(model.attenuationDb(), atLevel); // just above: open
}

TEST(GateExpanderModel, ALevelExactlyAtTheThresholdKeepsAnOpenGateOpen)
{
    constexpr double rate = 48000.0;
    constexpr std::size_t loud = 1000, atThreshold = 200;
    GateExpanderConfig config = gateConfig();
    config.hysteresisDb = 0.0;
    config.holdMs = 0.0;
    config.attackMs = 0.1;
    // The threshold is the exact level after 1000 loud samples and then 200 at 0.01, so the
    // falling detector lands on it on the last of those samples.
    config.thresholdDbfs = detectorLevelDbAfter(rate, { { 1.0, loud }, { 0.01, atThreshold } }); // falling
    auto model = preparedGate(config, rate);

    runConstant(model, { 1.0 }, loud);
    runConstant(model, { 0.01 }, atThreshold);
    // Exactly 0 dB: with a 0.1 ms attack, the long loud run leaves the gate fully open.
    EXPECT_EQ(model.attenuationDb(), 0.0);
    EXPECT_TRUE(model.exportPreparationState().open);

    // With hold 0, the first sample below the threshold closes the gate.
    runConstant(model, { 0.01 }, 1); // below, no hold: closes
    EXPECT_GT(model.attenuationDb(), 0.0);
    EXPECT_FALSE(model.exportPreparationState().open);
}

TEST(GateExpanderModel, HysteresisKeepsAnOpenGateOpenWhereAClosedOneStaysClosed)
{
    constexpr double rate = 8000.0;
    auto opened = preparedGate(gateConfig(), rate);
    // At 8 kHz, 800 samples is 100 ms above the threshold, which opens the gate; -52 then lies
    // inside the hysteresis band.
    runConstant(opened, { dbToGain(-45.0) }, 800);
    runConstant(opened, { dbToGain(-52.0) }, 4000);
    EXPECT_EQ(opened.attenuationDb(), 0.0);

    auto closed = preparedGate(gateConfig(), rate);
    runConstant(closed, { dbToGain(-52.0) }, 4800);
    // The closed gate never opens at -52 and releases from 0 toward 20 dB with a time constant of
    // 1200 samples; after 4800 samples that is 20 * (1 - e^-4), about 19.63.
    EXPECT_NEAR(closed.attenuationDb(), 20.0 * (1.0 - std::exp(-4800.0 / (0.15 * rate))), 1e-9);

    // Below threshold - hysteresis the open gate holds, then closes.
    runConstant(opened, { dbToGain(-60.0) }, 8000);
    EXPECT_GT(opened.attenuationDb(), 19.0);
}

TEST(GateExpanderModel, HoldCountsExactlyAndAnImportedHoldIsCapped)
{
    struct Case
    {
        double holdMs, rate;
        std::size_t holdSamples;
    };
    // The hold length in samples is holdMs * rate / 1000, except that 1 ms at 44.1 kHz is 44.1
    // samples and the test expects 45.
    for (const Case& c : { Case { 50.0, 48000.0, 2400 }, Case { 500.0, 44100.0, 22050 }, Case { 1.0, 44100.0, 45 },
                           Case { 0.0, 48000.0, 0 } })
    {
        GateExpanderConfig config = gateConfig();
        config.holdMs = c.holdMs;
        auto model = preparedGate(config, c.rate);

        // A received open gate over silence: below the close threshold at once,
        // so the hold starts counting with the first sample.
        model.importPreparationState({ true, 1'000'000 });
        EXPECT_EQ(model.exportPreparationState().holdRemaining, c.holdSamples);
        EXPECT_TRUE(model.exportPreparationState().open);

        if (c.holdSamples > 0)
        {
            // The gate must stay fully open for exactly holdSamples samples of silence, then close
            // on the next one.
            runConstant(model, { 0.0 }, c.holdSamples);
            EXPECT_EQ(model.attenuationDb(), 0.0) << c.holdMs;
            EXPECT_TRUE(model.exportPreparationState().open);
        }
        runConstant(model, { 0.0 }, 1);
        EXPECT_GT(model.attenuationDb(), 0.0) << c.holdMs;
        EXPECT_FALSE(model.exportPreparationState().open);
    }
}

TEST(GateExpanderModel, AnImportedOpenGateStartsFromItsCloseThreshold)
{
    // A level inside the hysteresis band: only a gate that is open and hears
    // at least the close threshold stays open on it.
    constexpr double rate = 48000.0;
    // With no hold, only the imported open state can keep the gate open.
    GateExpanderConfig config = gateConfig();
    config.holdMs = 0.0;
    struct Case
    {
        GatePreparationState imported;
        bool staysOpen;
    };
    for (const Case& c : { Case { { true, 0 }, true }, Case { { false, 0 }, false } })
    {
        auto model = preparedGate(config, rate);
        model.importPreparationState(c.imported);
        // One second at -52 dB, which lies inside the hysteresis band.
        runConstant(model, { dbToGain(-52.0) }, 48000);
        EXPECT_EQ(model.exportPreparationState().open, c.staysOpen);
        EXPECT_EQ(model.attenuationDb() == 0.0, c.staysOpen);
    }
}

TEST(GateExpanderModel, AfterAResetAttenuationClosesWithTheReleaseAndOpensWithTheAttack)
{
    constexpr double rate = 48000.0;
    auto model = preparedGate(gateConfig(), rate);
    const double quiet = dbToGain(-70.0);
    const double releaseSamples = 0.150 * rate;
    const double attackSamples = 0.001 * rate;

    // After a reset the gate is closed but not yet attenuating, whatever it
    // did before.
    runConstant(model, { 1.0 }, 4800);
    // 200 ms of silence after 100 ms of 0 dB: the detector falls, the hold runs out, and the gate
    // closes, so attenuation builds before the reset.
    runConstant(model, { 0.0 }, 9600); // falls, holds 50 ms, closes
    ASSERT_GT(model.attenuationDb(), 1.0);
    model.reset();
    EXPECT_EQ(model.attenuationDb(), 0.0);
    EXPECT_FALSE(model.exportPreparationState().open);

    std::size_t done = 0;
    // Checks at 1, 7200 and 48000 samples; each call runs only the gap from the previous check.
    for (std::size_t n : { 1, 7200, 48000 })
    {
        const auto out = runConstant(model, { quiet }, n - done);
        done = n;
        // The release rises from 0 with a 7200-sample time constant; at n = 7200 this gives 20 *
        // (1 - e^-1), about 12.64 dB.
        const double expected = 20.0 * (1.0 - std::exp(-static_cast<double>(n) / releaseSamples));
        EXPECT_NEAR(model.attenuationDb(), expected, 1e-9) << n;
        EXPECT_NEAR(out.channel(0).back(), quiet * dbToGain(-expected), 1e-15);
    }

    const double closedDb = model.attenuationDb();
    done = 0;
    for (std::size_t n : { 1, 48, 200 })
    {
        runConstant(model, { 1.0 }, n - done); // above the threshold from the first sample
        done = n;
        // The attack decays from the closed value with a 48-sample time constant, so at 48 samples
        // it is closedDb / e.
        EXPECT_NEAR(model.attenuationDb(), closedDb * std::exp(-static_cast<double>(n) / attackSamples), 1e-9) << n;
    }
}

TEST(GateExpanderModel, HalfwayThroughSwitchingOffTheGainIsMixed)
{
    auto model = preparedGate(gateConfig(), 8000.0);
    // Ten seconds of silence at 8 kHz leaves the full 20 dB, a gain of 0.1.
    runConstant(model, { 0.0 }, 80000);
    ASSERT_NEAR(model.attenuationDb(), 20.0, 1e-9);

    GateExpanderConfig off = gateConfig();
    off.enabled = false;
    model.setConfig(off);
    const auto out = runConstant(model, { 0.001 }, 32);

    // 0.55 is the mean of the closed gain, 0.1, and unity, so the test expects the two gains mixed
    // linearly halfway; -20 * log10(0.55) is about 5.19 dB.
    EXPECT_NEAR(out.channel(0).back(), 0.001 * 0.55, 1e-12);
    EXPECT_NEAR(model.attenuationDb(), -20.0 * std::log10(0.55), 1e-9);
    EXPECT_NEAR(model.attenuationDb(), 5.19, 0.005);
}

TEST(GateExpanderModel, NeutralSettingsSettleToExactIdentity)
{
    struct Case
    {
        const char* name;
        GateMode mode;
        void (*edit)(GateExpanderConfig&);
    };
    const Case cases[] {
        { "expand, ratio 1", GateMode::expand, [](GateExpanderConfig& c) { c.ratio = 1.0; } },
        { "gate, range 0", GateMode::gate, [](GateExpanderConfig& c) { c.rangeDb = 0.0; } },
        { "off", GateMode::gate, [](GateExpanderConfig& c) { c.enabled = false; } },
    };
    for (const Case& c : cases)
    {
        GateExpanderConfig config = gateConfig();
        config.mode = c.mode;
        auto model = preparedGate(config, 48000.0, 2);
        // 200 ms at -60 and -65 dBFS, both below the threshold, so the gate is attenuating before
        // the edit.
        runConstant(model, { dbToGain(-60.0), dbToGain(-65.0) }, 9600);
        ASSERT_GT(model.attenuationDb(), 5.0) << c.name;
        EXPECT_FALSE(model.isIdentityTarget());

        c.edit(config);
        model.setConfig(config);
        // The target reads neutral as soon as the config is set, but the model only becomes an
        // exact identity once the attenuation has gone.
        EXPECT_TRUE(model.isIdentityTarget()) << c.name;
        EXPECT_FALSE(model.isExactIdentity()) << c.name;
        runConstant(model, { dbToGain(-60.0), dbToGain(-65.0) }, 9600);
        EXPECT_TRUE(model.isExactIdentity()) << c.name;
        EXPECT_EQ(model.attenuationDb(), 0.0) << c.name;

        // Whatever the level now does, the signal passes bit for bit.
        ChannelBlock<double> block({ 0.5, -dbToGain(-90.0) }, 4800);
        for (std::size_t i = 0; i < 4800; i += 3)
            block.at(0, i) = dbToGain(-75.0);
        const ChannelBlock<double> original = block;
        model.process(block.io(), 2, 4800);
        EXPECT_EQ(block.channel(0), original.channel(0)) << c.name;
        EXPECT_EQ(block.channel(1), original.channel(1)) << c.name;
    }
}

TEST(GateExpanderModel, OneGainForAllChannelsFromAMonoSidechain)
{
    struct Case
    {
        double sidechainValue;
        bool attenuated;
    };
    for (const Case& c : { Case { 0.0, true }, Case { 0.5, false } })
    {
        auto model = preparedGate(gateConfig(), 8000.0, 2);
        ChannelBlock<double> io({ 0.25, -0.125 }, 4000);
        const ChannelBlock<double> sidechain({ c.sidechainValue }, 4000);

        // One sidechain channel drives the detector for both program channels.
        model.process(io.io(), 2, 4000, sidechain.in(), 1);

        const double gain0 = io.channel(0).back() / 0.25;
        // Exact equality shows that both channels received the very same gain value.
        EXPECT_EQ(io.channel(1).back(), -0.125 * gain0);
        // Silence on the sidechain closes the gate toward 20 dB, a gain of 0.1, while 0.5 keeps it
        // fully open at exactly 1.
        EXPECT_EQ(gain0 < 0.2, c.attenuated) << gain0;
        EXPECT_EQ(gain0 == 1.0, !c.attenuated) << gain0;
    }
}

// A call works out its settings on its first sample, so one sample per call
// never takes the shortcut through stretches where the gate rests; a whole
// signal in one call takes it wherever it can. Both give the same bits,
// through loud and quiet passages, the hold, levels at the bounds, non-finite
// samples, in both modes, from the signal or from a sidechain.
template <typename T>
void expectRestingStretchesMatchSampleBySample(GateMode mode, bool external)
{
    // The first block limit is the whole length, so one call can hold the entire signal.
    constexpr double rate = 48000.0;
    constexpr std::size_t length = 24000;
    GateExpanderConfig config = gateConfig();
    config.mode = mode;
    config.thresholdDbfs = -40.0;
    config.holdMs = 5.0;
    config.releaseMs = 20.0;
    config.ratio = 3.0;

    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<std::vector<T>> input(2, std::vector<T>(length));
    std::vector<std::vector<T>> sidechain(1, std::vector<T>(length));
    for (std::size_t i = 0; i < length; ++i)
    {
        // Loud, quiet, then a slow fade through both bounds, twice over.
        const std::size_t phase = i % 12000;
        // Each 12000-sample cycle is 4000 samples at -12 dB, then 2000 at -70 dB, then a fade from
        // -20 to -50 dB; e.g. phase 9000 is at -35 dB, so the fade crosses -40 and continues
        // through the hysteresis band.
        const double levelDb = phase < 4000 ? -12.0 : phase < 6000 ? -70.0 : -20.0 - 30.0 * (phase - 6000) / 6000.0;
        const double gain = std::pow(10.0, levelDb / 20.0);
        for (auto& channel : input)
            channel[i] = static_cast<T>(gain * uniform(random));
        sidechain[0][i] = static_cast<T>(gain * uniform(random));
    }
    // Non-finite samples go into both program channels and the sidechain. When the sidechain
    // drives the detector, the program's bad samples only pass through the gain.
    input[0][1000] = static_cast<T>(nan);
    input[1][1001] = static_cast<T>(-inf);
    sidechain[0][1500] = static_cast<T>(inf);

    const auto run = [&](std::size_t block) {
        GateExpanderModel<T> model;
        model.setConfig(config);
        EXPECT_TRUE(model.prepare(rate, length, 2));
        auto io = input;
        std::vector<double> reported;
        for (std::size_t done = 0; done < length; done += block)
        {
            T* channels[] { io[0].data() + done, io[1].data() + done };
            const T* detector[] { sidechain[0].data() + done };
            // With no sidechain, a null array and a count of 0 are passed.
            model.process(channels, 2, block, external ? detector : nullptr, external ? 1 : 0);
            reported.push_back(model.attenuationDb());
        }
        // Returns the output, the open flag, the remaining hold and one attenuation reading per
        // call.
        return std::make_tuple(io, model.exportPreparationState().open, model.exportPreparationState().holdRemaining,
                               reported);
    };
    const auto whole = run(length);
    const auto single = run(1);
    EXPECT_TRUE(std::get<0>(whole) == std::get<0>(single));
    EXPECT_EQ(std::get<1>(whole), std::get<1>(single));
    EXPECT_EQ(std::get<2>(whole), std::get<2>(single));
    // The whole-signal run makes only one call, so only the final readings can be compared.
    EXPECT_EQ(std::get<3>(whole).back(), std::get<3>(single).back());
    const auto& perSample = std::get<3>(single);
    // Requires real attenuation somewhere, so the equalities cannot pass just because the gate did
    // nothing.
    EXPECT_GT(*std::max_element(perSample.begin(), perSample.end()), 10.0) << "the quiet passages are attenuated";
}

TEST(GateExpanderModel, RestingStretchesGiveTheBitsOfSampleBySampleProcessing)
{
    for (const GateMode mode : { GateMode::gate, GateMode::expand })
        for (const bool external : { false, true })
        {
            SCOPED_TRACE(std::string(mode == GateMode::gate ? "gate" : "expand") + (external ? ", sidechain" : ""));
            expectRestingStretchesMatchSampleBySample<double>(mode, external);
            expectRestingStretchesMatchSampleBySample<float>(mode, external);
        }
}

TEST(GateExpanderModel, IdentityTargetDependsOnTheMode)
{
    struct Case
    {
        GateMode mode;
        bool enabled;
        double ratio, rangeDb;
        bool identity;
    };
    const Case cases[] {
        { GateMode::expand, true, 1.0, 20.0, true }, { GateMode::gate, true, 1.0, 20.0, false },
        { GateMode::gate, true, 2.0, 0.0, true },    { GateMode::expand, true, 2.0, 20.0, false },
        { GateMode::gate, false, 2.0, 20.0, true },
    };
    for (const Case& c : cases)
    {
        GateExpanderConfig config = gateConfig();
        config.mode = c.mode;
        config.enabled = c.enabled;
        config.ratio = c.ratio;
        config.rangeDb = c.rangeDb;
        GateExpanderModel<float> model;
        model.setConfig(config);
        // Answered right after setConfig, with no prepare. A gate at ratio 1 still attenuates,
        // while an expander does not; a range of 0 or a disabled unit is neutral in either mode.
        EXPECT_EQ(model.isIdentityTarget(), c.identity)
            << static_cast<int>(c.mode) << " " << c.enabled << " " << c.ratio << " " << c.rangeDb;
    }
}

TEST(GateExpanderModel, SetConfigFallsBackAndClamps)
{
    GateExpanderConfig wild;
    wild.thresholdDbfs = nan;
    wild.hysteresisDb = inf;
    wild.attackMs = nan;
    wild.holdMs = -inf;
    wild.releaseMs = nan;
    wild.rangeDb = nan;
    wild.ratio = nan;
    wild.mode = static_cast<GateMode>(5);
    wild.sidechainSource = static_cast<SidechainSource>(3);
    GateExpanderModel<double> model;
    model.setConfig(wild);
    // NaN, infinities and out-of-range enum values must all fall back to the default of their
    // field, leaving the whole config equal to a default-built one.
    EXPECT_EQ(model.sanitisedConfig(), GateExpanderConfig {});

    GateExpanderConfig far;
    far.thresholdDbfs = 3.0;
    far.hysteresisDb = 20.0;
    far.attackMs = 0.0;
    far.holdMs = 900.0;
    far.releaseMs = 1.0;
    far.rangeDb = 100.0;
    far.ratio = 0.5;
    far.mode = GateMode::gate;
    far.sidechainSource = SidechainSource::external;
    model.setConfig(far);
    const GateExpanderConfig& clamped = model.sanitisedConfig();
    // Finite values outside their ranges are clamped, not replaced: the threshold goes to at most
    // 0, the hysteresis to 12, the attack to at least 0.1 ms, the hold to 500 ms, the release to
    // at least 10 ms, the range to 80 and the ratio to at least 1.
    EXPECT_EQ(clamped.thresholdDbfs, 0.0);
    EXPECT_EQ(clamped.hysteresisDb, 12.0);
    EXPECT_EQ(clamped.attackMs, 0.1);
    EXPECT_EQ(clamped.holdMs, 500.0);
    EXPECT_EQ(clamped.releaseMs, 10.0);
    EXPECT_EQ(clamped.rangeDb, 80.0);
    EXPECT_EQ(clamped.ratio, 1.0);
    EXPECT_EQ(clamped.mode, GateMode::gate);
    EXPECT_EQ(clamped.sidechainSource, SidechainSource::external);
}
} // namespace
} // namespace tvo::dsp
