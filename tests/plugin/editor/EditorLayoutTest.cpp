/*
 * Checks that the editor's components sit on rectangles scaled from the artwork's 1672 x 941
 * coordinate space, and that the drawer, its pages and the output controls behave as the footer
 * and the host drive them. The parameterised layout test compares every entry of the placement
 * table with scaled() at four window sizes, while the fixed-size tests pin exact pixel values. The
 * behaviour tests click footer and page buttons or set parameters from the host, then read
 * visibility, toggle state, label text, tooltips, hit testing and child order. Parameter changes
 * made through setFromHost show up in these checks only after a footer click.
 */
#include "tests/plugin/editor/EditorFixture.h"

#include "plugin/editor/widgets/ChoiceControl.h"
#include "plugin/editor/widgets/RotaryControl.h"
#include "plugin/editor/widgets/ToggleControl.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvo::plugin
{
namespace
{
using test::byId;
using test::click;
using test::clickId;
using test::ConsoleEditorTest;
using test::EditorTest;
using test::findById;

// A rectangle in artwork pixels; floats keep fractional artwork positions such as the knob at
// 336.6, 438.9.
struct ArtworkRect
{
    float x, y, w, h;
};

// Artwork pixels (1672 x 941) to window pixels: one factor per axis, computed
// in float, position and size rounded each on its own, halves away from zero.
juce::Rectangle<int> scaled(ArtworkRect r, int width, int height)
{
    // At 1504 x 847, sx = 1504 / 1672 ≈ 0.8995, so eq-response's x of 24 becomes 21.59 and rounds
    // to 22. At 1672 x 941 both factors are exactly 1.
    const float sx = static_cast<float>(width) / 1672.0f, sy = static_cast<float>(height) / 941.0f;
    // std::lround rounds halves away from zero, and each of x, y, w and h is rounded on its own,
    // so the right edge is round(x) + round(w) rather than round(x + w).
    const auto round = [](float v) { return static_cast<int>(std::lround(v)); };
    return { round(r.x * sx), round(r.y * sy), round(r.w * sx), round(r.h * sy) };
}

// Pairs a component ID, looked up depth-first in the editor, with the artwork rectangle it should
// fill.
struct Placement
{
    const char* id;
    ArtworkRect rect;
};

// Where the artwork puts things. Knobs cover their knob and their readout
// box grown by 2 (eq-hf-gain: readout 329, 547, 106, 29 and knob 336.6,
// 438.9, 88, 88); badges their zone grown by 13.
const Placement placements[] {
    { "eq-response", { 24, 210, 1624, 180 } },
    { "comparison-panel", { 1128, 834, 513, 74 } },
    { "footer-galaxy-panel", { 1128, 834, 513, 74 } },
    { "solvarik-logo", { 260, 18, 180, 60 } },
    { "factory-preset-selector", { 710, 155, 252, 34 } },
    { "compressor-gain-reduction", { 590, 600, 450, 195 } },
    { "compressor-threshold-value", { 266, 767, 106, 18 } },
    { "compressor-makeup-mid", { 473, 618, 25, 20 } },
    { "phase-invert", { 1360, 106, 50, 48 } },
    { "advanced-drawer", { 180, 140, 1312, 360 } },
    { "drawer-page-output-routing", { 1245, 150, 210, 32 } },
    { "footer-target-2", { 203, 847, 47, 48 } },
    { "footer-listen-3", { 620, 822, 133, 94 } },
    { "footer-module-more", { 1042, 847, 70, 48 } },
    { "eq-hf-gain", { 327, 438.9f, 110, 139.1f } },
    { "compressor-threshold", { 273.1286f, 648.6285f, 90.7429f, 90.7429f } },
    { "compressor-engage", { 92, 688, 79, 69 } },
    { "gate-route-status", { 1115, 242, 310, 40 } },
    { "eq-low-shape", { 1085, 374, 160, 54 } },
    { "output-balance", { 1035, 302, 180, 138 } },
};

// Each instance receives one (width, height) pair from INSTANTIATE_TEST_SUITE_P below.
class EditorLayoutTest : public EditorTest, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(EditorLayoutTest, ComponentsSitOnTheirArtworkRectangles)
{
    const auto [width, height] = GetParam();
    // Every placement is checked after this single resize, so a layout that only updates some
    // components on resize fails here.
    editor->setSize(width, height);
    for (const auto& placement : placements)
        EXPECT_EQ(find(placement.id).getBounds(), scaled(placement.rect, width, height)) << placement.id;

    // The dynamics grid: 8 x 3 cells over (215, 195, 1240, 270), each cell
    // reduced by 2; "dynamics-comp-release-mode" is the tenth, column 1, row 1.
    const int cellWidth = static_cast<int>(std::lround(1240.0f * width / 1672.0f)) / 8;
    // Integer division truncates: at 1672 x 941 a cell is 1240 / 8 = 155 wide and 270 / 3 = 90
    // high. Unlike scaled(), this rounds the whole product 1240 * width / 1672 in one step.
    const int cellHeight = static_cast<int>(std::lround(270.0f * height / 941.0f)) / 3;
    // Column 1 and row 1 start one cell past the grid origin. At 1672 x 941 that is (215 + 155,
    // 195 + 90, 155, 90) = (370, 285, 155, 90).
    const juce::Rectangle<int> cell { static_cast<int>(std::lround(215.0f * width / 1672.0f)) + cellWidth,
                                      static_cast<int>(std::lround(195.0f * height / 941.0f)) + cellHeight, cellWidth,
                                      cellHeight };
    // reduced(2) trims 2 from every side, so the artwork-size cell becomes (372, 287, 151, 86).
    EXPECT_EQ(find("dynamics-comp-release-mode").getBounds(), cell.reduced(2));
}

// The sizes cover the artwork size, where every factor is 1, plus one larger and two smaller
// windows, so rounding is exercised in both directions.
INSTANTIATE_TEST_SUITE_P(WindowSizes, EditorLayoutTest,
                         ::testing::Values(std::pair { 1672, 941 }, std::pair { 1504, 847 },
                                           std::pair { 2000, 1126 }, std::pair { 1244, 700 }));

// These values equal scaled() of the table entries at 1504 x 847. For example, the footer panel's
// 1128, 834, 513, 74 gives 1014.66, 750.69, 461.45, 66.6, which round to 1015, 751, 461, 67.
TEST_F(EditorTest, DefaultSizePlacesTheResponseScreenAndFooterPicture)
{
    EXPECT_EQ(find("eq-response").getBounds(), juce::Rectangle<int>(22, 189, 1461, 162));
    EXPECT_EQ(find("footer-galaxy-panel").getBounds(), juce::Rectangle<int>(1015, 751, 461, 67));
}

TEST_F(EditorTest, AtTheArtworkSizeEveryRectangleIsItsArtworkValue)
{
    editor->setSize(1672, 941);
    EXPECT_EQ(find("advanced-drawer").getBounds(), juce::Rectangle<int>(180, 140, 1312, 360));
    EXPECT_EQ(find("factory-preset-selector").getBounds(), juce::Rectangle<int>(710, 155, 252, 34));
    // At the artwork size the 180-pixel mid-band strip splits evenly: low spans 739 to 829 and
    // high starts at 829.
    EXPECT_EQ(find("eq-mid-select-low").getBounds(), juce::Rectangle<int>(739, 394, 90, 27));
    EXPECT_EQ(find("eq-mid-select-high").getBounds(), juce::Rectangle<int>(829, 394, 90, 27));
}

// The mid-band strip is 180 artwork pixels wide; when that scales to an odd
// width the right button takes the spare pixel.
TEST_F(EditorTest, OddMidBandStripGivesTheSparePixelToHighMid)
{
    editor->setSize(2000, 1126);
    // 180 * 2000 / 1672 = 215.31, which rounds to 215, an odd width. Low therefore gets 107
    // pixels, high gets 108, and high starts exactly where low ends.
    const int strip = static_cast<int>(std::lround(180.0f * 2000.0f / 1672.0f));
    ASSERT_EQ(strip % 2, 1);
    const auto low = find("eq-mid-select-low").getBounds();
    const auto high = find("eq-mid-select-high").getBounds();
    EXPECT_EQ(low.getWidth(), strip / 2);
    EXPECT_EQ(high.getWidth(), strip / 2 + 1);
    EXPECT_EQ(high.getX(), low.getRight());
}

// Over the artwork the knob's slider covers the painted knob itself.
TEST_F(EditorTest, ArtworkKnobsAreStyledAndMappedOntoThePaintedKnobs)
{
    auto& knob = byId<RotaryControl>(*editor, "eq-hf-gain");
    EXPECT_TRUE(knob.isArtworkMode());
    EXPECT_TRUE(knob.showsReadout());
    // The slider's bounds are relative to its knob control; adding the control's position puts
    // them in editor coordinates.
    const auto slider = knob.slider.getBounds() + knob.getPosition();
    EXPECT_EQ(slider, scaled({ 336.6f, 438.9f, 88, 88 }, editor->getWidth(), editor->getHeight()));
    // A knob can sit in artwork mode without a readout, so showsReadout is tested per control.
    EXPECT_FALSE(byId<RotaryControl>(*editor, "compressor-makeup").showsReadout());

    // A resize that leaves a knob's bounds unchanged still maps its zones anew.
    editor->setSize(1672, 941);
    // 336.6 and 438.9 round to 337 and 439 at factor 1, while 88 stays 88.
    EXPECT_EQ(knob.slider.getBounds() + knob.getPosition(), juce::Rectangle<int>(337, 439, 88, 88));
}

TEST_F(EditorTest, ClosedDrawerHidesItsPagesAndOpeningShowsTheFirst)
{
    auto& drawer = find("advanced-drawer");
    // Page indices 0, 1 and 2 passed to expectPage follow the order of this array.
    const char* const pageButtons[] { "drawer-page-advanced-eq", "drawer-page-dynamics", "drawer-page-output-routing" };
    // A few controls of each page.
    using Ids = std::vector<const char*>;
    const Ids advancedEq { "eq-mode", "fine-mode", "eq-low-mid-frequency", "eq-high-mid-q", "eq-low-shape" };
    const Ids dynamics { "dynamics-comp-enable", "dynamics-comp-mix", "dynamics-gate-sc-source" };
    const Ids output { "output-colour-enabled", "output-width", "gate-position", "gate-route-status" };
    // Counts how many of the listed controls are visible, so a page's list is either fully shown
    // or fully hidden.
    const auto shown = [this](const Ids& ids) {
        return static_cast<size_t>(std::count_if(ids.begin(), ids.end(), [this](const char* id) {
            return find(id).isVisible();
        }));
    };
    // A page of -1 means the drawer is closed: all three buttons hidden, none toggled and no page
    // controls shown. Otherwise every button is visible and only the chosen page's button is
    // toggled.
    const auto expectPage = [&](int page) {
        for (int i = 0; i < 3; ++i)
        {
            auto& button = byId<juce::Button>(*editor, pageButtons[i]);
            EXPECT_EQ(button.isVisible(), page >= 0) << pageButtons[i];
            EXPECT_EQ(button.getToggleState(), page == i) << pageButtons[i];
        }
        EXPECT_EQ(shown(advancedEq), page == 0 ? advancedEq.size() : 0u);
        EXPECT_EQ(shown(dynamics), page == 1 ? dynamics.size() : 0u);
        EXPECT_EQ(shown(output), page == 2 ? output.size() : 0u);
    };

    EXPECT_FALSE(drawer.isVisible());
    expectPage(-1);
    clickId(*editor, "footer-module-more");
    EXPECT_TRUE(drawer.isVisible());
    expectPage(0);
    clickId(*editor, "drawer-page-dynamics");
    expectPage(1);
    clickId(*editor, "drawer-page-output-routing");
    expectPage(2);
    // The page button does not toggle itself on click; its toggle state follows the page the
    // editor selects, which expectPage has just checked.
    EXPECT_FALSE(byId<juce::Button>(*editor, "drawer-page-output-routing").getClickingTogglesState());
    // A footer target button closes the drawer, and every page's controls must hide with it.
    clickId(*editor, "footer-target-1");
    EXPECT_FALSE(drawer.isVisible());
    expectPage(-1);
    clickId(*editor, "footer-module-more"); // the page is remembered
    expectPage(2);
}

TEST_F(EditorTest, AdvancedEqPageShowsQForBellsAndShelfSlopeForShelves)
{
    const auto visible = [this](const char* id) { return find(id).isVisible(); };
    // Shape 1.0 is Bell, which shows Q; shape 0.0 shows the shelf slope instead. While the drawer
    // is closed neither control is visible.
    setFromHost("eq.low.shape", 1.0f); // Bell, while the drawer is closed
    EXPECT_FALSE(visible("eq-low-q"));
    EXPECT_FALSE(visible("eq-low-shelf-slope"));

    clickId(*editor, "footer-module-more");
    EXPECT_TRUE(visible("eq-low-q"));
    EXPECT_FALSE(visible("eq-low-shelf-slope"));
    EXPECT_FALSE(visible("eq-high-q"));
    EXPECT_TRUE(visible("eq-high-shelf-slope"));

    setFromHost("eq.low.shape", 0.0f);
    setFromHost("eq.high.shape", 1.0f);
    clickId(*editor, "footer-module-more"); // any footer update re-applies it
    EXPECT_FALSE(visible("eq-low-q"));
    EXPECT_TRUE(visible("eq-low-shelf-slope"));
    EXPECT_TRUE(visible("eq-high-q"));
    EXPECT_FALSE(visible("eq-high-shelf-slope"));
}

TEST_F(EditorTest, RouteTextFollowsTheGatePosition)
{
    auto& route = byId<juce::Label>(*editor, "gate-route-status");
    EXPECT_EQ(route.getText(), "GATE ROUTE: POST DYNAMICS");
    // Setting the parameter alone does not change the label; the expected text appears only after
    // the footer click refreshes the editor.
    setFromHost("gate.position", 1.0f);
    clickId(*editor, "footer-module-more");
    EXPECT_EQ(route.getText(), "GATE ROUTE: PRE EQ");
}

TEST_F(EditorTest, StereoInstanceEnablesWidthAndBalance)
{
    auto& width = byId<RotaryControl>(*editor, "output-width");
    auto& balance = byId<RotaryControl>(*editor, "output-balance");
    EXPECT_TRUE(width.isEnabled());
    EXPECT_TRUE(balance.isEnabled());
    EXPECT_EQ(width.slider.getTooltip(), "Stereo width, 100 percent is identity");
    EXPECT_EQ(balance.slider.getTooltip(), "Stereo balance, centre keeps both channels at unity");
}

// The processor is switched to mono on both buses before the editor exists, so the editor reads
// the mono layout when it is built. The ASSERT stops the test if the layout is refused.
TEST(EditorOnAMonoInstance, DisablesWidthAndBalance)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE(processor.setBusesLayout(layout));
    PluginEditor editor(processor);

    auto& width = byId<RotaryControl>(editor, "output-width");
    auto& balance = byId<RotaryControl>(editor, "output-balance");
    EXPECT_FALSE(width.isEnabled());
    EXPECT_FALSE(balance.isEnabled());
    EXPECT_EQ(width.slider.getTooltip(), "Width is disabled for a mono instance");
    EXPECT_EQ(balance.slider.getTooltip(), "Balance is disabled for a mono instance");
}

// The open drawer covers the artwork's controls: a click on its blank parts
// must not reach the knob or the screen painted behind it.
TEST_F(EditorTest, BlankDrawerClickReachesNothingBehind)
{
    // Maps an artwork point to window pixels with the same rounding as scaled().
    const auto at = [this](float x, float y) {
        return juce::Point<int>(static_cast<int>(std::lround(x * editor->getWidth() / 1672.0f)),
                                static_cast<int>(std::lround(y * editor->getHeight() / 941.0f)));
    };
    // getComponentAt finds nothing in a component that is not visible, so the editor must be made
    // visible for the hit tests.
    editor->setVisible(true);
    auto& drawer = find("advanced-drawer");
    // Over the response screen, left of every page control; and over the
    // high-pass knob, right of them.
    const juce::Point<int> blanks[] { at(200.0f, 300.0f), at(1488.0f, 480.0f) };
    // Before the drawer opens, each point must hit a child rather than the bare editor; otherwise
    // the later equality with the drawer would prove nothing.
    for (const auto point : blanks) // something lies behind each
        ASSERT_NE(editor->getComponentAt(point), editor.get());

    clickId(*editor, "footer-module-more");
    for (int page = 0; page < 3; ++page)
    {
        clickId(*editor, page == 0 ? "drawer-page-advanced-eq" : page == 1 ? "drawer-page-dynamics"
                                                                          : "drawer-page-output-routing");
        // Both blank points are checked on every page, because each page shows a different set of
        // controls above the drawer.
        for (const auto point : blanks)
            EXPECT_EQ(editor->getComponentAt(point), &drawer) << "page " << page << " at " << point.toString();
    }

    // Its page controls sit above it and take their clicks.
    const auto mute = find("output-mute").getBounds().getCentre();
    // The hit can land on a child of the mute control, so the check is ancestry rather than
    // equality.
    EXPECT_TRUE(find("output-mute").isParentOf(editor->getComponentAt(mute)));
}

// Restacking the drawer and its page repaints; it happens when the order is
// wrong, not on every footer update.
TEST_F(EditorTest, DrawerIsRestackedOnlyWhenItsOrderIsWrong)
{
    // The editor's componentChildrenChanged fires when its children are reordered, so the count
    // stands for restacks.
    struct ReorderCounter : juce::ComponentListener
    {
        void componentChildrenChanged(juce::Component&) override { ++count; }
        int count = 0;
    } reorders;
    editor->addComponentListener(&reorders);

    clickId(*editor, "footer-module-more");
    const auto& children = editor->getChildren();
    // A higher child index is drawn in front and hit first, so covered controls must have lower
    // indices than the drawer and its page controls higher ones.
    const auto drawerIndex = children.indexOf(&find("advanced-drawer"));
    for (const auto* covered : { "factory-preset-selector", "eq-mid-select-low", "eq-mid-select-high", "eq-response",
                                 "phase-invert", "eq-hpf-frequency", "eq-lf-gain" })
        EXPECT_LT(children.indexOf(&find(covered)), drawerIndex) << covered;
    for (const auto* onTop : { "drawer-page-advanced-eq", "drawer-page-output-routing", "eq-mode", "fine-mode",
                               "eq-low-mid-gain" })
        EXPECT_GT(children.indexOf(&find(onTop)), drawerIndex) << onTop;

    // The first open may restack legitimately; only the footer updates after it must leave the
    // order alone.
    reorders.count = 0;
    for (int i = 0; i < 5; ++i)
        clickId(*editor, "footer-module-more");
    EXPECT_EQ(reorders.count, 0);
    editor->removeComponentListener(&reorders);
}

TEST_F(ConsoleEditorTest, StatusLabelLetsClicksThroughToThePresetSelector)
{
    // The editor must be visible for getComponentAt to return any component.
    editor.setVisible(true);

    auto& presets = byId<juce::ComboBox>(editor, "factory-preset-selector");
    ASSERT_FALSE(presets.getBounds().isEmpty());
    const auto centre = presets.getBounds().getCentre();
    auto* hit = editor.getComponentAt(centre);
    // The status label overlaps the selector but must let clicks through, so the hit is the combo
    // box or one of its own children.
    EXPECT_TRUE(hit == &presets || presets.isParentOf(hit));

    // Sections do not overlap, and the bands share the middle column.
    const char* const sections[] { "input-colour-section", "high-pass-section", "low-pass-section", "output-section",
                                   "low-band-section",     "low-mid-band-section", "high-mid-band-section",
                                   "high-band-section",    "eq-response" };
    // Each pair is tested in both orders; comparing a with b as pointers skips only a section
    // paired with itself.
    for (const auto* a : sections)
    {
        const auto bounds = findById(editor, a)->getBounds();
        EXPECT_FALSE(bounds.isEmpty()) << a;
        // Each section must also lie wholly inside the editor's local bounds.
        EXPECT_TRUE(editor.getLocalBounds().contains(bounds)) << a;
        for (const auto* b : sections)
        {
            if (a != b)
            {
                EXPECT_FALSE(bounds.intersects(findById(editor, b)->getBounds())) << a << " and " << b;
            }
        }
    }
}

} // namespace
} // namespace tvo::plugin
