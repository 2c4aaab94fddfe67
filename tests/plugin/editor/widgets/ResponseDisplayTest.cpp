/*
 * Tests for the response display built on a live processor: its filter/EQ magnitude against the
 * design formulas and the engine's transfer function, its compressor input/output curve against a
 * written-out soft-knee formula, its captions and accessible texts per mode, its merging of
 * distortion telemetry into a waveform history, and the pixels it draws. Each test changes
 * parameters on the fixture's processor through set or apply, and the display's next query or
 * snapshot reflects them without any extra call. The drawing tests size the display to 813 x 186
 * and use Plot to turn frequencies and levels into pixel positions to sample.
 */
#include "tests/plugin/Pixels.h"
#include "tests/plugin/ProcessorFixture.h"
#include "tests/plugin/editor/widgets/WaveformColumns.h"

#include "plugin/editor/widgets/EqResponseComponent.h"
#include "plugin/editor/Palette.h"
#include "plugin/editor/widgets/WaveformHistory.h"

#include "dsp/FilterEqDesign.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace tvo::plugin
{
namespace
{
using test::near;
using test::numbered;
using test::numbersFrom;
using test::numbersIn;
using test::snapshotOf;
using DisplayMode = EqResponseComponent::DisplayMode;
using Entry = dsp::DistortionTelemetrySnapshot::Entry;

// Used as unreadable inputs: the display must give a fixed, finite answer for them.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// A Butterworth of any order has this gain at its corner, so the 6, 18 and 24 dB/oct cases all
// expect the same value.
constexpr double butterworthCornerDb = -3.0102999566398120; // 20 log10(1 / sqrt 2)

// The processor comes from the base fixture and is built before the member display, so the display
// can take it in its constructor.
class ResponseDisplayTest : public test::ProcessorTest
{
protected:
    // A parameter change as the cases write it, in the parameter's own units (100 for 100 Hz, -9
    // for -9 dB).
    struct Setting
    {
        std::string_view id;
        float value;
    };

    void set(std::string_view id, float value) { test::setParameter(processor, id, value); }

    // Applied in list order, so a later entry for the same id wins.
    void apply(std::initializer_list<Setting> settings)
    {
        for (const auto& s : settings)
            set(s.id, s.value);
    }

    EqResponseComponent display { processor };
};

// Filter and EQ response ------------------------------------------------------

TEST_F(ResponseDisplayTest, ResponseAtBandCentresAndCornersFollowsTheDesignFormulas)
{
    // One section at a time: a bell peaks at its full gain at its centre,
    // either mode; a shelf is half-way (in dB) at its corner frequency; every
    // cut filter is a Butterworth, 3 dB down at its corner.
    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
        double hz;
        double expectedDb;
    };
    // A shelf expects half its gain (6 dB gives 3, 8 dB gives 4); bells and the high-mid band
    // expect their full gain at the centre; an EQ switched off gives 0 dB even with a boosted
    // band.
    const Case cases[] {
        { "low shelf", { { "eq.low.frequency_hz", 100.0f }, { "eq.low.gain_db", 6.0f } }, 100.0, 3.0 },
        { "low bell",
          { { "eq.low.shape", 1.0f }, { "eq.low.frequency_hz", 200.0f }, { "eq.low.gain_db", -9.0f }, { "eq.low.q", 2.0f } },
          200.0,
          -9.0 },
        { "low-mid bell", { { "eq.low_mid.frequency_hz", 350.0f }, { "eq.low_mid.gain_db", 12.0f } }, 350.0, 12.0 },
        { "musical low-mid bell",
          { { "eq.mode", 1.0f },
            { "eq.low_mid.frequency_hz", 1000.0f },
            { "eq.low_mid.gain_db", 18.0f },
            { "eq.low_mid.q", 4.0f } },
          1000.0,
          18.0 },
        { "high-mid cut", { { "eq.high_mid.frequency_hz", 3000.0f }, { "eq.high_mid.gain_db", -18.0f } }, 3000.0, -18.0 },
        { "high shelf", { { "eq.high.frequency_hz", 8000.0f }, { "eq.high.gain_db", 8.0f } }, 8000.0, 4.0 },
        { "high bell",
          { { "eq.high.shape", 1.0f }, { "eq.high.frequency_hz", 12000.0f }, { "eq.high.gain_db", 5.0f } },
          12000.0,
          5.0 },
        { "EQ switched off", { { "eq.enabled", 0.0f }, { "eq.low_mid.gain_db", 12.0f } }, 350.0, 0.0 },
        { "24 dB/oct high-pass",
          { { "filter.hp.enabled", 1.0f }, { "filter.hp.frequency_hz", 100.0f }, { "filter.hp.slope", 3.0f } },
          100.0,
          butterworthCornerDb },
        { "6 dB/oct low-pass",
          { { "filter.lp.enabled", 1.0f }, { "filter.lp.frequency_hz", 5000.0f }, { "filter.lp.slope", 0.0f } },
          5000.0,
          butterworthCornerDb },
        { "18 dB/oct low-pass",
          { { "filter.lp.enabled", 1.0f }, { "filter.lp.frequency_hz", 16000.0f }, { "filter.lp.slope", 2.0f } },
          16000.0,
          butterworthCornerDb },
    };
    // Cases share one processor, so each must leave every parameter it touched at its default, or
    // a leftover boost would shift the next case's reading.
    for (const auto& c : cases)
    {
        for (const auto& s : c.settings)
            set(s.id, s.value);
        EXPECT_NEAR(display.responseMagnitudeDb(c.hz), c.expectedDb, 1e-6) << c.what;
        for (const auto& s : c.settings) // back to the defaults for the next case
            set(s.id, static_cast<float>(state::findParameter(s.id)->defaultValue));
    }
}

// The tolerance of 1e-9 leaves no room for a separate approximation: the display must use the same
// design at the same internal rate as the engine.
TEST_F(ResponseDisplayTest, ResponseIsTheEngineDesignAtTheInternalRate)
{
    // Off the band centres the curve depends on the rate it is designed for:
    // before preparation the processor assumes a 48 kHz host, which runs at
    // 192 kHz in Standard quality and 384 kHz in High.
    apply({ { "eq.high.frequency_hz", 12000.0f },
            { "eq.high.gain_db", -10.0f },
            { "eq.low_mid.gain_db", 4.5f },
            { "filter.hp.enabled", 1.0f },
            { "filter.lp.enabled", 1.0f },
            { "filter.lp.frequency_hz", 15000.0f } });
    // Quality 0 runs at four times the assumed 48 kHz host and quality 1 at eight times.
    for (const auto& [quality, rate] : { std::pair { 0.0f, 192000.0 }, std::pair { 1.0f, 384000.0 } })
    {
        set("global.quality", quality);
        // Read after the quality change, so the config and the display describe the same state.
        const auto settings = processor.currentFilterEqConfig();
        for (const double hz : { 20.0, 31.0, 350.0, 5000.0, 14000.0, 19000.0, 20000.0 })
        {
            // The transfer function is complex; its modulus in dB is the reference, e.g. |H| = 0.5
            // gives about -6.02 dB.
            const double expected = 20.0 * std::log10(std::abs(dsp::filterEqTransfer(settings, hz, rate)));
            EXPECT_NEAR(display.responseMagnitudeDb(hz), expected, 1e-9) << hz << " Hz at " << rate;
        }
    }
}

// Exact equality, not a tolerance: with no section active the result must be exactly 0.0, even for
// a NaN frequency.
TEST_F(ResponseDisplayTest, FlatSettingsGiveExactlyZeroDecibels)
{
    for (const double hz : { 20.0, 1000.0, 20000.0, notANumber })
        EXPECT_EQ(display.responseMagnitudeDb(hz), 0.0) << hz;
}

// Compressor curve ---------------------------------------------------------------

// The static soft-knee curve written out: no reduction below the knee, slope
// 1 - 1/ratio above it, a quadratic blend across it.
double staticAttenuationDb(double inputDb, double thresholdDb, double ratio, double kneeDb)
{
    // E.g. a 4:1 ratio gives slope 0.75: every dB above threshold is reduced by 0.75 dB.
    const double slope = 1.0 - 1.0 / ratio;
    const double over = inputDb - thresholdDb;
    // With a zero knee both tests compare against 0, so over == 0 returns here and the quadratic,
    // which divides by kneeDb, is never reached.
    if (2.0 * over <= -kneeDb)
        return 0.0;
    if (2.0 * over >= kneeDb)
        return slope * over;
    // The quadratic meets both lines: at over = -k/2 it gives 0, at over = k/2 it gives slope * k
    // / 2. Example: threshold -20, ratio 4, knee 6, input -17.5: over 2.5, 0.75 * 5.5 * 5.5 / 12 =
    // 1.890625 dB.
    return slope * (over + kneeDb / 2.0) * (over + kneeDb / 2.0) / (2.0 * kneeDb);
}

TEST_F(ResponseDisplayTest, CompressorCurveFollowsTheStaticCurveWithMakeupAndMix)
{
    struct Case
    {
        float kneeDb, makeupDb, mixPercent;
    };
    // Knee, makeup and mix in percent; the inputs below cover the region under the knee, inside
    // it, at threshold and far above.
    const Case cases[] {
        { 0.0f, 0.0f, 100.0f }, { 6.0f, 0.0f, 100.0f }, { 12.0f, 6.0f, 100.0f },
        { 6.0f, 6.0f, 50.0f },  { 0.0f, -12.0f, 25.0f },
    };
    set("comp.enabled", 1.0f);
    set("comp.threshold_dbfs", -20.0f);
    set("comp.ratio", 4.0f);
    for (const auto& c : cases)
    {
        apply({ { "comp.knee_db", c.kneeDb }, { "comp.makeup_db", c.makeupDb }, { "comp.mix", c.mixPercent } });
        const double mix = c.mixPercent / 100.0;
        for (const double input : { -60.0, -24.0, -20.0, -17.5, -10.0, 0.0, 24.0 })
        {
            // Linear gain of the wet path: makeup minus the static reduction. At 0 dBFS with a
            // hard knee the reduction is 15 dB, so with no makeup the gain is 10^(-15/20).
            const double wetGain = std::pow(10.0, (c.makeupDb - staticAttenuationDb(input, -20.0, 4.0, c.kneeDb)) / 20.0);
            // Mix blends linear gains, not dB: at 50% mix, 6 dB makeup and no reduction, 0.5 *
            // 1.995 + 0.5 = 1.498, about +3.5 dB on the input.
            const double expected = input + 20.0 * std::log10(mix * wetGain + 1.0 - mix);
            EXPECT_NEAR(display.compressorOutputLevelDb(input), expected, 1e-9)
                << input << " dB, knee " << c.kneeDb << ", makeup " << c.makeupDb << ", mix " << c.mixPercent;
        }
    }
    // A hard knee at 4:1: 0 dBFS in comes out 15 dB down.
    apply({ { "comp.knee_db", 0.0f }, { "comp.makeup_db", 0.0f }, { "comp.mix", 100.0f } });
    // Over the threshold by 20 dB, reduced by 0.75 * 20 = 15 dB.
    EXPECT_NEAR(display.compressorOutputLevelDb(0.0), -15.0, 1e-12);
}

TEST_F(ResponseDisplayTest, CompressorOffOrDryIsTheDiagonalAndUnreadableInputsSinkOutOfView)
{
    // Extreme settings while the compressor is still off, so any leak from them would move the
    // diagonal.
    apply({ { "comp.threshold_dbfs", -40.0f }, { "comp.ratio", 20.0f }, { "comp.makeup_db", 10.0f } });
    for (const double input : { -60.0, -12.0, 24.0 })
        EXPECT_EQ(display.compressorOutputLevelDb(input), input) << "compressor off";

    set("comp.enabled", 1.0f);
    set("comp.mix", 0.0f);
    // With mix at 0 the wet gain drops out of the blend, so the output is again exactly the input.
    for (const double input : { -60.0, -12.0, 24.0 })
        EXPECT_EQ(display.compressorOutputLevelDb(input), input) << "fully dry";

    // -240 lies far below the -60 dBFS floor of the drawn range, so these points fall out of the
    // plot; this holds here with the compressor on and fully dry.
    for (const double input : { notANumber, infinity, -infinity })
        EXPECT_EQ(display.compressorOutputLevelDb(input), -240.0) << input;
}

// Gain reduction and captions -------------------------------------------------------

TEST_F(ResponseDisplayTest, MeasuredReductionIsShownOnlyWhenReadableAndTheCompressorIsOn)
{
    struct Case
    {
        float value;
        float stored;
    };
    // Only finite non-negative readings are kept; negative, infinite and NaN readings are stored
    // as 0.
    const Case cases[] {
        { 4.25f, 4.25f },
        { 0.0f, 0.0f },
        { -3.0f, 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    set("comp.enabled", 1.0f);
    for (const auto& c : cases)
    {
        display.setMeasuredGainReductionDb(c.value);
        EXPECT_EQ(display.measuredGainReductionDb(), c.stored) << c.value;
    }
    // A valid reading set while on reads back as 0 once the compressor is switched off, without a
    // new set call.
    display.setMeasuredGainReductionDb(6.0f);
    set("comp.enabled", 0.0f);
    EXPECT_EQ(display.measuredGainReductionDb(), 0.0f);
}

// Builds a snapshot of count identical half-amplitude columns at -60 dB residue; count must not
// exceed the size of entries. The status fields drive the distortion caption.
WaveformHistory historyOf(std::size_t count, float statusResidueDb = -90.0f, bool statusActive = false)
{
    WaveformHistory snapshot;
    for (std::size_t i = 0; i < count; ++i)
        snapshot.entries[i] = { -0.5f, 0.5f, -60.0f, true };
    snapshot.count = count;
    snapshot.statusResidueDb = statusResidueDb;
    snapshot.statusActive = statusActive;
    return snapshot;
}

TEST_F(ResponseDisplayTest, CaptionsDescribeWhatEachModeShows)
{
    struct Case
    {
        const char* what;
        DisplayMode mode;
        std::vector<Setting> settings;
        float gainReductionDb;
        WaveformHistory snapshot;
        const char* caption;
    };
    // Captions round the gain reduction to one decimal (3.26 shows as 3.3); a disabled compressor
    // or distortion ignores the reading or the snapshot; a residue amount of 0 counts as colour
    // off; an idle status or an empty snapshot reads -90.0 dB, and only a live status shows its
    // own residue (-42.37 as -42.4).
    const Case cases[] {
        { "EQ, colour off", DisplayMode::FilterEq, {}, 0.0f, {}, "Linear filter/EQ response" },
        { "EQ, colour on",
          DisplayMode::FilterEq,
          { { "colour.input.enabled", 1.0f } },
          0.0f,
          {},
          "Linear filter/EQ response. Colour not included." },
        { "EQ, colour on at amount 0",
          DisplayMode::FilterEq,
          { { "colour.input.enabled", 1.0f }, { "colour.input.amount", 0.0f } },
          0.0f,
          {},
          "Linear filter/EQ response" },
        { "compressor off", DisplayMode::Compressor, {}, 3.0f, {}, "Compressor disabled. Unity diagonal." },
        { "compressor on",
          DisplayMode::Compressor,
          { { "comp.enabled", 1.0f } },
          3.26f,
          {},
          "Static compressor curve. Measured GR 3.3 dB" },
        { "compressor on, dry",
          DisplayMode::Compressor,
          { { "comp.enabled", 1.0f }, { "comp.mix", 0.0f } },
          1.0f,
          {},
          "Static compressor curve. Measured GR 1.0 dB" },
        { "distortion off", DisplayMode::Distortion, {}, 0.0f, historyOf(5, -30.0f, true), "DISTORTION DISABLED" },
        { "distortion on, nothing yet",
          DisplayMode::Distortion,
          { { "colour.input.enabled", 1.0f } },
          0.0f,
          {},
          "NONLINEAR RESIDUE -90.0 dB" },
        { "distortion on, idle status",
          DisplayMode::Distortion,
          { { "colour.input.enabled", 1.0f } },
          0.0f,
          historyOf(5, -30.0f, false),
          "NONLINEAR RESIDUE -90.0 dB" },
        { "distortion on, live status",
          DisplayMode::Distortion,
          { { "colour.input.enabled", 1.0f } },
          0.0f,
          historyOf(5, -42.37f, true),
          "NONLINEAR RESIDUE -42.4 dB" },
    };
    for (const auto& c : cases)
    {
        // Back to one baseline per case, since cases switch the compressor and colour on and one
        // sets the amount to 0.
        apply({ { "colour.input.enabled", 0.0f }, { "colour.input.amount", 20.0f }, { "comp.enabled", 0.0f },
                { "comp.mix", 100.0f } });
        for (const auto& s : c.settings)
            set(s.id, s.value);
        // Cleared first so columns merged in an earlier case cannot change this case's caption.
        display.clearHistory();
        display.setDistortionTelemetrySnapshot(c.snapshot);
        display.setMeasuredGainReductionDb(c.gainReductionDb);
        display.setDisplayMode(c.mode);
        EXPECT_EQ(display.scopeText(), c.caption) << c.what;
    }
}

TEST_F(ResponseDisplayTest, ModeSetsTheAccessibleTextsAndTheSameModeAgainChangesNothing)
{
    EXPECT_EQ(display.getComponentID(), "eq-response");
    EXPECT_TRUE(display.getWantsKeyboardFocus());
    EXPECT_EQ(display.getDisplayMode(), DisplayMode::FilterEq);
    EXPECT_EQ(display.getTitle(), "Filter and EQ response");
    EXPECT_EQ(display.getDescription(), "Linear response calculated from the active filter and EQ coefficients");

    display.setDisplayMode(DisplayMode::Compressor);
    EXPECT_EQ(display.getTitle(), "Compressor static input/output curve");
    EXPECT_EQ(display.getDescription(), "Static compressor curve including Mix and makeup. Separate measured "
                                        "applied reduction excludes makeup");
    display.setDisplayMode(DisplayMode::Distortion);
    EXPECT_EQ(display.getTitle(), "Distortion waveform");
    EXPECT_EQ(display.getDescription(), "Travelling post-distortion waveform. Height shows signal amplitude, "
                                        "colour shows measured nonlinear residue");

    // Had the call done anything, it would have written the mode's title back.
    display.setTitle("marker");
    display.setDisplayMode(DisplayMode::Distortion);
    EXPECT_EQ(display.getTitle(), "marker");
}

// Waveform history ---------------------------------------------------------------------

TEST_F(ResponseDisplayTest, DisplayMergesOnlyWhileTheInputColourIsOnAndKeepsItAcrossModes)
{
    // With the input colour off a snapshot is dropped, not merged.
    display.setDistortionTelemetrySnapshot(numbered(10, 0.0f));
    EXPECT_EQ(display.getHistory().count, 0u);

    set("colour.input.enabled", 1.0f);
    // Ten columns numbered 0..9, then five numbered 10..14 after a mode change; the expected 0..14
    // shows that snapshots are appended in order and that changing mode keeps the history.
    display.setDistortionTelemetrySnapshot(numbered(10, 0.0f));
    display.setDisplayMode(DisplayMode::Compressor);
    display.setDistortionTelemetrySnapshot(numbered(5, 10.0f));
    EXPECT_EQ(numbersIn(display.getHistory()), numbersFrom(0.0f, 15));

    // The telemetry of an idle processor has no new columns and the same
    // generation, so a poll changes nothing.
    display.pollTelemetry();
    EXPECT_EQ(display.getHistory().count, 15u);

    set("colour.input.enabled", 0.0f);
    // With the colour off again the history ends up empty.
    display.setDistortionTelemetrySnapshot({});
    EXPECT_EQ(display.getHistory().count, 0u);
}

TEST_F(ResponseDisplayTest, PollingTheTelemetryAddsAColumnPerMillisecondAndANewGenerationStartsAfresh)
{
    set("colour.input.enabled", 1.0f);
    // One block is 10 ms, so 20 blocks are 200 ms and, at one column per millisecond, about 200
    // columns.
    juce::AudioBuffer<float> audio(2, 480); // 10 ms at 48 kHz
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(channel, i, 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 1000.0f * i / 48000.0f));
    juce::MidiBuffer midi;
    const auto play = [&](int blocks) {
        for (int block = 0; block < blocks; ++block)
        {
            // Processed in place on a copy, so every block feeds the same unprocessed sine.
            auto copy = audio;
            processor.processBlock(copy, midi);
        }
    };

    // Preparing at 48 kHz with 480-sample blocks must come before any processBlock call.
    test::prepare(processor, 48000.0, 480);
    play(20);
    display.pollTelemetry();
    // A reference: the counts read after later polls see the same history updated.
    const auto& history = display.getHistory();
    // Up to five columns fewer than the 200 ms allows are accepted.
    EXPECT_GE(history.count, 195u);
    EXPECT_LE(history.count, 200u);
    // The sine peaks at 0.5, so the highest column maximum must land near it, between 0.3 and 0.8.
    float highest = 0.0f;
    for (std::size_t i = 0; i < history.count; ++i)
        highest = std::max(highest, history.entries[i].max);
    EXPECT_GT(highest, 0.3f);
    EXPECT_LT(highest, 0.8f);

    // Another 50 ms: the history grows to about 250 columns rather than being replaced.
    play(5);
    display.pollTelemetry();
    EXPECT_GE(history.count, 245u);
    EXPECT_LE(history.count, 250u);

    // Preparing again starts a new telemetry generation: the old columns go.
    test::prepare(processor, 48000.0, 480);
    play(5);
    display.pollTelemetry();
    // 45..50 after 50 ms, not about 300, shows that the columns from before the new preparation
    // were dropped.
    EXPECT_GE(history.count, 45u);
    EXPECT_LE(history.count, 50u);
    processor.releaseResources();
}

TEST(WaveformColumns, ColourRunsFromCyanThroughVioletAndAmberToOrangeWithTheResidue)
{
    const juce::Colour orange { 255, 104, 35 };
    // Per-channel linear blend from a to b at fraction p, rounded to the nearest integer, to build
    // the expected in-between colours.
    const auto mix = [](juce::Colour a, juce::Colour b, float p) {
        const auto channel = [p](juce::uint8 x, juce::uint8 y) {
            return static_cast<juce::uint8>(std::lround(x + p * (static_cast<float>(y) - x)));
        };
        return juce::Colour(channel(a.getRed(), b.getRed()), channel(a.getGreen(), b.getGreen()),
                            channel(a.getBlue(), b.getBlue()));
    };
    struct Case
    {
        float residueDb;
        bool active;
        juce::Colour expected;
    };
    // Idle columns and NaN or infinite residues stay cyan. Up to -80 dB cyan, then cyan to violet
    // up to -50 (-65 is half-way), violet to amber up to -35 (-40 is 10 of 15 dB, two thirds),
    // amber to orange up to -20 (-27.5 is half-way), orange above.
    const Case cases[] {
        { -10.0f, false, systemCyan },
        { std::numeric_limits<float>::quiet_NaN(), true, systemCyan },
        { -std::numeric_limits<float>::infinity(), true, systemCyan },
        { -90.0f, true, systemCyan },
        { -80.0f, true, systemCyan },
        { -65.0f, true, mix(systemCyan, highViolet, 0.5f) },
        { -50.0f, true, highViolet },
        { -40.0f, true, mix(highViolet, lowAmber, 2.0f / 3.0f) },
        { -35.0f, true, lowAmber },
        { -27.5f, true, mix(lowAmber, orange, 0.5f) },
        { -20.0f, true, orange },
        { -19.0f, true, orange },
        { std::numeric_limits<float>::infinity(), true, systemCyan },
    };
    // A tolerance of 1 per channel absorbs the rounding in the expected blends.
    for (const auto& c : cases)
        EXPECT_TRUE(near(EqResponseComponent::waveformColumnColour({ -1.0f, 1.0f, c.residueDb, c.active }),
                         c.expected, 1))
            << c.residueDb << (c.active ? " active" : " idle");
}

// Drawing ----------------------------------------------------------------------------------

// A display of 813 x 186 pixels has a frame of 812 x 185 from (0.5, 0.5).
// Artwork look: plot (65, 20.5, 713.5, 126). Console look: plot (42.5, 42.5,
// 728, 109).
constexpr float frameWidth = 812.0f;
constexpr float frameHeight = 185.0f;

// Maps 20 Hz to 20 kHz logarithmically across the width (632.5 Hz, 20 * sqrt 1000, lands in the
// middle) and -rangeDb..+rangeDb from the bottom to the top, with 0 dB on the centre line.
struct Plot
{
    float x, y, width, height;

    float xOfHz(double hz) const
    {
        return x + width * static_cast<float>(std::log(hz / 20.0) / std::log(1000.0));
    }
    float yOfDb(double db, double rangeDb) const
    {
        return y + height - height * static_cast<float>((db + rangeDb) / (2.0 * rangeDb));
    }
};

// Proportions of a 1624 x 185 layout scaled to the 812-pixel frame: x = 0.5 + 64.5 = 65, y = 20.5,
// width 713.5, height 126.
constexpr Plot artworkPlot { 0.5f + 129.0f / 1624.0f * frameWidth, 0.5f + 20.0f / 185.0f * frameHeight,
                             1427.0f / 1624.0f * frameWidth, 126.0f / 185.0f * frameHeight };
// Inset 42.5 on the left and top: width 812 - 84 = 728, height 185 - 76 = 109.
constexpr Plot consolePlot { 42.5f, 42.5f, frameWidth - 84.0f, frameHeight - 68.0f - 8.0f };

class ResponseDrawingTest : public ResponseDisplayTest
{
protected:
    // One pixel more than the frame in each direction, matching the 812 x 185 frame from (0.5,
    // 0.5).
    ResponseDrawingTest() { display.setSize(813, 186); }

    // The cyan core of the response curve, at 4 pixels to the pixel.
    bool curveCoreAt(const test::Snapshot& picture, float x, float y) const
    {
        // A tolerance of 12 per channel accepts the curve's core but not its darker edges or the
        // glass.
        return near(picture.at(x, y), systemCyan, 12);
    }
};

TEST_F(ResponseDrawingTest, ArtworkLookClampsTheCurveAt12DecibelsWhileTheConsoleShowsUpTo18)
{
    apply({ { "eq.low_mid.frequency_hz", 1000.0f }, { "eq.low_mid.gain_db", 18.0f } });
    // At 700 Hz the 18 dB bell at 1 kHz is above the artwork's 12 dB range but inside the
    // console's 18 dB range.
    const double hz = 700.0;
    const double level = display.responseMagnitudeDb(hz);
    // Asserts, not expectations: if the design moves 700 Hz out of the 13..17 dB band, the pixel
    // checks below mean nothing.
    ASSERT_GT(level, 13.0);
    ASSERT_LT(level, 17.0);

    display.setArtworkMode(true);
    auto picture = snapshotOf(display);
    EXPECT_TRUE(curveCoreAt(picture, artworkPlot.xOfHz(hz), artworkPlot.y)) << "flat along the top";

    display.setArtworkMode(false);
    picture = snapshotOf(display);
    // The console draws the true level and nothing at the 12 dB position, so it does not clamp
    // there.
    EXPECT_TRUE(curveCoreAt(picture, consolePlot.xOfHz(hz), consolePlot.yOfDb(level, 18.0)));
    EXPECT_FALSE(curveCoreAt(picture, consolePlot.xOfHz(hz), consolePlot.yOfDb(12.0, 18.0)));
}

TEST_F(ResponseDrawingTest, FlatResponseLiesOnTheZeroLineWithMarkersAtTheBandSettings)
{
    display.setArtworkMode(true);
    // Low and high bands moved to 20 Hz and 20 kHz so their markers sit on the plot's edges; the
    // markers below place the other bands at 350 Hz and 3 kHz.
    apply({ { "eq.low.frequency_hz", 20.0f }, { "eq.high.frequency_hz", 20000.0f } });
    const auto picture = snapshotOf(display);
    // With the artwork's 12 dB range, 0 dB is the centre line: 20.5 + 63 = 83.5.
    const float zeroY = artworkPlot.yOfDb(0.0, 12.0);
    for (const double hz : { 40.0, 250.0, 1600.0, 6000.0 })
    {
        EXPECT_TRUE(curveCoreAt(picture, artworkPlot.xOfHz(hz), zeroY)) << hz;
        // No fill: just above the line is the glass.
        EXPECT_TRUE(near(picture.at(artworkPlot.xOfHz(hz), zeroY - 6.0f), { 5, 12, 15 }, 3)) << hz;
    }
    // Markers: each band's colour at the centre of its setting, the low and
    // high bands on the plot's left and right edges.
    struct Marker
    {
        double hz;
        juce::Colour colour;
    };
    for (const auto& m : { Marker { 20.0, lowAmber }, Marker { 350.0, lowMidGreen }, Marker { 3000.0, highMidCyan },
                           Marker { 20000.0, highViolet } })
        EXPECT_TRUE(near(picture.at(artworkPlot.xOfHz(m.hz), zeroY), m.colour, 3)) << m.hz;
    // 20 Hz gives log(1) = 0, exactly the plot's left edge.
    EXPECT_FLOAT_EQ(artworkPlot.xOfHz(20.0), artworkPlot.x);
}

TEST_F(ResponseDrawingTest, CompressorCurveRunsThroughTheMappedLevels)
{
    // Mode 1 takes a 16-pixel header off the plot; levels -60 .. +24 dBFS
    // span it on both axes.
    const Plot curvePlot { artworkPlot.x, artworkPlot.y + 16.0f, artworkPlot.width, artworkPlot.height - 16.0f };
    const auto point = [&](double in, double out) {
        // Scales -60..+24 dBFS onto 0..1; e.g. -18 gives 42 / 84 = 0.5, the middle of both axes.
        const auto s = [](double v) { return static_cast<float>((v + 60.0) / 84.0); };
        return juce::Point<float>(curvePlot.x + s(in) * curvePlot.width,
                                  curvePlot.y + curvePlot.height - s(out) * curvePlot.height);
    };
    const auto violetAt = [](const test::Snapshot& picture, juce::Point<float> p) {
        return near(picture.at(p.x, p.y), highViolet, 12);
    };
    display.setArtworkMode(true);
    display.setDisplayMode(DisplayMode::Compressor);

    auto picture = snapshotOf(display);
    for (const double level : { -50.0, -18.0, 10.0 })
        EXPECT_TRUE(violetAt(picture, point(level, level))) << "diagonal at " << level;

    apply({ { "comp.enabled", 1.0f }, { "comp.threshold_dbfs", -20.0f }, { "comp.ratio", 4.0f },
            { "comp.knee_db", 0.0f } });
    picture = snapshotOf(display);
    // Below the threshold the curve stays on the diagonal; at 0 dBFS in it has dropped 15 dB, so
    // nothing is drawn at (0, 0).
    EXPECT_TRUE(violetAt(picture, point(-40.0, -40.0)));
    EXPECT_TRUE(violetAt(picture, point(0.0, -15.0)));
    EXPECT_FALSE(violetAt(picture, point(0.0, 0.0)));
}

TEST_F(ResponseDrawingTest, WaveformColumnsStandRightAlignedAndSkipSilence)
{
    // Mode 2 takes 20 pixels off the plot's top: (65, 40.5, 713.5, 106),
    // centre line at 93.5, half height 53. Columns are 713.5 / 750 wide and
    // the newest ends at the plot's right edge.
    set("colour.input.enabled", 1.0f);
    // Each entry is min, max, residue in dB and whether the status was active.
    WaveformHistory snapshot;
    snapshot.entries[0] = { -1.0f, 1.0f, -20.0f, true }; // full height, hot
    snapshot.entries[1] = { 0.0f, 0.0f, -90.0f, false }; // silence: no column
    snapshot.entries[2] = { 0.5f, 0.5f, -90.0f, false }; // flat: one pixel high
    snapshot.count = 3;
    display.setArtworkMode(true);
    display.setDisplayMode(DisplayMode::Distortion);
    display.setDistortionTelemetrySnapshot(snapshot);

    // Taken at one pixel per pixel, so the pixel rows in the header comment can be read directly.
    const auto picture = snapshotOf(display, 1.0f);
    const float columnWidth = artworkPlot.width / 750.0f;
    // The left edge of column i of the three, counted from the oldest and rounded to a whole
    // pixel; the newest, i = 2, ends at the plot's right edge.
    const auto columnX = [&](int i) {
        return static_cast<float>(std::nearbyint(artworkPlot.x + artworkPlot.width - 3.0f * columnWidth + i * columnWidth));
    };
    const juce::Colour glass { 5, 12, 15 };
    const juce::Colour orange { 255, 104, 35 };
    // Full height spans 93.5 +- 53, i.e. 40.5..146.5, so rows 50 and 140 both lie inside the
    // column, coloured by its -20 dB residue.
    EXPECT_TRUE(near(picture.at(columnX(0), 50.0f), orange));
    EXPECT_TRUE(near(picture.at(columnX(0), 140.0f), orange));
    EXPECT_TRUE(near(picture.at(columnX(1), 67.0f), glass)) << "silent entry";
    // Min and max both at 0.5 give y = 93.5 - 0.5 * 53 = 67, drawn one pixel high: rows 66 and 68
    // stay glass.
    EXPECT_TRUE(near(picture.at(columnX(2), 67.0f), systemCyan));
    EXPECT_TRUE(near(picture.at(columnX(2), 66.0f), glass));
    EXPECT_TRUE(near(picture.at(columnX(2), 68.0f), glass));

    set("colour.input.enabled", 0.0f); // the waveform hides at once
    // No new snapshot is given: switching the colour off alone clears the drawn columns.
    EXPECT_TRUE(near(snapshotOf(display, 1.0f).at(columnX(0), 50.0f), glass));
}

} // namespace
} // namespace tvo::plugin
