/*
 * Builds the plug-in window around a body that owns every control, and keeps it current with a
 * timer that polls the processor on each tick. While the window is hidden, a tick only marks a
 * refresh as owed. A peer or visibility change marks one too, and the next paint runs the owed
 * refresh before drawing. Paint draws either the interface artwork stretched over the window or a
 * console background drawn in code, depending on whether the artwork image is valid.
 */
#include "plugin/editor/PluginEditor.h"

#include "plugin/editor/ArtworkGeometry.h"
#include "plugin/editor/PluginEditorImpl.h"

#include <algorithm>

namespace tvo::plugin
{
namespace
{
// Casting before dividing keeps the fraction that integer division would drop. The same ratio
// fixes the window's shape and is what referenceAspectRatio reports.
constexpr double artworkAspectRatio = static_cast<double>(artwork::artworkWidth) / artwork::artworkHeight;

// The drawn background of the console layout: a steel gradient with faint
// scan lines, the header plates and a frame with two cyan corner accents.
void paintConsoleBackground(juce::Graphics& g, juce::Rectangle<float> bounds)
{
    // The gradient, scan lines and frame follow the bounds. The header shapes sit at fixed pixels
    // from the component origin, and only the top plate and the divider stretch with the width.
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float right = x + w, bottom = y + h;

    juce::ColourGradient ground(raisedSteel.darker(0.1f), x, y, chassisBlack, right, bottom, false);
    ground.addColour(0.18, panelGraphite.brighter(0.06f));
    g.setGradientFill(ground);
    g.fillAll();

    // Lines fall every 3 px from y = 2, for example at 2, 5 and 8 for a height of 9. Bounds under
    // 3 px tall get none.
    if (h >= 3.0f)
    {
        g.setColour(juce::Colours::white.withAlpha(0.006f));
        for (float line = 2.0f; line < h; line += 3.0f)
            g.drawLine(0.0f, line, w, line);
    }

    juce::Path plate;
    // A trapezoid from x 12 to 458 along the top, whose right edge slants in to x 424 at the
    // bottom edge, y 73.
    plate.startNewSubPath(12.0f, 10.0f);
    plate.lineTo(458.0f, 10.0f);
    plate.lineTo(424.0f, 73.0f);
    plate.lineTo(12.0f, 73.0f);
    plate.closeSubPath();
    juce::ColourGradient plateFill(raisedSteel.brighter(0.42f), 12.0f, 10.0f, raisedSteel.darker(0.34f), 458.0f, 73.0f,
                                   false);
    plateFill.addColour(0.35, raisedSteel.brighter(0.18f));
    plateFill.addColour(0.55, raisedSteel.darker(0.08f));
    g.setGradientFill(plateFill);
    g.fillPath(plate);
    g.setColour(juce::Colours::white.withAlpha(0.26f));
    g.strokePath(plate, juce::PathStrokeType(1.0f));

    const juce::Line<float> accent(442.0f, 15.0f, 422.0f, 66.0f);
    g.setColour(systemCyan.withAlpha(0.16f));
    g.drawLine(accent, 7.0f);
    g.setColour(systemCyan);
    g.drawLine(accent, 2.0f);

    // It spans from x 466 to w − 12, so at the minimum width of 1244 it is 766 px wide.
    const juce::Rectangle<float> topPlate(466.0f, 10.0f, w - 478.0f, 63.0f);
    g.setColour(chassisBlack.withAlpha(0.76f));
    g.fillRoundedRectangle(topPlate, 8.0f);
    g.setColour(steelEdge.withAlpha(0.62f));
    g.drawRoundedRectangle(topPlate, 8.0f, 1.0f);

    g.setColour(juce::Colours::black.withAlpha(0.65f));
    g.drawLine(12.0f, 73.0f, w - 12.0f, 73.0f, 1.0f);

    g.setColour(steelEdge.withAlpha(0.7f));
    g.drawRoundedRectangle(x + 3.5f, y + 3.5f, std::max(0.0f, w - 7.0f), std::max(0.0f, h - 7.0f), 13.0f, 1.0f);

    const juce::Line<float> corners[] { { 4.0f, 34.0f, 34.0f, 4.0f },
                                        { right - 34.0f, bottom - 4.0f, right - 4.0f, bottom - 34.0f } };
    g.setColour(systemCyan.withAlpha(0.19f));
    for (const auto& corner : corners)
        g.drawLine(corner, 6.0f);
    g.setColour(systemCyan);
    for (const auto& corner : corners)
        g.drawLine(corner, 1.5f);
}
} // namespace

PluginEditor::PluginEditor(PluginProcessor& processor) : PluginEditor(processor, EditorPictures::decodeEmbedded()) {}

PluginEditor::PluginEditor(PluginProcessor& processor, const EditorPictures& pictures)
    : juce::AudioProcessorEditor(processor), juce::ComponentMovementWatcher(this)
{
    // The body must exist before setSize, because setSize triggers resized, which forwards to the
    // body.
    body = std::make_unique<Impl>(*this, processor, pictures);
    refreshPending = true;

    setLookAndFeel(&body->lookAndFeel);
    setOpaque(true);
    setResizable(true, false);
    if (auto* constrainer = getConstrainer())
    {
        constrainer->setSizeLimits(minimumWidth, minimumHeight, maximumWidth, maximumHeight);
        // Locking the ratio to the artwork's lets paint stretch the artwork over the whole window
        // without distorting it.
        constrainer->setFixedAspectRatio(artworkAspectRatio);
    }
    setSize(defaultWidth, defaultHeight);
    startTimerHz(refreshRateHz);
}

// The look-and-feel lives inside the body, so the window detaches from it before the body, and the
// look-and-feel with it, is destroyed.
PluginEditor::~PluginEditor()
{
    stopTimer();
    setLookAndFeel(nullptr);
    body.reset();
}

void PluginEditor::paint(juce::Graphics& g)
{
    // The first paint after the window shows again brings fresh values
    // instead of those of the last visible tick.
    if (refreshPending)
        timerCallback();

    if (body->referenceArtwork.isValid())
    {
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(body->referenceArtwork, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }
    paintConsoleBackground(g, getLocalBounds().toFloat());
}

void PluginEditor::resized()
{
    body->resized(getLocalBounds());
}

void PluginEditor::timerCallback()
{
    // A hidden window is not polled; the owed refresh runs on the next paint instead.
    if (! isShowing())
    {
        refreshPending = true;
        return;
    }
    refreshPending = false;
    refreshFromProcessor();
}

void PluginEditor::refreshFromProcessor()
{
    body->responseDisplay.pollTelemetry();
    body->updateStatus();
    body->comparisonPanel.update(body->processor.comparisonViewState());
    body->updateFooterSelection();
}

// Moving or resizing owes no refresh; only peer and visibility changes do.
void PluginEditor::componentMovedOrResized(bool, bool) {}

void PluginEditor::componentPeerChanged()
{
    refreshPending = true;
}

void PluginEditor::componentVisibilityChanged()
{
    refreshPending = true;
}

EqResponseComponent& PluginEditor::responseGraph() noexcept
{
    return body->responseDisplay;
}

bool PluginEditor::referenceArtworkLoaded() const noexcept
{
    return body->referenceArtwork.isValid();
}

double PluginEditor::referenceAspectRatio() const noexcept
{
    return artworkAspectRatio;
}

int PluginEditor::selectedTarget() const noexcept
{
    switch (body->responseDisplay.getDisplayMode())
    {
        case Impl::DisplayMode::Compressor: return 1;
        case Impl::DisplayMode::FilterEq: return 2;
        default: return 3;
    }
}

int PluginEditor::selectedModule() const noexcept
{
    if (body->moreOpen)
        return 2;
    switch (body->responseDisplay.getDisplayMode())
    {
        case Impl::DisplayMode::FilterEq: return 0;
        case Impl::DisplayMode::Compressor: return 1;
        default: return -1;
    }
}

int PluginEditor::selectedAudition() const noexcept
{
    return static_cast<int>(body->processor.auditionTap());
}

// The processor's window is this editor; defined here so that the processor's
// header does not depend on the editor's.
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // The caller takes ownership of the returned editor, as JUCE's createEditor contract requires.
    return new PluginEditor(*this);
}

} // namespace tvo::plugin
