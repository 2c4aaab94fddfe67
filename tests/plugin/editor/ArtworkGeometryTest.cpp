/*
 * Pins the artwork layout to exact numbers and checks that the bundled interface picture agrees
 * with it. The knob hit zones, readout boxes, fixed panel rectangles, drawer control rectangles
 * and badge constants are each compared with literal floats through expectAll, which reports x, y,
 * width and height separately under a case name. Structural rules follow: knobs are square and
 * inside the artwork, readouts sit below their knob, and Rect's expand, empty and edge arithmetic
 * behaves as shown. The InterfaceArtwork fixture then decodes the reference PNG and samples pixel
 * brightness at zone centres, so a rectangle moved without repainting the picture fails. The
 * shared knobs table feeds both the structural checks and the pixel checks.
 */
#include "assets/RerizeStripAssets.h"
#include "plugin/editor/ArtworkGeometry.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace tvo::plugin::artwork
{
namespace
{

// Name and zone pointer for each of the 14 knobs. Both the roundness and bounds test and the pixel
// test walk this table, so a knob missing from it escapes both checks. The names only label
// failures.
const std::pair<const char*, const KnobZones*> knobs[] {
    { "input trim", &inputTrimKnob },         { "output gain", &outputGainKnob },     { "high gain", &highGainKnob },
    { "high frequency", &highFrequencyKnob }, { "mid gain", &midGainKnob },           { "mid frequency", &midFrequencyKnob },
    { "low gain", &lowGainKnob },             { "low frequency", &lowFrequencyKnob }, { "high-pass", &highPassFrequencyKnob },
    { "threshold", &compressorThresholdKnob }, { "makeup", &compressorMakeupKnob },   { "drive", &driveKnob },
    { "amount", &amountKnob },                { "low cut", &lowCutKnob },
};

// One coordinate check: name labels the failure, actual is the geometry constant under test, and
// expected is the literal it must equal.
struct Expected
{
    const char* name;
    Rect actual;
    Rect expected;
};

// Compares each case field by field with exact float equality, so an expected literal must produce
// the same float as the constant. Four separate checks show which of x, y, width or height
// drifted.
void expectAll(std::initializer_list<Expected> cases)
{
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.actual.x, c.expected.x) << c.name;
        EXPECT_EQ(c.actual.y, c.expected.y) << c.name;
        EXPECT_EQ(c.actual.width, c.expected.width) << c.name;
        EXPECT_EQ(c.actual.height, c.expected.height) << c.name;
    }
}

// Hit zones for all 14 knobs, plus readout boxes for the seven EQ and high-pass knobs that have
// one. The loop below requires the other seven knobs to have an empty readout.
TEST(ArtworkGeometry, KnobZonesAreWhereTheArtworkPaintsThem)
{
    expectAll({
        { "input trim", inputTrimKnob.hit, { 84.8429f, 48.4429f, 112.9143f, 112.9143f } },
        { "output gain", outputGainKnob.hit, { 1480.9f, 48.6f, 112, 112 } },
        { "high gain", highGainKnob.hit, { 336.6f, 438.9f, 88, 88 } },
        { "high gain readout", highGainKnob.readout, { 329, 547, 106, 29 } },
        { "high frequency", highFrequencyKnob.hit, { 497.8571f, 440.0571f, 87.0857f, 87.0857f } },
        { "high frequency readout", highFrequencyKnob.readout, { 490, 547, 105, 29 } },
        { "mid gain", midGainKnob.hit, { 699.3428f, 438.3428f, 88.9143f, 88.9143f } },
        { "mid gain readout", midGainKnob.readout, { 691, 546, 107, 29 } },
        { "mid frequency", midFrequencyKnob.hit, { 869.6286f, 439.4286f, 87.5429f, 87.5429f } },
        { "mid frequency readout", midFrequencyKnob.readout, { 862, 546, 106, 29 } },
        { "low gain", lowGainKnob.hit, { 1079.6143f, 439.3143f, 87.7714f, 87.7714f } },
        { "low gain readout", lowGainKnob.readout, { 1073, 547, 106, 29 } },
        { "low frequency", lowFrequencyKnob.hit, { 1242.6285f, 440.0286f, 87.5429f, 87.5429f } },
        { "low frequency readout", lowFrequencyKnob.readout, { 1235, 548, 106, 29 } },
        { "high-pass frequency", highPassFrequencyKnob.hit, { 1485.2429f, 449.4429f, 76.1143f, 76.1143f } },
        { "high-pass frequency readout", highPassFrequencyKnob.readout, { 1481, 530, 85, 29 } },
        { "compressor threshold", compressorThresholdKnob.hit, { 273.1286f, 648.6285f, 90.7429f, 90.7429f } },
        { "compressor makeup", compressorMakeupKnob.hit, { 442.1429f, 647.7429f, 92.1143f, 92.1143f } },
        { "drive", driveKnob.hit, { 1078.3f, 648.4f, 91.2f, 91.2f } },
        { "amount", amountKnob.hit, { 1223.4143f, 649.6143f, 87.7714f, 87.7714f } },
        { "low cut", lowCutKnob.hit, { 1361.7571f, 649.0571f, 90.2857f, 90.2857f } },
    });

    // Knobs without a readout box.
    for (const auto* zones : { &inputTrimKnob, &outputGainKnob, &compressorThresholdKnob, &compressorMakeupKnob, &driveKnob,
                               &amountKnob, &lowCutKnob })
        EXPECT_TRUE(zones->readout.isEmpty());
}

// Fixed rectangles for the screens, meters, compressor plate labels, badges, footer keys and
// drawer page tabs, plus the two badge constants.
TEST(ArtworkGeometry, FixedPlacesAreWhereTheArtworkPaintsThem)
{
    expectAll({
        { "response screen", responseScreen, { 24, 210, 1624, 180 } },
        { "logo", logo, { 260, 18, 180, 60 } },
        { "preset selector", presetSelector, { 710, 155, 252, 34 } },
        { "input meter", inputPeakMeter, { 306, 121, 394, 17 } },
        { "output meter", outputPeakMeter, { 1081, 121, 250, 17 } },
        { "phase invert", phaseInvertSwitch, { 1360, 106, 50, 48 } },
        { "mid-band selector", midBandSelector, { 739, 394, 180, 27 } },
        { "threshold title", compressorThresholdTitle, { 266, 749, 106, 18 } },
        { "threshold value", compressorThresholdValue, { 266, 767, 106, 18 } },
        { "makeup value", compressorMakeupValue, { 433, 767, 106, 18 } },
        { "gain reduction", compressorGainReduction, { 590, 600, 450, 195 } },
        { "threshold min", compressorThresholdMin, { 248, 729, 28, 19 } },
        { "threshold max", compressorThresholdMax, { 351, 729, 43, 19 } },
        { "makeup min", compressorMakeupMin, { 403, 729, 36, 19 } },
        { "makeup max", compressorMakeupMax, { 527, 729, 43, 19 } },
        { "makeup mid", compressorMakeupMid, { 473, 618, 25, 20 } },
        { "compressor badge", compressorBadge, { 105, 701, 53, 43 } },
        { "equaliser badge", equaliserBadge, { 120, 474, 53, 42 } },
        { "distortion badge", distortionBadge, { 1544, 680, 55, 43 } },
        { "display key 1", displayTargetKeys[0], { 149, 847, 47, 48 } },
        { "display key 2", displayTargetKeys[1], { 203, 847, 47, 48 } },
        { "display key 3", displayTargetKeys[2], { 257, 847, 47, 48 } },
        { "listen panel", listenPanel, { 348, 822, 405, 101 } },
        { "listen key 1", listenKeys[0], { 355, 822, 133, 94 } },
        { "listen key 2", listenKeys[1], { 488, 822, 132, 94 } },
        { "listen key 3", listenKeys[2], { 620, 822, 133, 94 } },
        { "EQ module key", moduleKeys[0], { 890, 847, 70, 48 } },
        { "COMP module key", moduleKeys[1], { 966, 847, 70, 48 } },
        { "MORE module key", moduleKeys[2], { 1042, 847, 70, 48 } },
        { "comparison panel", comparisonPanel, { 1128, 834, 513, 74 } },
        { "drawer", advancedDrawer, { 180, 140, 1312, 360 } },
        { "advanced EQ page key", drawerPageAdvancedEq, { 900, 150, 165, 32 } },
        { "dynamics page key", drawerPageDynamics, { 1075, 150, 160, 32 } },
        { "output page key", drawerPageOutputRouting, { 1245, 150, 210, 32 } },
    });
    // The growth is the amount expanded() adds on every side of a badge; the Rect test below
    // applies it to the compressor badge.
    EXPECT_EQ(moduleBadgeGrowth, 13.0f);
    EXPECT_EQ(moduleBadgeHitMargin, 3.0f);
}

// Rectangles of the controls on the drawer pages; several pages share the same area, so rectangles
// from different pages overlap by design of the layout data.
TEST(ArtworkGeometry, DrawerPagesAreWhereTheLayoutPutsThem)
{
    expectAll({
        { "eq mode", drawer::eqMode, { 245, 238, 155, 52 } },
        { "quality", drawer::quality, { 415, 238, 155, 52 } },
        { "fine mode", drawer::fineMode, { 585, 246, 120, 38 } },
        { "bypass", drawer::bypass, { 720, 246, 120, 38 } },
        { "input colour model", drawer::inputColourModel, { 855, 238, 155, 52 } },
        { "input colour emphasis", drawer::inputColourEmphasis, { 1025, 238, 175, 52 } },
        { "high-pass slope", drawer::highPassSlope, { 245, 302, 165, 54 } },
        { "low-pass enabled", drawer::lowPassEnabled, { 430, 314, 125, 34 } },
        { "low-pass frequency", drawer::lowPassFrequency, { 575, 294, 130, 68 } },
        { "low-pass slope", drawer::lowPassSlope, { 725, 302, 165, 54 } },
        { "high-pass enabled", drawer::highPassEnabled, { 910, 314, 145, 34 } },
        { "low q or shelf slope", drawer::lowQOrShelfSlope, { 245, 360, 120, 86 } },
        { "low-mid frequency", drawer::lowMidFrequency, { 375, 360, 150, 86 } },
        { "low-mid gain", drawer::lowMidGain, { 535, 360, 150, 86 } },
        { "low-mid q", drawer::lowMidQ, { 695, 360, 120, 86 } },
        { "high-mid q", drawer::highMidQ, { 825, 360, 120, 86 } },
        { "high q or shelf slope", drawer::highQOrShelfSlope, { 955, 360, 120, 86 } },
        { "low shape", drawer::lowShape, { 1085, 374, 160, 54 } },
        { "high shape", drawer::highShape, { 1255, 374, 160, 54 } },
        { "output colour enabled", drawer::outputColourEnabled, { 245, 246, 145, 38 } },
        { "output colour model", drawer::outputColourModel, { 410, 236, 155, 54 } },
        { "output colour emphasis", drawer::outputColourEmphasis, { 585, 236, 170, 54 } },
        { "gate position", drawer::gatePosition, { 775, 236, 190, 54 } },
        { "output mute", drawer::outputMute, { 985, 246, 110, 38 } },
        { "gate route status", drawer::gateRouteStatus, { 1115, 242, 310, 40 } },
        { "output colour drive", drawer::outputColourDrive, { 285, 302, 180, 138 } },
        { "output colour amount", drawer::outputColourAmount, { 535, 302, 180, 138 } },
        { "output width", drawer::outputWidth, { 785, 302, 180, 138 } },
        { "output balance", drawer::outputBalance, { 1035, 302, 180, 138 } },
        { "dynamics grid", drawer::dynamicsGrid, { 215, 195, 1240, 270 } },
    });
    // The dynamics grid's column count times its row count must give 24 cells.
    EXPECT_EQ(drawer::dynamicsColumns * drawer::dynamicsRows, 24);
}

TEST(ArtworkGeometry, EveryKnobIsRoundAndInsideTheArtwork)
{
    // True when r lies wholly in the artwork: left and top at or past 0, right and bottom at or
    // before artworkWidth and artworkHeight.
    const auto inside = [](const Rect& r)
    { return r.x >= 0.0f && r.y >= 0.0f && r.right() <= artworkWidth && r.bottom() <= artworkHeight; };

    for (const auto& [name, zones] : knobs)
    {
        // Exact equality of width and height is what "round" means here: a square zone.
        EXPECT_EQ(zones->hit.width, zones->hit.height) << name;
        EXPECT_TRUE(inside(zones->hit)) << name;
        if (! zones->readout.isEmpty())
        {
            EXPECT_TRUE(inside(zones->readout)) << name;
            // The readout must start at or below the knob's bottom edge. For example, high gain's
            // hit ends at 438.9 + 88 = 526.9, and its readout starts at 547.
            EXPECT_GE(zones->readout.y, zones->hit.bottom()) << name << ": readout sits under the knob";
        }
    }
}

TEST(ArtworkGeometry, RectExpandsOnEverySideAndNeverBelowZero)
{
    // A growth of 13 moves x and y back by 13 and adds 26 to the size: 105-13=92, 701-13=688,
    // 53+26=79, 43+26=69.
    EXPECT_EQ((Rect { 105, 701, 53, 43 }.expanded(moduleBadgeGrowth)), (Rect { 92, 688, 79, 69 }));
    // Negative growth shrinks the rect: x and y move in by 5 to 15. Width 4-10 and height 6-10
    // would go negative, so they must clamp to 0.
    EXPECT_EQ((Rect { 10, 10, 4, 6 }.expanded(-5.0f)), (Rect { 15, 15, 0, 0 }));
    // Zero width alone makes a rect empty, even with positive height.
    EXPECT_TRUE((Rect { 1, 1, 0, 5 }).isEmpty());
    EXPECT_FALSE(logo.isEmpty());
    // right() and bottom() are origin plus size: 24+1624=1648 and 210+180=390.
    EXPECT_EQ(responseScreen.right(), 1648.0f);
    EXPECT_EQ(responseScreen.bottom(), 390.0f);
}

// The committed interface picture must have been painted from the current
// geometry: under every knob zone a dark knob face inside a lit ring, under
// every window a dark glass. A zone moved without repainting fails here.
class InterfaceArtwork : public ::testing::Test
{
protected:
    // Declared before picture, so JUCE is set up before the image is decoded. Members are
    // destroyed in reverse order, so JUCE is also torn down only after the image is released.
    juce::ScopedJuceInitialiser_GUI juce;
    // Decodes the embedded reference picture. A failed decode yields an invalid Image, which each
    // test asserts against before sampling.
    juce::Image picture = juce::ImageFileFormat::loadFrom(RerizeStripAssets::RerizeStripInterfaceReference_png,
                                                          static_cast<size_t>(RerizeStripAssets::RerizeStripInterfaceReference_pngSize));

    // Rounds the float point to the nearest pixel (141.3 becomes 141) and returns the largest of
    // red, green and blue, 0 to 255. A low result therefore means every channel is dark.
    int brightestChannelAt(float x, float y) const
    {
        const auto c = picture.getPixelAt(juce::roundToInt(x), juce::roundToInt(y));
        return std::max({ c.getRed(), c.getGreen(), c.getBlue() });
    }
};

TEST_F(InterfaceArtwork, PaintsAKnobUnderEveryKnobZone)
{
    // Stops here if the picture did not decode, since the brightness thresholds below mean nothing
    // on an invalid image.
    ASSERT_TRUE(picture.isValid());
    for (const auto& [name, zones] : knobs)
    {
        const auto& hit = zones->hit;
        // r is half the side of the square zone, that is, the knob radius.
        const auto r = hit.width * 0.5f;
        // The knob face at the centre must be dark: its brightest channel stays below 48.
        EXPECT_LT(brightestChannelAt(hit.centreX(), hit.centreY()), 48) << name << ": face";
        // Samples straight up from the centre at 0.915 of the radius, where the lit ring must be.
        // For input trim, r ≈ 56.46, so the point lies about 51.66 px above the centre y of
        // 104.90, at y ≈ 53.24, which rounds to pixel 53.
        EXPECT_GT(brightestChannelAt(hit.centreX(), hit.centreY() - 0.915f * r), 90) << name << ": ring";
        if (! zones->readout.isEmpty())
        {
            // The readout window's centre pixel must be darker still, below 30 in every channel.
            EXPECT_LT(brightestChannelAt(zones->readout.centreX(), zones->readout.centreY()), 30) << name << ": readout window";
        }
    }
}

TEST_F(InterfaceArtwork, PaintsDarkWindowsWhereLiveDisplaysSit)
{
    ASSERT_TRUE(picture.isValid());
    // Each live display is sampled only at its centre pixel, whose brightest channel must stay
    // under 40.
    const std::pair<const char*, Rect> windows[] {
        { "response screen", responseScreen },      { "gain reduction", compressorGainReduction },
        { "input meter", inputPeakMeter },          { "output meter", outputPeakMeter },
        { "preset selector", presetSelector },      { "logo plate", logo },
        { "listen panel", listenPanel },            { "comparison panel", comparisonPanel },
    };
    for (const auto& [name, window] : windows)
        EXPECT_LT(brightestChannelAt(window.centreX(), window.centreY()), 40) << name;
}

} // namespace
} // namespace tvo::plugin::artwork
