/*
 * Tests the A/B comparison panel: how one ComparisonViewState drives its status text and colour,
 * button captions and enabled flags, plus its child order, accessibility data and weighted row
 * layout. ComparisonPanelTest builds the panel over the fixture's processor and feeds hand-built
 * view states through update. ComparisonPanelClickTest prepares the processor, clicks buttons and
 * runs audio blocks until the processor's own view state reaches each expected point, then pushes
 * that state into the panel. The last test paints one action button alone to check its body
 * colours.
 */
#include "tests/plugin/MouseEvents.h"
#include "tests/plugin/Pixels.h"
#include "tests/plugin/ProcessorFixture.h"

#include "plugin/editor/widgets/ComparisonPanel.h"
#include "plugin/processor/ComparisonViewState.h"
#include "plugin/editor/Palette.h"

#include <array>
#include <string>

namespace tvo::plugin
{
namespace
{
using analysis::LevelMatchPhase;

// Every button ID the panel has; used to check that all buttons shrink to zero width.
constexpr std::array<const char*, 6> buttonIds { "compare-toggle", "compare-copy",  "compare-slot-a",
                                                 "compare-slot-b", "compare-match", "compare-reset" };

class ComparisonPanelTest : public test::ProcessorTest
{
protected:
    // Looks a child up by component ID and casts it to a button; the expectation names the ID when
    // the lookup or cast gives null.
    juce::Button& button(const char* id)
    {
        auto* found = dynamic_cast<juce::Button*>(panel.findChildWithID(id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    // The reference cast throws std::bad_cast if the child with this ID is not a Label.
    juce::Label& status() { return dynamic_cast<juce::Label&>(*panel.findChildWithID("compare-status")); }

    ComparisonPanel panel { processor };
};

// An engine that can be used, comparison off, slot A selected, no match.
ComparisonViewState availableView()
{
    ComparisonViewState view {};
    view.available = true;
    return view;
}

struct Enabled
{
    // Expected enabled flag for each button, in the order the case table lists them.
    bool compare, a, b, copy, match, reset;
};

TEST_F(ComparisonPanelTest, StatusTextColourAndEnablingFollowTheViewState)
{
    struct Case
    {
        const char* what;
        ComparisonViewState view;
        const char* text;
        bool amber;
        Enabled enabled;
    };
    // Each case starts from availableView and applies one edit, so only the fields it names
    // differ.
    const auto with = [](auto change) {
        auto view = availableView();
        change(view);
        return view;
    };
    const auto comparing = [](ComparisonViewState& v) { v.compareEnabled = true; };
    // The comma operator runs both edits in one expression; ready means comparing with the other
    // slot prepared.
    const auto ready = [&](ComparisonViewState& v) { comparing(v), v.otherSlotReady = true; };
    // Reading the table: while preparing, of the two slot buttons only the selected one is
    // enabled, and once ready both are; switching disables copy and match, except that a running
    // measurement keeps match enabled; a command overflow reads as unavailable in amber yet leaves
    // every button enabled, while available false disables all six.
    const Case cases[] {
        { "off", availableView(), "COMPARE OFF", false, { true, true, false, true, true, true } },
        { "preparing B", with(comparing), "PREPARING B", false, { true, true, false, true, true, true } },
        { "preparing A",
          with([&](auto& v) { comparing(v), v.selectedSlot = 1; }),
          "PREPARING A",
          false,
          { true, false, true, true, true, true } },
        { "preparing, with progress",
          with([&](auto& v) { comparing(v), v.preparationProgress = 0.4, v.preparationSeconds = 3.0; }),
          "PREPARING B",
          false,
          { true, true, false, true, true, true } },
        { "ready", with(ready), "READY", false, { true, true, true, true, true, true } },
        { "switching",
          with([&](auto& v) { comparing(v), v.switching = true, v.selectedSlot = 1; }),
          "SWITCHING",
          false,
          { true, true, true, false, false, true } },
        { "measuring while switching",
          with([&](auto& v) {
              ready(v), v.switching = true, v.levelMatch.phase = LevelMatchPhase::measuring;
              // These two durations fill the MATCHING text, each with one decimal.
              v.levelMatch.acceptedSeconds = 3.2, v.levelMatch.capturedSeconds = 4.0;
          }),
          "MATCHING 3.2 / 4.0 s",
          false,
          { true, true, true, false, true, true } },
        { "matched",
          with([](auto& v) { v.levelMatch.phase = LevelMatchPhase::matched, v.levelMatch.gainDb = -2.26; }),
          "MATCHED -2.3 dB",
          false,
          { true, true, false, true, true, true } },
        { "clamped and stale",
          with([](auto& v) {
              // With clamped and stale both set, the text reads MATCH CLAMPED, not STALE.
              v.levelMatch.phase = LevelMatchPhase::stale, v.levelMatch.gainDb = 12.0;
              v.levelMatch.clamped = true, v.levelMatch.stale = true;
          }),
          "MATCH CLAMPED 12.0 dB",
          true,
          { true, true, false, true, true, true } },
        { "stale",
          with([](auto& v) {
              // Gains are shown with one decimal, as the matched case turns -2.26 into -2.3.
              v.levelMatch.phase = LevelMatchPhase::stale, v.levelMatch.gainDb = 1.5, v.levelMatch.stale = true;
          }),
          "STALE 1.5 dB",
          true,
          { true, true, false, true, true, true } },
        { "insufficient signal, comparing",
          with([&](auto& v) { ready(v), v.levelMatch.phase = LevelMatchPhase::insufficientSignal; }),
          "INSUFFICIENT SIGNAL",
          true,
          { true, true, true, true, true, true } },
        { "cancelled", with([](auto& v) { v.levelMatch.phase = LevelMatchPhase::cancelled; }), "COMPARE OFF", false,
          { true, true, false, true, true, true } },
        { "queue overflow",
          with([&](auto& v) {
              // The overflow outweighs the matched phase in the status text.
              ready(v), v.commandOverflow = true, v.levelMatch.phase = LevelMatchPhase::matched;
          }),
          "COMPARE UNAVAILABLE",
          true,
          { true, true, true, true, true, true } },
        { "unavailable",
          with([&](auto& v) { ready(v), v.available = false; }),
          "COMPARE UNAVAILABLE",
          true,
          { false, false, false, false, false, false } },
    };
    for (const auto& c : cases)
    {
        // Each case is applied over the previous one, so update must derive everything from the
        // state it is given.
        panel.update(c.view);
        EXPECT_EQ(status().getText(), c.text) << c.what;
        // The description repeats the text so assistive technology reads the same status.
        EXPECT_EQ(status().getDescription(), c.text) << c.what;
        EXPECT_EQ(status().findColour(juce::Label::textColourId), c.amber ? lowAmber : primaryText) << c.what;
        const auto& e = c.enabled;
        EXPECT_EQ(button("compare-toggle").isEnabled(), e.compare) << c.what;
        EXPECT_EQ(button("compare-slot-a").isEnabled(), e.a) << c.what;
        EXPECT_EQ(button("compare-slot-b").isEnabled(), e.b) << c.what;
        EXPECT_EQ(button("compare-copy").isEnabled(), e.copy) << c.what;
        EXPECT_EQ(button("compare-match").isEnabled(), e.match) << c.what;
        EXPECT_EQ(button("compare-reset").isEnabled(), e.reset) << c.what;

        // Toggle states mirror compareEnabled and the selected slot in every case, enabled or not.
        EXPECT_EQ(button("compare-toggle").getToggleState(), c.view.compareEnabled) << c.what;
        EXPECT_EQ(button("compare-slot-a").getToggleState(), c.view.selectedSlot == 0) << c.what;
        EXPECT_EQ(button("compare-slot-b").getToggleState(), c.view.selectedSlot == 1) << c.what;
    }
}

TEST_F(ComparisonPanelTest, CopyAndMatchButtonsTurnIntoUndoAndCancel)
{
    const auto expectButton = [this](const char* id, const char* caption, const char* title) {
        auto& b = button(id);
        EXPECT_EQ(b.getButtonText(), caption);
        EXPECT_EQ(b.getTitle(), title);
        EXPECT_EQ(b.getTooltip(), title);
    };

    // An undo being available and a measurement running turn COPY into UNDO and MATCH into CANCEL;
    // a fresh view turns both back.
    auto view = availableView();
    view.copyUndoAvailable = true;
    view.levelMatch.phase = LevelMatchPhase::measuring;
    panel.update(view);
    expectButton("compare-copy", "UNDO", "Undo comparison copy");
    expectButton("compare-match", "CANCEL", "Cancel weighted level match");

    panel.update(availableView());
    expectButton("compare-copy", "COPY", "Copy selected slot to other slot");
    expectButton("compare-match", "MATCH", "Start weighted level match");
}

TEST_F(ComparisonPanelTest, ChildrenCarryTheirIdentifiersTitlesAndFocusOrder)
{
    auto everythingEnabled = availableView(); // disabled widgets do not take the focus
    everythingEnabled.compareEnabled = true;
    everythingEnabled.otherSlotReady = true;
    panel.update(everythingEnabled);

    EXPECT_EQ(panel.getComponentID(), "comparison-panel");
    EXPECT_EQ(panel.getTitle(), "A/B comparison and weighted level match");

    struct Child
    {
        const char* id;
        const char* caption;
        const char* title;
    };
    const Child children[] {
        { "compare-toggle", "COMPARE", "Enable A/B comparison" },
        { "compare-slot-a", "A", "Select comparison slot A" },
        { "compare-slot-b", "B", "Select comparison slot B" },
        { "compare-copy", "COPY", "Copy selected slot to other slot" },
        { "compare-match", "MATCH", "Start weighted level match" },
        { "compare-reset", "RESET", "Reset weighted level match" },
        { "compare-status", "", "Comparison status" },
    };
    // Six buttons then the status label, so button i takes focus order i + 1.
    ASSERT_EQ(panel.getNumChildComponents(), 7);
    for (int i = 0; i < 7; ++i)
    {
        const auto& expected = children[i];
        auto* child = panel.getChildComponent(i);
        EXPECT_EQ(child->getComponentID(), expected.id);
        EXPECT_EQ(child->getTitle(), expected.title);
        EXPECT_TRUE(child->isVisible()) << expected.id;
        if (auto* b = dynamic_cast<juce::Button*>(child))
        {
            EXPECT_EQ(b->getButtonText(), expected.caption);
            EXPECT_EQ(b->getName(), expected.caption);
            EXPECT_EQ(b->getTooltip(), expected.title);
            EXPECT_TRUE(b->getWantsKeyboardFocus()) << expected.id;
            EXPECT_EQ(b->getExplicitFocusOrder(), i + 1) << expected.id;
            EXPECT_FALSE(b->getClickingTogglesState() && i > 0) << "only COMPARE flips itself";
        }
    }
    EXPECT_TRUE(button("compare-toggle").getClickingTogglesState());
    // The slot buttons are toggleable so they can show the selection, which the panel sets from
    // the view state.
    EXPECT_TRUE(button("compare-slot-a").isToggleable());
    EXPECT_TRUE(button("compare-slot-b").isToggleable());
    bool clicks = true, childClicks = true;
    // Both flags start true so the test sees the values the call writes.
    status().getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
    EXPECT_EQ(status().getJustificationType(), juce::Justification::centred);
}

TEST_F(ComparisonPanelTest, LayoutSharesTheButtonRowByWeight)
{
    // Content inset 8 / 4; the button row is 3/5 of the content height, the
    // status label below it; the row's widths are its width less 28 (five
    // gaps of 4 and a margin of 8) shared 104 : 34 : 34 : 68 : 72 : 70,
    // rounded down.
    struct Case
    {
        int width, height;
        juce::Rectangle<int> status;
        std::array<int, 6> x, widths;
        int rowHeight;
    };
    // First case: content is 513 - 16 = 497 wide and 74 - 8 = 66 high; the row is 66 x 3/5 = 39.6,
    // rounded down to 39, and the status takes the other 27 from y 43; the shares divide 497 - 28
    // = 469, so 469 x 104 / 382 = 127.7 gives 127; each x is the previous x plus width plus the
    // gap of 4.
    const Case cases[] {
        { 513, 74, { 8, 43, 484, 27 }, { 8, 139, 184, 229, 316, 408 }, { 127, 41, 41, 83, 88, 85 }, 39 },
        { 461, 67, { 8, 39, 433, 24 }, { 8, 125, 166, 207, 285, 367 }, { 113, 37, 37, 74, 78, 76 }, 35 },
    };
    constexpr std::array<const char*, 6> rowOrder { "compare-toggle", "compare-slot-a", "compare-slot-b",
                                                    "compare-copy",   "compare-match",  "compare-reset" };
    for (const auto& c : cases)
    {
        panel.setSize(c.width, c.height);
        EXPECT_EQ(status().getBounds(), c.status) << c.width;
        for (std::size_t i = 0; i < rowOrder.size(); ++i)
            EXPECT_EQ(button(rowOrder[i]).getBounds(), juce::Rectangle<int>(c.x[i], 4, c.widths[i], c.rowHeight))
                << c.width << " " << rowOrder[i];
    }

    panel.setSize(10, 6); // smaller than the margins: nothing negative
    // When the insets exceed the size, sizes clamp to zero and positions stay at the inset.
    EXPECT_EQ(status().getBounds(), juce::Rectangle<int>(8, 4, 0, 0));
    for (const auto* id : buttonIds)
        EXPECT_EQ(button(id).getWidth(), 0) << id;
}

// Clicks go to the processor's own operations; what they did shows in the
// processor's view state and, at once, in the panel.
class ComparisonPanelClickTest : public ComparisonPanelTest
{
protected:
    ComparisonPanelClickTest()
    {
        // A low host rate keeps the background slot's preparation run short.
        test::prepare(processor, hostRate, blockSize);
        audio.clear();
        // Syncs the panel with the freshly prepared processor before any click.
        panel.update(processor.comparisonViewState());
    }

    // Releases what the constructor's prepare set up.
    ~ComparisonPanelClickTest() override { processor.releaseResources(); }

    // Runs the audio thread until the view state satisfies the condition, for
    // at most the given audio time.
    template <typename Condition>
    bool runAudioUntil(Condition condition, double seconds = 40.0)
    {
        juce::MidiBuffer midi;
        // At the defaults: 40 s x 8000 Hz / 256 = 1250 blocks at most.
        const auto blocks = static_cast<int>(seconds * hostRate / blockSize);
        // The condition is checked before each block, so one already true runs no audio.
        for (int block = 0; block < blocks && !condition(processor.comparisonViewState()); ++block)
            processor.processBlock(audio, midi);
        // The panel is updated once at the end whether or not the condition was met; the result
        // reports the condition on that final state.
        panel.update(processor.comparisonViewState());
        return condition(processor.comparisonViewState());
    }

    static constexpr double hostRate = 8000.0;
    static constexpr int blockSize = 256;
    juce::AudioBuffer<float> audio { 2, blockSize };
};

TEST_F(ComparisonPanelClickTest, ClicksCallTheProcessorsComparisonAndMatchOperations)
{
    ASSERT_TRUE(processor.comparisonViewState().available);
    EXPECT_EQ(status().getText(), "COMPARE OFF");

    test::click(button("compare-toggle"));
    // A click changes the processor's view state at once, and the panel shows it without running
    // any audio.
    EXPECT_TRUE(processor.comparisonViewState().compareEnabled);
    EXPECT_TRUE(button("compare-toggle").getToggleState());
    // The other slot is prepared on the audio thread, so blocks run until it reports ready.
    ASSERT_TRUE(runAudioUntil([](const ComparisonViewState& v) { return v.otherSlotReady; }));
    EXPECT_EQ(status().getText(), "READY");

    test::click(button("compare-slot-b"));
    EXPECT_EQ(processor.comparisonViewState().selectedSlot, 1);
    EXPECT_TRUE(button("compare-slot-b").getToggleState());
    EXPECT_FALSE(button("compare-slot-a").getToggleState());
    // Waits for the switch to finish, since switching disables the copy button.
    ASSERT_TRUE(runAudioUntil([](const ComparisonViewState& v) { return !v.switching && v.otherSlotReady; }));

    test::click(button("compare-copy"));
    EXPECT_TRUE(processor.comparisonViewState().copyUndoAvailable);
    EXPECT_EQ(button("compare-copy").getButtonText(), "UNDO");
    // The second click on the same button now undoes the copy.
    test::click(button("compare-copy"));
    EXPECT_FALSE(processor.comparisonViewState().copyUndoAvailable);
    EXPECT_EQ(button("compare-copy").getButtonText(), "COPY");
    ASSERT_TRUE(runAudioUntil([](const ComparisonViewState& v) { return !v.switching; }));

    test::click(button("compare-match"));
    EXPECT_EQ(processor.comparisonViewState().levelMatch.phase, LevelMatchPhase::measuring);
    EXPECT_EQ(button("compare-match").getButtonText(), "CANCEL");
    // No audio has run since the click, so both durations are still zero.
    EXPECT_EQ(status().getText(), "MATCHING 0.0 / 0.0 s");
    test::click(button("compare-match"));
    EXPECT_EQ(processor.comparisonViewState().levelMatch.phase, LevelMatchPhase::cancelled);
    EXPECT_EQ(button("compare-match").getButtonText(), "MATCH");

    test::click(button("compare-reset"));
    EXPECT_EQ(processor.comparisonViewState().levelMatch.phase, LevelMatchPhase::idle);
    // A selection waits until the reset has reached the audio thread.
    ASSERT_TRUE(runAudioUntil([](const ComparisonViewState& v) { return v.otherSlotReady; }));

    test::click(button("compare-slot-a"));
    EXPECT_EQ(processor.comparisonViewState().selectedSlot, 0);
    ASSERT_TRUE(runAudioUntil([](const ComparisonViewState& v) { return !v.switching; }));
    // Turning comparison off returns the status to COMPARE OFF.
    test::click(button("compare-toggle"));
    EXPECT_FALSE(processor.comparisonViewState().compareEnabled);
    EXPECT_FALSE(button("compare-toggle").getToggleState());
    EXPECT_EQ(status().getText(), "COMPARE OFF");
}

TEST(ComparisonActionButton, BodyIsLitCyanWhenOnAndDimmerWhenDisabled)
{
    // The body: chassis black, then a cyan tint, both at their alphas, over
    // whatever lies below (here nothing).
    const auto body = [](float blackAlpha, float cyanAlpha) {
        const auto black = juce::Colours::transparentBlack.overlaidWith(chassisBlack.withAlpha(blackAlpha));
        return black.overlaidWith(systemCyan.withAlpha(cyanAlpha));
    };
    struct Case
    {
        bool on, enabled;
        juce::Colour expected;
    };
    // On: black 0.82 with cyan 0.78; disabling drops them to 0.68 and 0.48; off keeps a faint tint
    // of 0.1, or 0.04 when disabled.
    const Case cases[] {
        { true, true, body(0.82f, 0.78f) },
        { true, false, body(0.68f, 0.48f) },
        { false, true, body(0.82f, 0.1f) },
        { false, false, body(0.68f, 0.04f) },
    };
    // Made after the cases, which build only colours; the button itself needs the GUI initialised.
    juce::ScopedJuceInitialiser_GUI juce;
    ComparisonPanel::ComparisonActionButton button("A");
    button.setToggleable(true);
    button.setSize(41, 39);
    for (const auto& c : cases)
    {
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        const auto picture = test::snapshotOf(button);
        // (6, 33) lies in the body of the 41 x 39 button; (1.2, 20) lies on its edge, which stays
        // full cyan in all four states.
        EXPECT_TRUE(test::near(picture.at(6.0f, 33.0f), c.expected, 4)) << c.on << c.enabled;
        EXPECT_TRUE(test::near(picture.at(1.2f, 20.0f), systemCyan, 4)) << "edge " << c.on << c.enabled;
    }
}

} // namespace
} // namespace tvo::plugin
