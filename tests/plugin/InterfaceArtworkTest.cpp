/*
 * Loads the committed interface picture from embedded PNG data and samples single pixels at points
 * taken from the artwork geometry. Geometry coordinates are used directly as pixel coordinates,
 * with no scaling. Each check compares the brightest colour channel at a point against a fixed
 * threshold: dark below it, lit above it. The first test covers fourteen knob zones and their
 * readout windows. The second covers eight display windows.
 */
#include "assets/RerizeStripAssets.h"
#include "plugin/ArtworkGeometry.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace tvo::plugin::artwork
{
namespace
{

// The committed interface picture must have been painted from the current
// geometry: under every knob zone a dark knob face inside a lit ring, under
// every window a dark glass. A zone moved without repainting fails here.
class InterfaceArtwork : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Image picture = juce::ImageFileFormat::loadFrom(RerizeStripAssets::RerizeStripInterfaceReference_png,
                                                          static_cast<size_t>(RerizeStripAssets::RerizeStripInterfaceReference_pngSize));

    // Rounds the point to the nearest pixel and takes the largest of red, green and blue. A lit
    // ring of any hue passes as bright, while a point counts as dark only if every channel is
    // dark.
    int brightestChannelAt(float x, float y) const
    {
        const auto c = picture.getPixelAt(juce::roundToInt(x), juce::roundToInt(y));
        return std::max({ c.getRed(), c.getGreen(), c.getBlue() });
    }
};

TEST_F(InterfaceArtwork, PaintsAKnobUnderEveryKnobZone)
{
    ASSERT_TRUE(picture.isValid());
    const std::pair<const char*, const KnobZones*> knobs[] {
        { "input trim", &inputTrimKnob },   { "output gain", &outputGainKnob },  { "high gain", &highGainKnob },
        { "high frequency", &highFrequencyKnob }, { "mid gain", &midGainKnob }, { "mid frequency", &midFrequencyKnob },
        { "low gain", &lowGainKnob },       { "low frequency", &lowFrequencyKnob }, { "high-pass", &highPassFrequencyKnob },
        { "threshold", &compressorThresholdKnob }, { "makeup", &compressorMakeupKnob }, { "drive", &driveKnob },
        { "amount", &amountKnob },          { "low cut", &lowCutKnob },
    };
    for (const auto& [name, zones] : knobs)
    {
        const auto& hit = zones->hit;
        const auto r = hit.width * 0.5f;
        // The centre of the hit area must be a dark face (all channels below 48).
        EXPECT_LT(brightestChannelAt(hit.centreX(), hit.centreY()), 48) << name << ": face";
        // Samples just inside the hit circle's top edge: with a hit width of 40, r is 20 and the
        // point lies 18.3 pixels above the centre, where the lit ring must reach above 90.
        EXPECT_GT(brightestChannelAt(hit.centreX(), hit.centreY() - 0.915f * r), 90) << name << ": ring";
        // Knobs without a readout rectangle skip the window check.
        if (! zones->readout.isEmpty())
        {
            EXPECT_LT(brightestChannelAt(zones->readout.centreX(), zones->readout.centreY()), 30) << name << ": readout window";
        }
    }
}

TEST_F(InterfaceArtwork, PaintsDarkWindowsWhereLiveDisplaysSit)
{
    ASSERT_TRUE(picture.isValid());
    const std::pair<const char*, Rect> windows[] {
        { "response screen", responseScreen },      { "gain reduction", compressorGainReduction },
        { "input meter", inputPeakMeter },          { "output meter", outputPeakMeter },
        { "preset selector", presetSelector },      { "logo plate", logo },
        { "listen panel", listenPanel },            { "comparison panel", comparisonPanel },
    };
    // Only each window's centre pixel is tested, and all its channels must be below 40.
    for (const auto& [name, window] : windows)
        EXPECT_LT(brightestChannelAt(window.centreX(), window.centreY()), 40) << name;
}

} // namespace
} // namespace tvo::plugin::artwork
