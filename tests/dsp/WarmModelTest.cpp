/*
 * Tests the warm colour stage: the input is scaled by drive over a calibration level, bent by a
 * curve that passes the origin with unit slope, scaled back and mixed with the dry signal by an
 * amount, between matching pre- and post-emphasis shelves and an optional DC blocker.
 * curveByFormula restates the curve in long double so that outputs can be predicted independently
 * of the model, and helpers build prepared models and drive them with constant or programme input.
 * The tests pin the preparation and clamping rules, exact identity at amount zero,
 * stereo-versus-mono and instruction-set agreement, the 20 ms glides of drive and amount, that
 * calibration, emphasis and the DC blocker change only at prepare, rejection of invalid calls, and
 * allocation-free processing.
 */
#include "dsp/WarmModel.h"

#include "tests/dsp/ChannelBuffers.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>
#include <vector>

namespace tvo::dsp
{
namespace
{
using test::ChannelBuffers;
using test::fillProgramme;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The two curves the colour stages ship with.
constexpr WarmModelCoefficients kInputCurve { 0.08, 0.08, 1 };
// The initialisers fill curveGain and bias, then a third field; the preparation cases reject a
// zero there and accept 1 and 7.
constexpr WarmModelCoefficients kOutputCurve { 0.05, 0.03, 1 };

// The curve written out in long double, independently of the model's code.
double curveByFormula(double x, double k, double b)
{
    // y = (tanh(kx + b) - tanh b) / ((1 - tanh^2 b) k) is zero at x = 0, and its slope there is
    // k(1 - tanh^2 b) / ((1 - tanh^2 b) k) = 1; long double keeps this restatement's own rounding
    // well below the 1e-14 tolerances that compare against it.
    const long double t = std::tanh(static_cast<long double>(b));
    const long double y = (std::tanh(static_cast<long double>(k) * x + b) - t) / ((1.0L - t * t) * k);
    return static_cast<double>(y);
}

double dbToGain(double db)
{
    // For example, -18 dB gives about 0.126 and 6 dB about 1.995.
    return std::pow(10.0, db / 20.0);
}

WarmModelConfig flatConfig(double driveDb, double amount, bool dcBlocker = false)
{
    // Calibration stays at -18 dBFS and emphasis flat, so only drive, amount and the DC blocker
    // vary between the tests that use it.
    return { driveDb, amount, -18.0, WarmEmphasis::flat, dcBlocker };
}

// The config is set before prepare because calibration, emphasis and the DC blocker take effect
// only there; a failed prepare is reported but the model is still returned.
WarmModel<double> preparedModel(const WarmModelConfig& config, std::size_t channels = 1, double rate = 48000.0,
                                std::size_t block = 512, WarmModelCoefficients curve = kInputCurve)
{
    WarmModel<double> model(curve);
    model.setConfig(config);
    EXPECT_TRUE(model.prepare(rate, block, channels));
    return model;
}

// Feeds a constant input in blocks of up to 512 and returns the last output.
double runConstant(WarmModel<double>& model, double x, std::size_t samples)
{
    // One 512-sample buffer matches the block size the helper prepares with by default, and a
    // longer call would be rejected.
    ChannelBuffers<double> io(1, 512);
    double last = x;
    for (std::size_t done = 0; done < samples;)
    {
        const std::size_t block = std::min<std::size_t>(512, samples - done);
        // Processing is in place, so the constant has to be written again before every block.
        std::fill(io[0].begin(), io[0].end(), x);
        model.process(io.get(), 1, block);
        last = io[0][block - 1];
        done += block;
    }
    // With samples = 0 no block runs and x itself is returned.
    return last;
}

TEST(WarmCurve, PassesTheOriginWithUnitSlopeAndBendsAsymmetrically)
{
    for (const auto& curve : { kInputCurve, kOutputCurve })
    {
        const double k = curve.curveGain;
        const double b = curve.bias;
        SCOPED_TRACE(testing::Message() << "k " << k << " b " << b);

        // The curve must map 0 to exactly 0, and the central difference with h = 1e-5 must find a
        // slope of 1 at the origin.
        EXPECT_EQ(warmReference(0.0, k, b), 0.0);
        const double h = 1e-5;
        EXPECT_NEAR((warmReference(h, k, b) - warmReference(-h, k, b)) / (2.0 * h), 1.0, 1e-9);

        // Positive excursions are compressed, negative ones slightly expanded.
        EXPECT_LT(warmReference(1.0, k, b), 1.0);
        EXPECT_LT(warmReference(-1.0, k, b), -1.0);

        // The tolerance grows with |x| so that large arguments are held to a relative rather than
        // an absolute error.
        for (const double x : { -8.0, -1.0, 1e-3, 0.5, 3.0, 20.0 })
            EXPECT_NEAR(warmReference(x, k, b), curveByFormula(x, k, b), 1e-14 * std::max(1.0, std::abs(x)));
    }
}

TEST(WarmModel, PreparesOnlyWithValidCoefficientsAndArguments)
{
    struct Case
    {
        WarmModelCoefficients curve;
        double rate;
        std::size_t block;
        std::size_t channels;
        bool prepares;
    };
    // Rejected inputs include a zero third coefficient, curve gains 0.6 and 0.01 and a bias of 0.3
    // (while 0.5, 0.02 and a bias of -0.25 are accepted), non-finite coefficients, a non-positive
    // or non-finite rate, a zero block, and zero or three channels.
    const Case cases[] {
        { kInputCurve, 48000.0, 512, 2, true },
        { { 0.02, -0.25, 1 }, 48000.0, 512, 1, true },
        { { 0.5, 0.25, 7 }, 48000.0, 1, 1, true },
        { { 0.08, 0.08, 0 }, 48000.0, 512, 2, false },
        { { 0.6, 0.08, 1 }, 48000.0, 512, 2, false },
        { { 0.01, 0.08, 1 }, 48000.0, 512, 2, false },
        { { 0.08, 0.3, 1 }, 48000.0, 512, 2, false },
        { { nan, 0.08, 1 }, 48000.0, 512, 2, false },
        { { 0.08, inf, 1 }, 48000.0, 512, 2, false },
        { kInputCurve, 0.0, 512, 2, false },
        { kInputCurve, -48000.0, 512, 2, false },
        { kInputCurve, nan, 512, 2, false },
        { kInputCurve, inf, 512, 2, false },
        { kInputCurve, 48000.0, 0, 2, false },
        { kInputCurve, 48000.0, 512, 0, false },
        { kInputCurve, 48000.0, 512, 3, false },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        WarmModel<double> model(c.curve);
        model.prepare(48000.0, 16, 1); // a failed preparation must also undo an earlier one
        EXPECT_EQ(model.prepare(c.rate, c.block, c.channels), c.prepares) << "case " << i;
        // isPrepared must report the latest preparation's result, so a failure leaves the model
        // unprepared even after the earlier success.
        EXPECT_EQ(model.isPrepared(), c.prepares) << "case " << i;
    }
}

TEST(WarmModel, SettingsFallBackAndClamp)
{
    struct Case
    {
        WarmModelConfig given;
        double driveDb, amount, calibrationDbfs;
    };
    // A NaN drive, an infinite amount and a -inf calibration fall back to 3, 0.2 and -18; values
    // out of range clamp to 0 .. 18 dB of drive, 0 .. 1 of amount and -24 .. -12 dBFS of
    // calibration; an unlisted emphasis and the DC blocker flag are stored as given.
    const Case cases[] {
        { { nan, inf, -inf, WarmEmphasis::flat, true }, 3.0, 0.2, -18.0 },
        { { 30.0, 2.0, -40.0, WarmEmphasis::flat, true }, 18.0, 1.0, -24.0 },
        { { -1.0, -0.5, -3.0, WarmEmphasis::flat, true }, 0.0, 0.0, -12.0 },
        { { 7.5, 0.25, -20.0, static_cast<WarmEmphasis>(9), false }, 7.5, 0.25, -20.0 },
    };
    for (const Case& c : cases)
    {
        WarmModel<double> model(kInputCurve);
        model.setConfig(c.given);
        EXPECT_EQ(model.config().driveDb, c.driveDb);
        EXPECT_EQ(model.config().amount, c.amount);
        EXPECT_EQ(model.config().calibrationDbfs, c.calibrationDbfs);
        EXPECT_EQ(model.config().emphasis, c.given.emphasis);
        EXPECT_EQ(model.config().dcBlocker, c.given.dcBlocker);
    }
}

TEST(WarmModel, AmountZeroLeavesOutputAndReferenceBitIdentical)
{
    for (const double driveDb : { 0.0, 18.0 })
        for (const auto emphasis : { WarmEmphasis::flat, WarmEmphasis::body, WarmEmphasis::presence })
            for (const double calibration : { -24.0, -12.0 })
                for (const bool dcBlocker : { false, true })
                {
                    // Every combination of drive, emphasis, calibration and DC blocker must reduce
                    // to exact identity when the amount is zero.
                    auto model = preparedModel({ driveDb, 0.0, calibration, emphasis, dcBlocker }, 2);
                    EXPECT_TRUE(model.isExactIdentity());
                    for (std::size_t block = 0; block < 4; ++block)
                    {
                        ChannelBuffers<double> io(2, 512), reference(2, 512);
                        fillProgramme(io, block * 512, 48000.0, 2.0);
                        const auto input = io;
                        model.processWithLinearReference(io.get(), reference.get(), 2, 512);
                        // The output and the reference must equal the input exactly over four
                        // consecutive blocks, so neither filter state nor the curve may leak
                        // through.
                        ASSERT_TRUE(io == input);
                        ASSERT_TRUE(reference == input);
                    }
                }
}

// The stereo path runs both channels in vector lanes, its second half (the
// post-emphasis, the DC blocker and the mix) in four lanes; each channel
// must come out as a mono model gives it, signal and reference, to the bit,
// while the amount glides and when it holds.
TEST(WarmModel, StereoRunsEachChannelAsMonoDoes)
{
    for (const auto emphasis : { WarmEmphasis::flat, WarmEmphasis::body, WarmEmphasis::presence })
        for (const bool dcBlocker : { false, true })
        {
            const WarmModelConfig config { 12.0, 0.6, -18.0, emphasis, dcBlocker };
            auto stereo = preparedModel(config, 2);
            // Two mono models, one per channel, given the same config as the stereo model.
            std::array<WarmModel<double>, 2> mono { preparedModel(config), preparedModel(config) };
            for (std::size_t block = 0; block < 6; ++block)
            {
                // Changing the amount at block 3 starts a glide midway, so both the gliding and
                // the settled amount are compared.
                if (block == 3)
                {
                    WarmModelConfig changed = config;
                    changed.amount = 0.2;
                    stereo.setConfig(changed);
                    for (auto& model : mono)
                        model.setConfig(changed);
                }
                // Blocks of 300 samples, below the prepared 512.
                ChannelBuffers<double> io(2, 300), reference(2, 300);
                fillProgramme(io, block * 300, 48000.0, 2.0);
                // Halving and negating one sample of the second channel makes the channels differ,
                // so swapped or mixed lanes would show.
                io[1][17] = -io[1][17] * 0.5;
                std::array<ChannelBuffers<double>, 2> monoIo { ChannelBuffers<double>(1, 300),
                                                                ChannelBuffers<double>(1, 300) };
                std::array<ChannelBuffers<double>, 2> monoReference { ChannelBuffers<double>(1, 300),
                                                                       ChannelBuffers<double>(1, 300) };
                for (std::size_t c = 0; c < 2; ++c)
                {
                    // Each mono model gets a copy of its channel before the stereo model processes
                    // the same buffer in place.
                    monoIo[c][0] = io[c];
                    mono[c].processWithLinearReference(monoIo[c].get(), monoReference[c].get(), 1, 300);
                }
                stereo.processWithLinearReference(io.get(), reference.get(), 2, 300);
                for (std::size_t c = 0; c < 2; ++c)
                {
                    ASSERT_TRUE(std::equal(io[c].begin(), io[c].end(), monoIo[c][0].begin())) << block << " " << c;
                    ASSERT_TRUE(std::equal(reference[c].begin(), reference[c].end(), monoReference[c][0].begin()))
                        << block << " " << c;
                }
            }
        }
}

// The second half of the stereo path at every instruction-set level the
// processor has, against the baseline.
TEST(WarmTailLanes, EveryInstructionSetLevelGivesTheBitsOfTheBaseline)
{
    constexpr std::size_t length = 200;
    // The shaped and linear inputs hold two values per sample, sized for the two channels; the
    // amounts stay at zero for the first 20 samples and then rise, and the output scales rise
    // slowly throughout.
    std::vector<double> shaped(2 * length), linear(2 * length), amounts(length), scales(length);
    for (std::size_t j = 0; j < 2 * length; ++j)
    {
        shaped[j] = std::sin(0.37 * static_cast<double>(j)) * 0.8;
        linear[j] = std::sin(0.37 * static_cast<double>(j) + 0.1);
    }
    for (std::size_t j = 0; j < length; ++j)
    {
        amounts[j] = j < 20 ? 0.0 : 0.3 + 0.001 * static_cast<double>(j);
        scales[j] = 1.0 + 0.0001 * static_cast<double>(j);
    }
    const auto runAt = [&](SimdLevel level, bool withReference) {
        ChannelBuffers<float> io(2, length), reference(2, length);
        fillProgramme(io, 0, 48000.0, 1.0);
        WarmTailState state;
        // Nonzero starting filter memories make the initial state feed into the outputs, so a
        // level that ignored or misread it would differ.
        state.s1 = { 0.1, -0.2, 0.3, -0.4 };
        state.dcOutput = { 0.01, 0.02, 0.03, 0.04 };
        WarmTailRun<float> run;
        run.io = io.get();
        run.reference = withReference ? reference.get() : nullptr;
        run.samples = length;
        run.shaped = shaped.data();
        run.linear = linear.data();
        run.amounts = amounts.data();
        run.outputScales = scales.data();
        // The post-emphasis is the high shelf of 3500 Hz at -3 dB, the inverse of the presence
        // pre-shelf.
        run.postEmphasis = WarmModel<float>::makeShelf(48000.0, 3500.0, -3.0, true);
        run.emphasised = true;
        run.dcBlocker = true;
        run.pole = 0.9998;
        run.state = &state;
        warmTailFor<float>(level)(run);
        // The tuple holds both output channels, both reference channels and the final filter
        // state, so a level must match the baseline in every sample and leave the same state
        // behind.
        return std::make_tuple(io[0], io[1], reference[0], reference[1], state.s1, state.s2, state.dcInput,
                               state.dcOutput);
    };
    // Runs with and without a reference buffer, since a null reference takes a different path.
    for (const bool withReference : { false, true })
    {
        const auto baseline = runAt(SimdLevel::baseline, withReference);
        for (const auto level : { SimdLevel::avx2, SimdLevel::avx512 })
        {
            if (isSupported(level))
            {
                EXPECT_TRUE(runAt(level, withReference) == baseline) << static_cast<int>(level);
            }
        }
    }
}

TEST(WarmModel, FullAmountWithFlatEmphasisFollowsTheCurve)
{
    const double driveDb = 6.0;
    const double c = dbToGain(-18.0);
    const double g = dbToGain(driveDb);
    auto model = preparedModel(flatConfig(driveDb, 1.0), 1, 48000.0, 512);

    ChannelBuffers<double> io(1, 512);
    fillProgramme(io, 0, 48000.0, 1.5);
    const auto input = io;
    model.process(io.get(), 1, 512);
    for (std::size_t i = 0; i < 512; ++i)
    {
        // At full amount with flat emphasis the output is the curve applied to x g / c and scaled
        // back by c / g.
        const double expected = curveByFormula(input[0][i] * g / c, 0.08, 0.08) * c / g;
        ASSERT_NEAR(io[0][i], expected, 1e-13) << "sample " << i;
    }
}

TEST(WarmModel, ReferenceIsTheProcessedPathWithoutTheCurve)
{
    for (const auto emphasis : { WarmEmphasis::flat, WarmEmphasis::body, WarmEmphasis::presence })
        for (const bool dcBlocker : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "emphasis " << static_cast<int>(emphasis) << " dc " << dcBlocker);
            // At this tiny level the curve stays so close to its unit-slope tangent at the origin
            // that the shaped output must match the curveless reference to within a millionth of
            // the amplitude.
            const double amplitude = 1e-7;
            auto model = preparedModel({ 12.0, 1.0, -18.0, emphasis, dcBlocker });
            ChannelBuffers<double> io(1, 512), reference(1, 512);
            fillProgramme(io, 0, 48000.0, amplitude);
            model.processWithLinearReference(io.get(), reference.get(), 1, 512);
            for (std::size_t i = 0; i < 512; ++i)
                ASSERT_NEAR(io[0][i], reference[0][i], 1e-6 * amplitude) << "sample " << i;
        }
}

TEST(WarmModel, WithoutTheCurveTheEmphasisCancels)
{
    for (const auto emphasis : { WarmEmphasis::body, WarmEmphasis::presence })
    {
        // With no DC blocker and the curve left out, the reference passes only the pre- and
        // post-shelves, which are inverses, so it must reproduce the input.
        auto model = preparedModel({ 9.0, 1.0, -18.0, emphasis, false });
        ChannelBuffers<double> io(1, 512), reference(1, 512);
        fillProgramme(io, 0, 48000.0);
        const auto input = io;
        model.processWithLinearReference(io.get(), reference.get(), 1, 512);
        for (std::size_t i = 0; i < 512; ++i)
            ASSERT_NEAR(reference[0][i], input[0][i], 1e-12) << "sample " << i;
    }
}

std::complex<double> transferAt(const BiquadCoefficients& c, double frequencyHz, double rate)
{
    // Evaluates the biquad with a0 taken as 1 at z^-1 = e^(-j 2 pi f / rate).
    const auto z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequencyHz / rate);
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

double magnitudeDb(const BiquadCoefficients& c, double frequencyHz, double rate)
{
    return 20.0 * std::log10(std::abs(transferAt(c, frequencyHz, rate)));
}

TEST(WarmModel, EmphasisShelvesHaveTheirPlateausAndHalfGainAtTheCorner)
{
    struct Case
    {
        double cornerHz, gainDb;
        bool high;
    };
    const double rate = 48000.0;
    // A 180 Hz low shelf of +4 dB and a 3500 Hz high shelf of +3 dB: the low shelf has its full
    // gain at DC and 0 dB at Nyquist, the high shelf the reverse, and each has half its gain in dB
    // at its corner.
    for (const Case c : { Case { 180.0, 4.0, false }, Case { 3500.0, 3.0, true } })
    {
        const auto pre = WarmModel<double>::makeShelf(rate, c.cornerHz, c.gainDb, c.high);
        const auto post = WarmModel<double>::makeShelf(rate, c.cornerHz, -c.gainDb, c.high);
        EXPECT_NEAR(magnitudeDb(pre, 0.0, rate), c.high ? 0.0 : c.gainDb, 1e-9);
        EXPECT_NEAR(magnitudeDb(pre, c.cornerHz, rate), c.gainDb / 2.0, 1e-9);
        EXPECT_NEAR(magnitudeDb(pre, rate / 2.0, rate), c.high ? c.gainDb : 0.0, 1e-9);

        for (const double f : { 0.0, 20.0, 180.0, 1000.0, 3500.0, 12000.0, 24000.0 })
        {
            // The product of the pre- and post-shelves must be 1 with no phase at every frequency,
            // so emphasis around a linear stage cancels exactly.
            const auto product = transferAt(pre, f, rate) * transferAt(post, f, rate);
            EXPECT_NEAR(product.real(), 1.0, 1e-12) << f << " Hz";
            EXPECT_NEAR(product.imag(), 0.0, 1e-12) << f << " Hz";
        }
    }
}

// Amplitude of one frequency over a whole number of its periods.
double toneAmplitude(const std::vector<double>& signal, std::size_t first, std::size_t length, double frequencyHz,
                     double rate)
{
    std::complex<double> sum;
    for (std::size_t i = 0; i < length; ++i)
        sum += signal[first + i] * std::polar(1.0, -2.0 * std::numbers::pi * frequencyHz * static_cast<double>(i) / rate);
    // 2 |sum| / length is the amplitude of a real sinusoid when the window holds whole periods:
    // 24000 samples at 48 kHz hold 500 periods of 1 kHz and 1000 of 2 kHz.
    return 2.0 * std::abs(sum) / static_cast<double>(length);
}

TEST(WarmModel, SecondHarmonicAtCalibrationLevel)
{
    // A sine peaking at the calibration level reaches the curve at +-1; the
    // curve's square term tanh(b) k u^2 puts the second harmonic at
    // tanh(b) k / 2 of the fundamental.
    const double rate = 48000.0;
    const double c = dbToGain(-18.0);
    // A block of 48000 processes the whole second in one call; the DC blocker is on to remove the
    // offset that the square term adds.
    auto model = preparedModel({ 0.0, 1.0, -18.0, WarmEmphasis::flat, true }, 1, rate, 48000);

    std::vector<double> signal(48000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = c * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / rate);
    double* channel = signal.data();
    model.process(&channel, 1, signal.size());

    // The second half is measured so that the start-up transients stay out of the result.
    const std::size_t first = 24000, length = 24000;
    const double relativeDb = 20.0 * std::log10(toneAmplitude(signal, first, length, 2000.0, rate)
                                                / toneAmplitude(signal, first, length, 1000.0, rate));
    // tanh(0.08) times 0.08 / 2 is about 0.0032, which is about -49.9 dB, hence the second check
    // near -50 dB.
    const double expectedDb = 20.0 * std::log10(std::tanh(0.08) * 0.08 / 2.0);
    EXPECT_NEAR(relativeDb, expectedDb, 0.3);
    EXPECT_NEAR(relativeDb, -50.0, 1.0);
}

TEST(WarmModel, AmountGlidesWithTwentyMillisecondsAndSnapsToItsTarget)
{
    // Constant input, flat emphasis, no DC blocker: out - x = m (y - x).
    const double x = 0.1;
    const double c = dbToGain(-18.0);
    const double g = dbToGain(6.0);
    const double y = curveByFormula(x * g / c, 0.08, 0.08) * c / g;
    auto model = preparedModel(flatConfig(6.0, 0.2));

    model.setConfig(flatConfig(6.0, 1.0));
    // After 960 samples, one 20 ms time constant at 48 kHz, a one-pole glide from 0.2 toward 1 has
    // covered 1 - e^-1, about 0.632 of the step, so the amount is about 0.706.
    const double amountAfter960 = (runConstant(model, x, 960) - x) / (y - x);
    EXPECT_NEAR((amountAfter960 - 0.2) / 0.8, 1.0 - std::exp(-1.0), 1e-9);

    // A fade to 0 snaps once it is within 1e-12 of its target, not before.
    model.setConfig(flatConfig(6.0, 0.0));
    // Fading from about 0.706 toward 0 as e^(-n/960) reaches 1e-12 after 960 ln(0.706 / 1e-12),
    // about 26190 samples; the two calls bracket that sample by 50 either side.
    const auto snapSample = static_cast<std::size_t>(960.0 * std::log(amountAfter960 / 1e-12));
    runConstant(model, x, snapSample - 50);
    EXPECT_FALSE(model.isExactIdentity());
    runConstant(model, x, 100);
    EXPECT_TRUE(model.isExactIdentity());
    // Once snapped, the model must return the input exactly.
    EXPECT_EQ(runConstant(model, x, 512), x);
}

TEST(WarmModel, DriveGlidesWithTwentyMilliseconds)
{
    const double x = 0.05;
    const double c = dbToGain(-18.0);
    auto model = preparedModel(flatConfig(0.0, 1.0));
    model.setConfig(flatConfig(12.0, 1.0));
    const double out = runConstant(model, x, 960);

    // Drive glides in dB, so after one time constant it is 12 (1 - e^-1), about 7.6 dB, and that
    // gain predicts the output.
    const double g = dbToGain(12.0 * (1.0 - std::exp(-1.0)));
    EXPECT_NEAR(out, curveByFormula(x * g / c, 0.08, 0.08) * c / g, 1e-12);
    EXPECT_LT(out, curveByFormula(x / c, 0.08, 0.08) * c); // more drive, more compression
}

TEST(WarmModel, CalibrationEmphasisAndDcBlockerWaitForPrepare)
{
    const WarmModelConfig before { 9.0, 0.7, -18.0, WarmEmphasis::body, true };
    // Each edit changes one of the prepare-time settings on its own.
    for (const auto& edit : std::vector<std::function<void(WarmModelConfig&)>> {
             [](auto& c) { c.calibrationDbfs = -12.0; },
             [](auto& c) { c.emphasis = WarmEmphasis::presence; },
             [](auto& c) { c.dcBlocker = false; },
         })
    {
        auto changed = preparedModel(before, 2);
        auto twin = preparedModel(before, 2);
        WarmModelConfig after = before;
        edit(after);
        changed.setConfig(after);

        ChannelBuffers<double> a(2, 512), b(2, 512);
        fillProgramme(a, 0, 48000.0);
        fillProgramme(b, 0, 48000.0);
        changed.process(a.get(), 2, 512);
        twin.process(b.get(), 2, 512);
        // Before preparation the edited model must still behave exactly like its untouched twin.
        EXPECT_TRUE(a == b);

        ASSERT_TRUE(changed.prepare(48000.0, 512, 2));
        ASSERT_TRUE(twin.prepare(48000.0, 512, 2));
        fillProgramme(a, 512, 48000.0);
        fillProgramme(b, 512, 48000.0);
        changed.process(a.get(), 2, 512);
        twin.process(b.get(), 2, 512);
        // After both are prepared again, the edit must take effect and the outputs part.
        EXPECT_FALSE(a == b);
    }
}

TEST(WarmModel, InvalidCallsTouchNeitherBuffersNorState)
{
    // Three channels in io let the three-channel call pass real pointers, so only the channel
    // count makes it invalid.
    ChannelBuffers<double> io(3, 64), reference(2, 64);
    double* ioWithNull[] { io[0].data(), nullptr };
    double* referenceWithNull[] { reference[0].data(), nullptr };
    using Call = test::ProcessCall<double>;
    // The invalid calls are null io, zero channels, zero samples, 65 samples against the prepared
    // block of 64, three channels against the prepared two, and a null channel pointer in io or in
    // reference.
    const Call calls[] {
        { nullptr, nullptr, 2, 64 },
        { io.get(), nullptr, 0, 64 },
        { io.get(), nullptr, 2, 0 },
        { io.get(), nullptr, 2, 65 },
        { io.get(), nullptr, 3, 64 },
        { ioWithNull, nullptr, 2, 64 },
        { io.get(), referenceWithNull, 2, 64 },
    };

    for (std::size_t i = 0; i < std::size(calls); ++i)
    {
        auto model = preparedModel(flatConfig(6.0, 0.2), 2, 48000.0, 64);
        // The twin is a copy taken before the glide starts and given the same config, so it shows
        // what an untouched model does next.
        auto twin = model;
        model.setConfig(flatConfig(6.0, 1.0)); // a glide that an accepted call would advance
        twin.setConfig(flatConfig(6.0, 1.0));

        fillProgramme(io, 0, 48000.0);
        fillProgramme(reference, 0, 48000.0);
        const auto input = io;
        const auto referenceBefore = reference;
        model.processWithLinearReference(calls[i].io, calls[i].reference, calls[i].channels, calls[i].samples);
        EXPECT_TRUE(io == input) << "call " << i;
        EXPECT_TRUE(reference == referenceBefore) << "call " << i;

        ChannelBuffers<double> a(2, 64), b(2, 64);
        fillProgramme(a, 0, 48000.0);
        fillProgramme(b, 0, 48000.0);
        // If the rejected call had advanced the glide or the filters, the model would now run
        // ahead of its twin.
        model.process(a.get(), 2, 64);
        twin.process(b.get(), 2, 64);
        EXPECT_TRUE(a == b) << "call " << i;
    }

    WarmModel<double> unprepared(kInputCurve);
    fillProgramme(io, 0, 48000.0);
    const auto input = io;
    // A model that was never prepared must leave its input as it was.
    unprepared.process(io.get(), 1, 64);
    EXPECT_TRUE(io == input);
}

TEST(WarmModel, FloatProcessingIsDoubleProcessingRounded)
{
    // The arithmetic is double whatever the sample type, so a float model must
    // give the double model's output rounded once, through glides and filters.
    WarmModel<float> single(kInputCurve);
    WarmModel<double> twin(kInputCurve);
    const WarmModelConfig config { 4.0, 0.6, -20.0, WarmEmphasis::body, true };
    single.setConfig(config);
    twin.setConfig(config);
    ASSERT_TRUE(single.prepare(96000.0, 256, 2));
    ASSERT_TRUE(twin.prepare(96000.0, 256, 2));

    for (std::size_t block = 0; block < 8; ++block)
    {
        if (block == 2)
        {
            single.setConfig({ 15.0, 1.0, -20.0, WarmEmphasis::body, true });
            twin.setConfig({ 15.0, 1.0, -20.0, WarmEmphasis::body, true });
        }
        ChannelBuffers<float> f(2, 256), fReference(2, 256);
        fillProgramme(f, block * 256, 96000.0, 3.0);
        ChannelBuffers<double> d(2, 256), dReference(2, 256);
        // The double model reads the float input converted exactly, so both start from the same
        // values.
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < 256; ++i)
                d[ch][i] = f[ch][i];

        single.processWithLinearReference(f.get(), fReference.get(), 2, 256);
        twin.processWithLinearReference(d.get(), dReference.get(), 2, 256);
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < 256; ++i)
            {
                // Exact equality with the once-rounded double result, for both the output and the
                // reference.
                ASSERT_EQ(f[ch][i], static_cast<float>(d[ch][i]));
                ASSERT_EQ(fReference[ch][i], static_cast<float>(dReference[ch][i]));
            }
    }
}

TEST(WarmModel, ProcessingAllocatesNothingAndTakesNoLock)
{
    auto model = preparedModel({ 3.0, 0.2, -18.0, WarmEmphasis::presence, true }, 2);
    ChannelBuffers<double> io(2, 512), reference(2, 512);
    fillProgramme(io, 0, 48000.0);

    // The scope's counters must stay at zero across a config change, both kinds of processing and
    // a reset.
    test::AllocationScope scope;
    model.setConfig({ 12.0, 0.9, -18.0, WarmEmphasis::presence, true });
    model.process(io.get(), 2, 512);
    model.processWithLinearReference(io.get(), reference.get(), 2, 512);
    model.reset();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
}
} // namespace
} // namespace tvo::dsp
