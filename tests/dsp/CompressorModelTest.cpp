/*
 * Tests the compressor's static curve function and the CompressorModel class. Each model test
 * builds a config, calls setConfig before prepare (rate, 512, channel count), then drives constant
 * or programme signals through runConstant or process and reads the reduction readouts, identity
 * flags or sanitised config. Expected values are worked out in closed form from per-sample
 * one-pole coefficients exp(-1 / time-in-samples), so most checks hold to 1e-9 or tighter. Some
 * tests call setConfig again on a running model to check glides, fades and how long the detectors
 * hold on.
 */
#include "dsp/CompressorModel.h"
#include "tests/dsp/DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace tvo::dsp
{
namespace
{
using test::ChannelBlock;
using test::dbToGain;
using test::runConstant;

// NaN and infinity are fed to both the curve function and setConfig to check that non-finite input
// is replaced by fallbacks.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Threshold -18, ratio 4, hard knee: a DC level of -10 dBFS is reduced by
// exactly 0.75 * 8 = 6 dB, anything at or below -18 dBFS not at all.
CompressorConfig hardKneeConfig()
{
    CompressorConfig c;
    c.enabled = true;
    c.thresholdDbfs = -18.0;
    c.ratio = 4.0;
    c.kneeDb = 0.0;
    // With the attack coefficient exp(-1 / (attackMs * 0.001 * rate)), 0.1 ms at 8000 Hz gives
    // exp(-1.25), about 0.287 per sample. Long runs therefore settle on the curve within a few
    // dozen samples.
    c.attackMs = 0.1;
    // At 8000 Hz a 20 ms release decays by exp(-1 / 160) per sample, the factor used in the peak
    // readout test.
    c.releaseMs = 20.0;
    return c;
}

// The float instance is used only by the overflow test. EXPECT_TRUE reports a failed prepare but
// still returns the model, so the test goes on.
template <typename T = double>
CompressorModel<T> preparedCompressor(const CompressorConfig& config, double rate, std::size_t channels)
{
    CompressorModel<T> model;
    model.setConfig(config);
    EXPECT_TRUE(model.prepare(rate, 512, channels));
    return model;
}

// A deterministic programme signal: two detuned tones whose level swings
// across the threshold every few milliseconds.
std::vector<double> programme(std::size_t samples, double rate, double phase)
{
    std::vector<double> signal(samples);
    for (std::size_t i = 0; i < samples; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        // The level in dB swings between -30 and -3 at 7 Hz. The tone weights 0.7 and 0.3 sum to
        // 1, so the peak never exceeds that level.
        const double level = dbToGain(-30.0 + 27.0 * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 7.0 * t)));
        signal[i] = level
                    * (0.7 * std::sin(2.0 * std::numbers::pi * 220.0 * t + phase)
                       + 0.3 * std::sin(2.0 * std::numbers::pi * 3170.0 * t));
    }
    return signal;
}

TEST(CompressorCurve, MatchesTheCurveTable)
{
    struct Case
    {
        double level, threshold, ratio, knee, expected;
    };
    // Inside the knee the expected value is (1 - 1/ratio) * (level - threshold + knee/2)^2 / (2 *
    // knee). For level -16, threshold -18, knee 6 that is 0.75 * 5^2 / 12. Above the knee it is (1
    // - 1/ratio) * (level - threshold), so -10 over -18 at ratio 4 gives 6.
    const Case cases[] {
        { -10.0, -18.0, 4.0, 0.0, 6.0 },
        { -10.0, -18.0, 4.0, 6.0, 6.0 },             // above the knee: the straight line
        { -18.0, -18.0, 4.0, 6.0, 0.75 * 9.0 / 12.0 }, // knee centre
        { -16.0, -18.0, 4.0, 6.0, 0.75 * 25.0 / 12.0 },
        { -21.0, -18.0, 4.0, 6.0, 0.0 },              // lower knee edge
        { -10.0, -18.0, 0.5, 0.0, 0.0 },              // ratio below 1: no reduction
        { -10.0, -18.0, 40.0, 0.0, 0.95 * 8.0 },      // ratio limited to 20
        { -18.0, -18.0, 2.0, 20.0, 0.5 * 36.0 / 24.0 }, // knee limited to 12
        { -10.0, -18.0, 2.0, -3.0, 4.0 },             // negative knee: hard
        { 10.0, 5.0, 2.0, 0.0, 5.0 },                 // threshold limited to 0
        { -50.0, -70.0, 2.0, 0.0, 5.0 },              // threshold limited to -60
        { 7000.0, 0.0, 2.0, 0.0, 3200.0 },            // level limited to 6400
        { nan, -18.0, 4.0, 0.0, 0.0 },
        { inf, -18.0, 4.0, 0.0, 0.0 },                // non-finite level reads -240
        { -10.0, nan, nan, nan, 4.0 },                // threshold -18, ratio 2, knee 6
    };
    // The inputs are printed on failure, because several rows share the same expected value.
    for (const Case& c : cases)
        EXPECT_NEAR(compressorTargetAttenuationDb(c.level, c.threshold, c.ratio, c.knee), c.expected, 1e-12)
            << c.level << " " << c.threshold << " " << c.ratio << " " << c.knee;
}

TEST(CompressorCurve, IsContinuousInValueAndSlopeAtTheKneeEdges)
{
    // The knee is quadratic with curvature slope/knee, so a one-sided difference with step h is
    // off by at most about 0.95 * 1e-6 / 2. That is well inside the 1e-5 tolerance even at knee 1.
    constexpr double h = 1e-6;
    for (double threshold : { -40.0, -18.0, 0.0 })
        for (double ratio : { 1.5, 4.0, 20.0 })
            for (double knee : { 1.0, 6.0, 12.0 })
            {
                const double slope = 1.0 - 1.0 / ratio;
                const auto curve = [&](double level) {
                    return compressorTargetAttenuationDb(level, threshold, ratio, knee);
                };
                // At the lower edge the curve must leave flat (slope 0). At the upper edge it must
                // join the straight line of slope 1 - 1/ratio.
                for (const auto& [edge, slopeThere] : { std::pair { threshold - knee / 2.0, 0.0 },
                                                        std::pair { threshold + knee / 2.0, slope } })
                {
                    // Points 1e-9 either side of an edge must agree, which rules out a jump
                    // between the branches.
                    EXPECT_NEAR(curve(edge + 1e-9), curve(edge - 1e-9), 1e-8);
                    EXPECT_NEAR((curve(edge) - curve(edge - h)) / h, slopeThere, 1e-5);
                    EXPECT_NEAR((curve(edge + h) - curve(edge)) / h, slopeThere, 1e-5);
                }
            }
}

TEST(CompressorModel, SteadyReductionOnDcIsTheDrawnCurve)
{
    constexpr double rate = 8000.0;
    // This makes 2 x 3 x 4 x 3 x 6 = 432 freshly prepared models. Ratio 1 expects zero reduction
    // at every level, and the 1e-4 offset lands just above the threshold.
    for (auto detector : { CompressorDetector::peak, CompressorDetector::rms })
        for (double threshold : { -40.0, -18.0, -6.0 })
            for (double ratio : { 1.0, 2.0, 4.0, 20.0 })
                for (double knee : { 0.0, 6.0, 12.0 })
                    for (double overDb : { -8.0, -2.0, 0.0, 1e-4, 3.0, 12.0 })
                    {
                        CompressorConfig config = hardKneeConfig();
                        config.detector = detector;
                        config.thresholdDbfs = threshold;
                        config.ratio = ratio;
                        config.kneeDb = knee;
                        auto model = preparedCompressor(config, rate, 2);
                        const double levelDb = threshold + overDb;
                        const double x = dbToGain(levelDb);

                        // 6000 samples is 0.75 s at 8000 Hz. That is long enough for both
                        // detectors on DC, since the RMS mean square also settles to x^2, whose
                        // root is x.
                        const auto out = runConstant(model, { x, x }, 6000);

                        // Independent of the model: the curve is what the editor draws.
                        const double expected = compressorTargetAttenuationDb(levelDb, threshold, ratio, knee);
                        SCOPED_TRACE(testing::Message() << "detector " << static_cast<int>(detector) << " threshold "
                                                        << threshold << " ratio " << ratio << " knee " << knee
                                                        << " level " << levelDb);
                        EXPECT_NEAR(model.gainReductionDb(0), expected, 1e-6);
                        EXPECT_NEAR(model.gainReductionDb(1), expected, 1e-6);
                        // The tolerance scales with x, so quiet and loud cases are held to the
                        // same relative error of 1e-7.
                        EXPECT_NEAR(out.channel(1).back(), x * dbToGain(-expected), x * 1e-7);
                    }
}

TEST(CompressorModel, StepReductionFollowsAttackThenRelease)
{
    constexpr double rate = 48000.0;
    CompressorConfig config = hardKneeConfig();
    config.attackMs = 10.0;
    config.releaseMs = 100.0;
    auto model = preparedCompressor(config, rate, 1);
    // These give 480 and 4800 samples. After 480 samples of attack the reduction should be 6 * (1
    // - e^-1), about 3.79 dB.
    const double attackSamples = 0.010 * rate;
    const double releaseSamples = 0.100 * rate;

    // -40 dBFS is far below the -18 threshold, so the reduction must be exactly zero, not merely
    // small.
    runConstant(model, { dbToGain(-40.0) }, 2000);
    EXPECT_EQ(model.gainReductionDb(), 0.0);

    std::size_t done = 0;
    // The counts are cumulative: each pass runs only n - done more samples. The formula is
    // therefore checked at the total n since the step.
    for (std::size_t n : { 1, 10, 480, 2000, 48000 })
    {
        runConstant(model, { dbToGain(-10.0) }, n - done);
        done = n;
        EXPECT_NEAR(model.gainReductionDb(), 6.0 * (1.0 - std::exp(-static_cast<double>(n) / attackSamples)), 1e-9)
            << n;
    }
    // After 48000 samples (100 attack time constants) the reduction is 6 dB to far below 1e-9. The
    // release curve can therefore start from exactly 6.
    done = 0;
    for (std::size_t n : { 1, 100, 4800, 20000 })
    {
        runConstant(model, { dbToGain(-40.0) }, n - done);
        done = n;
        // At 4800 samples of release this expects 6 / e, about 2.21 dB.
        EXPECT_NEAR(model.gainReductionDb(), 6.0 * std::exp(-static_cast<double>(n) / releaseSamples), 1e-9) << n;
    }
}

TEST(CompressorModel, RmsDetectorAveragesOverTenMilliseconds)
{
    constexpr double rate = 8000.0;
    CompressorConfig config = hardKneeConfig();
    config.detector = CompressorDetector::rms;
    config.thresholdDbfs = -60.0;
    config.ratio = 2.0;
    auto model = preparedCompressor(config, rate, 1);
    const double x = 0.5;

    // The mean square of a DC step rises as x^2 (1 - e^(-n / 10 ms)); the
    // reduction follows the curve of its root through the attack smoother.
    const double attack = std::exp(-1.0 / (0.1 * 0.001 * rate));
    // This mirrors the model's attack smoother sample by sample. The step sets the target and the
    // one-pole follows it.
    double expected = 0.0;
    for (std::size_t n = 1; n <= 240; ++n)
    {
        // The averaging constant is 0.01 * 8000 = 80 samples. At n = 80 the level is 0.5 * sqrt(1
        // - e^-1), about 0.3975, or -8.0 dBFS. Threshold -60 at ratio 2 then targets about 26 dB.
        const double level = x * std::sqrt(1.0 - std::exp(-static_cast<double>(n) / (0.01 * rate)));
        const double target = 0.5 * (20.0 * std::log10(level) + 60.0);
        expected = attack * expected + (1.0 - attack) * target;
        runConstant(model, { x }, 1);
        if (n == 40 || n == 80 || n == 240)
        {
            EXPECT_NEAR(model.gainReductionDb(), expected, 1e-9) << n;
        }
    }
}

TEST(CompressorModel, ProgrammeReleaseHoldsThirtyPercentThenFallsOverASecond)
{
    constexpr double rate = 8000.0;
    // The per-sample factors are exp(-1/800) for the 100 ms release and exp(-1/8000) for the 1 s
    // programme fall.
    const double release = std::exp(-1.0 / (0.1 * rate));
    const double fall = std::exp(-1.0 / rate);
    for (auto mode : { CompressorReleaseMode::manual, CompressorReleaseMode::programme })
    {
        CompressorConfig config = hardKneeConfig();
        config.releaseMs = 100.0;
        config.releaseMode = mode;
        auto model = preparedCompressor(config, rate, 1);
        runConstant(model, { dbToGain(-10.0) }, static_cast<std::size_t>(4.0 * rate)); // held 6 dB

        std::size_t done = 0;
        for (double seconds : { 0.05, 0.2, 0.5, 1.0, 2.0 })
        {
            // The check points fall at 400, 1600, 4000, 8000 and 16000 samples after the input
            // drops.
            const auto n = static_cast<std::size_t>(seconds * rate);
            runConstant(model, { dbToGain(-40.0) }, n - done);
            done = n;

            // The reduction decays as 6 r^n; the programme envelope, from its
            // held 6 dB, follows it with the 1 s fall: closed form of the
            // one-pole driven by that decay.
            const double k = static_cast<double>(n);
            const double reduction = 6.0 * std::pow(release, k);
            const double envelope = 6.0 * std::pow(fall, k)
                                    + 6.0 * (1.0 - fall) * release * (std::pow(fall, k) - std::pow(release, k))
                                          / (fall - release);
            const double expected
                = mode == CompressorReleaseMode::programme ? std::max(reduction, 0.3 * envelope) : reduction;
            EXPECT_NEAR(model.gainReductionDb(), expected, 1e-6)
                << "mode " << static_cast<int>(mode) << " at " << seconds;
        }
    }
}

TEST(CompressorModel, StereoLinkBlendsEachChannelTowardsTheLinkedReduction)
{
    struct Case
    {
        double link, expected0, expected1;
    };
    // The quiet channel's own reduction is 0 and the linked value here is the loud channel's 6 dB.
    // Link 0.5 gives 3 dB, a straight blend in dB. The loud channel stays at 6 dB in every case.
    for (const Case& c : { Case { 0.0, 6.0, 0.0 }, Case { 0.5, 6.0, 3.0 }, Case { 1.0, 6.0, 6.0 } })
    {
        CompressorConfig config = hardKneeConfig();
        config.stereoLink = c.link;
        auto model = preparedCompressor(config, 8000.0, 2);
        const double loud = dbToGain(-10.0), quiet = dbToGain(-40.0);

        const auto out = runConstant(model, { loud, quiet }, 4000);

        EXPECT_NEAR(model.gainReductionDb(0), c.expected0, 1e-9) << c.link;
        EXPECT_NEAR(model.gainReductionDb(1), c.expected1, 1e-9) << c.link;
        // The outputs are checked as well, so the readout and the gain actually applied must
        // agree.
        EXPECT_NEAR(out.channel(0).back(), loud * dbToGain(-c.expected0), 1e-12);
        EXPECT_NEAR(out.channel(1).back(), quiet * dbToGain(-c.expected1), 1e-12);
    }
}

TEST(CompressorModel, ExternalSidechainDrivesTheChannels)
{
    struct Case
    {
        std::vector<double> sidechainDb;
        double expected0, expected1;
    };
    // Link 0: with a mono sidechain both channels follow its one detector;
    // with a stereo sidechain each channel follows its own sidechain channel.
    for (const Case& c : { Case { { -10.0 }, 6.0, 6.0 }, Case { { -10.0, -40.0 }, 6.0, 0.0 } })
    {
        CompressorConfig config = hardKneeConfig();
        config.stereoLink = 0.0;
        config.sidechainSource = SidechainSource::external;
        auto model = preparedCompressor(config, 8000.0, 2);
        std::vector<double> sidechainValues;
        for (double db : c.sidechainDb)
            sidechainValues.push_back(dbToGain(db));

        // The main inputs at -40 and -45 dBFS are below the threshold, so any reduction comes from
        // the sidechain. Eight blocks of 500 samples make 0.5 s at 8000 Hz.
        for (int block = 0; block < 8; ++block)
        {
            ChannelBlock<double> io({ dbToGain(-40.0), dbToGain(-45.0) }, 500);
            const ChannelBlock<double> sidechain(sidechainValues, 500);
            // The sidechain's channel count is passed separately from the main count of 2. The
            // mono and stereo cases therefore differ only in that argument.
            model.process(io.io(), 2, 500, sidechain.in(), sidechain.channels());
        }
        EXPECT_NEAR(model.gainReductionDb(0), c.expected0, 1e-9);
        EXPECT_NEAR(model.gainReductionDb(1), c.expected1, 1e-9);
    }
}

TEST(CompressorModel, MonoRunsLikeStereoWithTwoIdenticalChannels)
{
    constexpr double rate = 48000.0;
    CompressorConfig config = hardKneeConfig();
    config.kneeDb = 6.0;
    config.detector = CompressorDetector::rms;
    config.releaseMode = CompressorReleaseMode::programme;
    // Every non-default path is switched on (knee, RMS, programme release, partial link, mix,
    // makeup, sidechain high-pass). This way the comparison covers them all.
    config.stereoLink = 0.3;
    config.mix = 0.7;
    config.makeupDb = 3.0;
    config.sidechainHighPassEnabled = true;
    auto mono = preparedCompressor(config, rate, 1);
    auto stereo = preparedCompressor(config, rate, 2);

    const auto signal = programme(24000, rate, 0.0);
    std::vector<double> monoOut = signal, left = signal, right = signal;
    // The signal runs as 50 blocks of 480 samples, 10 ms each at 48000 Hz. ASSERT_EQ demands
    // bitwise equal readouts after every block, not just at the end.
    for (std::size_t start = 0; start < signal.size(); start += 480)
    {
        double* monoIo[] { monoOut.data() + start };
        double* stereoIo[] { left.data() + start, right.data() + start };
        mono.process(monoIo, 1, 480);
        stereo.process(stereoIo, 2, 480);
        ASSERT_EQ(mono.gainReductionDb(0), stereo.gainReductionDb(0));
        ASSERT_EQ(mono.peakAppliedGainReductionDb(), stereo.peakAppliedGainReductionDb());
    }
    // This makes sure the signal really crosses the threshold, so equal outputs are not just two
    // untouched copies.
    EXPECT_GT(mono.peakAppliedGainReductionDb(), 1.0);
    EXPECT_EQ(monoOut, left);
    EXPECT_EQ(monoOut, right);
}

TEST(CompressorModel, DetectorHighPassIsLimitedToPointFourFiveOfTheRate)
{
    // One sample of a unit step: the one-pole high-pass lets 1/(1 + g) through,
    // g = tan(pi f / rate); ratio 20 from -60 dBFS turns that into a reduction
    // after a near-instant attack.
    constexpr double rate = 800.0;
    struct Case
    {
        double setHz, effectiveHz;
    };
    // The limit is 0.45 * 800 = 360 Hz, so a 400 Hz setting behaves as 360. The 100 and 20 Hz
    // settings are below the limit and pass unchanged.
    for (const Case& c : { Case { 400.0, 360.0 }, Case { 100.0, 100.0 }, Case { 20.0, 20.0 } })
    {
        CompressorConfig config = hardKneeConfig();
        config.thresholdDbfs = -60.0;
        config.ratio = 20.0;
        config.sidechainHighPassEnabled = true;
        config.sidechainHighPassHz = c.setHz;
        auto model = preparedCompressor(config, rate, 1);

        runConstant(model, { 1.0 }, 1);

        const double g = std::tan(std::numbers::pi * c.effectiveHz / rate);
        const double attack = std::exp(-1.0 / (0.1 * 0.001 * rate));
        // For 360 Hz, g = tan(0.45 pi), about 6.31. The filter lets through about 0.137, or -17.3
        // dBFS, which targets 0.95 * 42.7 dB. One attack step of 1 - e^-1.25 gives about 29 dB.
        const double expected = (1.0 - attack) * 0.95 * (20.0 * std::log10(1.0 / (1.0 + g)) + 60.0);
        EXPECT_NEAR(model.gainReductionDb(), expected, 1e-9) << c.setHz;
    }
}

TEST(CompressorModel, DetectorHighPassIgnoresDc)
{
    CompressorConfig config = hardKneeConfig();
    config.sidechainHighPassEnabled = true;
    auto filtered = preparedCompressor(config, 48000.0, 1);
    config.sidechainHighPassEnabled = false;
    auto plain = preparedCompressor(config, 48000.0, 1);

    runConstant(filtered, { dbToGain(-10.0) }, 48000);
    runConstant(plain, { dbToGain(-10.0) }, 48000);

    // A high-passed DC input decays to nothing in the detector, so after 1 s almost no reduction
    // is left. The unfiltered model holds the full 6 dB.
    EXPECT_LT(filtered.gainReductionDb(), 1e-3);
    EXPECT_NEAR(plain.gainReductionDb(), 6.0, 1e-9);
}

TEST(CompressorModel, SettingsGlideOverTwentyMilliseconds)
{
    struct Case
    {
        double rate;
        std::size_t rampLength;
    };
    // Each ramp is 0.02 * rate samples.
    for (const Case& c : { Case { 44100.0, 882 }, Case { 48000.0, 960 }, Case { 192000.0, 3840 } })
    {
        CompressorConfig config = hardKneeConfig();
        // Ratio 1 keeps the detector out of it, so only the makeup change from 0 to 6 dB moves the
        // output.
        config.ratio = 1.0;
        auto model = preparedCompressor(config, c.rate, 1);
        config.makeupDb = 6.0;
        model.setConfig(config);

        const double x = 0.1;
        const std::size_t half = c.rampLength / 2;
        auto out = runConstant(model, { x }, half);
        // The glide is linear in dB. At 44100 Hz, 441 of 882 samples gives 3 dB.
        const double halfwayDb = 6.0 * static_cast<double>(half) / static_cast<double>(c.rampLength);
        EXPECT_NEAR(out.channel(0).back(), x * dbToGain(halfwayDb), 1e-12);
        out = runConstant(model, { x }, c.rampLength - half - 1);
        // One sample before the ramp ends the gain must still differ from the target. On the last
        // sample it must equal the target exactly, so the ramp neither ends early nor overshoots.
        EXPECT_NE(out.channel(0).back(), x * std::pow(10.0, 6.0 / 20.0));
        out = runConstant(model, { x }, 1);
        EXPECT_EQ(out.channel(0).back(), x * std::pow(10.0, 6.0 / 20.0)) << c.rate;
    }
}

TEST(CompressorModel, SwitchingOffFadesToDryInSixtyFourSamplesThenIsExact)
{
    auto model = preparedCompressor(hardKneeConfig(), 48000.0, 2);
    const double x = dbToGain(-10.0);
    // The channels are x and -x, so sign handling in the fade shows up in the output.
    runConstant(model, { x, -x }, 4800);
    ASSERT_NEAR(model.gainReductionDb(), 6.0, 1e-9);

    CompressorConfig off = hardKneeConfig();
    off.enabled = false;
    model.setConfig(off);
    // The target is identity as soon as setConfig returns, but exact identity waits until the fade
    // has finished.
    EXPECT_TRUE(model.isIdentityTarget());
    EXPECT_FALSE(model.isExactIdentity());

    const auto fade = runConstant(model, { x, -x }, 64);
    for (std::size_t k = 1; k <= 64; ++k)
    {
        // The wet weight falls linearly to 0 at sample 64, where the output is exactly the dry
        // input x.
        const double wet = 1.0 - static_cast<double>(k) / 64.0;
        EXPECT_NEAR(fade.channel(0)[k - 1], x * (dbToGain(-6.0) * wet + 1.0 - wet), 1e-9) << k;
    }
    EXPECT_EQ(fade.channel(0).back(), x);
    EXPECT_TRUE(model.isExactIdentity());

    const auto signal = programme(2000, 48000.0, 0.3);
    std::vector<double> left = signal, right = signal;
    double* io[] { left.data(), right.data() };
    model.process(io, 2, signal.size());
    EXPECT_EQ(left, signal);
    EXPECT_EQ(right, signal);
}

TEST(CompressorModel, NeutralSettingsPassTheSignalBitForBit)
{
    struct Case
    {
        const char* name;
        void (*edit)(CompressorConfig&);
        bool detectorsReduce; // the detectors still run and report
    };
    // Each edit is a captureless lambda converted to the function pointer. Only mix 0 keeps a
    // non-zero detector reading, since the compressor is still working but nothing of it is mixed
    // in.
    const Case cases[] {
        { "mix 0", [](CompressorConfig& c) { c.mix = 0.0; }, true },
        { "ratio 1, makeup 0", [](CompressorConfig& c) { c.ratio = 1.0; }, false },
        { "off", [](CompressorConfig& c) { c.enabled = false; }, false },
    };
    for (const Case& c : cases)
    {
        CompressorConfig config = hardKneeConfig();
        config.releaseMode = CompressorReleaseMode::programme;
        c.edit(config);
        auto model = preparedCompressor(config, 48000.0, 2);
        EXPECT_TRUE(model.isIdentityTarget()) << c.name;

        const auto signal = programme(9600, 48000.0, 1.0);
        std::vector<double> left = signal, right = signal;
        double* io[] { left.data(), right.data() };
        model.process(io, 2, signal.size());

        EXPECT_EQ(left, signal) << c.name;
        EXPECT_EQ(right, signal) << c.name;
        EXPECT_EQ(model.gainReductionDb() > 0.0, c.detectorsReduce) << c.name;
        // The applied readout stays zero in all three cases, even when the detectors report
        // reduction.
        EXPECT_EQ(model.appliedGainReductionDb(), 0.0) << c.name;
        EXPECT_EQ(model.isExactIdentity(), true) << c.name;
    }
}

TEST(CompressorModel, ExactIdentityWaitsForTheDetectorsToLetGo)
{
    CompressorConfig config = hardKneeConfig();
    config.releaseMode = CompressorReleaseMode::programme;
    auto model = preparedCompressor(config, 8000.0, 1);
    // One second at -10 dBFS builds the full 6 dB in both the reduction and the programme
    // envelope.
    runConstant(model, { dbToGain(-10.0) }, 8000);

    config.ratio = 1.0;
    model.setConfig(config);
    EXPECT_TRUE(model.isIdentityTarget());
    runConstant(model, { dbToGain(-10.0) }, 2000);
    EXPECT_FALSE(model.isExactIdentity()); // ratio settled, programme envelope still held

    // The 1 s programme envelope needs about 30 s to fall from 6 dB to 1e-12.
    runConstant(model, { dbToGain(-10.0) }, 8000 * 40, 8000);
    EXPECT_TRUE(model.isExactIdentity());
    const auto out = runConstant(model, { dbToGain(-10.0) }, 16);
    EXPECT_EQ(out.channel(0).back(), dbToGain(-10.0));
}

TEST(CompressorModel, MakeupWithoutReductionScalesByTheMix)
{
    for (double mix : { 1.0, 0.5 })
    {
        CompressorConfig config = hardKneeConfig();
        config.ratio = 1.0;
        config.makeupDb = 6.0;
        config.mix = mix;
        auto model = preparedCompressor(config, 48000.0, 1);
        // A non-zero makeup alone is enough to keep the model from being an identity target.
        EXPECT_FALSE(model.isIdentityTarget());

        const auto out = runConstant(model, { 0.25 }, 100);

        // At mix 0.5 the gain is 0.5 * 1.995 + 0.5, about 1.50. Makeup is blended like the wet
        // signal.
        EXPECT_NEAR(out.channel(0).back(), 0.25 * (dbToGain(6.0) * mix + 1.0 - mix), 1e-15) << mix;
        EXPECT_EQ(model.gainReductionDb(), 0.0);
    }
}

TEST(CompressorModel, ReportsTheReductionHeardAfterTheMix)
{
    // Threshold -18, ratio 4, DC at -2 dBFS: a steady 12 dB.
    for (double mix : { 1.0, 0.5 })
    {
        CompressorConfig config = hardKneeConfig();
        config.mix = mix;
        auto model = preparedCompressor(config, 8000.0, 2);
        runConstant(model, { dbToGain(-2.0), dbToGain(-2.0) }, 4000);

        // At mix 0.5 the 12 dB wet gain of 10^-0.6 (about 0.251) blends to about 0.626. The
        // applied reduction is therefore about 4.07 dB while the detector still reads 12.
        const double heard = mix == 1.0 ? 12.0 : -20.0 * std::log10(0.5 * std::pow(10.0, -0.6) + 0.5);
        EXPECT_NEAR(model.gainReductionDb(), 12.0, 1e-9);
        EXPECT_NEAR(model.peakAppliedGainReductionDb(), heard, 1e-9) << mix;
        EXPECT_NEAR(model.appliedGainReductionDb(), heard, 1e-9) << mix;
    }
    // This pins the blended figure, so a slip in the formula above cannot pass unnoticed.
    EXPECT_NEAR(-20.0 * std::log10(0.5 * std::pow(10.0, -0.6) + 0.5), 4.07, 0.005);
}

TEST(CompressorModel, PeakReductionIsTheLargestOfTheCall)
{
    auto model = preparedCompressor(hardKneeConfig(), 8000.0, 1);
    runConstant(model, { dbToGain(-2.0) }, 4000); // 12 dB
    std::vector<double> falling(800, dbToGain(-40.0));
    double* io[] { falling.data() };
    model.process(io, 1, falling.size());

    // Release only falls, so the largest reduction in the call is on its first sample: 12 *
    // e^(-1/160), about 11.93 dB.
    EXPECT_NEAR(model.peakAppliedGainReductionDb(), 12.0 * std::exp(-1.0 / (0.020 * 8000.0)), 1e-9);
    // After 800 samples the reduction is 12e^-5, about 0.081 dB.
    EXPECT_LT(model.gainReductionDb(), 0.1);

    // A zero-length call resets the peak readout to 0, so the peak covers only the most recent
    // call.
    model.process(io, 1, 0);
    EXPECT_EQ(model.peakAppliedGainReductionDb(), 0.0);
}

TEST(CompressorModel, SetConfigFallsBackAndClamps)
{
    CompressorConfig wild;
    wild.thresholdDbfs = nan;
    wild.ratio = inf;
    wild.kneeDb = -inf;
    wild.attackMs = nan;
    wild.releaseMs = nan;
    wild.makeupDb = nan;
    wild.mix = nan;
    wild.stereoLink = nan;
    wild.sidechainHighPassHz = nan;
    // Out-of-range enum values, like the NaN and infinite numbers, fall back to the default
    // config. Only the boolean high-pass flag is kept.
    wild.detector = static_cast<CompressorDetector>(7);
    wild.releaseMode = static_cast<CompressorReleaseMode>(-1);
    wild.sidechainSource = static_cast<SidechainSource>(2);
    wild.sidechainHighPassEnabled = true;

    CompressorModel<double> model;
    model.setConfig(wild);
    CompressorConfig expected;
    expected.sidechainHighPassEnabled = true;
    EXPECT_EQ(model.sanitisedConfig(), expected);

    CompressorConfig far;
    far.thresholdDbfs = -100.0;
    // Ratio 0.5 is clamped up to 1 here, whereas the curve function treats a ratio below 1 as no
    // reduction.
    far.ratio = 0.5;
    far.kneeDb = 30.0;
    far.attackMs = 0.0;
    far.releaseMs = 5000.0;
    far.makeupDb = 40.0;
    far.mix = -1.0;
    far.stereoLink = 2.0;
    far.sidechainHighPassHz = 1000.0;
    far.detector = CompressorDetector::rms;
    far.releaseMode = CompressorReleaseMode::programme;
    far.sidechainSource = SidechainSource::external;
    model.setConfig(far);
    const CompressorConfig& clamped = model.sanitisedConfig();
    EXPECT_EQ(clamped.thresholdDbfs, -60.0);
    EXPECT_EQ(clamped.ratio, 1.0);
    EXPECT_EQ(clamped.kneeDb, 12.0);
    EXPECT_EQ(clamped.attackMs, 0.1);
    EXPECT_EQ(clamped.releaseMs, 3000.0);
    EXPECT_EQ(clamped.makeupDb, 24.0);
    EXPECT_EQ(clamped.mix, 0.0);
    EXPECT_EQ(clamped.stereoLink, 1.0);
    // The config clamp caps the high-pass at 400 Hz. The model still limits the frequency it uses
    // to 0.45 of the rate.
    EXPECT_EQ(clamped.sidechainHighPassHz, 400.0);
    EXPECT_EQ(clamped.detector, CompressorDetector::rms);
    EXPECT_EQ(clamped.releaseMode, CompressorReleaseMode::programme);
    EXPECT_EQ(clamped.sidechainSource, SidechainSource::external);
}

TEST(CompressorModel, FloatMakeupOverflowIsHeldAtTheLargestFloat)
{
    CompressorConfig config = hardKneeConfig();
    config.ratio = 1.0;
    // 24 dB is a gain of about 15.85, so 3e38 and the largest float overflow float range while
    // 1e37 does not.
    config.makeupDb = 24.0;
    auto model = preparedCompressor<float>(config, 48000.0, 2);
    ChannelBlock<float> block({ 0.0, 0.0 }, 3);
    block.at(0, 0) = 3.0e38f;
    block.at(1, 0) = -3.0e38f;
    block.at(0, 1) = std::numeric_limits<float>::max();
    block.at(1, 1) = 1.0e37f;

    model.process(block.io(), 2, 3);

    constexpr float largest = 3.4028234663852886e38f;
    EXPECT_EQ(block.at(0, 0), largest);
    EXPECT_EQ(block.at(1, 0), -largest);
    EXPECT_EQ(block.at(0, 1), largest);
    // 1e37 * 15.85 is about 1.585e38, which fits in a float. The expected value is formed in
    // double and rounded once.
    EXPECT_EQ(block.at(1, 1), static_cast<float>(static_cast<double>(1.0e37f) * std::pow(10.0, 24.0 / 20.0)));
}

TEST(CompressorModel, ReadoutsOfAChannelBeyondThePreparedCountAreZero)
{
    // 800 samples is 0.1 s at 8000 Hz, ample for the 0.1 ms attack to settle on 6 dB.
    auto model = preparedCompressor(hardKneeConfig(), 8000.0, 1);
    runConstant(model, { dbToGain(-10.0) }, 800);
    EXPECT_NEAR(model.gainReductionDb(0), 6.0, 1e-6);
    EXPECT_EQ(model.gainReductionDb(1), 0.0);
    // With no argument the readout here matches channel 0.
    EXPECT_EQ(model.gainReductionDb(), model.gainReductionDb(0));
}
} // namespace
} // namespace tvo::dsp
