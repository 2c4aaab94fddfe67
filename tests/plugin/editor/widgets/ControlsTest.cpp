/*
 * Exercises the editor's parameter-bound controls (RotaryControl, LinearGainControl, ChoiceControl
 * and ToggleControl) against the tree supplied by ParameterTreeTest. Each test builds controls
 * from a parameter id and drives them in one of two ways: by writing the parameter through
 * processor.set, or by calling the widget's handlers and setters directly. It then reads back
 * text, values, bounds, component properties or snapshot pixels. Separate fixtures place one
 * control of each kind for accessibility and layout checks, and host a knob in artwork mode. In
 * artwork mode the zones are given in artwork pixels and are scaled onto the parent's size, so the
 * parent must be sized before the knob is laid out.
 */
#include "tests/plugin/DesktopWindow.h"
#include "tests/plugin/MouseEvents.h"
#include "tests/plugin/ParameterTreeFixture.h"

#include "plugin/editor/widgets/ChoiceControl.h"
#include "plugin/editor/widgets/LinearGainControl.h"
#include "plugin/editor/widgets/RotaryControl.h"
#include "plugin/editor/StripLookAndFeel.h"
#include "plugin/editor/widgets/ToggleControl.h"

#include <cmath>

namespace tvo::plugin
{
namespace
{
using test::mouseEventAt;
using test::ParameterTreeTest;

// Every control gets this accent. Later checks compare against it: the toggle's on colour uses it
// as is, and a knob caption uses accent.brighter(0.2f).
const juce::Colour accent { 215, 139, 255 };

// The label a slider shows its value text in.
const juce::Label* textBoxOf(const juce::Slider& slider)
{
    // Looks only at the slider's direct children and returns the first Label; several callers
    // dereference the result without a null check, so they rely on a text box being present.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<const juce::Label*>(child))
            return label;
    return nullptr;
}

// Each case checks the format twice: once in the text shown right after construction and once
// after a parameter change. For example, Milliseconds shows "20.0 ms" at the default but "5.00 ms"
// at 5, and SignedDb adds "+" only to positive values, so 0 stays "0.0 dB".
TEST_F(ParameterTreeTest, KnobTextFollowsItsFormatFromConstructionOn)
{
    struct Case
    {
        const char* parameterId;
        ValueFormat format;
        const char* defaultText;
        float newValue;
        const char* newText;
    };
    const Case cases[] {
        { "comp.attack_ms", ValueFormat::Milliseconds, "20.0 ms", 5.0f, "5.00 ms" },
        { "filter.hp.frequency_hz", ValueFormat::Frequency, "40.0 Hz", 120.0f, "120 Hz" },
        { "input.trim_db", ValueFormat::SignedDb, "0.0 dB", 3.0f, "+3.0 dB" },
        { "comp.ratio", ValueFormat::Ratio, "2.00:1", 4.0f, "4.00:1" },
        { "eq.low.gain_db", ValueFormat::GainDb, "0.0 dB", -12.5f, "-12.5 dB" },
    };

    for (const auto& c : cases)
    {
        // All cases share the same assertions, so the trace tags each failure with its parameter
        // id.
        SCOPED_TRACE(c.parameterId);
        RotaryControl knob(tree, c.parameterId, "Knob", accent, c.format);
        const auto* box = textBoxOf(knob.slider);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getText(), c.defaultText);

        // The value is written on the parameter side only, so the box can only change if the
        // control follows parameter changes made outside the widget.
        processor.set(c.parameterId, c.newValue);
        EXPECT_EQ(box->getText(), c.newText);
        // getTextFromValue is the slider's own formatter; comparing it with the box shows that
        // both paths use the same format.
        EXPECT_EQ(knob.slider.getTextFromValue(knob.slider.getValue()), c.newText);
    }
}

// The fader's text is signed decibels: 0 stays "0.0 dB", positive values gain a "+", and negative
// values keep their own sign.
TEST_F(ParameterTreeTest, FaderWritesSignedDecibels)
{
    LinearGainControl fader(tree, "output.gain_db", "Output", accent);
    const auto* box = textBoxOf(fader.slider);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "0.0 dB");

    processor.set("output.gain_db", 6.0f);
    EXPECT_EQ(box->getText(), "+6.0 dB");
    processor.set("output.gain_db", -60.0f);
    EXPECT_EQ(box->getText(), "-60.0 dB");
}

// A bound slider copies the parameter's minimum, maximum and step, here 0.1 to 100 ms in steps of
// 0.01.
TEST_F(ParameterTreeTest, SlidersTakeTheParameterRangeAndIgnoreUnknownIdentifiers)
{
    RotaryControl knob(tree, "comp.attack_ms", "Attack", accent, ValueFormat::Milliseconds);
    EXPECT_NEAR(knob.slider.getMinimum(), 0.1, 1e-6);
    EXPECT_NEAR(knob.slider.getMaximum(), 100.0, 1e-6);
    EXPECT_NEAR(knob.slider.getInterval(), 0.01, 1e-6);

    // An unknown id leaves the slider at juce::Slider's own default range of 0 to 10, and its box
    // still formats the value with the requested Percent format.
    RotaryControl unbound(tree, "no.such_parameter", "Nothing", accent, ValueFormat::Percent);
    EXPECT_EQ(unbound.slider.getMinimum(), 0.0);
    EXPECT_EQ(unbound.slider.getMaximum(), 10.0);
    EXPECT_EQ(textBoxOf(unbound.slider)->getText(), "0.0 %");
}

// After the parameters are moved away from their defaults, a double-click must restore 20 ms and 0
// dB; the knob's text follows the restored value.
TEST_F(ParameterTreeTest, DoubleClickReturnsKnobAndFaderToTheDefault)
{
    RotaryControl knob(tree, "comp.attack_ms", "Attack", accent, ValueFormat::Milliseconds);
    LinearGainControl fader(tree, "output.gain_db", "Output", accent);
    // The sizes give both sliders a non-empty area before synthetic mouse events are sent to them.
    knob.setBounds(0, 0, 100, 120);
    fader.setBounds(0, 0, 90, 300);

    processor.set("comp.attack_ms", 5.0f);
    processor.set("output.gain_db", -20.0f);
    // Calls the handler directly with a click count of 2, so no desktop window or event loop is
    // needed.
    knob.slider.mouseDoubleClick(mouseEventAt(knob.slider, { 40.0f, 40.0f }, 2));
    fader.slider.mouseDoubleClick(mouseEventAt(fader.slider, { 40.0f, 40.0f }, 2));

    EXPECT_FLOAT_EQ(processor.get("comp.attack_ms"), 20.0f);
    EXPECT_FLOAT_EQ(processor.get("output.gain_db"), 0.0f);
    EXPECT_EQ(textBoxOf(knob.slider)->getText(), "20.0 ms");
}

// The first press runs with onDragStarted unset and must pass without effect. Only the press made
// after the assignment is counted, so a count of 1 also shows that mouseUp does not call the
// callback.
TEST_F(ParameterTreeTest, StartingADragCallsTheDragStartedCallback)
{
    RotaryControl knob(tree, "filter.hp.frequency_hz", "Low Cut", accent, ValueFormat::Frequency);
    knob.setBounds(0, 0, 100, 120);

    const auto grab = mouseEventAt(knob.slider, { 40.0f, 40.0f }, 1);
    knob.slider.mouseDown(grab); // no callback set: nothing to call
    knob.slider.mouseUp(grab);

    int starts = 0;
    knob.onDragStarted = [&starts] { ++starts; };
    knob.slider.mouseDown(grab);
    knob.slider.mouseUp(grab);
    EXPECT_EQ(starts, 1);
}

// One control of each kind, bound to the test tree.
class OneOfEachControlTest : public ParameterTreeTest
{
protected:
    // Members are initialised after the base fixture, so tree already exists. The empty {}
    // arguments leave the choice and toggle without a component ID.
    RotaryControl knob { tree, "comp.attack_ms", "Comp Attack", accent, ValueFormat::Milliseconds };
    ChoiceControl choice { tree, "filter.hp.slope", "Slope", accent, {} };
    ToggleControl toggle { tree, "global.bypass", "Bypass", accent, {} };
    LinearGainControl fader { tree, "output.gain_db", "Output", accent };
};

// Each widget's name and title equal the given label. The description is a verb plus the label
// ("Adjust" for sliders, "Select" for the combo box, "Toggle" for the button), and every widget
// takes keyboard focus.
TEST_F(OneOfEachControlTest, WidgetsCarryAccessibleTitlesDescriptionsAndCaptions)
{
    struct Case
    {
        // A reference, so each case points at the live widget instead of holding a copy.
        juce::Component& widget;
        const char* title;
        const char* description;
    };
    const Case cases[] {
        { knob.slider, "Comp Attack", "Adjust Comp Attack" },
        { choice.comboBox, "Slope", "Select Slope" },
        { toggle.button, "Bypass", "Toggle Bypass" },
        { fader.slider, "Output", "Adjust Output" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.widget.getName(), c.title);
        EXPECT_EQ(c.widget.getTitle(), c.title);
        EXPECT_EQ(c.widget.getDescription(), c.description);
        EXPECT_TRUE(c.widget.getWantsKeyboardFocus());
    }

    // Captions show the label upper-cased; the toggle has no caption and carries the text on its
    // button instead.
    EXPECT_EQ(knob.caption.getText(), "COMP ATTACK");
    EXPECT_EQ(choice.caption.getText(), "SLOPE");
    EXPECT_EQ(toggle.button.getButtonText(), "BYPASS");
    EXPECT_EQ(fader.caption.getText(), "OUTPUT");
    EXPECT_EQ(knob.caption.findColour(juce::Label::textColourId), accent.brighter(0.2f));
    EXPECT_TRUE(knob.caption.getFont().isBold());
}

// Accessibility handlers are read from controls that sit in a window with a native peer; the
// ASSERT stops the test before any handler is read if no peer could be created.
TEST_F(OneOfEachControlTest, AccessibilityHandlersReadTitlesAndTheFormattedValue)
{
    test::DesktopWindow window(400, 300);
    ASSERT_NE(window.getPeer(), nullptr);
    for (auto* control : std::initializer_list<juce::Component*> { &knob, &choice, &toggle })
        window.addAndMakeVisible(control);

    auto* knobHandler = knob.slider.getAccessibilityHandler();
    ASSERT_NE(knobHandler, nullptr);
    EXPECT_EQ(knobHandler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ(knobHandler->getTitle(), "Comp Attack");
    EXPECT_EQ(knobHandler->getDescription(), "Adjust Comp Attack");
    ASSERT_NE(knobHandler->getValueInterface(), nullptr);
    // The value interface reports the formatted text, "20.0 ms", rather than the raw number 20.
    EXPECT_EQ(knobHandler->getValueInterface()->getCurrentValueAsString(), "20.0 ms");

    auto* choiceHandler = choice.comboBox.getAccessibilityHandler();
    ASSERT_NE(choiceHandler, nullptr);
    EXPECT_EQ(choiceHandler->getDescription(), "Select Slope");

    auto* toggleHandler = toggle.button.getAccessibilityHandler();
    ASSERT_NE(toggleHandler, nullptr);
    EXPECT_EQ(toggleHandler->getDescription(), "Toggle Bypass");
    // The button must offer the toggle action, not only a press.
    EXPECT_TRUE(toggleHandler->getActions().contains(juce::AccessibilityActionType::toggle));
}

// The last constructor argument becomes the component ID of both the control and its inner widget.
// An empty argument leaves both empty, and RotaryControl, which takes no ID, stays empty too.
TEST_F(ParameterTreeTest, ComponentIdentifierGoesToTheControlAndItsWidget)
{
    ChoiceControl namedChoice(tree, "filter.hp.slope", "Slope", accent, "hp-slope");
    ToggleControl namedToggle(tree, "global.bypass", "Bypass", accent, "bypass");
    EXPECT_EQ(namedChoice.getComponentID(), "hp-slope");
    EXPECT_EQ(namedChoice.comboBox.getComponentID(), "hp-slope");
    EXPECT_EQ(namedToggle.getComponentID(), "bypass");
    EXPECT_EQ(namedToggle.button.getComponentID(), "bypass");

    ChoiceControl anonymousChoice(tree, "filter.hp.slope", "Slope", accent, {});
    ToggleControl anonymousToggle(tree, "global.bypass", "Bypass", accent, {});
    RotaryControl knob(tree, "input.trim_db", "Input Trim", accent, ValueFormat::SignedDb);
    for (const juce::Component* c : std::initializer_list<const juce::Component*> {
             &anonymousChoice, &anonymousChoice.comboBox, &anonymousToggle, &anonymousToggle.button, &knob,
             &knob.slider })
        EXPECT_TRUE(c->getComponentID().isEmpty());
}

// Item IDs are the choice index plus 1, since a juce::ComboBox ID of 0 means no selection. Index 3
// therefore selects ID 4, and selecting ID 1 writes index 0 back.
TEST_F(ParameterTreeTest, ChoiceListsTheLabelsInOrderAndFollowsTheParameter)
{
    ChoiceControl choice(tree, "filter.hp.slope", "Slope", accent, {});
    const juce::StringArray labels { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct" };
    ASSERT_EQ(choice.comboBox.getNumItems(), labels.size());
    for (int i = 0; i < labels.size(); ++i)
    {
        EXPECT_EQ(choice.comboBox.getItemId(i), i + 1);
        EXPECT_EQ(choice.comboBox.getItemText(i), labels[i]);
    }
    EXPECT_EQ(choice.comboBox.getSelectedId(), 2); // default "12 dB/oct"

    processor.set("filter.hp.slope", 3.0f);
    EXPECT_EQ(choice.comboBox.getSelectedId(), 4);
    choice.comboBox.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(processor.get("filter.hp.slope"), 0.0f);

    // An unknown id leaves the combo box with no items at all.
    ChoiceControl unbound(tree, "no.such_choice", "Nothing", accent, {});
    EXPECT_EQ(unbound.comboBox.getNumItems(), 0);
}

// The button toggles on click and uses the accent as its on colour. The state then travels both
// ways: setting it writes 1 to the parameter, and writing 0 to the parameter clears it.
TEST_F(ParameterTreeTest, ToggleSwitchesItsParameterBothWays)
{
    ToggleControl toggle(tree, "global.bypass", "Bypass", accent, {});
    EXPECT_TRUE(toggle.button.getClickingTogglesState());
    EXPECT_FALSE(toggle.button.getToggleState());
    EXPECT_EQ(toggle.button.findColour(juce::TextButton::buttonOnColourId), accent);

    toggle.button.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(processor.get("global.bypass"), 1.0f);
    processor.set("global.bypass", 0.0f);
    EXPECT_FALSE(toggle.button.getToggleState());
}

// Captions take a fixed-height strip at the top and the widget takes the rest: 17 pixels for knob
// and fader captions, 16 for the choice caption. The choice's combo box stops at 28 high (60 - 16
// would give 44) but shrinks to the 14 pixels left at 30 high. A 12-high knob clamps its caption
// to 12 and leaves the slider 0 high. Child bounds are relative to the control, so the control's
// own position never appears.
TEST_F(OneOfEachControlTest, ControlsLayCaptionsAboveTheirWidgets)
{
    struct Case
    {
        juce::Component& control;
        juce::Rectangle<int> bounds;
        juce::Component* caption;
        juce::Component& widget;
        juce::Rectangle<int> captionBounds, widgetBounds;
    };
    const Case cases[] {
        { knob, { 5, 5, 100, 120 }, &knob.caption, knob.slider, { 0, 0, 100, 17 }, { 0, 17, 100, 103 } },
        { knob, { 5, 5, 100, 12 }, &knob.caption, knob.slider, { 0, 0, 100, 12 }, { 0, 12, 100, 0 } },
        { fader, { 0, 0, 86, 300 }, &fader.caption, fader.slider, { 0, 0, 86, 17 }, { 0, 17, 86, 283 } },
        { choice, { 0, 0, 150, 60 }, &choice.caption, choice.comboBox, { 0, 0, 150, 16 }, { 0, 16, 150, 28 } },
        { choice, { 0, 0, 150, 30 }, &choice.caption, choice.comboBox, { 0, 0, 150, 16 }, { 0, 16, 150, 14 } },
        { toggle, { 3, 4, 120, 38 }, nullptr, toggle.button, {}, { 0, 0, 120, 38 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bounds.toString());
        c.control.setBounds(c.bounds);
        // The toggle has no caption, so its case passes nullptr and checks only the button, which
        // fills the control.
        if (c.caption != nullptr)
        {
            EXPECT_EQ(c.caption->getBounds(), c.captionBounds);
        }
        EXPECT_EQ(c.widget.getBounds(), c.widgetBounds);
    }
}

// Artwork mode: zones are in pixels of the 1672 x 941 artwork and land on
// the parent's current size.
class ArtworkKnobTest : public ParameterTreeTest
{
protected:
    // Declared before knob, so knob is destroyed first and leaves a parent that still exists.
    juce::Component parent;
    RotaryControl knob { tree, "eq.low.gain_db", "Gain", accent, ValueFormat::GainDb };

    void SetUp() override
    {
        parent.addAndMakeVisible(knob);
        // The knob joins the parent before artwork mode is switched on, so zone mapping has a
        // parent to scale against.
        knob.setArtworkMode(true);
    }

    void place(int parentWidth, int parentHeight, juce::Rectangle<int> knobBounds)
    {
        parent.setSize(parentWidth, parentHeight);
        knob.setBounds(knobBounds);
        // juce::Component::setBounds calls resized only when the size changes. Calling it
        // explicitly remaps the zones after the parent alone was resized.
        knob.resized(); // the size may be unchanged while the parent's is not
    }

    // Parses the "x y w h" string the knob publishes. Any other token count yields -1s, so the
    // expectations fail visibly instead of reading partial data.
    juce::Rectangle<float> publishedReadout() const
    {
        const auto numbers =
            juce::StringArray::fromTokens(knob.getProperties()[RotaryControl::artworkReadoutProperty].toString(), " ", "");
        if (numbers.size() != 4)
            return { -1.0f, -1.0f, -1.0f, -1.0f };
        return { numbers[0].getFloatValue(), numbers[1].getFloatValue(), numbers[2].getFloatValue(),
                 numbers[3].getFloatValue() };
    }
};

// Artwork mode shows the readout, hides the caption, removes the slider's text box and marks the
// slider with the hit-zone property for StripLookAndFeel.
TEST_F(ArtworkKnobTest, ArtworkModeDropsCaptionAndTextBoxAndMarksTheSlider)
{
    EXPECT_TRUE(knob.isArtworkMode());
    EXPECT_TRUE(knob.showsReadout());
    EXPECT_FALSE(knob.caption.isVisible());
    EXPECT_EQ(knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE(static_cast<bool>(knob.slider.getProperties()[StripLookAndFeel::artworkHitZoneProperty]));

    knob.setArtworkRingColour(juce::Colour(0x80ff8040));
    // The ring colour is stored as its 32-bit ARGB value inside an int64, so both sides are
    // compared as int64.
    EXPECT_EQ(static_cast<juce::int64>(knob.slider.getProperties()[StripLookAndFeel::artworkRingColourProperty]),
              static_cast<juce::int64>(0x80ff8040u));
}

// With the parent at 3344 x 1882, the scale is 2 on both axes. The hit zone (100, 200, 50, 50)
// becomes (200, 400, 100, 100) in the parent, and subtracting the knob's position (10, 20) gives
// (190, 380, 100, 100). The readout zone (100, 300, 40, 20) likewise ends at (190, 580, 80, 40).
TEST_F(ArtworkKnobTest, ZonesMapOntoTheParentAtTwiceTheArtworkSize)
{
    knob.hitZone = { 100.0f, 200.0f, 50.0f, 50.0f };
    knob.readoutZone = { 100.0f, 300.0f, 40.0f, 20.0f };
    place(3344, 1882, { 10, 20, 400, 700 });

    EXPECT_EQ(knob.slider.getBounds(), juce::Rectangle<int>(190, 380, 100, 100));
    EXPECT_EQ(knob.getReadoutBounds(), juce::Rectangle<float>(190.0f, 580.0f, 80.0f, 40.0f));
    EXPECT_EQ(knob.getProperties()[RotaryControl::artworkReadoutProperty].toString(), "190 580 80 40");

    // Moving without resizing maps the zones again.
    knob.setTopLeftPosition(30, 50);
    // At (30, 50) the same parent rectangle gives 200 - 30 = 170 and 400 - 50 = 350; only the
    // position changed, yet the mapping is redone.
    EXPECT_EQ(knob.slider.getBounds(), juce::Rectangle<int>(170, 350, 100, 100));
    EXPECT_EQ(knob.getProperties()[RotaryControl::artworkReadoutProperty].toString(), "170 550 80 40");
}

TEST_F(ArtworkKnobTest, ZonesMapOntoTheDefaultWindowSize)
{
    // The high band's gain knob and its readout, in a 1504 x 847 window.
    knob.hitZone = { 336.6f, 438.9f, 88.0f, 88.0f };
    knob.readoutZone = { 329.0f, 547.0f, 106.0f, 29.0f };
    const juce::Rectangle<int> knobBounds { 294, 393, 96, 128 };
    place(1504, 847, knobBounds);

    // The scales are about 0.8995 and 0.9001. The expected slider bounds are rebuilt here with
    // std::lround; the readout stays in floats and is compared within 1e-3.
    const double sx = 1504.0 / 1672.0;
    const double sy = 847.0 / 941.0;
    const auto x0 = knobBounds.getX();
    const auto y0 = knobBounds.getY();
    EXPECT_EQ(knob.slider.getBounds(),
              juce::Rectangle<int>(static_cast<int>(std::lround(336.6 * sx - x0)),
                                   static_cast<int>(std::lround(438.9 * sy - y0)),
                                   static_cast<int>(std::lround(88.0 * sx)), static_cast<int>(std::lround(88.0 * sy))));

    const auto readout = publishedReadout();
    EXPECT_NEAR(readout.getX(), 329.0 * sx - x0, 1e-3);
    EXPECT_NEAR(readout.getY(), 547.0 * sy - y0, 1e-3);
    EXPECT_NEAR(readout.getWidth(), 106.0 * sx, 1e-3);
    EXPECT_NEAR(readout.getHeight(), 29.0 * sy, 1e-3);
    EXPECT_NEAR(knob.getReadoutBounds().getY(), 547.0 * sy - y0, 1e-3);
}

TEST_F(ArtworkKnobTest, MappedHalfPixelsRoundToEven)
{
    // At scale 2 these land exactly on halves: 190.5, 381.5, 100.5, 101.5.
    knob.hitZone = { 100.25f, 200.75f, 50.25f, 50.75f };
    place(3344, 1882, { 10, 20, 400, 700 });
    // The halves go to the nearest even integer: 190.5 becomes 190 rather than 191, 381.5 becomes
    // 382, 100.5 becomes 100 and 101.5 becomes 102.
    EXPECT_EQ(knob.slider.getBounds(), juce::Rectangle<int>(190, 382, 100, 102));
}

// A hit zone of zero width makes the slider fill the control's local bounds. A readout zone of
// negative height yields no readout, and the published property is then "0 0 0 0".
TEST_F(ArtworkKnobTest, EmptyZonesFallBackToTheWholeControlAndNoReadout)
{
    knob.hitZone = { 100.0f, 200.0f, 0.0f, 50.0f };
    knob.readoutZone = { 100.0f, 300.0f, 40.0f, -1.0f };
    place(3344, 1882, { 10, 20, 120, 90 });

    EXPECT_EQ(knob.slider.getBounds(), juce::Rectangle<int>(0, 0, 120, 90));
    EXPECT_TRUE(knob.getReadoutBounds().isEmpty());
    EXPECT_EQ(knob.getProperties()[RotaryControl::artworkReadoutProperty].toString(), "0 0 0 0");
}

// Without a parent and with artwork mode off, the hit zone is used unscaled in the knob's own
// coordinates.
TEST_F(ParameterTreeTest, WithoutAParentArtworkZonesAreTakenAsLocalPixels)
{
    RotaryControl knob(tree, "eq.low.gain_db", "Gain", accent, ValueFormat::GainDb);
    knob.setArtworkMode(false);
    knob.hitZone = { 10.0f, 12.0f, 30.0f, 31.0f };
    knob.setBounds(100, 100, 80, 80);
    EXPECT_EQ(knob.slider.getBounds(), juce::Rectangle<int>(10, 12, 30, 31));
}

// The readout box is drawn only with showReadout and a readout zone.
TEST_F(ParameterTreeTest, ReadoutBoxIsDrawnOnlyWhenAskedForAndPlaced)
{
    juce::Component parent;
    // At the artwork's own size the scale is 1.
    parent.setSize(1672, 941); // artwork pixels are local pixels
    const juce::Rectangle<float> readoutZone { 0.0f, 100.0f, 116.0f, 29.0f };

    struct Case
    {
        bool showReadout;
        bool withZone;
        bool drawn;
    };
    // Only the first case, with the readout shown and a zone placed, should paint; dropping either
    // condition must leave the area transparent.
    for (const auto& c : { Case { true, true, true }, Case { false, true, false }, Case { true, false, false } })
    {
        SCOPED_TRACE(testing::Message() << "showReadout " << c.showReadout << ", zone " << c.withZone);
        // A fresh knob is made in each pass and is destroyed at the end of it, which also removes
        // it from the parent.
        RotaryControl knob(tree, "eq.low.gain_db", "Gain", accent, ValueFormat::GainDb);
        parent.addAndMakeVisible(knob);
        knob.setArtworkMode(c.showReadout);
        knob.hitZone = { 0.0f, 0.0f, 60.0f, 60.0f };
        knob.readoutZone = c.withZone ? readoutZone : juce::Rectangle<float>();
        knob.setBounds(0, 0, 120, 140);

        // The readout zone spans y 100 to 129, so row 114 crosses it: x 1 lies on the outline and
        // x 10 inside the body.
        const auto image = knob.createComponentSnapshot(knob.getLocalBounds(), true, 1.0f);
        // Inside the body, left of the centred text and right of the outline.
        const auto body = image.getPixelAt(10, 114);
        const auto outline = image.getPixelAt(1, 114);
        if (c.drawn)
        {
            EXPECT_EQ(body.getRed(), 5);
            EXPECT_EQ(body.getGreen(), 11);
            EXPECT_EQ(body.getBlue(), 15);
            EXPECT_GT(outline.getGreen(), 150);
            EXPECT_GT(outline.getBlue(), 150);
        }
        else
        {
            EXPECT_EQ(body.getAlpha(), 0);
            EXPECT_EQ(outline.getAlpha(), 0);
        }
    }
}
} // namespace
} // namespace tvo::plugin
