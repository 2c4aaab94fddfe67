/*
 * Exercises the editor's artwork overlay widgets: selection buttons, module engage badges, stage
 * audition knobs and the parameter-bound toggle. The plain fixture checks accessibility names, IDs
 * and that the flag setters change the toggle state silently. BadgeTest places a badge as the
 * layout does and checks its outline, hit area and dimmed artwork. The other tests render each
 * widget with snapshotOf and compare chosen pixels with palette colours through near, or count
 * drawn pixels to prove nothing was painted. Every fixture holds a ScopedJuceInitialiser_GUI so
 * components can be built and painted.
 */
#include "tests/plugin/ParameterTreeFixture.h"
#include "tests/plugin/Pixels.h"

#include "plugin/editor/ArtworkGeometry.h"
#include "plugin/editor/ArtworkMapping.h"
#include "plugin/editor/widgets/ArtworkParameterToggle.h"
#include "plugin/editor/widgets/ArtworkSelectionButton.h"
#include "plugin/editor/widgets/ModuleEngageBadge.h"
#include "plugin/editor/Palette.h"
#include "plugin/editor/widgets/StageAuditionKnob.h"

namespace tvo::plugin
{
namespace
{
using test::countDrawnPixels;
using test::near;
using test::ParameterTreeTest;
using test::snapshotOf;

// The GUI initialiser member lives for the whole test, so every widget made in a test body or a
// derived fixture is created and destroyed while JUCE's GUI support is initialised.
class ArtworkButtonTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F(ArtworkButtonTest, ButtonsCarryTitlesDescriptionsAndIdentifiers)
{
    // One instance of each button class; the descriptions differ by class: the selection button
    // and badge prefix "Select ", while the knob appends a hint about returning to the full chain.
    ArtworkSelectionButton target("Compressor target", "footer-target-1");
    ModuleEngageBadge badge("Equalizer module engage", "module-engage-2");
    StageAuditionKnob listen("Listen after equalizer", "footer-listen-2", 2);

    struct Case
    {
        // A reference lets one table hold three different button classes through their common
        // base.
        juce::Button& button;
        const char* title;
        const char* description;
        const char* id;
    };
    const Case cases[] {
        { target, "Compressor target", "Select Compressor target", "footer-target-1" },
        { badge, "Equalizer module engage", "Select Equalizer module engage", "module-engage-2" },
        { listen, "Listen after equalizer",
          "Listen after equalizer. Click again to return to the full signal chain", "footer-listen-2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.button.getName(), c.title);
        EXPECT_EQ(c.button.getTitle(), c.title);
        EXPECT_EQ(c.button.getDescription(), c.description);
        EXPECT_EQ(c.button.getComponentID(), c.id);
        // All three take keyboard focus but do not flip their own state on click; their state is
        // driven through the flag setters tested next.
        EXPECT_TRUE(c.button.getWantsKeyboardFocus());
        EXPECT_FALSE(c.button.getClickingTogglesState());
    }
    // The third constructor argument is kept as the knob's number.
    EXPECT_EQ(listen.getNumber(), 2);
}

TEST_F(ArtworkButtonTest, FlagSettersMirrorIntoTheToggleStateWithoutNotifying)
{
    ArtworkSelectionButton target("Equalizer target", "footer-target-2");
    ModuleEngageBadge badge("Compressor module engage", "compressor-engage");
    StageAuditionKnob listen("Listen after compressor", "footer-listen-1", 1);

    // Counts both click and state-change callbacks from all three widgets; the setters must fire
    // neither.
    int notifications = 0;
    for (juce::Button* button : std::initializer_list<juce::Button*> { &target, &badge, &listen })
    {
        button->onClick = [&notifications] { ++notifications; };
        button->onStateChange = [&notifications] { ++notifications; };
    }

    // The repeated true checks that setting a flag already set is harmless, and the last true
    // follows a false so both directions of change are covered.
    for (const auto on : { true, true, false, true })
    {
        target.setSelected(on);
        badge.setEngaged(on);
        listen.setActive(on);
        EXPECT_EQ(target.isSelected(), on);
        EXPECT_EQ(badge.isEngaged(), on);
        EXPECT_EQ(listen.isActive(), on);
        for (const juce::Button* button : std::initializer_list<const juce::Button*> { &target, &badge, &listen })
            EXPECT_EQ(button->getToggleState(), on);
    }
    // Zero proves every setter changed the toggle state without notifying.
    EXPECT_EQ(notifications, 0);
}

// Badge for the compressor's zone, placed as the artwork layout places it:
// the zone grown by 13 artwork pixels, in a parent at `scale` times the
// artwork's size.
class BadgeTest : public ArtworkButtonTest
{
protected:
    // Worked at scale 2: the parent is twice the artwork size; the zone (105, 701, 53, 43) grown
    // by 13 is (92, 688, 79, 69), which scales to (184, 1376, 158, 138).
    void placeAt(float scale)
    {
        parent.setSize(juce::roundToInt(artwork::artworkWidth * scale),
                       juce::roundToInt(artwork::artworkHeight * scale));
        parent.addAndMakeVisible(badge);
        const auto bounds = zone.expanded(artwork::moduleBadgeGrowth);
        badge.setBounds(juce::Rectangle<float>(bounds.getX() * scale, bounds.getY() * scale, bounds.getWidth() * scale,
                                               bounds.getHeight() * scale)
                            .toNearestInt());
    }

    juce::Component parent;
    ModuleEngageBadge badge { "Compressor module engage", "compressor-engage" };
    const juce::Rectangle<float> zone = toRectangle(artwork::compressorBadge); // (105, 701, 53, 43)
};

TEST_F(BadgeTest, OutlineIsTheZoneInTheBadgesOwnPixels)
{
    // An empty image is enough here: the geometry depends only on the zone.
    badge.setArtworkZone({}, zone);
    EXPECT_EQ(badge.outline(), zone) << "without a parent the zone is taken as it is";

    placeAt(2.0f);
    EXPECT_EQ(badge.getBounds(), juce::Rectangle<int>(184, 1376, 158, 138));
    // The badge's origin is the grown zone's corner, so the zone starts 13 artwork pixels in: 26
    // at scale 2, with 53 x 43 becoming 106 x 86.
    EXPECT_EQ(badge.outline(), juce::Rectangle<float>(26.0f, 26.0f, 106.0f, 86.0f));
}

TEST_F(BadgeTest, ClicksCountWithinThreeArtworkPixelsOfTheZone)
{
    badge.setArtworkZone({}, zone);
    // Running both scales shows the three-pixel margin grows with the window instead of staying
    // fixed in screen pixels.
    for (const auto scale : { 1.0f, 2.0f })
    {
        placeAt(scale);
        const auto outline = badge.outline();
        const auto middle = outline.getCentre();
        struct Case
        {
            const char* side;
            float dx, dy;
            juce::Point<float> edge;
        };
        // A point d artwork pixels beyond each side of the zone.
        const Case sides[] {
            { "left", -1.0f, 0.0f, { outline.getX(), middle.y } },
            { "right", 1.0f, 0.0f, { outline.getRight(), middle.y } },
            { "top", 0.0f, -1.0f, { middle.x, outline.getY() } },
            { "bottom", 0.0f, 1.0f, { middle.x, outline.getBottom() } },
        };
        for (const auto& side : sides)
            for (const auto& [distance, hits] : { std::pair { 2.0f, true }, std::pair { 4.0f, false } })
            {
                // At scale 2, a distance of 2 artwork pixels is 4 screen pixels past the edge,
                // inside the margin; 4 is 8 screen pixels, outside it.
                const auto x = juce::roundToInt(side.edge.x + side.dx * distance * scale);
                const auto y = juce::roundToInt(side.edge.y + side.dy * distance * scale);
                EXPECT_EQ(badge.hitTest(x, y), hits)
                    << "scale " << scale << ", " << distance << " beyond the " << side.side << " side";
            }
        // The zone's centre must hit as well, so the hit area is the whole zone plus its margin,
        // not just a band at the rim.
        EXPECT_TRUE(badge.hitTest(juce::roundToInt(middle.x), juce::roundToInt(middle.y)));
    }
}

TEST_F(BadgeTest, SharesTheArtworkPixelsInsteadOfCopyingThem)
{
    juce::Image artwork(juce::Image::RGB, 64, 32, true);
    badge.setArtworkZone(artwork, zone);
    // Equal pixel-data pointers mean the badge and the caller share one image buffer.
    EXPECT_EQ(badge.getArtwork().getPixelData(), artwork.getPixelData());
    EXPECT_EQ(badge.getZone(), zone);
}

TEST_F(BadgeTest, AnEngagedModuleShowsTheArtworkUntouched)
{
    placeAt(1.0f);
    badge.setArtworkZone(juce::Image(juce::Image::RGB, 200, 800, true), zone);
    badge.setEngaged(true);
    // Engaged, the badge paints nothing, so the artwork behind the editor shows unchanged.
    EXPECT_EQ(countDrawnPixels(snapshotOf(badge, 1.0f).image), 0);
}

TEST_F(BadgeTest, ASwitchedOffModuleSitsOnADarkPlateUnderA32PercentCopyOfTheArtwork)
{
    // A generated artwork of vertical stripes, 8 artwork pixels wide, red and
    // blue in turn: the dimmed copy must line up with the picture behind the
    // editor, stripe for stripe, at any window size.
    const juce::Colour red { 220, 30, 40 };
    const juce::Colour blue { 30, 60, 220 };
    constexpr int stripe = 8;
    juce::Image artwork(juce::Image::RGB, 200, 800, true);
    // Columns 0 to 7 are red, 8 to 15 blue, and so on: stripe k is red when k is even.
    for (int x = 0; x < artwork.getWidth(); x += stripe)
        artwork.clear({ x, 0, stripe, artwork.getHeight() }, (x / stripe) % 2 == 0 ? red : blue);

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        placeAt(scale);
        badge.setArtworkZone(artwork, zone);
        const auto outline = badge.outline();
        const auto middleY = outline.getCentreY();
        // The middle of stripe k, in the badge's own pixels.
        const auto stripeCentre = [&](int k) {
            // At scale 1, stripe 15's middle is artwork x 8 x 15 + 4 = 124, inside the zone's 105
            // to 158 span; minus the badge's x of 92 that is 32 in badge pixels.
            return scale * (static_cast<float>(stripe * k) + stripe / 2.0f) - static_cast<float>(badge.getX());
        };

        auto shot = snapshotOf(badge);
        // The expected pixel is the 32 percent artwork copy over an opaque chassisBlack plate;
        // stripe 15 is blue and 16 red, so a copy shifted by one stripe would swap the colours.
        EXPECT_TRUE(near(shot.at(stripeCentre(15), middleY), chassisBlack.overlaidWith(blue.withAlpha(0.32f))));
        EXPECT_TRUE(near(shot.at(stripeCentre(16), middleY), chassisBlack.overlaidWith(red.withAlpha(0.32f))));
        // On the plate, outside the window, no artwork shows.
        EXPECT_TRUE(near(shot.at(outline.getX() - 4.0f * scale, middleY), chassisBlack, 3));

        badge.setArtworkZone({}, zone); // the picture did not decode: the plate alone
        shot = snapshotOf(badge);
        // With no artwork, the plate alone shows where the stripe would be.
        EXPECT_TRUE(near(shot.at(stripeCentre(16), middleY), chassisBlack));
    }
}

TEST_F(ArtworkButtonTest, KeyCapMeasuresScaleWithTheButtonsHeight)
{
    const auto accent = highViolet;
    for (const auto height : { 48, 96 })
    {
        SCOPED_TRACE(testing::Message() << height << " pixels high");
        // s scales from the 48-pixel design height: 96 pixels gives s = 2, doubling every probe
        // coordinate.
        const auto s = static_cast<float>(height) / 48.0f;
        ArtworkSelectionButton key("Compressor target", "footer-target-1");
        // auto makes a local copy of the style, so the changes take effect only when passed back
        // through setStyle.
        auto style = key.getStyle();
        style.number = 1;
        style.accent = accent;
        key.setStyle(style);
        key.setSize(height, height);

        // The cap fills from 0.5 s, the face from 2.5 s with its outline on that edge.
        const auto midY = 24.0f * s;
        auto shot = snapshotOf(key);
        // The probe at 1 s lies on the cap, at 2.5 s on the face's outline, at 5 s inside the
        // face.
        EXPECT_TRUE(near(shot.at(1.0f * s, midY), chassisBlack));
        EXPECT_TRUE(near(shot.at(2.5f * s, midY), steelEdge, 3));
        EXPECT_TRUE(near(shot.at(5.0f * s, midY), chassisBlack));

        // Selecting turns the outline to the accent and tints the face with it at 12 percent,
        // while the cap stays black.
        key.setSelected(true);
        shot = snapshotOf(key);
        EXPECT_TRUE(near(shot.at(1.0f * s, midY), chassisBlack));
        EXPECT_TRUE(near(shot.at(2.5f * s, midY), accent, 3));
        EXPECT_TRUE(near(shot.at(5.0f * s, midY), chassisBlack.overlaidWith(accent.withAlpha(0.12f))));
    }
}

TEST_F(ArtworkButtonTest, FrameLetsTheArtworkShowThroughItsOpening)
{
    ArtworkSelectionButton frame("EQ module", "footer-module-eq");
    auto style = frame.getStyle();
    style.frameStyle = true;
    frame.setStyle(style);
    frame.setSize(70, 48);

    const auto shot = snapshotOf(frame);
    EXPECT_TRUE(near(shot.at(2.0f, 24.0f), chassisBlack)) << "the frame";
    // Zero alpha in the middle means the frame style leaves its opening unpainted.
    EXPECT_EQ(shot.at(35.0f, 24.0f).getAlpha(), 0) << "the opening";
}

TEST_F(ArtworkButtonTest, ZoneWithoutFillDrawsOnlyItsRingUnlessSelectedOrCaptioned)
{
    ArtworkSelectionButton zone("More controls", "footer-module-more");
    auto style = zone.getStyle();
    style.cornerRadius = 6.0f;
    style.noFill = true;
    style.inset = 3.0f;
    zone.setStyle(style);
    zone.setSize(70, 48);

    // With noFill and no caption, an idle, unselected zone paints nothing at all.
    EXPECT_EQ(countDrawnPixels(snapshotOf(zone).image), 0);

    // Hovered: a ring 2.5 inside the zone, which is the bounds less 1.5.
    zone.setState(juce::Button::buttonOver);
    EXPECT_TRUE(near(snapshotOf(zone).at(4.0f, 24.0f), systemCyan.withAlpha(0.64f)));
    // Back to normal so the hover ring does not mix into the caption checks.
    zone.setState(juce::Button::buttonNormal);

    // A caption shown while not selected: dark plate tinted at 0.1; selected,
    // the plate moves in by the inset and takes the stronger tint.
    style.caption = "MORE";
    style.alwaysShowCaption = true;
    zone.setStyle(style);
    // The caption plate is chassisBlack at 82 percent; (10, 12) lies on it both unselected and
    // selected, so only the tint strength differs.
    const auto plate = chassisBlack.withAlpha(0.82f);
    EXPECT_TRUE(near(snapshotOf(zone).at(10.0f, 12.0f), plate.overlaidWith(systemCyan.withAlpha(0.1f)), 4));
    zone.setSelected(true);
    EXPECT_TRUE(near(snapshotOf(zone).at(10.0f, 12.0f), plate.overlaidWith(systemCyan.withAlpha(0.18f)), 4));
}

class ListenKnobTest : public ArtworkButtonTest
{
protected:
    // Sized from the first listen key's artwork rectangle but moved to the origin, so probes are
    // in the knob's own pixels.
    ListenKnobTest() { knob.setBounds(toRectangle(artwork::listenKeys[0]).toNearestInt().withZeroOrigin()); }

    // With the footer's 133 x 94 bounds the knob box K is (48.5, 39, 36, 36)
    // and the cap (56.5, 47, 20, 20).
    static constexpr float centreX = 66.5f;
    static constexpr float knobTop = 39.0f;
    StageAuditionKnob knob { "Listen after equalizer", "footer-listen-2", 2 };
};

TEST_F(ListenKnobTest, GlowsOnlyWhileActiveAndEnabled)
{
    // 39 - 6 = 33, six pixels above the knob box.
    const auto glowPoint = knobTop - 6.0f; // inside the outer glow disc only
    // Inactive, the glow disc is not drawn, so the pixel is fully transparent.
    EXPECT_EQ(snapshotOf(knob).at(centreX, glowPoint).getAlpha(), 0);

    knob.setActive(true);
    // Faint: unpremultiplying rounds coarsely.
    EXPECT_TRUE(near(snapshotOf(knob).at(centreX, glowPoint), systemCyan.withAlpha(0.13f), 6));

    // Disabling removes the glow even while the knob stays active.
    knob.setEnabled(false);
    EXPECT_EQ(snapshotOf(knob).at(centreX, glowPoint).getAlpha(), 0);
}

TEST_F(ListenKnobTest, DisabledKnobIsDimmedButItsCapRimStillFollowsActive)
{
    // A body point over the shadow and outside the well.
    const juce::Point<float> body { centreX, knobTop + 34.0f };
    const auto enabledBody = snapshotOf(knob).at(body.x, body.y);
    // The probe must be opaque while enabled, or the coverage arithmetic below would not hold.
    ASSERT_EQ(enabledBody.getAlpha(), 255);

    knob.setEnabled(false);
    // Body at alpha 0.62 over the shadow at 0.82.
    const auto coverage = 0.62f + 0.82f * (1.0f - 0.62f);
    const auto dimmedBody = snapshotOf(knob).at(body.x, body.y);
    EXPECT_NEAR(dimmedBody.getAlpha(), 255.0f * coverage, 2.0f);
    // Unpremultiplied, the body's red scaled by 0.62 is spread over the whole coverage; this
    // expectation takes the shadow to add no red.
    EXPECT_NEAR(dimmedBody.getRed(), enabledBody.getRed() * 0.62f / coverage, 3.0f);

    // knobTop + 8 = 47 is the cap's top edge, on its rim.
    const auto capRimTop = [this] { return snapshotOf(knob).at(centreX, knobTop + 8.0f); };
    // Green minus red measures how cyan a pixel is; steel greys give values near zero.
    const auto cyanness = [](juce::Colour c) { return c.getGreen() - c.getRed(); };
    EXPECT_LT(cyanness(capRimTop()), 30) << "steel rim while not active";
    knob.setActive(true);
    EXPECT_GT(cyanness(capRimTop()), 60) << "cyan rim while active, even disabled";
}

TEST_F(ParameterTreeTest, ArtworkToggleFollowsItsParameterBothWaysAndTintsWhenOn)
{
    ArtworkParameterToggle toggle(tree, "input.polarity", "Phase invert", "phase-invert");
    EXPECT_EQ(toggle.getTitle(), "Phase invert");
    EXPECT_EQ(toggle.getDescription(), "Toggle Phase invert");
    EXPECT_EQ(toggle.getComponentID(), "phase-invert");
    // Unlike the footer buttons, this toggle flips its own state when clicked.
    EXPECT_TRUE(toggle.getClickingTogglesState());
    EXPECT_TRUE(toggle.getWantsKeyboardFocus());

    toggle.setSize(50, 48);
    EXPECT_FALSE(toggle.getToggleState());
    EXPECT_EQ(countDrawnPixels(snapshotOf(toggle).image), 0) << "off: the artwork's own switch shows";

    // A change made on the processor side must reach the toggle's state.
    processor.set("input.polarity", 1.0f);
    EXPECT_TRUE(toggle.getToggleState());
    const auto shot = snapshotOf(toggle);
    EXPECT_TRUE(near(shot.at(25.0f, 24.0f), systemCyan.withAlpha(0.17f), 5)); // faint: unpremultiplying rounds coarsely
    // The probe at 1.5 sits on the fully lit cyan edge.
    EXPECT_TRUE(near(shot.at(1.5f, 24.0f), systemCyan, 3));

    // A synchronous notification writes the change back to the parameter before the next line
    // reads it.
    toggle.setToggleState(false, juce::sendNotificationSync);
    EXPECT_EQ(processor.get("input.polarity"), 0.0f);
}

} // namespace
} // namespace tvo::plugin
