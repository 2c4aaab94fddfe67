/*
 * An A/B comparison strip: six buttons in a weighted row over a status tab. Each click handler
 * calls one processor action and then refresh. refresh reads the processor's ComparisonViewState,
 * and update sets the toggle states, enabled states, the two-way captions (COPY or UNDO, MATCH or
 * CANCEL) and the status text from it. update overwrites toggle states without notification, so
 * whatever a click did to a toggle is replaced by what the processor reports. The status turns
 * amber when isWarning applies.
 */
#include "plugin/editor/widgets/ComparisonPanel.h"

#include "plugin/processor/ComparisonViewState.h"
#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"
#include "plugin/processor/PluginProcessor.h"

#include <algorithm>
#include <array>

namespace tvo::plugin
{
namespace
{
using analysis::LevelMatchPhase;

constexpr const char* copyTitle = "Copy selected slot to other slot";
constexpr const char* undoTitle = "Undo comparison copy";
constexpr const char* matchTitle = "Start weighted level match";
constexpr const char* cancelTitle = "Cancel weighted level match";

// Shares of the button row, in the order COMPARE, A, B, COPY, MATCH, RESET.
constexpr std::array<int, 6> buttonWeights { 104, 34, 34, 68, 72, 70 };
// This must equal the sum of buttonWeights: 104+34+34+68+72+70 = 382. A smaller value would give
// the buttons more than the row, and the clamp on remaining in resized would then squeeze the last
// ones.
constexpr int weightSum = 382;
constexpr int margin = 8;
constexpr int buttonGap = 4;

// For a button whose action changes, the caption, the accessible title and the tooltip are changed
// together, so they never disagree.
void setCaptionAndTitle(juce::Button& button, const char* caption, const char* title)
{
    button.setButtonText(caption);
    button.setTitle(title);
    button.setTooltip(title);
}

juce::String oneDecimal(double value)
{
    return juce::String(value, 1);
}

// The first rule that applies wins.
juce::String statusText(const ComparisonViewState& view)
{
    const auto& match = view.levelMatch;
    // Rules are checked in order. A result that is both clamped and stale reads "MATCH CLAMPED",
    // and measuring wins over both.
    if (!view.available || view.commandOverflow)
        return "COMPARE UNAVAILABLE";
    if (match.phase == LevelMatchPhase::insufficientSignal)
        return "INSUFFICIENT SIGNAL";
    if (match.phase == LevelMatchPhase::measuring)
        return "MATCHING " + oneDecimal(match.acceptedSeconds) + " / " + oneDecimal(match.capturedSeconds) + " s";
    if (match.clamped)
        return "MATCH CLAMPED " + oneDecimal(match.gainDb) + " dB";
    if (match.stale)
        return "STALE " + oneDecimal(match.gainDb) + " dB";
    if (match.phase == LevelMatchPhase::matched)
        return "MATCHED " + oneDecimal(match.gainDb) + " dB";
    if (view.switching)
        return "SWITCHING";
    // With slot 0 selected, the slot being prepared is B.
    if (view.compareEnabled && !view.otherSlotReady)
        return view.selectedSlot == 0 ? "PREPARING B" : "PREPARING A";
    if (view.compareEnabled)
        return "READY";
    return "COMPARE OFF";
}

// What the user should look at twice: no comparison, or a match result that
// is not to be trusted as it stands.
bool isWarning(const ComparisonViewState& view)
{
    const auto& match = view.levelMatch;
    // This covers the cases that the unavailable rule, the insufficient-signal rule and the
    // clamped and stale rules report. Measuring, matched, switching and ready are never warnings.
    return !view.available || view.commandOverflow || match.clamped || match.stale
           || match.phase == LevelMatchPhase::insufficientSignal;
}
} // namespace

ComparisonPanel::ComparisonActionButton::ComparisonActionButton(const juce::String& caption)
    : juce::TextButton(caption)
{
}

ComparisonPanel::ComparisonActionButton::~ComparisonActionButton() = default;

void ComparisonPanel::ComparisonActionButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                          bool shouldDrawButtonAsDown)
{
    const bool enabled = isEnabled();
    const bool on = getToggleState();
    const auto r = getLocalBounds().toFloat().reduced(0.75f);

    g.setColour(chassisBlack.withAlpha(enabled ? 0.82f : 0.68f));
    g.fillRoundedRectangle(r, 4.0f);
    // Tint strength: on and enabled 0.78, on and disabled 0.48, off and enabled 0.1, off and
    // disabled 0.04.
    const float tint = on ? (enabled ? 0.78f : 0.48f) : (enabled ? 0.1f : 0.04f);
    g.setColour(systemCyan.withAlpha(tint));
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(systemCyan);
    g.drawRoundedRectangle(r, 4.0f, on ? 2.0f : 1.4f);

    // The hover and press ring is cyan; the focus ring below is a separate, smaller white one, so
    // both show when they apply together.
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour(systemCyan.withAlpha(shouldDrawButtonAsDown ? 0.82f : 0.48f));
        g.drawRoundedRectangle(r.reduced(2.5f), 3.0f, shouldDrawButtonAsDown ? 1.6f : 1.0f);
    }
    if (hasKeyboardFocus(true))
    {
        g.setColour(primaryText.withAlpha(0.92f));
        g.drawRoundedRectangle(r.reduced(4.0f), 2.5f, 1.2f);
    }

    // An engaged button shows dark text on its strong cyan fill. An idle one shows cyan text,
    // dimmed to 0.52 alpha when disabled.
    g.setColour(on ? chassisBlack : systemCyan.withAlpha(enabled ? 1.0f : 0.52f));
    g.setFont(getLookAndFeel().getTextButtonFont(*this, getHeight()));
    g.drawFittedText(getButtonText(), getLocalBounds().reduced(4, 2), juce::Justification::centred, 1, 0.0f);
}

ComparisonPanel::ComparisonPanel(PluginProcessor& owner) : processor(owner)
{
    setComponentID(componentId);
    setTitle("A/B comparison and weighted level match");

    struct Child
    {
        juce::Component& component;
        const char* id;
        const char* title;
    };
    // One table sets the ID and accessible title of each child and adds it to the panel.
    const std::array<Child, 7> children { {
        { compareToggle, "compare-toggle", "Enable A/B comparison" },
        { slotAButton, "compare-slot-a", "Select comparison slot A" },
        { slotBButton, "compare-slot-b", "Select comparison slot B" },
        { copyButton, "compare-copy", copyTitle },
        { matchButton, "compare-match", matchTitle },
        { resetButton, "compare-reset", "Reset weighted level match" },
        { statusLabel, "compare-status", "Comparison status" },
    } };
    for (const auto& child : children)
    {
        child.component.setComponentID(child.id);
        child.component.setTitle(child.title);
        addAndMakeVisible(child.component);
    }

    const std::array<juce::Button*, 6> buttons { &compareToggle, &slotAButton, &slotBButton,
                                                 &copyButton,    &matchButton, &resetButton };
    for (std::size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = *buttons[i];
        button.setWantsKeyboardFocus(true);
        // The focus order runs 1 to 6, matching the row from left to right; the status label has
        // no place in it.
        button.setExplicitFocusOrder(static_cast<int>(i) + 1);
        button.setTooltip(button.getTitle());
        button.setColour(juce::TextButton::buttonColourId, raisedSteel);
        button.setColour(juce::TextButton::buttonOnColourId, systemCyan);
    }

    compareToggle.setColour(juce::ToggleButton::textColourId, primaryText);
    compareToggle.setColour(juce::ToggleButton::tickColourId, systemCyan);
    // The slot buttons show the selected slot; only update sets their state.
    slotAButton.setToggleable(true);
    slotBButton.setToggleable(true);

    statusLabel.setFont(makeFont(12.0f, juce::Font::bold));
    statusLabel.setColour(juce::Label::textColourId, primaryText);
    statusLabel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    statusLabel.setJustificationType(juce::Justification::centred);
    // Clicks on the status go to the panel instead of the label.
    statusLabel.setInterceptsMouseClicks(false, false);

    // The toggle state after the click is taken as the request. refresh then replaces it with the
    // processor's view, so the toggle only stays on if the view reports compareEnabled.
    compareToggle.onClick = [this] {
        processor.setCompareEnabled(compareToggle.getToggleState());
        refresh();
    };
    slotAButton.onClick = [this] {
        // The action's result is not read here; refresh shows whatever the processor now reports.
        static_cast<void>(processor.selectComparisonSlot(0));
        refresh();
    };
    slotBButton.onClick = [this] {
        static_cast<void>(processor.selectComparisonSlot(1));
        refresh();
    };
    copyButton.onClick = [this] {
        // One button, two actions. The choice uses the same view field that update used to set the
        // caption, so a click does what the caption says.
        if (processor.comparisonViewState().copyUndoAvailable)
            static_cast<void>(processor.undoComparisonCopy());
        else
            static_cast<void>(processor.copySelectedComparisonSlot());
        refresh();
    };
    matchButton.onClick = [this] {
        if (processor.comparisonViewState().levelMatch.phase == LevelMatchPhase::measuring)
            processor.cancelLevelMatch();
        else
            processor.startLevelMatch();
        refresh();
    };
    resetButton.onClick = [this] {
        processor.resetLevelMatch();
        refresh();
    };

    // The first paint already shows the processor's state.
    refresh();
}

ComparisonPanel::~ComparisonPanel() = default;

void ComparisonPanel::refresh()
{
    update(processor.comparisonViewState());
}

void ComparisonPanel::update(const ComparisonViewState& view)
{
    const auto phase = view.levelMatch.phase;
    const bool measuring = phase == LevelMatchPhase::measuring;

    compareToggle.setToggleState(view.compareEnabled, juce::dontSendNotification);
    slotAButton.setToggleState(view.selectedSlot == 0, juce::dontSendNotification);
    slotBButton.setToggleState(view.selectedSlot == 1, juce::dontSendNotification);

    // While a switch is in progress, the other slot counts as ready. For example, with compare on,
    // A selected and B not yet prepared, A stays enabled and B stays disabled until otherSlotReady
    // or switching is reported.
    const bool ready = view.compareEnabled && (view.otherSlotReady || view.switching);
    compareToggle.setEnabled(view.available);
    slotAButton.setEnabled(view.available && (view.selectedSlot == 0 || ready));
    slotBButton.setEnabled(view.available && view.compareEnabled && (view.selectedSlot == 1 || ready));
    copyButton.setEnabled(view.available && !view.switching);
    // Match stays enabled while measuring even during a switch, so CANCEL can always stop a
    // measurement.
    matchButton.setEnabled(view.available && (measuring || !view.switching));
    resetButton.setEnabled(view.available);

    if (view.copyUndoAvailable)
        setCaptionAndTitle(copyButton, "UNDO", undoTitle);
    else
        setCaptionAndTitle(copyButton, "COPY", copyTitle);
    if (measuring)
        setCaptionAndTitle(matchButton, "CANCEL", cancelTitle);
    else
        setCaptionAndTitle(matchButton, "MATCH", matchTitle);

    setStatus(statusText(view), isWarning(view));
}

void ComparisonPanel::setStatus(const juce::String& text, bool warning)
{
    // The test runs before setText replaces the text, since the label is what holds the previous
    // status.
    const bool changed = text != statusLabel.getText();
    statusLabel.setText(text, juce::dontSendNotification);
    statusLabel.setDescription(text);
    // Screen readers hear the status when it changes, not at every refresh.
    if (changed)
        if (auto* handler = statusLabel.getAccessibilityHandler())
            handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
    // The colour is set on every update, so the label returns to normal as soon as the warning
    // clears.
    statusLabel.setColour(juce::Label::textColourId, warning ? lowAmber : primaryText);
}

void ComparisonPanel::resized()
{
    const int contentWidth = std::max(0, getWidth() - 2 * margin);
    const int contentHeight = std::max(0, getHeight() - 8);
    const int top = 4;
    // For example, a 400 by 60 panel gives contentWidth 384, contentHeight 52, a 31 px row and a
    // 21 px status tab at y = 35. The tab ends max(8, 10) = 10 px short, at a width of 374.
    const int rowHeight = 3 * contentHeight / 5;

    const int statusHeight = contentHeight - rowHeight;
    const int statusInset = std::max(margin, statusHeight / 2);
    statusLabel.setBounds(margin, top + rowHeight, std::max(0, contentWidth - statusInset), statusHeight);

    const int rowWidth = std::max(0, contentWidth - margin);
    // The 20 px kept out of the weighted share pays for the gaps between the buttons. In the 400
    // px example, rowWidth is 376 and weightedWidth 356.
    const int weightedWidth = std::max(0, rowWidth - 20);
    const std::array<juce::Component*, 6> row { &compareToggle, &slotAButton, &slotBButton,
                                                &copyButton,    &matchButton, &resetButton };
    int x = margin;
    int remaining = rowWidth;
    for (std::size_t i = 0; i < row.size(); ++i)
    {
        // Integer shares round down: COMPARE gets 356*104/382 = 96 and A gets 31. The min with
        // remaining keeps a narrow panel from pushing buttons past the row.
        const int width = std::min(remaining, weightedWidth * buttonWeights[i] / weightSum);
        remaining -= width;
        // A gap is also taken after the last button; in the example that uses up the final 3 px of
        // the 376.
        const int gap = std::min(buttonGap, remaining);
        remaining -= gap;
        row[i]->setBounds(x, top, width, rowHeight);
        x += width + gap;
    }
}

void ComparisonPanel::paint(juce::Graphics& g)
{
    const auto tab = statusLabel.getBounds().toFloat();
    // Before the first layout, or when the panel is squeezed to nothing, there is no tab to draw.
    if (tab.getWidth() <= 0.0f || tab.getHeight() <= 0.0f)
        return;
    const float x = tab.getX(), y = tab.getY(), w = tab.getWidth(), h = tab.getHeight();
    // Length of the rounded nose on the right, capped at 24 px; a 21 px tab gives min(26.25, 24) =
    // 24.
    const float c = std::min(1.25f * h, 24.0f);
    juce::Path path;
    path.startNewSubPath(x, y);
    path.lineTo(x + w - c, y);
    // Two quadratic curves meet at half height, so the tab is square on the left and rounded on
    // the right.
    path.quadraticTo(x + w, y, x + w, y + h / 2.0f);
    path.quadraticTo(x + w, y + h, x + w - c, y + h);
    path.lineTo(x, y + h);
    path.closeSubPath();
    g.setColour(chassisBlack.withAlpha(0.88f));
    g.fillPath(path);
}

void ComparisonPanel::paintOverChildren(juce::Graphics& g)
{
    // Drawn over the children, so the frame stays on top of the buttons. The same outline is
    // stroked twice: a faint 6 px band as a glow, then a sharp 2 px line.
    const juce::Rectangle<float> frame { 3.0f, 2.5f, std::max(0.0f, static_cast<float>(getWidth()) - 6.0f),
                                         std::max(0.0f, static_cast<float>(getHeight()) - 5.0f) };
    g.setColour(systemCyan.withAlpha(0.16f));
    g.drawRoundedRectangle(frame, 22.0f, 6.0f);
    g.setColour(systemCyan.withAlpha(0.92f));
    g.drawRoundedRectangle(frame, 22.0f, 2.0f);

    g.setColour(primaryText);
    // With false, only a child that itself holds focus is outlined in white, not one whose
    // descendant holds it.
    for (auto* child : getChildren())
        if (child->hasKeyboardFocus(false))
            g.drawRoundedRectangle(child->getBounds().toFloat().reduced(1.0f), 4.0f, 2.0f);
}

} // namespace tvo::plugin
