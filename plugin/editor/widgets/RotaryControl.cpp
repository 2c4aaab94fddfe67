/*
 * Builds a knob whose slider is bound to one parameter. The slider shows a caption above it in the
 * normal layout, and in artwork mode the knob sits over a zone of the artwork and draws its own
 * value readout. The constructor configures the slider, then attaches it to the tree, then
 * replaces the text function. setArtworkMode turns on flags that resized, moved and paint read. In
 * artwork mode both resized and moved go through layOutArtwork. That step maps hitZone and
 * readoutZone through ArtworkMapping into slider bounds and readoutBounds, and paint draws the
 * readout from readoutBounds, so an owner sets the zones first and then lays out.
 */
#include "plugin/editor/widgets/RotaryControl.h"

#include "plugin/editor/ArtworkMapping.h"
#include "plugin/editor/widgets/ControlSetup.h"
#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"
#include "plugin/editor/StripLookAndFeel.h"

#include <cmath>

namespace tvo::plugin
{
namespace
{
constexpr int textBoxWidth = 88;
constexpr int textBoxHeight = 23;
constexpr int dragSensitivityPixels = 260;
constexpr int popupHoverTimeoutMs = 2000;
// The readout box is drawn for a 29-pixel-high artwork zone and scales with it.
constexpr float readoutDesignHeight = 29.0f;

// A zone with zero or negative width or height counts as unset, so a default-constructed rectangle
// selects the fallbacks in layOutArtwork.
bool hasArea(juce::Rectangle<float> zone)
{
    return zone.getWidth() > 0.0f && zone.getHeight() > 0.0f;
}

// Halves go to even, like the default floating-point rounding mode.
int roundHalfEven(float value)
{
    // nearbyint follows the current rounding mode, so under round-to-nearest 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int>(std::nearbyint(value));
}

// Each edge value is rounded on its own. For x 10.5 and width 20.5 this gives 10 and 20, so the
// right edge lands at 30 although the float right edge is at 31.
juce::Rectangle<int> toWholePixels(juce::Rectangle<float> area)
{
    return { roundHalfEven(area.getX()), roundHalfEven(area.getY()), roundHalfEven(area.getWidth()),
             roundHalfEven(area.getHeight()) };
}

// An empty readout zone still yields four formatted zeros, so the property is always present once
// artwork layout has run.
juce::String describeRectangle(juce::Rectangle<float> area)
{
    return formatGeneral(area.getX()) + " " + formatGeneral(area.getY()) + " " + formatGeneral(area.getWidth()) + " "
           + formatGeneral(area.getHeight());
}
} // namespace

RotaryControl::RotaryControl(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                             const juce::String& title, juce::Colour colour, ValueFormat valueFormat)
    : format(valueFormat)
{
    controls::setUpCaption(caption, title, colour, 11.0f, juce::Justification::centred);
    addAndMakeVisible(caption);

    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    controls::setUpTextBox(slider, textBoxWidth, textBoxHeight);
    slider.setColour(juce::Slider::rotarySliderFillColourId, colour);
    // The mouse must move 260 pixels of drag to sweep the slider from its minimum to its maximum.
    slider.setMouseDragSensitivity(dragSensitivityPixels);
    controls::setUpAccessibleWidget(slider, title, "Adjust");
    controls::applyParameterRange(slider, tree, parameterId);
    addAndMakeVisible(slider);
    // The attachment is made only after the slider is fully configured, and it keeps slider and
    // parameter in step in both directions.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, parameterId, slider);

    // Installed after the attachment, which sets its own text function.
    slider.textFromValueFunction = [this](double value) { return formatValue(format, value); };
    // Only the artwork readout needs a repaint here, because paint draws the current value text
    // itself; the normal text box refreshes on its own.
    slider.onValueChange = [this] {
        if (showReadout)
            repaint();
    };
    slider.onDragStart = [this] {
        if (onDragStarted)
            onDragStarted();
    };
    // Redraws the text box with the new function at once, instead of showing the attachment's text
    // until the first value change.
    slider.updateText();
}

RotaryControl::~RotaryControl() = default;

void RotaryControl::setArtworkMode(bool shouldShowReadout)
{
    // Nothing clears artworkMode, so once this is called the control never returns to the caption
    // layout.
    artworkMode = true;
    showReadout = shouldShowReadout;
    caption.setVisible(false);
    slider.getProperties().set(StripLookAndFeel::artworkHitZoneProperty, true);
    // The built-in text box is removed because the readout comes from paint. The popup at 88 shows
    // the value while dragging and stays for 2000 ms on hover.
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, textBoxWidth, textBoxHeight);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(7, 13, 17));
    slider.setColour(juce::Slider::textBoxOutlineColourId,
                     showReadout ? systemCyan.withAlpha(0.78f) : juce::Colours::transparentBlack);
    slider.setPopupDisplayEnabled(true, true, nullptr, popupHoverTimeoutMs);
    // Lays out again immediately so the slider moves onto its hit zone without waiting for the
    // next size change.
    resized();
    repaint();
}

void RotaryControl::setArtworkRingColour(juce::Colour colour)
{
    // The colour is stored as a 64-bit ARGB number in the slider's properties, under the key the
    // look-and-feel defines for it.
    slider.getProperties().set(StripLookAndFeel::artworkRingColourProperty, static_cast<juce::int64>(colour.getARGB()));
    repaint();
}

void RotaryControl::paint(juce::Graphics& g)
{
    if (!showReadout || !hasArea(readoutBounds))
        return;

    const auto r = readoutBounds;
    // Every size in the readout scales by s. A 29-pixel zone gives s = 1, while a 58-pixel zone
    // gives s = 2: a 12-pixel outer corner, a 6-pixel stroke and a 30-point font.
    const auto s = r.getHeight() / readoutDesignHeight;

    g.setColour(juce::Colour(4, 9, 12));
    g.fillRoundedRectangle(r.expanded(1.5f * s), 6.0f * s);

    g.setColour(juce::Colour(5, 11, 15).withAlpha(0.98f));
    g.fillRoundedRectangle(r, 5.0f * s);

    g.setColour(systemCyan.withAlpha(0.9f));
    g.drawRoundedRectangle(r.reduced(1.5f * s), 4.5f * s, 3.0f * s);

    g.setColour(primaryText);
    g.setFont(makeFont(15.0f * s, juce::Font::bold));
    // getTextFromValue goes through the textFromValueFunction installed in the constructor, so the
    // readout uses the same formatValue text as the popup.
    g.drawText(slider.getTextFromValue(slider.getValue()), r.reduced(5.0f * s, s), juce::Justification::centred, false);
}

void RotaryControl::resized()
{
    if (artworkMode)
    {
        layOutArtwork();
        return;
    }

    controls::layOutUnderCaption(caption, slider, getLocalBounds());
}

void RotaryControl::moved()
{
    // The artwork zones are mapped through ArtworkMapping::forComponent(*this), so a move without
    // a resize also lays them out again.
    if (artworkMode)
        layOutArtwork();
}

void RotaryControl::layOutArtwork()
{
    const auto mapping = ArtworkMapping::forComponent(*this);

    // Without a hit zone the slider covers the whole component. Without a readout zone
    // readoutBounds stays empty, and paint then draws nothing.
    slider.setBounds(hasArea(hitZone) ? toWholePixels(mapping.map(hitZone)) : getLocalBounds());
    readoutBounds = hasArea(readoutZone) ? mapping.map(readoutZone) : juce::Rectangle<float>();
    getProperties().set(artworkReadoutProperty, describeRectangle(readoutBounds));
}

} // namespace tvo::plugin
