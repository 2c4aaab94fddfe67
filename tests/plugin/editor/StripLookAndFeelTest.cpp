/*
 * Checks StripLookAndFeel's drawing of button bodies, outlines and glow, of captions and toggle
 * plates under a "comparison-panel" parent, and of the combo box, vertical fader and rotary knobs.
 * It also checks that horizontal sliders come out exactly like LookAndFeel_V4's. Most tests call
 * one draw method into an image made by render, which translates by the margin and then scales,
 * and read colours back with pixelAt in drawing coordinates. Others snapshot real components whose
 * parent carries the look-and-feel, and clear it at the end. The fixture's parameter tree backs
 * the controls in the last test.
 */
#include "tests/plugin/ParameterTreeFixture.h"
#include "tests/plugin/Pixels.h"

#include "plugin/editor/widgets/LinearGainControl.h"
#include "plugin/editor/Palette.h"
#include "plugin/editor/widgets/RotaryControl.h"
#include "plugin/editor/StripLookAndFeel.h"

#include <cmath>
#include <functional>

namespace tvo::plugin
{
namespace
{
using test::ParameterTreeTest;
using test::countDrawnPixels;
using test::near;

// Drawing is checked on magnified pixels: at scale 8 a one-pixel line covers
// whole pixels, so colours can be read back without anti-aliasing.
constexpr float magnification = 8.0f;
// The margin is in drawing units (80 pixels after scaling), so outlines and glow drawn outside the
// bounds, down to x = -2.25 here, still land inside the image.
constexpr float margin = 10.0f;

juce::Image render(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    // The image is (size + 20) x 8 on each axis, cleared to transparent: a 40 x 20 drawing gives
    // 480 x 240 pixels.
    juce::Image image(juce::Image::ARGB, juce::roundToInt((static_cast<float>(width) + 2.0f * margin) * magnification),
                      juce::roundToInt((static_cast<float>(height) + 2.0f * margin) * magnification), true);
    juce::Graphics g(image);
    // Translation comes before scaling, so drawing point (x, y) lands at pixel ((x + 10) · 8, (y +
    // 10) · 8).
    g.addTransform(juce::AffineTransform::translation(margin, margin).scaled(magnification));
    draw(g);
    return image;
}

// The pixel that holds point (x, y) of the drawing.
juce::Colour pixelAt(const juce::Image& image, float x, float y)
{
    // Truncates rather than rounds: (20, 10) maps to pixel (240, 160), the first of the eight
    // pixels covering drawing x 20 to 21.
    return image.getPixelAt(static_cast<int>((x + margin) * magnification),
                            static_cast<int>((y + margin) * magnification));
}

class LookAndFeelTest : public ParameterTreeTest
{
protected:
    // One instance is shared by all cases of a test.
    StripLookAndFeel lookAndFeel;
};

TEST_F(LookAndFeelTest, ButtonBodiesOutlinesAndGlowFollowMutingToggleAndMouse)
{
    const auto background = juce::Colour(30, 60, 200);
    const auto onColour = juce::Colour(200, 40, 40);
    // The expected body for a button that is on, hovered and pressed: the on colour brightened by
    // 0.1, then darkened by 0.14.
    const auto pressedOn = onColour.brighter(0.1f).darker(0.14f);

    struct Case
    {
        const char* parentId;
        bool enabled, on, over, down;
        juce::Colour body, outline;
        bool glow;
    };
    // Per the cases, the parent's ID alone switches a disabled button between raisedSteel and the
    // passed background. A toggled-on disabled button on the panel swaps only its outline to the
    // on colour. Glow appears only for enabled buttons that are on.
    const Case cases[] {
        { "comparison-panel", false, false, false, false, raisedSteel, steelEdge, false },
        { "comparison-panel", false, true, false, false, raisedSteel, onColour, false },
        { "elsewhere", false, false, false, false, background, steelEdge, false },
        { "comparison-panel", true, false, true, false, background.brighter(0.1f), steelEdge, false },
        { "comparison-panel", true, true, true, true, pressedOn, pressedOn.brighter(0.45f), true },
        { "elsewhere", true, true, false, false, onColour, onColour.brighter(0.45f), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parentId << " enabled " << c.enabled << " on " << c.on << " over "
                                        << c.over << " down " << c.down);
        // A fresh parent and button for each case keep enabled and toggle state from carrying
        // over.
        juce::Component parent;
        parent.setComponentID(c.parentId);
        juce::TextButton button;
        parent.addAndMakeVisible(button);
        button.setBounds(0, 0, 40, 20);
        button.setColour(juce::TextButton::buttonOnColourId, onColour);
        button.setEnabled(c.enabled);
        button.setToggleState(c.on, juce::dontSendNotification);

        const auto image = render(40, 20, [&](juce::Graphics& g) {
            lookAndFeel.drawButtonBackground(g, button, background, c.over, c.down);
        });
        EXPECT_TRUE(near(pixelAt(image, 20.0f, 10.0f), c.body));
        EXPECT_TRUE(near(pixelAt(image, 0.5f, 10.0f), c.outline)); // on the outline of the body inset 0.75
        const auto glow = pixelAt(image, -2.25f, 10.0f); // on the glow around the body grown by 3
        if (c.glow)
            EXPECT_TRUE(near(glow, c.body.withAlpha(0.18f), 4)); // faint: unpremultiplying rounds coarsely
        else
            EXPECT_EQ(glow.getAlpha(), 0);
    }
}

TEST_F(LookAndFeelTest, MutedButtonsWriteTheirCaptionInSecondaryText)
{
    juce::Component panel;
    panel.setLookAndFeel(&lookAndFeel);
    panel.setSize(200, 100);
    juce::TextButton button("MATCH");
    panel.addAndMakeVisible(button);
    button.setBounds(0, 0, 120, 30);

    // The brightest pixel of a light caption on a dark body is the caption colour.
    const auto brightestPixel = [&button] {
        // Rendered at scale 4, so the caption covers enough pixels for its solid colour to show
        // through the anti-aliasing.
        const auto image = button.createComponentSnapshot(button.getLocalBounds(), true, 4.0f);
        juce::Colour brightest = juce::Colours::black;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto pixel = image.getPixelAt(x, y); pixel.getBrightness() > brightest.getBrightness())
                    brightest = pixel;
        return brightest;
    };

    panel.setComponentID("comparison-panel");
    button.setEnabled(false);
    // Disabled under "comparison-panel" the caption is secondaryText; enabled it is primaryText.
    EXPECT_TRUE(near(brightestPixel(), secondaryText));

    button.setEnabled(true);
    EXPECT_TRUE(near(brightestPixel(), primaryText));
    // Detached so the panel no longer refers to the fixture's look-and-feel.
    panel.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, MutedToggleButtonSitsOnARaisedPlate)
{
    juce::Component panel;
    panel.setLookAndFeel(&lookAndFeel);
    panel.setComponentID("comparison-panel");
    juce::ToggleButton toggle("COMPARE");
    panel.addAndMakeVisible(toggle);
    toggle.setBounds(0, 0, 200, 24);

    // Pixel (190, 12) is near the right end at mid height, away from the tick box and caption that
    // the toggle draws from the left.
    const auto plateAt = [&toggle] { return toggle.createComponentSnapshot(toggle.getLocalBounds()).getPixelAt(190, 12); };
    toggle.setEnabled(false);
    EXPECT_TRUE(near(plateAt(), raisedSteel));
    toggle.setEnabled(true);
    EXPECT_EQ(plateAt().getAlpha(), 0); // the base class draws no plate
    panel.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, ComboBoxHasADarkBodySteelOutlineAndCyanChevron)
{
    juce::ComboBox box;
    box.setSize(120, 28);
    const auto image = render(120, 28, [&](juce::Graphics& g) {
        // The arguments give a 120 x 28 box, not pressed, with the button area starting at x 90
        // and 30 wide. The chevron is sampled inside it at x 106.
        lookAndFeel.drawComboBox(g, 120, 28, false, 90, 0, 30, 28, box);
    });
    EXPECT_TRUE(near(pixelAt(image, 40.0f, 14.0f), chassisBlack.brighter(0.08f)));
    EXPECT_TRUE(near(pixelAt(image, 0.5f, 14.0f), steelEdge));
    EXPECT_TRUE(near(pixelAt(image, 106.0f, 16.0f), systemCyan)); // the chevron's lowest point
    // Above the chevron's lowest point the body colour shows, so the chevron points downward.
    EXPECT_TRUE(near(pixelAt(image, 106.0f, 10.0f), chassisBlack.brighter(0.08f)));

    EXPECT_TRUE(lookAndFeel.getComboBoxFont(box).isBold());
    EXPECT_FLOAT_EQ(lookAndFeel.getComboBoxFont(box).getHeight(), 12.0f);
}

TEST_F(LookAndFeelTest, VerticalFaderDrawsGrooveTicksAndAccentCap)
{
    juce::Slider fader(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    const auto accent = juce::Colour(39, 241, 244);
    fader.setColour(juce::Slider::trackColourId, accent);
    fader.setSize(100, 300);

    // Thumb centre at y = 150: the cap spans (29, 138) to (71, 162).
    const auto image = render(100, 300, [&](juce::Graphics& g) {
        // A thumb position of 150 puts it halfway down the 300-pixel track.
        lookAndFeel.drawLinearSlider(g, 0, 0, 100, 300, 150.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, fader);
    });
    EXPECT_TRUE(near(pixelAt(image, 29.0f, 150.0f), accent)); // cap outline
    // The groove is sampled at the track's centre line, well above the cap.
    EXPECT_TRUE(near(pixelAt(image, 50.0f, 60.0f), juce::Colours::black.withAlpha(0.82f))); // groove
    EXPECT_TRUE(near(pixelAt(image, 32.0f, 8.0f), secondaryText.withAlpha(0.46f))); // top tick
    // The sample at y 36.4 lies 28.4 below the top tick at y 8.
    EXPECT_EQ(pixelAt(image, 40.0f, 8.0f + 28.4f).getAlpha(), 0); // a short tick ends at x 38
}

TEST_F(LookAndFeelTest, HorizontalSlidersAreLeftToTheBaseClass)
{
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize(200, 30);
    juce::LookAndFeel_V4 base;
    const auto draw = [&slider](juce::LookAndFeel& laf) {
        return render(200, 30, [&](juce::Graphics& g) {
            // Both look-and-feels draw through the same render setup, so the two images can be
            // compared pixel for pixel.
            laf.drawLinearSlider(g, 0, 0, 200, 30, 80.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
        });
    };
    const auto ours = draw(lookAndFeel);
    const auto theirs = draw(base);
    bool identical = true;
    // The loops stop at the first differing pixel.
    for (int y = 0; y < ours.getHeight() && identical; ++y)
        for (int x = 0; x < ours.getWidth() && identical; ++x)
            identical = ours.getPixelAt(x, y) == theirs.getPixelAt(x, y);
    EXPECT_TRUE(identical);
    // Keeps two blank images from passing as identical.
    EXPECT_GT(countDrawnPixels(ours), 0);
}

// Angles run clockwise from twelve o'clock: at sliderPos 0 the pointer lies at
// the start angle and the value arc is empty; at 1 the arc is full.
TEST_F(LookAndFeelTest, ConsoleKnobPointsAtItsValueAndFillsItsArc)
{
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const auto fill = juce::Colour(255, 0, 0);
    knob.setColour(juce::Slider::rotarySliderFillColourId, fill);
    const float start = -2.5f;
    const float end = 2.5f;
    const auto draw = [&](float position) {
        return render(100, 100, [&](juce::Graphics& g) {
            lookAndFeel.drawRotarySlider(g, 0, 0, 100, 100, position, start, end, knob);
        });
    };
    // Knob diameter 88 (radius 44) centred at (50, 50); the arcs have radius 47.
    const auto onCircle = [](float radius, float angle) {
        // Uses sin for x and minus cos for y because angle 0 is twelve o'clock and screen y grows
        // downward.
        return juce::Point<float>(50.0f + radius * std::sin(angle), 50.0f - radius * std::cos(angle));
    };
    // The pointer is sampled at 0.45 x 44 = 19.8 from the centre. At -2.5 rad, sin ≈ -0.598 and
    // cos ≈ -0.801, giving about (38.2, 65.9), lower left.
    const auto pointerAtStart = onCircle(0.45f * 44.0f, start);
    const auto pointerAtEnd = onCircle(0.45f * 44.0f, end);
    // Upper left, clear of the drop shadow that sits 2 pixels lower.
    const auto arcPoint = onCircle(47.0f, -0.5f);

    // The arc sample at -0.5 rad lies at about (27.5, 8.8), between the start and end angles. It
    // shows the dark track at 0 and the red fill at 1.
    const auto atMinimum = draw(0.0f);
    EXPECT_TRUE(near(pixelAt(atMinimum, pointerAtStart.x, pointerAtStart.y), primaryText));
    EXPECT_TRUE(near(pixelAt(atMinimum, arcPoint.x, arcPoint.y), juce::Colours::black.withAlpha(0.75f)));

    const auto atMaximum = draw(1.0f);
    // A tolerance of 20 allows for anti-aliasing: at 1 the pointer has left its start position.
    EXPECT_FALSE(near(pixelAt(atMaximum, pointerAtStart.x, pointerAtStart.y), primaryText, 20));
    EXPECT_TRUE(near(pixelAt(atMaximum, pointerAtEnd.x, pointerAtEnd.y), primaryText));
    EXPECT_GT(pixelAt(atMaximum, arcPoint.x, arcPoint.y).getRed(), 200);
}

TEST_F(LookAndFeelTest, ArtworkKnobRingDefaultsToTheFillColour)
{
    const auto violet = juce::Colour(215, 139, 255);
    const auto draw = [this](juce::Slider& slider) {
        return render(90, 90, [&](juce::Graphics& g) {
            lookAndFeel.drawRotarySlider(g, 0, 0, 90, 90, 0.3f, -2.5f, 2.5f, slider);
        });
    };

    juce::Slider withoutRing;
    // The hit-zone property selects the artwork style.
    withoutRing.getProperties().set(StripLookAndFeel::artworkHitZoneProperty, true);
    withoutRing.setColour(juce::Slider::rotarySliderFillColourId, violet);

    juce::Slider withRing;
    withRing.getProperties().set(StripLookAndFeel::artworkHitZoneProperty, true);
    // The ring colour is stored as an int64 of its ARGB value, since juce::var has no colour type.
    withRing.getProperties().set(StripLookAndFeel::artworkRingColourProperty,
                                 static_cast<juce::int64>(violet.getARGB()));
    withRing.setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::green);

    // Both sliders draw at position 0.3. Identical images mean a set ring colour takes precedence
    // over the green fill, and without one the ring takes the violet fill.
    const auto implicit = draw(withoutRing);
    const auto explicitRing = draw(withRing);
    int differing = 0;
    for (int y = 0; y < implicit.getHeight(); ++y)
        for (int x = 0; x < implicit.getWidth(); ++x)
            differing += implicit.getPixelAt(x, y) == explicitRing.getPixelAt(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);

    // The ring, just outside the face of diameter 0.875 * 90, glows violet.
    const auto ring = pixelAt(implicit, 45.0f, 45.0f - 0.4375f * 90.0f - 0.04f * 45.0f);
    // The sample sits at y = 45 - 39.375 - 1.8 ≈ 3.8, about 1.8 above the face's top edge at
    // 5.625.
    EXPECT_GT(ring.getBlue(), 200);
    EXPECT_GT(ring.getRed(), 150);
    EXPECT_LT(ring.getGreen(), ring.getBlue());
}

TEST_F(LookAndFeelTest, KnobsInBothStylesAndTheFaderRenderSnapshots)
{
    juce::Component window;
    window.setLookAndFeel(&lookAndFeel);
    window.setSize(1672, 941);

    RotaryControl console(tree, "input.trim_db", "Input Trim", systemCyan, ValueFormat::SignedDb);
    RotaryControl artwork(tree, "eq.low.gain_db", "Gain", lowAmber, ValueFormat::GainDb);
    LinearGainControl fader(tree, "output.gain_db", "Output", systemCyan);
    for (auto* control : std::initializer_list<juce::Component*> { &console, &artwork, &fader })
        window.addAndMakeVisible(control);

    console.setBounds(0, 0, 110, 130);
    // Artwork mode, a ring colour and the public hitZone and readoutZone fields are set before the
    // bounds, so the style is in place when the snapshots are taken.
    artwork.setArtworkMode(true);
    artwork.setArtworkRingColour(lowAmber);
    artwork.hitZone = { 200.0f, 0.0f, 88.0f, 88.0f };
    artwork.readoutZone = { 190.0f, 100.0f, 106.0f, 29.0f };
    artwork.setBounds(180, 0, 130, 140);
    fader.setBounds(400, 0, 86, 390);

    for (auto* control : std::initializer_list<juce::Component*> { &console, &artwork, &fader })
    {
        SCOPED_TRACE(control->getWidth());
        const auto snapshot = control->createComponentSnapshot(control->getLocalBounds());
        ASSERT_TRUE(snapshot.isValid());
        const auto area = snapshot.getWidth() * snapshot.getHeight();
        // The controls must have drawn more than a twentieth of their area: for the 110 x 130
        // console knob, more than 715 of 14,300 pixels.
        EXPECT_GT(countDrawnPixels(snapshot), area / 20);
    }
    window.setLookAndFeel(nullptr);
}
} // namespace
} // namespace tvo::plugin
