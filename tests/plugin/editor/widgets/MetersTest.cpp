/*
 * Exercises the level logic and drawing of three meters: ArtworkPeakMeter, StereoOutputMeter and
 * CompressorReductionMeter. Pure calculations are checked through static functions such as
 * litSegmentCount, needleAngle and lensOutline, and decay through successive refresh calls.
 * Drawing is checked by snapshotting a sized meter and sampling pixels at positions derived from
 * its layout, compared within a tolerance by near. Tests that build widgets run under MeterTest,
 * which holds JUCE's GUI initialiser for the test's lifetime.
 */
#include "tests/plugin/Pixels.h"

#include "plugin/editor/ArtworkGeometry.h"
#include "plugin/editor/widgets/ArtworkPeakMeter.h"
#include "plugin/editor/widgets/CompressorReductionMeter.h"
#include "plugin/editor/Palette.h"
#include "plugin/editor/widgets/StereoOutputMeter.h"

#include <cmath>
#include <limits>

namespace tvo::plugin
{
namespace
{
using test::near;
using test::snapshotOf;

// These non-finite values feed the cases that check how the meters sanitise their input.
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Converts decibels to linear amplitude as 10^(dB/20): 0 dB gives 1, and -60 dB gives 0.001.
float fromDb(double db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

// juce::ScopedJuceInitialiser_GUI keeps JUCE's message manager alive while a test creates
// components.
class MeterTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST(ArtworkPeakMeter, LightsSegmentsOnTheDecibelScale)
{
    // 36 segments over 60 dB; a segment lights once the level reaches the
    // middle of its step: amber from -7.5 dBFS, red from -2.5, the last one
    // from -0.833.
    struct Case
    {
        float level;
        int lit;
    };
    // Each segment spans 60/36, about 1.667 dB, so segment k lights at -60 + (k - 0.5) * 1.667 dB.
    // At -30 dB, segment 18 (from -30.83) is lit but segment 19 (from -29.17) is not. Zero,
    // negative and -60 dB levels light nothing, and anything above full scale stays at 36.
    const Case cases[] {
        { 0.0f, 0 },           { -1.0f, 0 },          { 0.0005f, 0 },        { 0.001f, 0 },
        { fromDb(-59.0), 1 },  { fromDb(-30.0), 18 }, { fromDb(-7.51), 31 }, { fromDb(-7.49), 32 },
        { fromDb(-2.51), 34 }, { fromDb(-2.49), 35 }, { fromDb(-0.84), 35 }, { fromDb(-0.83), 36 },
        { 1.0f, 36 },          { 8.0f, 36 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArtworkPeakMeter::litSegmentCount(c.level), c.lit) << "level " << c.level;
}

// The peak meter follows the louder channel and multiplies its level by 0.86 each silent refresh;
// ten of them leave 0.86^10. A new peak that is higher than the decayed level replaces it at once.
TEST_F(MeterTest, PeakMetersTakeTheLouderChannelAndFallPerTick)
{
    // The bool selects input or output; the title test shows that true gives the input meter.
    ArtworkPeakMeter meter(true);
    meter.refresh(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(meter.getLevel(), 1.0f);
    meter.refresh(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(meter.getLevel(), 0.86f);
    for (int tick = 2; tick <= 10; ++tick)
        meter.refresh(0.0f, 0.0f);
    EXPECT_NEAR(meter.getLevel(), std::pow(0.86, 10.0), 1e-5); // about 0.22
    meter.refresh(0.1f, 0.5f);
    EXPECT_FLOAT_EQ(meter.getLevel(), 0.5f); // a new peak above the falling level takes over

    // The stereo meter decays each channel on its own by 0.78: 1 and 0.5 fall to 0.78 and 0.39. In
    // the third refresh the right channel jumps to 0.6 because that is above its 0.39, while the
    // left falls again to 0.78 squared.
    StereoOutputMeter stereo;
    stereo.refresh(1.0f, 0.5f);
    stereo.refresh(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(stereo.getLeftLevel(), 0.78f);
    EXPECT_FLOAT_EQ(stereo.getRightLevel(), 0.39f);
    stereo.refresh(0.0f, 0.6f);
    EXPECT_FLOAT_EQ(stereo.getLeftLevel(), 0.78f * 0.78f);
    EXPECT_FLOAT_EQ(stereo.getRightLevel(), 0.6f);
}

TEST_F(MeterTest, UnreadablePeaksNeitherPoisonNorPinTheMeters)
{
    // Raw host samples may be infinite: such a peak shows full scale once and
    // then falls like any other, instead of holding the meter lit for good.
    struct Case
    {
        float first, second, level;
    };
    // NaN counts as silence, +infinity as full scale 1, and negatives such as -infinity or -0.5
    // give 0. A NaN beside a finite peak leaves that peak in charge, so 0.25 wins.
    const Case cases[] {
        { notANumber, notANumber, 0.0f },
        { infinity, 0.0f, 1.0f },
        { 0.0f, infinity, 1.0f },
        { -infinity, -0.5f, 0.0f },
        { notANumber, 0.25f, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.second);
        ArtworkPeakMeter meter(false);
        meter.refresh(c.first, c.second);
        EXPECT_FLOAT_EQ(meter.getLevel(), c.level);
        meter.refresh(0.0f, 0.0f);
        // One silent refresh must decay the sanitised level like any other, giving level * 0.86.
        EXPECT_FLOAT_EQ(meter.getLevel(), c.level * 0.86f);

        StereoOutputMeter stereo;
        stereo.refresh(c.first, c.second);
        stereo.refresh(0.0f, 0.0f);
        // After one fall, the stereo levels must be finite and no higher than a full-scale peak
        // decayed once (0.78).
        EXPECT_TRUE(std::isfinite(stereo.getLeftLevel()) && std::isfinite(stereo.getRightLevel()));
        EXPECT_LE(std::max(stereo.getLeftLevel(), stereo.getRightLevel()), 0.78f);
    }
}

TEST_F(MeterTest, PeakMetersCarryTheirTitlesAndLetClicksThrough)
{
    const ArtworkPeakMeter input(true);
    const ArtworkPeakMeter output(false);
    EXPECT_EQ(input.getTitle(), "Input peak meter");
    EXPECT_EQ(input.getDescription(), "Real pre-processing stereo peak level");
    EXPECT_EQ(output.getTitle(), "Output peak meter");
    EXPECT_EQ(output.getDescription(), "Real post-processing stereo peak level");
    // Both peak meters let clicks through to what lies behind them and are not exposed to
    // accessibility.
    for (const auto* meter : { &input, &output })
    {
        // Both flags start true, so a false result can only come from the call.
        bool self = true, children = true;
        meter->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self || children);
        EXPECT_FALSE(meter->isAccessible());
    }

    const StereoOutputMeter stereo;
    EXPECT_EQ(stereo.getTitle(), "Stereo output meter");
    EXPECT_EQ(stereo.getDescription(), "Real post-processing stereo peak level");
    // Unlike the peak meters, the stereo meter can take keyboard focus.
    EXPECT_TRUE(stereo.getWantsKeyboardFocus());
}

TEST_F(MeterTest, PeakMeterDrawsLitAndDimSegmentsInTheirColours)
{
    // Placed on the artwork's input window, 394 x 17: segments in the area
    // inset by 2 and 1.5.
    ArtworkPeakMeter meter(true);
    // The meter is sized from the artwork geometry, rounded to whole pixels.
    meter.setSize(juce::roundToInt(artwork::inputPeakMeter.width), juce::roundToInt(artwork::inputPeakMeter.height));
    meter.refresh(fromDb(-7.49), 0.0f); // 32 lit: the first amber one included

    const juce::Colour window { 6, 13, 17 };
    const juce::Colour amber { 255, 190, 48 };
    const juce::Colour red { 255, 77, 67 };
    // The drawing area loses 2 pixels on each side; 36 segments share it with 35 gaps, each gap
    // 0.32 % of the area wide. Row 8.5 is the vertical middle of the 17-pixel window.
    const auto areaWidth = artwork::inputPeakMeter.width - 4.0f;
    const auto gap = 0.0032f * areaWidth;
    const auto segmentWidth = (areaWidth - 35.0f * gap) / 36.0f;
    const auto segmentCentre = [&](int i) {
        return 2.0f + static_cast<float>(i) * (segmentWidth + gap) + segmentWidth / 2.0f;
    };

    const auto shot = snapshotOf(meter);
    // Indices 0 to 31 are lit: cyan up to 30, and index 31 is the first amber one. The dim
    // segments show the window colour under an 11 % wash of their colour.
    EXPECT_TRUE(near(shot.at(segmentCentre(0), 8.5f), systemCyan));
    EXPECT_TRUE(near(shot.at(segmentCentre(30), 8.5f), systemCyan));
    EXPECT_TRUE(near(shot.at(segmentCentre(31), 8.5f), amber));
    EXPECT_TRUE(near(shot.at(segmentCentre(32), 8.5f), window.overlaidWith(amber.withAlpha(0.11f))));
    EXPECT_TRUE(near(shot.at(segmentCentre(35), 8.5f), window.overlaidWith(red.withAlpha(0.11f))));
    // Half a segment plus half a gap past the first centre lands in the first gap, which shows
    // bare window.
    EXPECT_TRUE(near(shot.at(segmentCentre(0) + segmentWidth / 2.0f + gap / 2.0f, 8.5f), window));
    EXPECT_EQ(shot.at(1.0f, 8.5f).getAlpha(), 0); // left of the window
}

TEST_F(MeterTest, StereoMeterFillsEachBarFromTheBottom)
{
    StereoOutputMeter meter;
    meter.setSize(120, 300);
    // Left at full scale, right silent, so the two bars can be told apart.
    meter.refresh(1.0f, 0.0f);

    // Plate inset 5; bars from y 29 to 275, the lit part 4 inside the well.
    const auto plate = chassisBlack.withAlpha(0.95f);
    const auto well = plate.overlaidWith(juce::Colours::black.withAlpha(0.78f));
    const auto shot = snapshotOf(meter);

    const auto nearBottom = shot.at(35.0f, 270.0f);
    EXPECT_TRUE(near(nearBottom, systemCyan, 6)) << "left bar near its foot";
    // The lit part spans y 33 to 271. Amber sits at 0.94 of it; the red stop
    // shares position 1 with the violet end and shows only in the top row, so
    // the last 6 % blend amber into violet.
    EXPECT_TRUE(near(shot.at(35.0f, 271.0f - 0.94f * 238.0f), juce::Colour(255, 205, 56), 6));
    EXPECT_TRUE(near(shot.at(35.0f, 33.5f), highViolet, 12));
    // x = 90 lies inside the right bar, which shows the empty well.
    EXPECT_TRUE(near(shot.at(120.0f - 42.0f + 12.0f, 150.0f), well)) << "silent right bar";
    // Row 20 is above the bars, which start at y 29, so only the plate shows there.
    EXPECT_TRUE(near(shot.at(60.0f, 20.0f), plate));
}

// The same meter is reused for every case, so each reading must replace the state left by the one
// before. A meter that has received no reading starts with "COMP DISABLED".
TEST_F(MeterTest, GainReductionReadingsShowOnlyFinitePositiveReductionsOfAnEnabledCompressor)
{
    struct Case
    {
        float reading;
        bool enabled;
        float shown;
        const char* readout;
        const char* description;
    };
    // Finite positive readings are shown as they are, with one decimal in the text. Negative or
    // non-finite readings show 0. A disabled compressor shows 0 and the disabled text, whatever
    // the reading.
    const Case cases[] {
        { 3.27f, true, 3.27f, "3.3 dB GR", "3.3 dB measured compressor reduction" },
        { 25.0f, true, 25.0f, "25.0 dB GR", "25.0 dB measured compressor reduction" },
        { 0.0f, true, 0.0f, "0.0 dB GR", "0.0 dB measured compressor reduction" },
        { -2.0f, true, 0.0f, "0.0 dB GR", "0.0 dB measured compressor reduction" },
        { notANumber, true, 0.0f, "0.0 dB GR", "0.0 dB measured compressor reduction" },
        { infinity, true, 0.0f, "0.0 dB GR", "0.0 dB measured compressor reduction" },
        { -infinity, true, 0.0f, "0.0 dB GR", "0.0 dB measured compressor reduction" },
        { 6.0f, false, 0.0f, "COMP DISABLED", "Compressor disabled, no applied reduction" },
    };

    CompressorReductionMeter meter;
    EXPECT_EQ(meter.getTitle(), "Measured compressor gain reduction");
    EXPECT_EQ(meter.getDescription(),
              "Peak applied compressor attenuation, including Mix and excluding manual makeup");
    EXPECT_EQ(meter.getComponentID(), "compressor-gain-reduction");
    EXPECT_EQ(meter.getReadoutText(), "COMP DISABLED");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.reading << (c.enabled ? " enabled" : " disabled"));
        meter.setReading(c.reading, c.enabled);
        EXPECT_EQ(meter.getReduction(), c.shown);
        EXPECT_EQ(meter.getReadoutText(), c.readout);
        EXPECT_EQ(meter.getDescription(), c.description);
        const auto& property = meter.getProperties()["measured-gain-reduction-db"];
        // The shown value is also published as a double property under
        // "measured-gain-reduction-db".
        EXPECT_TRUE(property.isDouble());
        EXPECT_EQ(static_cast<double>(property), static_cast<double>(c.shown));
    }
}

TEST(CompressorReductionMeter, NeedleSweepsFromRightToLeftOverTwentyDecibels)
{
    struct Case
    {
        float db, angle;
    };
    // The angle falls linearly from +0.92 rad at 0 dB to -0.92 rad at 20 dB, so 5 dB gives 0.46
    // and 10 dB gives 0. Readings outside 0 to 20 dB are clamped, and NaN rests at the 0 dB end.
    const Case cases[] { { -2.0f, 0.92f }, { 0.0f, 0.92f }, { 5.0f, 0.46f },   { 10.0f, 0.0f },
                         { 20.0f, -0.92f }, { 25.0f, -0.92f }, { notANumber, 0.92f } };
    for (const auto& c : cases)
        EXPECT_NEAR(CompressorReductionMeter::needleAngle(c.db), c.angle, 1e-6f) << c.db << " dB";
}

TEST(CompressorReductionMeter, LensOutlineStretchesWithTheComponent)
{
    // The design points are given on a 450 x 195 layout and are scaled on each axis separately.
    // The 300 x 260 case checks a stretch that does not keep the aspect ratio.
    const juce::Point<float> designPoints[] { { 223.0f, 5.5f }, { 439.4f, 95.0f }, { 223.0f, 185.7f },
                                              { 8.8f, 95.0f } };
    for (const auto& [width, height] : { std::pair { 450.0f, 195.0f }, std::pair { 900.0f, 390.0f },
                                        std::pair { 300.0f, 260.0f } })
    {
        const auto path = CompressorReductionMeter::lensOutline(width, height);
        for (const auto design : designPoints)
        {
            const juce::Point<float> target { design.x * width / 450.0f, design.y * height / 195.0f };
            juce::Point<float> onPath;
            path.getNearestPoint(target, onPath);
            // The nearest point on the path must lie within 0.05 pixels of each scaled target.
            EXPECT_LT(onPath.getDistanceFrom(target), 0.05f) << width << " x " << height << " at " << target.toString();
        }
    }
}

class ReductionMeterDrawingTest : public MeterTest
{
protected:
    ReductionMeterDrawingTest()
    {
        // The meter is sized from the artwork geometry, rounded to whole pixels.
        meter.setSize(juce::roundToInt(artwork::compressorGainReduction.width),
                      juce::roundToInt(artwork::compressorGainReduction.height));
    }

    // Scale area from (4, 11) to (444, 189); the pivot sits 1.34 of its height
    // below its top, the needle's reach is 1.1 of its height.
    static juce::Point<float> needlePoint(float fractionOfReach, float angle)
    {
        // The scale area is 189 - 11 = 178 high, and its centre x is 224. The pivot sits at y 11 +
        // 1.34 * 178, about 249.5. The angle is measured from vertical with positive to the right,
        // hence x + sin and y - cos.
        const auto reach = 1.1f * 178.0f * fractionOfReach;
        return { 224.0f + reach * std::sin(angle), 11.0f + 1.34f * 178.0f - reach * std::cos(angle) };
    }

    CompressorReductionMeter meter;
    const juce::Colour glass { 6, 8, 14 };
};

TEST_F(ReductionMeterDrawingTest, GlassNeedleAndRimInTheirColours)
{
    // A 0 dB reading draws the needle at its right end.
    meter.setReading(0.0f, true);
    auto shot = snapshotOf(meter);
    EXPECT_TRUE(near(shot.at(120.0f, 140.0f), glass)) << "inside the lens";
    EXPECT_EQ(shot.at(2.0f, 2.0f).getAlpha(), 0) << "outside the lens";
    // (439.4, 95) is one of the lens design points, so it lies on the rim.
    EXPECT_TRUE(near(shot.at(439.4f, 95.0f), highViolet, 3)) << "on the rim";

    // At 0 dB the needle leans 0.92 rad right; only its tip shows above the
    // readout band, just short of the scale ticks.
    const auto zeroDb = needlePoint(0.85f, 0.92f);
    const auto twentyDb = needlePoint(0.85f, -0.92f);
    EXPECT_TRUE(near(shot.at(zeroDb.x, zeroDb.y), glass.overlaidWith(highViolet.withAlpha(0.95f)), 3));
    // The opposite end of the sweep must be empty glass while the needle is at 0 dB.
    EXPECT_TRUE(near(shot.at(twentyDb.x, twentyDb.y), glass));

    // Beyond the scale the needle rests at its 20 dB end.
    meter.setReading(25.0f, true);
    shot = snapshotOf(meter);
    // 25 dB is clamped, so the needle now sits at the 20 dB end and the 0 dB end is clear.
    EXPECT_TRUE(near(shot.at(twentyDb.x, twentyDb.y), glass.overlaidWith(highViolet.withAlpha(0.95f)), 3));
    EXPECT_TRUE(near(shot.at(zeroDb.x, zeroDb.y), glass));

    // A switched-off compressor leaves a dim needle at rest.
    meter.setReading(12.0f, false);
    shot = snapshotOf(meter);
    // Although the reading is 12 dB, the disabled needle rests at the 0 dB end and is drawn at
    // 0.35 alpha instead of 0.95.
    EXPECT_TRUE(near(shot.at(zeroDb.x, zeroDb.y), glass.overlaidWith(highViolet.withAlpha(0.35f)), 3));
}

} // namespace
} // namespace tvo::plugin
