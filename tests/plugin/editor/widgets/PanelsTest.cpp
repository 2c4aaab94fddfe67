/*
 * Exercises the editor's panels and badges: which ones expose accessibility handlers, what
 * component IDs, titles and properties they publish, whether they take mouse clicks, and how they
 * paint. Accessibility is read from components placed in a DesktopWindow with a native peer.
 * Painting is checked by snapshotting a sized panel and comparing sampled pixels within a
 * tolerance. interceptsClicks reads either click flag of a component, and filledPicture builds a
 * two-colour image for the footer's background.
 */
#include "tests/plugin/DesktopWindow.h"
#include "tests/plugin/ParameterTreeFixture.h"
#include "tests/plugin/Pixels.h"

#include "plugin/editor/widgets/AdvancedDrawerPanel.h"
#include "plugin/editor/widgets/ArtworkPeakMeter.h"
#include "plugin/editor/widgets/ArtworkSelectionButton.h"
#include "plugin/editor/widgets/CompressorReductionMeter.h"
#include "plugin/editor/widgets/ConsolePanel.h"
#include "plugin/editor/widgets/FooterBlankPanel.h"
#include "plugin/editor/widgets/ModuleEngageBadge.h"
#include "plugin/editor/Palette.h"
#include "plugin/editor/widgets/SignalFlowComponent.h"
#include "plugin/editor/widgets/StageAuditionKnob.h"
#include "plugin/editor/widgets/StageListenPanel.h"
#include "plugin/editor/widgets/StereoOutputMeter.h"

namespace tvo::plugin
{
namespace
{
using test::countDrawnPixels;
using test::near;
using test::ParameterTreeTest;
using test::snapshotOf;

// getInterceptsMouseClicks reports both flags at once; the argument picks the component's own flag
// or the flag for its children.
bool interceptsClicks(const juce::Component& component, bool children = false)
{
    bool self = false, ofChildren = false;
    component.getInterceptsMouseClicks(self, ofChildren);
    return children ? ofChildren : self;
}

juce::Image filledPicture(int width, int height, juce::Colour top, juce::Colour bottom)
{
    // The top half takes height / 2 rows and the bottom takes the rest, so an odd height gives the
    // bottom one extra row.
    juce::Image picture(juce::Image::RGB, width, height, false);
    picture.clear({ 0, 0, width, height / 2 }, top);
    picture.clear({ 0, height / 2, width, height - height / 2 }, bottom);
    return picture;
}

TEST_F(ParameterTreeTest, DecorationsAreHiddenFromAccessibilityWhileInformationIsNot)
{
    test::DesktopWindow window(600, 400);
    ASSERT_NE(window.getPeer(), nullptr);

    SignalFlowComponent signalFlow(tree);
    StageListenPanel listenPanel;
    FooterBlankPanel footer(juce::Image {});
    AdvancedDrawerPanel drawer;
    ArtworkPeakMeter inputMeter(true);
    CompressorReductionMeter reduction;
    StereoOutputMeter stereo;
    ConsolePanel panel("Output", systemCyan, "output-section");
    ArtworkSelectionButton target("Compressor target", "footer-target-1");
    ModuleEngageBadge badge("Compressor module engage", "compressor-engage");
    StageAuditionKnob listen("Listen after compressor", "footer-listen-1", 1);

    // The first group must have no accessibility handler even while visible in a window with a
    // peer; the second must have one whose title matches the component's title.
    const std::initializer_list<juce::Component*> hidden { &signalFlow, &listenPanel, &footer, &drawer, &inputMeter };
    const std::initializer_list<juce::Component*> shown { &reduction, &stereo, &panel, &target, &badge, &listen };
    for (auto* component : hidden)
        window.addAndMakeVisible(component);
    for (auto* component : shown)
        window.addAndMakeVisible(component);

    for (auto* component : hidden)
        EXPECT_EQ(component->getAccessibilityHandler(), nullptr) << component->getComponentID();
    for (auto* component : shown)
    {
        auto* handler = component->getAccessibilityHandler();
        ASSERT_NE(handler, nullptr) << component->getComponentID();
        EXPECT_EQ(handler->getTitle(), component->getTitle());
    }

    // The reduction meter's accessible description follows the reading: 4.26 is shown as "4.3".
    reduction.setReading(4.26f, true);
    EXPECT_EQ(reduction.getAccessibilityHandler()->getDescription(), "4.3 dB measured compressor reduction");
    EXPECT_EQ(listen.getAccessibilityHandler()->getDescription(),
              "Listen after compressor. Click again to return to the full signal chain");
}

TEST(Panels, IdentifiersPropertiesAndClicks)
{
    const StageListenPanel listenPanel;
    EXPECT_EQ(listenPanel.getComponentID(), "footer-listen-panel");
    // The listen panel lets clicks through to its own area and to its children.
    EXPECT_FALSE(interceptsClicks(listenPanel) || interceptsClicks(listenPanel, true));

    const AdvancedDrawerPanel drawer;
    EXPECT_EQ(drawer.getComponentID(), "advanced-drawer");
    EXPECT_EQ(drawer.getTitle(), "Advanced controls");
    // The drawer takes clicks on itself and on its children.
    EXPECT_TRUE(interceptsClicks(drawer)); // covers what lies behind it
    EXPECT_TRUE(interceptsClicks(drawer, true));

    const ConsolePanel panel("High Mid", highMidCyan, "high-mid-band-section");
    EXPECT_EQ(panel.getComponentID(), "high-mid-band-section");
    EXPECT_EQ(panel.getTitle(), "High Mid");
    EXPECT_EQ(panel.getAccent(), highMidCyan);

    // The footer publishes whether its image loaded (1 for a valid image, 0 for a null one) along
    // with a fixed mode and opacity; either way it passes clicks through.
    for (const auto loaded : { true, false })
    {
        const FooterBlankPanel footer(loaded ? juce::Image(juce::Image::RGB, 8, 8, true) : juce::Image {});
        const auto& properties = footer.getProperties();
        EXPECT_EQ(footer.getComponentID(), "footer-galaxy-panel");
        EXPECT_EQ(static_cast<int>(properties["background-image-loaded"]), loaded ? 1 : 0);
        EXPECT_EQ(properties["background-image-mode"].toString(), "center-cover");
        EXPECT_EQ(static_cast<int>(properties["background-image-opacity"]), 100);
        EXPECT_FALSE(interceptsClicks(footer) || interceptsClicks(footer, true));
    }
}

class PanelDrawingTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F(PanelDrawingTest, FooterPictureFillsTheWidthCentredVertically)
{
    // 100 x 50 scaled by 2 onto a 200 x 60 panel: 100 high, 20 cropped at top
    // and bottom, so the picture's middle lands on the panel's.
    const juce::Colour top { 200, 40, 60 };
    const juce::Colour bottom { 30, 60, 200 };
    FooterBlankPanel footer(filledPicture(100, 50, top, bottom));
    footer.setSize(200, 60);
    const auto shot = snapshotOf(footer);
    EXPECT_TRUE(near(shot.at(100.0f, 28.0f), top));
    EXPECT_TRUE(near(shot.at(100.0f, 32.0f), bottom));
    // A null image must leave the centre transparent, yet the frame still draws pixels, with the
    // top edge in steelEdge at 0.42 alpha.
    EXPECT_EQ(shot.at(1.0f, 1.0f).getAlpha(), 0) << "clipped at the rounded corner";

    // Built with a null image to check that only the frame is drawn.
    FooterBlankPanel undecoded(juce::Image {});
    undecoded.setSize(200, 60);
    const auto frameOnly = snapshotOf(undecoded);
    EXPECT_EQ(frameOnly.at(100.0f, 30.0f).getAlpha(), 0);
    EXPECT_GT(countDrawnPixels(frameOnly.image), 0);
    EXPECT_TRUE(near(frameOnly.at(100.0f, 0.5f), steelEdge.withAlpha(0.42f), 4));
}

TEST_F(PanelDrawingTest, ListenPanelAndDrawerInTheirColours)
{
    StageListenPanel listenPanel;
    listenPanel.setSize(405, 101);
    auto shot = snapshotOf(listenPanel);
    // A vertical gradient from (23, 29, 33) at the top edge to (4, 7, 9) at the bottom.
    const auto middle = juce::Colour(23, 29, 33).interpolatedWith(juce::Colour(4, 7, 9), 0.5f);
    // Halfway down, the gradient is the midpoint of its two end colours.
    EXPECT_TRUE(near(shot.at(202.0f, 50.5f), middle));
    // Edge line 2 wide on the area less 1: 2 to 4 from the left.
    EXPECT_TRUE(near(shot.at(3.0f, 50.5f),
                     middle.overlaidWith(systemCyan.withAlpha(0.16f)).overlaidWith(systemCyan.withAlpha(0.92f)), 3));

    AdvancedDrawerPanel drawer;
    drawer.setSize(1312, 360);
    // The drawer is snapshotted at an explicit scale of 1 and sampled in its middle, where it
    // shows its near-opaque fill.
    shot = snapshotOf(drawer, 1.0f);
    EXPECT_TRUE(near(shot.at(656.0f, 200.0f), juce::Colour(5, 11, 15).withAlpha(0.97f)));
}

TEST_F(PanelDrawingTest, ConsolePanelPlateCarriesItsAccentMarks)
{
    ConsolePanel panel("Low", lowAmber, "low-band-section");
    panel.setSize(250, 200);
    const auto shot = snapshotOf(panel);
    // Plate inset 0.75: the accent line at (11.75, 31.75, 48, 2), the vertical
    // bar at (7.75, 46.75, 2, h - 60).
    EXPECT_TRUE(near(shot.at(35.0f, 32.75f), lowAmber));
    // Both samples sit inside the accent marks and must show the pure accent.
    EXPECT_TRUE(near(shot.at(8.75f, 100.0f), lowAmber));
    EXPECT_EQ(shot.at(125.0f, 121.0f).getAlpha(), 255) << "opaque plate";
    EXPECT_EQ(shot.at(0.2f, 0.2f).getAlpha(), 0) << "rounded corner";
}

TEST_F(ParameterTreeTest, SignalFlowLightsTheStagesThatAreDoingWork)
{
    SignalFlowComponent flow(tree);
    flow.setSize(1000, 40);
    // Row from x 171, 658 wide: five boxes of (658 - 96) / 5 with 24-pixel
    // arrow cells between them. Probe each box near its left edge.
    const auto boxWidth = (658.0f - 96.0f) / 5.0f;
    const auto probeX = [boxWidth](int stage) {
        return 171.0f + static_cast<float>(stage) * (boxWidth + 24.0f) + 6.0f;
    };
    const auto ground = chassisBlack.withAlpha(0.94f);
    const auto lit = ground.overlaidWith(systemCyan.withAlpha(0.14f));

    struct Case
    {
        float warmEnabled, warmAmount, highPass, lowPass, eq;
        bool warmLit, filtersLit, eqLit;
    };
    // Stages 0 and 4 are always lit. The warm stage needs both its enable switch and a non-zero
    // amount. The filter stage lights when either the high-pass or the low-pass is enabled, and
    // the EQ stage follows eq.enabled alone.
    const Case cases[] {
        { 1.0f, 50.0f, 0.0f, 0.0f, 0.0f, true, false, false },
        { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, false, true, true },
        { 0.0f, 50.0f, 0.0f, 1.0f, 0.0f, false, true, false },
        { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "warm " << c.warmEnabled << "/" << c.warmAmount << " hp " << c.highPass
                                        << " lp " << c.lowPass << " eq " << c.eq);
        // All five parameters are written in every case, so no state carries over from the case
        // before.
        processor.set("colour.input.enabled", c.warmEnabled);
        processor.set("colour.input.amount", c.warmAmount);
        processor.set("filter.hp.enabled", c.highPass);
        processor.set("filter.lp.enabled", c.lowPass);
        processor.set("eq.enabled", c.eq);

        const auto shot = snapshotOf(flow);
        // A lit box shows the ground with a 14 % cyan wash; an unlit one shows panelGraphite.
        const bool expectLit[] { true, c.warmLit, c.filtersLit, c.eqLit, true };
        for (int stage = 0; stage < 5; ++stage)
            EXPECT_TRUE(near(shot.at(probeX(stage), 20.0f), expectLit[stage] ? lit : panelGraphite, 3))
                << "stage " << stage;
    }
}

} // namespace
} // namespace tvo::plugin
