// Where the editor's components go: over the interface artwork, scaled from
// artwork pixels to the window, or, without the artwork, in the console
// layout. Also the drawer's pages and the texts and switches they depend on.

#include "plugin/editor/PluginEditorImpl.h"

#include "plugin/editor/ArtworkGeometry.h"
#include "plugin/editor/ArtworkMapping.h"

#include <cmath>
#include <vector>

namespace tvo::plugin
{
namespace
{
// Ring of the distortion window's knobs, the artwork's orange.
const juce::Colour distortionRing { 255, 171, 55 };

// Artwork pixels to window pixels, one factor per axis; position and size are
// rounded each on its own, halves away from zero.
struct ArtworkScale
{
    // Window pixels per artwork pixel on each axis; a window twice the artwork's width gives sx =
    // 2.
    float sx = 1.0f;
    float sy = 1.0f;

    // An empty window gives factors of 0, so every mapped rectangle collapses to zero size at the
    // origin.
    explicit ArtworkScale(juce::Rectangle<int> bounds)
        : sx(static_cast<float>(bounds.getWidth()) / artwork::artworkWidth),
          sy(static_cast<float>(bounds.getHeight()) / artwork::artworkHeight)
    {
    }

    // std::lround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    static int round(float value) { return static_cast<int>(std::lround(value)); }
    int x(float value) const { return round(value * sx); }
    int y(float value) const { return round(value * sy); }

    juce::Rectangle<int> operator()(const artwork::Rect& r) const
    {
        // Because position and size are rounded separately, a mapped right edge can differ by a
        // pixel from the scaled edge: with sx = 0.5, x = 1 and width = 1 give x 1 and width 1, so
        // the right edge lands at 2 although 2 * 0.5 rounds to 1.
        return { x(r.x), y(r.y), x(r.width), y(r.height) };
    }
    juce::Rectangle<int> operator()(juce::Rectangle<float> r) const
    {
        return { x(r.getX()), y(r.getY()), x(r.getWidth()), y(r.getHeight()) };
    }
};

// A zone with zero or negative width or height counts as absent, as does a default-constructed
// rectangle.
bool hasArea(juce::Rectangle<float> r)
{
    return r.getWidth() > 0.0f && r.getHeight() > 0.0f;
}

// A knob over the artwork covers its knob and, when it has one, its readout
// box with a little room around it.
juce::Rectangle<float> knobArea(const RotaryControl& knob)
{
    // Without a readout zone the knob covers only its hit zone, which may itself be empty.
    if (! hasArea(knob.readoutZone))
        return knob.hitZone;
    // The 2-pixel growth on each side is in artwork pixels, applied before scaling.
    const auto readout = knob.readoutZone.expanded(2.0f);
    // getUnion is the smallest rectangle enclosing both, so any gap between knob and readout is
    // covered too.
    return hasArea(knob.hitZone) ? readout.getUnion(knob.hitZone) : readout;
}

// Bounds that equal the old ones do not call resized(), yet the knob's zones
// are mapped through the window size, which may have changed.
void placeKnob(RotaryControl& knob, juce::Rectangle<int> bounds)
{
    // Calling resized() directly re-maps the zones against the current scale without touching the
    // bounds.
    if (knob.getBounds() == bounds)
        knob.resized();
    else
        knob.setBounds(bounds);
}

void setVisibleAll(std::initializer_list<juce::Component*> components, bool visible)
{
    for (auto* component : components)
        component->setVisible(visible);
}

// Does the parent's visible stack end with exactly these, in this order?
bool endsVisibleStackWith(const juce::Component& parent, const std::vector<juce::Component*>& wanted)
{
    // Walks the wanted list from its last element while walking the children from the front-most
    // (highest index) down.
    auto next = wanted.rbegin();
    // Hidden children are skipped, so they may sit between the wanted ones; children below the
    // last match are not inspected. With children A, B (hidden), C and wanted A, C: C matches, B
    // is skipped, A matches, giving true. An empty wanted list gives true at once.
    for (int i = parent.getNumChildComponents(); --i >= 0 && next != wanted.rend();)
    {
        auto* child = parent.getChildComponent(i);
        if (! child->isVisible())
            continue;
        if (child != *next)
            return false;
        ++next;
    }
    return next == wanted.rend();
}
} // namespace

// Hides the console-only components, moves the artwork controls into the editor in a fixed
// front-to-back order, stacks the drawer and its pages hidden above them, and gives each knob its
// zones, ring colour and readout mode.
void PluginEditor::Impl::activateReferenceLayout(PluginEditor& editor)
{
    setVisibleAll({ &titleLabel, &slashLabel, &subtitleLabel, &statusLabel, &signalFlow, &inputColourSection,
                    &highPassSection, &lowPassSection, &outputSection, &lowBandSection, &lowMidBandSection,
                    &highMidBandSection, &highBandSection, &eqEnabled, &eqMode, &fineMode, &highPassEnabled,
                    &warmInput, &quality, &bypass },
                  false);

    // Re-parented in this order, later ones in front; components that are
    // already the editor's children move up to their place too.
    const auto stack = [&editor](juce::Component& component, bool visible) {
        // addChildComponent keeps whatever visibility was just set, unlike addAndMakeVisible.
        component.setVisible(visible);
        editor.addChildComponent(component);
        // Without this, a component that was already a child would keep its old place in the
        // stack.
        component.toFront(false);
    };
    for (auto* component : std::initializer_list<juce::Component*> {
             &inputTrim, &outputGain, &responseDisplay, &highGain, &highFrequency, &highMidGain, &highMidFrequency,
             &lowMidMainGain, &lowMidMainFrequency, &midSelectLow, &midSelectHigh, &lowGain, &lowFrequency,
             &highPassFrequency, &threshold, &makeup, &thresholdTitle, &thresholdValue, &makeupValue, &thresholdMin,
             &thresholdMax, &makeupMin, &makeupMax, &makeupMid, &gainReductionMeter, &drive, &amount, &lowCut,
             &inputMeter, &outputMeter, &compressorTarget, &equalizerTarget, &distortionTarget, &compressorBadge,
             &equalizerBadge, &distortionBadge, &listenPanel, &listenAfterCompressor, &listenAfterEqualizer,
             &listenAfterDistortion, &eqModule, &compressorModule, &moreModule, &footerPicture, &phaseInvert })
        stack(*component, true);

    // The drawer, its pages and the page buttons go on top of all artwork controls but start
    // hidden; updateDrawerPageVisibility shows and restacks them.
    stack(drawer, false);
    for (auto* component : advancedEqPage())
        stack(*component, false);
    for (auto* component : dynamicsPage())
        stack(*component, false);
    for (auto* component : outputRoutingPage())
        stack(*component, false);
    for (auto* button : drawerPageButtons())
        stack(*button, false);
    stack(gateRouteStatus, false);

    responseDisplay.setArtworkMode(true);

    // Holds references, so the table is only valid while this call runs.
    struct KnobStyle
    {
        RotaryControl& knob;
        const artwork::KnobZones& zones;
        bool readout;
        juce::Colour ring;
    };
    // highMid and lowMidMain share the same mid gain and frequency zones, so both pairs occupy the
    // same area over the artwork.
    const KnobStyle styles[] {
        { inputTrim, artwork::inputTrimKnob, false, systemCyan },
        { outputGain, artwork::outputGainKnob, false, systemCyan },
        { highGain, artwork::highGainKnob, true, highViolet },
        { highFrequency, artwork::highFrequencyKnob, true, highViolet },
        { highMidGain, artwork::midGainKnob, true, highMidCyan },
        { highMidFrequency, artwork::midFrequencyKnob, true, highMidCyan },
        { lowMidMainGain, artwork::midGainKnob, true, lowMidGreen },
        { lowMidMainFrequency, artwork::midFrequencyKnob, true, lowMidGreen },
        { lowGain, artwork::lowGainKnob, true, lowAmber },
        { lowFrequency, artwork::lowFrequencyKnob, true, lowAmber },
        { highPassFrequency, artwork::highPassFrequencyKnob, true, systemCyan },
        { threshold, artwork::compressorThresholdKnob, false, highViolet },
        { makeup, artwork::compressorMakeupKnob, false, highViolet },
        { drive, artwork::driveKnob, false, distortionRing },
        { amount, artwork::amountKnob, false, distortionRing },
        { lowCut, artwork::lowCutKnob, false, distortionRing },
    };
    for (const auto& style : styles)
    {
        style.knob.setArtworkMode(style.readout);
        style.knob.setArtworkRingColour(style.ring);
    }
    for (const auto& style : styles)
    {
        // Zones stay in artwork pixels; knobArea and the knob map them through the window size at
        // layout time.
        style.knob.hitZone = toRectangle(style.zones.hit);
        style.knob.readoutZone = toRectangle(style.zones.readout);
        // Re-maps the new zones at once, since the bounds may already be final and would not
        // trigger resized() themselves.
        style.knob.resized();
        style.knob.repaint();
    }

    selectMidBand(true);
}

// An artwork image that did not decode is invalid, which selects the console layout.
void PluginEditor::Impl::resized(juce::Rectangle<int> bounds)
{
    if (referenceArtwork.isValid())
        resizedReference(bounds);
    else
        resizedConsole(bounds);
}

void PluginEditor::Impl::resizedReference(juce::Rectangle<int> bounds)
{
    const ArtworkScale scale(bounds);

    responseDisplay.setBounds(scale(artwork::responseScreen));
    logo.setBounds(scale(artwork::logo));
    presetSelector.setBounds(scale(artwork::presetSelector));
    inputMeter.setBounds(scale(artwork::inputPeakMeter));
    outputMeter.setBounds(scale(artwork::outputPeakMeter));
    thresholdTitle.setBounds(scale(artwork::compressorThresholdTitle));
    thresholdValue.setBounds(scale(artwork::compressorThresholdValue));
    makeupValue.setBounds(scale(artwork::compressorMakeupValue));
    gainReductionMeter.setBounds(scale(artwork::compressorGainReduction));
    thresholdMin.setBounds(scale(artwork::compressorThresholdMin));
    thresholdMax.setBounds(scale(artwork::compressorThresholdMax));
    makeupMin.setBounds(scale(artwork::compressorMakeupMin));
    makeupMax.setBounds(scale(artwork::compressorMakeupMax));
    makeupMid.setBounds(scale(artwork::compressorMakeupMid));

    // The three arrays run parallel to the artwork's key arrays: index i of each must name the
    // same slot as index i of displayTargetKeys, listenKeys and moduleKeys.
    const std::array<juce::Component*, 3> targets { &compressorTarget, &equalizerTarget, &distortionTarget };
    const std::array<juce::Component*, 3> listens { &listenAfterCompressor, &listenAfterEqualizer,
                                                    &listenAfterDistortion };
    const std::array<juce::Component*, 3> modules { &eqModule, &compressorModule, &moreModule };
    for (size_t i = 0; i < 3; ++i)
    {
        targets[i]->setBounds(scale(artwork::displayTargetKeys[i]));
        listens[i]->setBounds(scale(artwork::listenKeys[i]));
        modules[i]->setBounds(scale(artwork::moduleKeys[i]));
    }
    listenPanel.setBounds(scale(artwork::listenPanel));
    footerPicture.setBounds(scale(artwork::comparisonPanel));
    // The footer picture and the comparison panel share one rectangle; bringing the panel to the
    // front keeps it above the picture.
    comparisonPanel.setBounds(scale(artwork::comparisonPanel));
    comparisonPanel.toFront(false);
    phaseInvert.setBounds(scale(artwork::phaseInvertSwitch));
    drawer.setBounds(scale(artwork::advancedDrawer));
    pageAdvancedEq.setBounds(scale(artwork::drawerPageAdvancedEq));
    pageDynamics.setBounds(scale(artwork::drawerPageDynamics));
    pageOutputRouting.setBounds(scale(artwork::drawerPageOutputRouting));

    // Bounds come from each knob's zones in artwork pixels, scaled, so a knob with a readout box
    // is larger than its dial.
    for (auto* knob : { &inputTrim, &outputGain, &highGain, &highFrequency, &highMidGain, &highMidFrequency,
                        &lowMidMainGain, &lowMidMainFrequency, &lowGain, &lowFrequency, &highPassFrequency,
                        &threshold, &makeup, &drive, &amount, &lowCut })
        placeKnob(*knob, scale(knobArea(*knob)));

    // The selector's strip is halved between its two buttons; an odd width
    // gives the spare pixel to the right one.
    const auto& strip = artwork::midBandSelector;
    // A scaled strip width of 101 gives the low button 50 pixels and the high button 51, starting
    // at x + 50.
    const int s = scale.x(strip.width);
    const int x = scale.x(strip.x), y = scale.y(strip.y), h = scale.y(strip.height);
    midSelectLow.setBounds(x, y, s / 2, h);
    midSelectHigh.setBounds(x + s / 2, y, s - s / 2, h);

    // The badge component leaves room around its zone for plate, shadow and
    // focus ring.
    for (auto* badge : { &compressorBadge, &equalizerBadge, &distortionBadge })
        badge->setBounds(scale(badge->getZone().expanded(artwork::moduleBadgeGrowth)));

    const auto& grid = artwork::drawer::dynamicsGrid;
    // Integer division leaves leftover pixels unused at the right and bottom: a scaled width of
    // 305 over 3 columns gives 101-pixel cells with 2 pixels spare.
    const int cellWidth = scale.x(grid.width) / artwork::drawer::dynamicsColumns;
    const int cellHeight = scale.y(grid.height) / artwork::drawer::dynamicsRows;
    const int gridX = scale.x(grid.x), gridY = scale.y(grid.y);
    // The inset is truncated, not scaled, so cells shrink by the same pixel count at every window
    // size.
    const auto cellInset = static_cast<int>(artwork::drawer::dynamicsCellInset);
    const auto dynamics = dynamicsPage();
    for (int k = 0; k < static_cast<int>(dynamics.size()); ++k)
    {
        // Cells fill row by row: with 4 columns, k = 5 lands in column 1 of row 1.
        const juce::Rectangle<int> cell { gridX + (k % artwork::drawer::dynamicsColumns) * cellWidth,
                                          gridY + (k / artwork::drawer::dynamicsColumns) * cellHeight, cellWidth,
                                          cellHeight };
        dynamics[static_cast<size_t>(k)]->setBounds(cell.reduced(cellInset));
    }

    namespace page = artwork::drawer;
    // lowQ and lowShelfSlope share a rectangle, as do highQ and highShelfSlope;
    // updateAdvancedEqVisibility shows only one of each pair.
    const std::pair<juce::Component*, const artwork::Rect&> pagePlaces[] {
        { &eqMode, page::eqMode },
        { &quality, page::quality },
        { &fineMode, page::fineMode },
        { &bypass, page::bypass },
        { &inputModel, page::inputColourModel },
        { &inputEmphasis, page::inputColourEmphasis },
        { &highPassSlope, page::highPassSlope },
        { &lowPassEnabled, page::lowPassEnabled },
        { &lowPassFrequency, page::lowPassFrequency },
        { &lowPassSlope, page::lowPassSlope },
        { &highPassEnabled, page::highPassEnabled },
        { &lowQ, page::lowQOrShelfSlope },
        { &lowShelfSlope, page::lowQOrShelfSlope },
        { &lowMidFrequency, page::lowMidFrequency },
        { &lowMidGain, page::lowMidGain },
        { &lowMidQ, page::lowMidQ },
        { &highMidQ, page::highMidQ },
        { &highQ, page::highQOrShelfSlope },
        { &highShelfSlope, page::highQOrShelfSlope },
        { &lowShape, page::lowShape },
        { &highShape, page::highShape },
        { &outputColourEnabled, page::outputColourEnabled },
        { &outputColourModel, page::outputColourModel },
        { &outputColourEmphasis, page::outputColourEmphasis },
        { &gatePosition, page::gatePosition },
        { &mute, page::outputMute },
        { &gateRouteStatus, page::gateRouteStatus },
        { &outputColourDrive, page::outputColourDrive },
        { &outputColourAmount, page::outputColourAmount },
        { &width, page::outputWidth },
        { &balance, page::outputBalance },
    };
    for (const auto& [component, rect] : pagePlaces)
        component->setBounds(scale(rect));
}

void PluginEditor::Impl::updateDrawerPageVisibility()
{
    // The drawer and its pages exist only over the artwork; in the console
    // layout the same controls sit in their sections and stay shown.
    if (! referenceArtwork.isValid())
    {
        updateRouteStatus();
        return;
    }

    // The drawer's own visibility is the open state; updateFooterSelection sets it from moreOpen
    // before calling here.
    const bool open = drawer.isVisible();
    const auto buttons = drawerPageButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setVisible(open);
        // Button i stands for drawerPage i: 0 is the advanced equaliser page, 1 dynamics, 2 output
        // routing. A closed drawer turns every button off.
        buttons[i]->setToggleState(open && drawerPage == static_cast<int>(i), juce::dontSendNotification);
    }

    const bool eqPage = open && drawerPage == 0;
    const bool dynamicsShown = open && drawerPage == 1;
    const bool outputShown = open && drawerPage == 2;
    for (auto* component : advancedEqPage())
        component->setVisible(eqPage);
    for (auto* component : dynamicsPage())
        component->setVisible(dynamicsShown);
    for (auto* component : outputRoutingPage())
        component->setVisible(outputShown);
    // The route status belongs to the output routing page but is not in its list, so it follows
    // that page by hand.
    gateRouteStatus.setVisible(outputShown);
    if (eqPage)
        updateAdvancedEqVisibility(); // settle Q or shelf slope before anything is stacked

    if (open)
    {
        // The drawer covers the artwork's controls and its page sits on top of
        // it. Restacking repaints, so it happens only when the order is wrong.
        std::vector<juce::Component*> wanted { &drawer };
        // Stack order wanted from back to front: drawer, page buttons, then the shown page's
        // visible components, with the last one front-most.
        wanted.insert(wanted.end(), buttons.begin(), buttons.end());
        const auto addShown = [&wanted](juce::Component* component) {
            if (component->isVisible())
                wanted.push_back(component);
        };
        for (auto* component : advancedEqPage())
            addShown(component);
        for (auto* component : dynamicsPage())
            addShown(component);
        for (auto* component : outputRoutingPage())
            addShown(component);
        addShown(&gateRouteStatus);

        // Bringing each wanted component to the front in list order leaves the last one on top,
        // reproducing the wanted order.
        if (auto* parent = drawer.getParentComponent(); parent != nullptr && ! endsVisibleStackWith(*parent, wanted))
            for (auto* component : wanted)
                component->toFront(false);
    }

    // Runs whether the drawer is open or closed, so the route text and stereo state stay current.
    updateRouteStatus();
    updateAdvancedEqVisibility();
}

void PluginEditor::Impl::updateAdvancedEqVisibility()
{
    // In the console layout, with the drawer closed, or on another page, the Q and shelf slope
    // controls keep whatever visibility they have.
    if (! referenceArtwork.isValid() || ! drawer.isVisible() || drawerPage != 0)
        return;
    // When "eq.low.shape" is on, lowQ is shown and lowShelfSlope hidden; when off, the reverse.
    // The high band follows "eq.high.shape" the same way.
    const bool lowBell = isOn("eq.low.shape");
    const bool highBell = isOn("eq.high.shape");
    lowQ.setVisible(lowBell);
    lowShelfSlope.setVisible(! lowBell);
    highQ.setVisible(highBell);
    highShelfSlope.setVisible(! highBell);
}

void PluginEditor::Impl::updateRouteStatus()
{
    // The text follows the "gate.position" switch: on gives the pre-EQ text, off the post-dynamics
    // one.
    gateRouteStatus.setText(isOn("gate.position") ? "GATE ROUTE: PRE EQ" : "GATE ROUTE: POST DYNAMICS",
                            juce::dontSendNotification);

    // Stereo needs at least two main-bus inputs and two outputs; otherwise width and balance are
    // disabled and their tooltips say why.
    const bool stereo = processor.getMainBusNumInputChannels() >= 2 && processor.getMainBusNumOutputChannels() >= 2;
    width.setEnabled(stereo);
    balance.setEnabled(stereo);
    width.slider.setTooltip(stereo ? "Stereo width, 100 percent is identity" : "Width is disabled for a mono instance");
    balance.slider.setTooltip(stereo ? "Stereo balance, centre keeps both channels at unity"
                                     : "Balance is disabled for a mono instance");
}

} // namespace tvo::plugin
