/*
 * Drives the plugin editor through the EditorTest and ConsoleEditorTest fixtures to pin down its
 * composition and behaviour. Covered are control counts, accessible titles and descriptions by
 * component ID, inner widget IDs, the compressor plate labels and parameter-to-widget bindings in
 * both directions. Also covered are the footer's target, module, listen and drawer state machine,
 * badge toggling, the mid-band selector, host gestures, fine-mode drag sensitivity and the preset
 * list. accessibleWidget maps a control to the slider, combo box or button inside it, while
 * valueOf, moveByHand and userWidgets give the binding test one way to read and move sliders,
 * combo boxes and buttons. A final standalone test opens and closes the editor repeatedly while
 * another thread runs processBlock.
 */
#include "tests/plugin/editor/EditorFixture.h"

#include "plugin/editor/widgets/ArtworkParameterToggle.h"
#include "plugin/editor/widgets/ChoiceControl.h"
#include "plugin/editor/widgets/LinearGainControl.h"
#include "plugin/editor/widgets/ModuleEngageBadge.h"
#include "plugin/editor/Palette.h"
#include "plugin/editor/widgets/RotaryControl.h"
#include "plugin/editor/widgets/ToggleControl.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace tvo::plugin
{
namespace
{
using test::allOf;
using test::byId;
using test::click;
using test::ConsoleEditorTest;
using test::clickId;
using test::EditorTest;
using test::findById;

// The widget a control hands to the user (and to accessibility).
juce::Component& accessibleWidget(juce::Component& component)
{
    // Tries each wrapper control type in turn and returns its public inner widget. Any other
    // component is returned unchanged, so callers can ask any component for its title, description
    // or ID.
    if (auto* knob = dynamic_cast<RotaryControl*>(&component))
        return knob->slider;
    if (auto* choice = dynamic_cast<ChoiceControl*>(&component))
        return choice->comboBox;
    if (auto* toggle = dynamic_cast<ToggleControl*>(&component))
        return toggle->button;
    if (auto* fader = dynamic_cast<LinearGainControl*>(&component))
        return fader->slider;
    return component;
}

TEST_F(EditorTest, HoldsTheInventoryOfControls)
{
    // Exact counts of each widget class anywhere under the editor; adding or removing a control
    // requires updating these.
    EXPECT_EQ(allOf<RotaryControl>(*editor).size(), 46u);
    EXPECT_EQ(allOf<ChoiceControl>(*editor).size(), 16u);
    EXPECT_EQ(allOf<ToggleControl>(*editor).size(), 11u);
    EXPECT_EQ(allOf<LinearGainControl>(*editor).size(), 1u);
    EXPECT_EQ(allOf<ArtworkParameterToggle>(*editor).size(), 1u);
}

// One row of the identity table. The component ID is looked up in the whole editor, and the title
// and description are read from its accessible widget.
struct Identity
{
    const char* id;
    const char* title;       // null: not checked here (set by the component's own class)
    const char* description; // null: not checked here
};

// Adjust/Select/Toggle + title, as the controls describe themselves.
const Identity identities[] {
    { "solvarik-logo", "Solvarik", "Solvarik product branding" },
    { "factory-preset-selector", "Factory preset", "Select one of the nine Tarvo's Zuzuz factory starting points" },
    { "comparison-panel", nullptr, nullptr },
    { "input-colour-section", "Input Colour", nullptr },
    { "high-pass-section", "High Pass", nullptr },
    { "low-pass-section", "Low Pass", nullptr },
    { "output-section", "Output", nullptr },
    { "low-band-section", "Low", nullptr },
    { "low-mid-band-section", "Low Mid", nullptr },
    { "high-mid-band-section", "High Mid", nullptr },
    { "high-band-section", "High", nullptr },
    { "distortion-low-cut", "Low Cut", "Adjust Low Cut" },
    { "compressor-threshold", "Threshold", "Adjust Threshold" },
    { "compressor-makeup", "Makeup", "Adjust Makeup" },
    { "compressor-threshold-title", nullptr, nullptr },
    { "compressor-threshold-value", nullptr, nullptr },
    { "compressor-makeup-value", nullptr, nullptr },
    { "compressor-threshold-min", nullptr, nullptr },
    { "compressor-threshold-max", nullptr, nullptr },
    { "compressor-makeup-min", nullptr, nullptr },
    { "compressor-makeup-max", nullptr, nullptr },
    { "compressor-makeup-mid", nullptr, nullptr },
    { "compressor-gain-reduction", "Measured compressor gain reduction", nullptr },
    { "eq-hpf-frequency", "Frequency", "Adjust Frequency" },
    { "eq-mode", "Mode", "Select Mode" },
    { "fine-mode", "Fine gain mode", "Increase gain control drag resolution around the current value" },
    { "eq-lf-frequency", "Frequency", "Adjust Frequency" },
    { "eq-lf-gain", "Gain", "Adjust Gain" },
    { "eq-low-q", "Low Q", "Adjust Low Q" },
    { "eq-low-shelf-slope", "Low Shelf Shape", "Adjust Low Shelf Shape" },
    { "eq-low-shape", "Low Shape", "Select Low Shape" },
    { "eq-low-mid-frequency", "Frequency", "Adjust Frequency" },
    { "eq-low-mid-gain", "Gain", "Adjust Gain" },
    { "eq-low-mid-q", "Low Mid Q", "Adjust Low Mid Q" },
    { "eq-low-mid-main-frequency", "Low Mid Frequency", "Adjust Low Mid Frequency" },
    { "eq-low-mid-main-gain", "Low Mid Gain", "Adjust Low Mid Gain" },
    { "eq-mid-select-low", "Low Mid controls", "Show the green Low Mid Gain and Frequency knobs" },
    { "eq-mid-select-high", "High Mid controls", "Show the cyan High Mid Gain and Frequency knobs" },
    { "eq-pmid-frequency", "Frequency", "Adjust Frequency" },
    { "eq-pmid-gain", "Gain", "Adjust Gain" },
    { "eq-high-mid-q", "High Mid Q", "Adjust High Mid Q" },
    { "eq-hf-frequency", "Frequency", "Adjust Frequency" },
    { "eq-hf-gain", "Gain", "Adjust Gain" },
    { "eq-high-q", "High Q", "Adjust High Q" },
    { "eq-high-shelf-slope", "High Shelf Shape", "Adjust High Shelf Shape" },
    { "eq-high-shape", "High Shape", "Select High Shape" },
    { "output-colour-enabled", "Output Colour", "Toggle Output Colour" },
    { "output-colour-model", "Model", "Select Model" },
    { "output-colour-drive", "Output Drive", "Adjust Output Drive" },
    { "output-colour-amount", "Output Amount", "Adjust Output Amount" },
    { "output-colour-emphasis", "Emphasis", "Select Emphasis" },
    { "output-width", "Width", "Adjust Width" },
    { "output-balance", "Balance", "Adjust Balance" },
    { "output-mute", "Mute", "Toggle Mute" },
    { "gate-position", "Gate Position", "Select Gate Position" },
    { "dynamics-comp-enable", "Comp Enable", "Toggle Comp Enable" },
    { "dynamics-comp-threshold", "Comp Threshold", "Adjust Comp Threshold" },
    { "dynamics-comp-ratio", "Comp Ratio", "Adjust Comp Ratio" },
    { "dynamics-comp-knee", "Comp Knee", "Adjust Comp Knee" },
    { "dynamics-comp-attack", "Comp Attack", "Adjust Comp Attack" },
    { "dynamics-comp-release", "Comp Release", "Adjust Comp Release" },
    { "dynamics-comp-makeup", "Comp Makeup", "Adjust Comp Makeup" },
    { "dynamics-comp-mix", "Comp Mix", "Adjust Comp Mix" },
    { "dynamics-comp-detector", "Detector", "Select Detector" },
    { "dynamics-comp-release-mode", "Release Mode", "Select Release Mode" },
    { "dynamics-comp-stereo-link", "Stereo Link", "Adjust Stereo Link" },
    { "dynamics-comp-sc-source", "Comp Sidechain", "Select Comp Sidechain" },
    { "dynamics-comp-sc-hp-enable", "SC High Pass", "Toggle SC High Pass" },
    { "dynamics-comp-sc-hp-hz", "SC High Pass Hz", "Adjust SC High Pass Hz" },
    { "dynamics-gate-enable", "Gate Enable", "Toggle Gate Enable" },
    { "dynamics-gate-mode", "Gate Mode", "Select Gate Mode" },
    { "dynamics-gate-threshold", "Gate Threshold", "Adjust Gate Threshold" },
    { "dynamics-gate-hysteresis", "Hysteresis", "Adjust Hysteresis" },
    { "dynamics-gate-attack", "Gate Attack", "Adjust Gate Attack" },
    { "dynamics-gate-hold", "Gate Hold", "Adjust Gate Hold" },
    { "dynamics-gate-release", "Gate Release", "Adjust Gate Release" },
    { "dynamics-gate-range", "Gate Range", "Adjust Gate Range" },
    { "dynamics-gate-ratio", "Expand Ratio", "Adjust Expand Ratio" },
    { "dynamics-gate-sc-source", "Gate Sidechain", "Select Gate Sidechain" },
    { "eq-response", nullptr, nullptr },
    { "footer-target-1", "Compressor target", "Select Compressor target" },
    { "footer-target-2", "Equalizer target", "Select Equalizer target" },
    { "footer-target-3", "Distortion target", "Select Distortion target" },
    { "compressor-engage", "Compressor module engage", "Select Compressor module engage" },
    { "module-engage-2", "Equalizer module engage", "Select Equalizer module engage" },
    { "module-engage-3", "Distortion module engage", "Select Distortion module engage" },
    { "footer-listen-panel", nullptr, nullptr },
    { "footer-listen-1", "Listen after compressor", "Listen after the compressor and before the gate or expander" },
    { "footer-listen-2", "Listen after equalizer",
      "Listen after equalizer. Click again to return to the full signal chain" },
    { "footer-listen-3", "Listen after distortion",
      "Listen after distortion. Click again to return to the full signal chain" },
    { "footer-module-eq", "EQ module", "Select EQ module" },
    { "footer-module-comp", "Compressor module", "Select Compressor module" },
    { "footer-module-more", "More controls", "Select More controls" },
    { "footer-galaxy-panel", nullptr, nullptr },
    { "phase-invert", "Phase invert", "Toggle Phase invert" },
    { "advanced-drawer", "Advanced controls", nullptr },
    { "drawer-page-advanced-eq", "Advanced EQ page", "Show advanced filter and equalizer controls" },
    { "drawer-page-dynamics", "Dynamics page", "Show compressor, detector, sidechain, gate and expander controls" },
    { "drawer-page-output-routing", "Output and routing page", "Show output colour, stereo and gate routing controls" },
    { "gate-route-status", "Active gate route", "Current gate position in the signal path" },
};

// For each row, finds the component, unwraps it to its inner widget and compares the title and
// description that are not null.
TEST_F(EditorTest, EveryComponentIdentifierCarriesItsTitleAndDescription)
{
    for (const auto& expected : identities)
    {
        SCOPED_TRACE(expected.id);
        auto* component = findById(*editor, expected.id);
        // ASSERT ends the whole test at the first missing ID, so the rows after it go unchecked
        // until that component exists.
        ASSERT_NE(component, nullptr);
        // For knobs, choices, toggles and faders the text lives on the inner slider, combo box or
        // button, not on the wrapper.
        auto& widget = accessibleWidget(*component);
        if (expected.title != nullptr)
        {
            EXPECT_EQ(widget.getTitle(), expected.title);
        }
        if (expected.description != nullptr)
        {
            EXPECT_EQ(widget.getDescription(), expected.description);
        }
    }
}

// Identifiers of a control and of the widget inside it.
TEST_F(EditorTest, InnerIdentifiersNameTheWidgetInsideTheirControl)
{
    // Control ID paired with the ID its inner widget must carry. Most widgets add a -slider,
    // -button or -choice suffix; eq-mode's combo box repeats the control's own ID.
    const std::pair<const char*, const char*> pairs[] {
        { "distortion-low-cut", "distortion-low-cut-slider" },
        { "compressor-threshold", "compressor-threshold-slider" },
        { "compressor-makeup", "compressor-makeup-slider" },
        { "eq-low-mid-frequency", "eq-low-mid-frequency-slider" },
        { "eq-low-mid-gain", "eq-low-mid-gain-slider" },
        { "eq-low-mid-main-frequency", "eq-low-mid-main-frequency-slider" },
        { "eq-low-mid-main-gain", "eq-low-mid-main-gain-slider" },
        { "eq-mode", "eq-mode" },
        { "output-colour-drive", "output-colour-drive-slider" },
        { "output-colour-amount", "output-colour-amount-slider" },
        { "output-width", "output-width-slider" },
        { "output-balance", "output-balance-slider" },
        { "dynamics-comp-enable", "dynamics-comp-enable-button" },
        { "dynamics-comp-threshold", "dynamics-comp-threshold-slider" },
        { "dynamics-comp-detector", "dynamics-comp-detector-choice" },
        { "dynamics-comp-release-mode", "dynamics-comp-release-mode-choice" },
        { "dynamics-comp-sc-source", "dynamics-comp-sc-source-choice" },
        { "dynamics-comp-sc-hp-enable", "dynamics-comp-sc-hp-enable-button" },
        { "dynamics-comp-sc-hp-hz", "dynamics-comp-sc-hp-hz-slider" },
        { "dynamics-gate-enable", "dynamics-gate-enable-button" },
        { "dynamics-gate-mode", "dynamics-gate-mode-choice" },
        { "dynamics-gate-ratio", "dynamics-gate-ratio-slider" },
        { "dynamics-gate-sc-source", "dynamics-gate-sc-source-choice" },
    };
    for (const auto& [controlId, widgetId] : pairs)
    {
        SCOPED_TRACE(widgetId);
        auto& control = find(controlId);
        const auto& widget = accessibleWidget(control);
        EXPECT_EQ(widget.getComponentID(), widgetId);
        // The widget must be a direct child of the control, not nested deeper or reparented
        // elsewhere.
        EXPECT_EQ(widget.getParentComponent(), &control);
    }
    // Named on the control alone.
    EXPECT_TRUE(byId<ChoiceControl>(*editor, "eq-low-shape").comboBox.getComponentID().isEmpty());
    EXPECT_TRUE(byId<RotaryControl>(*editor, "eq-hpf-frequency").slider.getComponentID().isEmpty());
}

TEST_F(EditorTest, CompressorWindowLabelsArePrintedOnItsPlate)
{
    // The light grey the caption labels are printed on; the two value labels use chassisBlack with
    // primaryText instead.
    const juce::Colour plate { 195, 200, 205 };
    struct LabelStyle
    {
        const char* id;
        const char* text; // null: written by the refresh
        juce::Colour textColour, background;
    };
    // The caption labels have fixed text. The two value labels get only their colours checked in
    // the loop, since the refresh writes their text.
    const LabelStyle labels[] {
        { "compressor-threshold-title", "THRESHOLD", juce::Colours::black, plate },
        { "compressor-threshold-value", nullptr, primaryText, chassisBlack },
        { "compressor-makeup-value", nullptr, primaryText, chassisBlack },
        { "compressor-threshold-min", "-60", juce::Colours::black, plate },
        { "compressor-threshold-max", "0", juce::Colours::black, plate },
        { "compressor-makeup-min", "-12", juce::Colours::black, plate },
        { "compressor-makeup-max", "+24", juce::Colours::black, plate },
        { "compressor-makeup-mid", "+6", juce::Colours::black, plate },
    };
    for (const auto& style : labels)
    {
        SCOPED_TRACE(style.id);
        auto& label = byId<juce::Label>(*editor, style.id);
        if (style.text != nullptr)
        {
            EXPECT_EQ(label.getText(), style.text);
        }
        // Colours are read through findColour, so the label's own colour or its look-and-feel
        // colour must give exactly these values.
        EXPECT_EQ(label.findColour(juce::Label::textColourId), style.textColour);
        EXPECT_EQ(label.findColour(juce::Label::backgroundColourId), style.background);
        EXPECT_TRUE(label.getFont().isBold());
        // Both flags start true, so the check fails unless getInterceptsMouseClicks actually
        // writes false into each one. Labels that ignore clicks let a press reach whatever lies
        // underneath them.
        bool self = true, children = true;
        label.getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self);
        EXPECT_FALSE(children);
    }
    // The threshold value label has already been written by the time the fixture hands over the
    // editor: one decimal place plus the dBFS unit.
    EXPECT_EQ(byId<juce::Label>(*editor, "compressor-threshold-value").getText(), "-18.0 dBFS");
}

// What the user can move, and what it reads back.
struct WidgetState
{
    // The widget whose value was snapshotted, and its reading from valueOf taken before the host
    // moved a parameter.
    juce::Component* widget;
    double value;
};

// Reads a user widget as a double: a slider's value, a combo box's selected ID (0 when nothing is
// selected), or 1 and 0 for a button's toggle state. Anything else makes the reference
// dynamic_cast throw std::bad_cast; userWidgets yields only these three kinds.
double valueOf(juce::Component& widget)
{
    if (auto* slider = dynamic_cast<juce::Slider*>(&widget))
        return slider->getValue();
    if (auto* combo = dynamic_cast<juce::ComboBox*>(&widget))
        return combo->getSelectedId();
    return dynamic_cast<juce::Button&>(widget).getToggleState() ? 1.0 : 0.0;
}

// Moves a widget by hand to another value of its range.
void moveByHand(juce::Component& widget)
{
    // Sends the slider to the far end of its range. In a range of 0 to 10, a value of 3 (below the
    // midpoint 5) goes to 10, and a value of 5 or more goes to 0.
    if (auto* slider = dynamic_cast<juce::Slider*>(&widget))
    {
        const auto range = slider->getRange();
        const auto target = slider->getValue() < range.getStart() + range.getLength() / 2 ? range.getEnd()
                                                                                          : range.getStart();
        // Synchronous notification runs the slider's listeners before setValue returns, so the
        // caller can read the parameter straight away.
        slider->setValue(target, juce::sendNotificationSync);
    }
    else if (auto* combo = dynamic_cast<juce::ComboBox*>(&widget))
        combo->setSelectedItemIndex(combo->getSelectedItemIndex() == 0 ? 1 : 0, juce::sendNotificationSync);
    else
    {
        auto& button = dynamic_cast<juce::Button&>(widget);
        // Flips the toggle with synchronous notification, like the other two branches.
        button.setToggleState(! button.getToggleState(), juce::sendNotificationSync);
    }
}

// Gathers every slider, combo box and button under root, in that order, for the binding test to
// snapshot.
std::vector<juce::Component*> userWidgets(juce::Component& root)
{
    std::vector<juce::Component*> widgets;
    for (auto* slider : allOf<juce::Slider>(root))
        widgets.push_back(slider);
    for (auto* combo : allOf<juce::ComboBox>(root))
        widgets.push_back(combo);
    for (auto* button : allOf<juce::Button>(root))
        widgets.push_back(button);
    return widgets;
}

// Every parameter the editor shows, with the titles of the widgets bound to it.
const std::map<juce::String, std::multiset<juce::String>> bindings {
    { "input.trim_db", { "Input Trim" } },
    { "input.polarity", { "Polarity", "Phase invert" } },
    { "output.gain_db", { "Output", "Output Gain" } },
    { "global.bypass", { "Bypass" } },
    { "global.quality", { "Quality" } },
    { "global.calibration_dbfs", { "Calibration" } },
    { "colour.input.enabled", { "Warm Input" } },
    { "colour.input.model", { "Model" } },
    { "colour.input.drive_db", { "Drive" } },
    { "colour.input.amount", { "Amount" } },
    { "colour.input.emphasis", { "Emphasis" } },
    { "filter.hp.enabled", { "High Pass" } },
    { "filter.hp.frequency_hz", { "Low Cut", "Frequency" } },
    { "filter.hp.slope", { "Slope" } },
    { "filter.lp.enabled", { "Low Pass" } },
    { "filter.lp.frequency_hz", { "Frequency" } },
    { "filter.lp.slope", { "Slope" } },
    { "eq.enabled", { "EQ" } },
    { "eq.mode", { "Mode" } },
    { "eq.low.frequency_hz", { "Frequency" } },
    { "eq.low.gain_db", { "Gain" } },
    { "eq.low.q", { "Low Q" } },
    { "eq.low.shelf_slope", { "Low Shelf Shape" } },
    { "eq.low.shape", { "Low Shape" } },
    { "eq.low_mid.frequency_hz", { "Frequency", "Low Mid Frequency" } },
    { "eq.low_mid.gain_db", { "Gain", "Low Mid Gain" } },
    { "eq.low_mid.q", { "Low Mid Q" } },
    { "eq.high_mid.frequency_hz", { "Frequency" } },
    { "eq.high_mid.gain_db", { "Gain" } },
    { "eq.high_mid.q", { "High Mid Q" } },
    { "eq.high.frequency_hz", { "Frequency" } },
    { "eq.high.gain_db", { "Gain" } },
    { "eq.high.q", { "High Q" } },
    { "eq.high.shelf_slope", { "High Shelf Shape" } },
    { "eq.high.shape", { "High Shape" } },
    { "comp.enabled", { "Comp Enable" } },
    { "comp.threshold_dbfs", { "Threshold", "Comp Threshold" } },
    { "comp.ratio", { "Comp Ratio" } },
    { "comp.knee_db", { "Comp Knee" } },
    { "comp.attack_ms", { "Comp Attack" } },
    { "comp.release_ms", { "Comp Release" } },
    { "comp.makeup_db", { "Makeup", "Comp Makeup" } },
    { "comp.mix", { "Comp Mix" } },
    { "comp.detector", { "Detector" } },
    { "comp.release_mode", { "Release Mode" } },
    { "comp.stereo_link", { "Stereo Link" } },
    { "comp.sc_source", { "Comp Sidechain" } },
    { "comp.sc_hp_enabled", { "SC High Pass" } },
    { "comp.sc_hp_hz", { "SC High Pass Hz" } },
    { "gate.enabled", { "Gate Enable" } },
    { "gate.mode", { "Gate Mode" } },
    { "gate.threshold_dbfs", { "Gate Threshold" } },
    { "gate.hysteresis_db", { "Hysteresis" } },
    { "gate.attack_ms", { "Gate Attack" } },
    { "gate.hold_ms", { "Gate Hold" } },
    { "gate.release_ms", { "Gate Release" } },
    { "gate.range_db", { "Gate Range" } },
    { "gate.ratio", { "Expand Ratio" } },
    { "gate.sc_source", { "Gate Sidechain" } },
    { "colour.output.enabled", { "Output Colour" } },
    { "colour.output.model", { "Model" } },
    { "colour.output.drive_db", { "Output Drive" } },
    { "colour.output.amount", { "Output Amount" } },
    { "colour.output.emphasis", { "Emphasis" } },
    { "gate.position", { "Gate Position" } },
    { "output.width", { "Width" } },
    { "output.balance", { "Balance" } },
    { "output.mute", { "Mute" } },
    { "match.trim_db", {} },
    { "match.enabled", {} },
};

// The host moves each parameter; exactly the widgets bound to it follow.
// Then each of those widgets, moved by hand, moves the parameter, and a
// parameter's second widget follows the first.
TEST_F(EditorTest, EveryBoundWidgetFollowsItsParameterAndMovesIt)
{
    // Gathered once and reused for every parameter in the loop.
    const auto widgets = userWidgets(*editor);
    // The bindings table must name as many parameters as the processor has, so none escapes the
    // check; the two match entries expect no widget to follow.
    ASSERT_EQ(bindings.size(), processor.getParameters().size());

    for (const auto& [id, titles] : bindings)
    {
        SCOPED_TRACE(id);
        // Snapshot of every widget before the host moves this parameter, used to find which
        // widgets reacted.
        std::vector<WidgetState> before;
        for (auto* widget : widgets)
            before.push_back({ widget, valueOf(*widget) });

        auto& target = parameter(id);
        // Flips the normalised value to the opposite end (0.3 becomes 1, 0.7 becomes 0), so the
        // parameter changes and every bound widget has something to show.
        target.setValueNotifyingHost(target.getValue() < 0.5f ? 1.0f : 0.0f);

        std::vector<juce::Component*> moved;
        std::multiset<juce::String> movedTitles;
        // A widget counts as moved when its reading differs at all from the snapshot, so any
        // unrelated widget that reacts shows up as an extra title.
        for (const auto& state : before)
            if (valueOf(*state.widget) != state.value)
            {
                moved.push_back(state.widget);
                movedTitles.insert(state.widget->getTitle());
            }
        // Multisets keep duplicates, so this checks how many widgets with each title moved, not
        // only which titles appeared. An empty set means no widget may move.
        EXPECT_EQ(movedTitles, titles);

        for (auto* widget : moved)
        {
            const auto parameterBefore = target.getValue();
            // Each widget moved by hand must change the parameter, which proves the binding also
            // works from widget to parameter.
            moveByHand(*widget);
            EXPECT_NE(target.getValue(), parameterBefore) << widget->getTitle();
            for (auto* twin : moved)
            {
                if (twin != widget)
                {
                    // Every other widget bound to the same parameter must then read the same
                    // value. The tolerance is 1e-5 scaled by the magnitude once it exceeds 1: at
                    // 20000 the gap allowed is 0.2, while at 0.5 it stays 1e-5.
                    EXPECT_NEAR(valueOf(*twin), valueOf(*widget), 1e-5 * std::max(1.0, std::abs(valueOf(*widget))))
                        << twin->getTitle();
                }
            }
        }
    }
}

// The footer's commands: (component clicked) -> (display target, module,
// listen point, drawer). Rows run in sequence from the editor's start.
TEST_F(EditorTest, FooterCommandsSelectDisplayListenPointAndDrawer)
{
    // State expected after a click: the display target, the module index and the listen point as
    // the editor reports them, and the drawer's visibility.
    struct Step
    {
        const char* clicked;
        int target, module, audition;
        bool drawerOpen;
    };
    // The rows are cumulative, each starting from the state the previous row left. The listen keys
    // map 1 to audition 3, 2 to 2 and 3 to 1, and audition 0 is the full chain.
    const Step steps[] {
        { "footer-target-1", 1, 1, 0, false },
        { "footer-target-3", 3, -1, 0, false },
        { "footer-module-more", 3, 2, 0, true },
        { "footer-module-more", 3, 2, 0, true }, // MORE never closes the drawer
        { "footer-target-2", 2, 0, 0, false },
        { "footer-module-more", 2, 2, 0, true },
        { "footer-module-comp", 1, 1, 0, false },
        { "footer-module-more", 1, 2, 0, true },
        { "footer-module-eq", 2, 0, 0, false },
        { "footer-listen-1", 2, 0, 3, false },
        { "footer-listen-2", 2, 0, 2, false }, // another listen key switches straight over
        { "footer-listen-3", 2, 0, 1, false },
        { "footer-listen-3", 2, 0, 0, false }, // the same key again: the full chain
        { "footer-listen-1", 2, 0, 3, false },
        { "footer-listen-1", 2, 0, 0, false },
        { "footer-module-more", 2, 2, 0, true },
        { "module-engage-3", 3, -1, 0, false }, // a badge closes the drawer too
    };
    auto& drawer = find("advanced-drawer");
    // The state before any click: target 2, module 0, full chain, drawer closed.
    EXPECT_EQ(editor->selectedTarget(), 2);
    EXPECT_EQ(editor->selectedModule(), 0);
    EXPECT_EQ(editor->selectedAudition(), 0);
    EXPECT_FALSE(drawer.isVisible());

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.clicked);
        clickId(*editor, step.clicked);
        EXPECT_EQ(editor->selectedTarget(), step.target);
        EXPECT_EQ(editor->selectedModule(), step.module);
        EXPECT_EQ(editor->selectedAudition(), step.audition);
        // The processor's audition tap must equal the editor's selection after each click, so the
        // choice reaches the audio side at once.
        EXPECT_EQ(static_cast<int>(processor.auditionTap()), step.audition);
        EXPECT_EQ(drawer.isVisible(), step.drawerOpen);
    }
}

// A badge switches its module and shows it, also when the click turns it off.
TEST_F(EditorTest, BadgesToggleTheirModuleAndSelectItsDisplay)
{
    struct Badge
    {
        // Badge component ID, the enable parameter it flips, and the display target the click must
        // select.
        const char* id;
        const char* parameterId;
        int target;
    };
    // The three badges with their parameters. The third badge is tied to colour.input.enabled and
    // selects target 3.
    const Badge badges[] { { "compressor-engage", "comp.enabled", 1 },
                           { "module-engage-2", "eq.enabled", 2 },
                           { "module-engage-3", "colour.input.enabled", 3 } };
    for (const auto& badge : badges)
    {
        SCOPED_TRACE(badge.id);
        auto& button = byId<ModuleEngageBadge>(*editor, badge.id);
        // Runs once from off and once from on, so both the engaging and the disengaging click are
        // covered.
        for (const float start : { 0.0f, 1.0f })
        {
            setFromHost(badge.parameterId, start);
            // First selects a target other than the badge's own, so a passing target check shows
            // that the click itself selected it. Badges 1 and 2 start from target 3; badge 3 moves
            // on to target 1.
            clickId(*editor, "footer-target-3");
            if (badge.target == 3)
                clickId(*editor, "footer-target-1");

            click(button);
            // The click must flip the enable parameter: 0 becomes 1 and 1 becomes 0.
            EXPECT_EQ(raw(badge.parameterId), 1.0f - start);
            // The badge must report engaged exactly when it started off.
            EXPECT_EQ(button.isEngaged(), start == 0.0f);
            EXPECT_EQ(editor->selectedTarget(), badge.target);
        }
    }
}

TEST_F(EditorTest, MidBandSelectorShowsOnePairOfTheSharedKnobs)
{
    auto& low = byId<juce::Button>(*editor, "eq-mid-select-low");
    auto& high = byId<juce::Button>(*editor, "eq-mid-select-high");
    // Each helper needs both knobs of a pair visible.
    const auto lowPairShown = [this] {
        return find("eq-low-mid-main-gain").isVisible() && find("eq-low-mid-main-frequency").isVisible();
    };
    const auto highPairShown = [this] {
        return find("eq-pmid-gain").isVisible() && find("eq-pmid-frequency").isVisible();
    };

    // At start the low-mid pair is selected and shown, and the high-mid pair is hidden.
    EXPECT_TRUE(low.getToggleState());
    EXPECT_FALSE(high.getToggleState());
    EXPECT_TRUE(lowPairShown());
    EXPECT_FALSE(find("eq-pmid-gain").isVisible() || find("eq-pmid-frequency").isVisible());

    click(high);
    EXPECT_FALSE(low.getToggleState());
    EXPECT_TRUE(high.getToggleState());
    EXPECT_TRUE(highPairShown());
    EXPECT_FALSE(find("eq-low-mid-main-gain").isVisible() || find("eq-low-mid-main-frequency").isVisible());

    click(high); // clicking does not toggle it back
    EXPECT_TRUE(high.getToggleState());
    click(low);
    EXPECT_TRUE(low.getToggleState());
    EXPECT_FALSE(high.getToggleState());
    EXPECT_TRUE(lowPairShown());
}

// Counts the change gestures the host sees on one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and unregisters in the destructor, so the watched parameter
    // must outlive the counter. The tests scope each counter in its own block so that it stops
    // counting before the next one starts.
    explicit GestureCounter(juce::AudioProcessorParameter& watched) : parameter(watched)
    {
        parameter.addListener(this);
    }
    ~GestureCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override { ++changes; }
    // Counts gesture starts and ends separately so that an unbalanced begin and end pair shows up.
    void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends) += 1; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

TEST_F(EditorTest, DraggingLowCutSwitchesTheHighPassOnInOneGesture)
{
    auto& lowCut = byId<RotaryControl>(*editor, "distortion-low-cut").slider;
    // Mouse event at the slider's centre, built by the fixture helper.
    const auto grab = test::mouseEventAt(lowCut, lowCut.getLocalBounds().getCentre().toFloat(), 1);
    // A press and release with no movement in between, which opens and closes a drag without
    // changing the cut-off value.
    const auto drag = [&lowCut, &grab] {
        lowCut.mouseDown(grab);
        lowCut.mouseUp(grab);
    };

    // Starts with the high-pass off, so the drag has something to switch on.
    setFromHost("filter.hp.enabled", 0.0f);
    {
        GestureCounter gestures(parameter("filter.hp.enabled"));
        drag();
        // From off: exactly one begin, one end and one value change, so the switch-on happens
        // inside a single gesture rather than as a separate unannounced change.
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        EXPECT_EQ(gestures.changes, 1);
        EXPECT_EQ(raw("filter.hp.enabled"), 1.0f);
    }
    {
        // Already on: the drag must leave the enable parameter alone, opening no gesture and
        // sending no change.
        GestureCounter gestures(parameter("filter.hp.enabled"));
        drag();
        EXPECT_EQ(gestures.begins, 0);
        EXPECT_EQ(gestures.changes, 0);
        EXPECT_EQ(raw("filter.hp.enabled"), 1.0f);
    }
}

TEST_F(EditorTest, BadgeClicksAreWrappedInAGesture)
{
    GestureCounter gestures(parameter("eq.enabled"));
    clickId(*editor, "module-engage-2");
    clickId(*editor, "module-engage-2");
    // Each of the two clicks wraps its one change in its own begin and end pair, so every count
    // reaches 2.
    EXPECT_EQ(gestures.begins, 2);
    EXPECT_EQ(gestures.ends, 2);
    EXPECT_EQ(gestures.changes, 2);
}

TEST_F(EditorTest, FineModeSlowsOnlyTheEqualiserGainKnobs)
{
    const char* const eqGains[] { "eq-lf-gain", "eq-low-mid-gain", "eq-low-mid-main-gain", "eq-pmid-gain",
                                  "eq-hf-gain" };
    const char* const otherGains[] { "dynamics-comp-makeup", "compressor-makeup" };
    auto& fine = byId<juce::Button>(*editor, "fine-mode");
    // Found by title rather than by ID. The lambda throws if no knob has that title, failing the
    // test instead of binding a reference to nothing.
    auto& outputGain = *[this] {
        for (auto* knob : allOf<RotaryControl>(*editor))
            if (knob->slider.getTitle() == "Output Gain")
                return knob;
        throw std::runtime_error("no Output Gain knob");
    }();

    // Checks the sensitivity and tooltip of the five EQ gain sliders. Both compressor makeup knobs
    // and the output gain knob must stay at 260 in either state.
    const auto expectSensitivity = [&](int eqSensitivity, const char* tooltip) {
        for (const auto* id : eqGains)
        {
            auto& slider = byId<RotaryControl>(*editor, id).slider;
            EXPECT_EQ(slider.getMouseDragSensitivity(), eqSensitivity) << id;
            EXPECT_EQ(slider.getTooltip(), tooltip) << id;
        }
        for (const auto* id : otherGains)
            EXPECT_EQ(byId<RotaryControl>(*editor, id).slider.getMouseDragSensitivity(), 260) << id;
        EXPECT_EQ(outputGain.slider.getMouseDragSensitivity(), 260);
    };

    clickId(*editor, "footer-module-more"); // the button lives in the drawer
    EXPECT_FALSE(fine.getToggleState());
    // Fine mode starts off, with every gain knob at 260.
    expectSensitivity(260, "Full gain control, +/-18 dB parameter range");
    EXPECT_EQ(fine.getTooltip(), "Fine mode off, full parameter range remains available");

    click(fine);
    EXPECT_TRUE(fine.getToggleState());
    // Only the EQ gains rise from 260 to 900, about 3.5 times finer, since mouseDragSensitivity is
    // the number of pixels a drag needs to cover the slider's whole range.
    expectSensitivity(900, "Fine gain control, displayed working span +/-6 dB around the current value");
    EXPECT_EQ(fine.getTooltip(), "Fine mode active, gain drag resolution increased, displayed working span +/-6 dB");

    // Turning fine mode off restores both the sensitivity and the tooltip.
    click(fine);
    expectSensitivity(260, "Full gain control, +/-18 dB parameter range");
}

TEST_F(EditorTest, PresetSelectorListsTheProgramsAndChoosesOne)
{
    auto& presets = byId<juce::ComboBox>(*editor, "factory-preset-selector");
    // One item per program. The ASSERT stops the test before the loop could index beyond either
    // list.
    ASSERT_EQ(presets.getNumItems(), processor.getNumPrograms());
    for (int i = 0; i < presets.getNumItems(); ++i)
    {
        // Item IDs are program index plus 1, because a JUCE ComboBox ID of 0 means no selection.
        EXPECT_EQ(presets.getItemId(i), i + 1);
        EXPECT_EQ(presets.getItemText(i), processor.getProgramName(i));
    }
    // The selected item must follow the processor's current program through the same plus-one
    // mapping.
    EXPECT_EQ(presets.getSelectedId(), processor.getCurrentProgram() + 1);

    // Choosing ID 4 must load program index 3.
    presets.setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(processor.getCurrentProgram(), 3);
}

// Without the interface artwork the editor keeps its console arrangement.
TEST_F(ConsoleEditorTest, StaysInTheConsoleArrangement)
{
    EXPECT_FALSE(editor.referenceArtworkLoaded());
    // These sections and controls exist and are visible in the console arrangement.
    for (const auto* id : { "input-colour-section", "output-section", "low-band-section", "high-band-section",
                            "eq-response", "eq-mode", "fine-mode", "comparison-panel", "factory-preset-selector" })
    {
        auto* component = findById(editor, id);
        ASSERT_NE(component, nullptr) << id;
        EXPECT_TRUE(component->isVisible()) << id;
    }
    // The drawer and the footer keys are not built at all in this arrangement, not just hidden.
    EXPECT_EQ(findById(editor, "advanced-drawer"), nullptr);
    EXPECT_EQ(findById(editor, "footer-target-1"), nullptr);
    // Here a band knob lives inside its band section rather than over the artwork.
    EXPECT_EQ(byId<RotaryControl>(editor, "eq-lf-gain").getParentComponent(), findById(editor, "low-band-section"));
    EXPECT_FALSE(byId<RotaryControl>(editor, "eq-lf-gain").isArtworkMode());
}

// Host-side churn: the editor comes and goes while the audio thread runs and
// the host automates; a closed editor leaves nothing behind that the
// processor or its parameters could call.
TEST(EditorLifetime, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    // Sets up the JUCE GUI state needed for the editor, the desktop window and the message loop
    // runs.
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    // Prepared before the audio thread starts, so processBlock never runs on an unprepared
    // processor.
    processor.prepareToPlay(48000.0, 256);

    // Atomic flag that the audio thread checks every block; the main thread clears it to stop the
    // loop.
    std::atomic<bool> running { true };
    std::thread audio([&processor, &running] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        // The fixed seed 7 makes the noise sequence the same on every run.
        juce::Random random(7);
        while (running.load())
        {
            // Fills both channels with noise in [-0.25, 0.25): nextFloat gives [0, 1), which is
            // multiplied by 0.5 and then reduced by 0.25.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(channel, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock(buffer, midi);
        }
    });

    // A visible desktop window that hosts each editor in turn.
    test::DesktopWindow window(1504, 847);
    window.setVisible(true);
    auto& parameters = processor.getParameters();
    for (int round = 0; round < 5; ++round)
    {
        {
            // createEditorIfNeeded hands ownership to the unique_ptr, which deletes the editor at
            // the end of this inner block.
            std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
            // The editor must be this plugin's own editor type and must be registered as the
            // active editor.
            ASSERT_NE(dynamic_cast<PluginEditor*>(editor.get()), nullptr);
            EXPECT_EQ(processor.getActiveEditor(), editor.get());
            window.addAndMakeVisible(*editor); // showing: its refresh reads the processor
            // Lets timers and queued updates run while the editor is alive and the audio thread is
            // processing.
            test::runMessageLoop(80);
            // Flips every parameter between 0.25 and 0.75 while the editor listens, exercising its
            // listeners during concurrent processBlock calls.
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost(parameter->getValue() < 0.5f ? 0.75f : 0.25f);
            test::runMessageLoop(40);
        }
        // Once the unique_ptr has deleted the editor, the processor must report no active editor.
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
        // Every listener the editor registered is gone: these reach no editor.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost(parameter->getValue() < 0.5f ? 0.75f : 0.25f);
        // Runs queued work after these changes, so any async callback left aimed at the deleted
        // editor would run here.
        test::runMessageLoop(10);
    }

    // The flag must drop before join, or the thread never leaves its loop. Joining before
    // releaseResources ensures no processBlock call overlaps the teardown.
    running = false;
    audio.join();
    processor.releaseResources();
}

} // namespace
} // namespace tvo::plugin
