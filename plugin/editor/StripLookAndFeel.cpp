/*
 * Paints the editor's widgets in the palette and falls back to LookAndFeel_V4 drawing where it has
 * no look of its own. Text buttons, toggles, combo boxes, vertical sliders and rotary knobs are
 * drawn here; other linear slider styles go to the base. The constructor seeds the colour table
 * that labels, combo boxes, popup menus and text buttons read. A disabled button whose parent has
 * the comparison panel's ID is drawn muted. A rotary slider marked with the artwork hit-zone
 * property gets a glowing face over the artwork instead of a metal knob, and a ring colour
 * property can override its accent.
 */
#include "plugin/editor/StripLookAndFeel.h"

#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace tvo::plugin
{
namespace
{
// Shared by buttons, toggles and combo boxes, so their fills and outlines all sit the same 0.75 px
// inside the bounds.
constexpr float bodyInset = 0.75f;
constexpr float buttonCorner = 4.0f;

// A disabled button of the comparison panel reads as switched off, not greyed.
bool isMuted(const juce::Button& button)
{
    // Both conditions are needed. An enabled button, or a disabled one under any other parent or
    // none, gets the base's normal drawing.
    const auto* parent = button.getParentComponent();
    return !button.isEnabled() && parent != nullptr && parent->getComponentID() == StripLookAndFeel::comparisonPanelId;
}

juce::Rectangle<float> insetBody(juce::Rectangle<float> bounds)
{
    return bounds.reduced(bodyInset);
}

float focusLineWidth(bool hasFocus)
{
    return hasFocus ? 2.0f : 1.0f;
}

// Angles run clockwise from twelve o'clock.
juce::Point<float> pointOnCircle(juce::Point<float> centre, float radius, float angle)
{
    // y grows downward, so angle 0 gives the point straight above the centre and π/2 the point to
    // its right.
    return { centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle) };
}

void drawPointer(juce::Graphics& g, juce::Point<float> centre, float from, float to, float angle, float thickness)
{
    g.drawLine({ pointOnCircle(centre, from, angle), pointOnCircle(centre, to, angle) }, thickness);
}

void strokeArc(juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    // JUCE's arc angles use the same clockwise-from-twelve convention, so arcs and pointers agree.
    // Butt caps end the stroke exactly at the given angles.
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

juce::ColourGradient diagonalGradient(juce::Colour topLeft, juce::Colour bottomRight, juce::Rectangle<float> area)
{
    return juce::ColourGradient(topLeft, area.getTopLeft(), bottomRight, area.getBottomRight(), false);
}

juce::Colour artworkRingColour(const juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    if (properties.contains(StripLookAndFeel::artworkRingColourProperty))
    {
        // The property holds the ARGB value as a number, and casting to 32 bits keeps the colour's
        // four bytes. Without the property, the slider's own fill colour is used.
        const auto argb = static_cast<juce::int64>(properties[StripLookAndFeel::artworkRingColourProperty]);
        return juce::Colour(static_cast<juce::uint32>(argb));
    }
    return slider.findColour(juce::Slider::rotarySliderFillColourId);
}

// A dark face with a glowing ring in the knob's accent, drawn over a knob that
// the interface artwork already paints.
void drawArtworkKnob(juce::Graphics& g, juce::Point<float> centre, float size, float angle, const juce::Slider& slider)
{
    const auto enabled = slider.isEnabled();
    // Every measure scales with r, half the knob size. For a size of 80, r is 40, the face is 70
    // across, and the glow rings sit 3.4 px outside it with strokes of 3.2, 1.8 and 1 px.
    const auto r = size / 2.0f;
    const auto faceDiameter = 0.875f * size;
    const auto face = juce::Rectangle<float>(faceDiameter, faceDiameter).withCentre(centre);
    const auto ring = artworkRingColour(slider);
    const auto ringAlpha = [enabled](float whenEnabled, float whenDisabled) { return enabled ? whenEnabled : whenDisabled; };

    auto faceGradient = diagonalGradient({ 36, 44, 49 }, { 5, 10, 13 }, face);
    faceGradient.addColour(0.46, { 17, 24, 29 });
    g.setGradientFill(faceGradient);
    g.fillEllipse(face);

    const auto glow = face.expanded(0.085f * r);
    // Three strokes on one ellipse, each narrower and more opaque, read as a glow. A disabled
    // slider uses the dimmer alpha of each pair.
    g.setColour(ring.withAlpha(ringAlpha(0.13f, 0.05f)));
    g.drawEllipse(glow, 0.08f * r);
    g.setColour(ring.withAlpha(ringAlpha(0.3f, 0.1f)));
    g.drawEllipse(glow, 0.045f * r);
    g.setColour(ring.withAlpha(ringAlpha(0.68f, 0.24f)));
    g.drawEllipse(glow, 0.025f * r);

    const auto rim = face.expanded(0.04f * r);
    g.setColour(juce::Colours::black.withAlpha(0.78f));
    g.drawEllipse(rim, 0.09f * r);
    g.setColour(ring.withAlpha(ringAlpha(0.92f, 0.34f)));
    g.drawEllipse(rim, 0.045f * r);

    g.setColour(juce::Colours::white.withAlpha(0.1f));
    g.drawEllipse(face, 1.0f);

    // A wider dark line under a thinner light one keeps the pointer visible over the artwork. It
    // runs from 0.13 r to 0.77 r, so it clears the hub.
    g.setColour(juce::Colours::black.withAlpha(0.82f));
    drawPointer(g, centre, 0.13f * r, 0.77f * r, angle, 0.09f * r);
    g.setColour(primaryText);
    drawPointer(g, centre, 0.13f * r, 0.77f * r, angle, 0.045f * r);

    const auto hub = 0.08f * r;
    g.setColour(systemCyan.withAlpha(0.88f));
    g.fillEllipse(juce::Rectangle<float>(hub, hub).withCentre(centre));

    if (slider.hasKeyboardFocus(false))
    {
        g.setColour(primaryText.withAlpha(0.78f));
        g.drawEllipse(face.expanded(0.05f * r), 1.5f);
    }
}

// A metal knob inside an arc that shows the value.
void drawConsoleKnob(juce::Graphics& g, juce::Point<float> centre, float size, float startAngle, float endAngle,
                     float angle, const juce::Slider& slider)
{
    const auto fill = slider.findColour(juce::Slider::rotarySliderFillColourId);
    // The value arc gets 6 px of room around the body: a size of 60 gives a 48 px body of radius
    // 24 and a track at radius 27.
    const auto d = std::max(0.0f, size - 12.0f);
    const auto radius = d / 2.0f;
    const auto body = juce::Rectangle<float>(d, d).withCentre(centre);

    g.setColour(juce::Colours::black.withAlpha(0.75f));
    strokeArc(g, centre, radius + 3.0f, startAngle, endAngle, 5.0f);
    // At the minimum the value arc would have no length, so it is skipped.
    if (angle != startAngle)
    {
        g.setColour(fill.withAlpha(slider.isEnabled() ? 0.95f : 0.35f));
        strokeArc(g, centre, radius + 3.0f, startAngle, angle, 3.0f);
    }

    g.setColour(juce::Colours::black.withAlpha(0.7f));
    // A shadow 2 px larger than the body all round, with its centre 4 px below the body's.
    g.fillEllipse(centre.x - radius - 2.0f, centre.y - radius + 2.0f, d + 4.0f, d + 4.0f);

    auto bodyGradient = diagonalGradient({ 100, 108, 112 }, { 24, 29, 32 }, body);
    bodyGradient.addColour(0.48, { 58, 65, 69 });
    g.setGradientFill(bodyGradient);
    g.fillEllipse(body);
    g.setColour(steelEdge.withAlpha(0.9f));
    g.drawEllipse(body, 1.2f);

    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.drawEllipse(body.reduced(3.0f), 1.0f);

    g.setColour(juce::Colours::white.withAlpha(0.18f));
    // A short highlight on the upper left, from −2.45 to −0.55 rad measured clockwise from twelve
    // o'clock.
    strokeArc(g, centre, std::max(0.0f, radius - 4.0f), -2.45f, -0.55f, 2.0f);

    g.setColour(primaryText);
    drawPointer(g, centre, 0.22f * radius, 0.7f * radius, angle, 2.2f);

    g.setColour(fill.withAlpha(0.75f));
    g.fillEllipse(centre.x - 2.5f, centre.y - 2.5f, 5.0f, 5.0f);

    if (slider.hasKeyboardFocus(false))
    {
        g.setColour(primaryText.withAlpha(0.9f));
        g.drawEllipse(body.expanded(5.0f), 1.5f);
    }
}
} // namespace

StripLookAndFeel::StripLookAndFeel()
{
    setColour(juce::Label::textColourId, primaryText);
    setColour(juce::Label::textWhenEditingColourId, primaryText);
    setColour(juce::Label::backgroundWhenEditingColourId, chassisBlack);
    setColour(juce::Label::outlineWhenEditingColourId, systemCyan);
    setColour(juce::ComboBox::backgroundColourId, chassisBlack.brighter(0.08f));
    setColour(juce::ComboBox::textColourId, primaryText);
    setColour(juce::ComboBox::outlineColourId, steelEdge);
    setColour(juce::ComboBox::arrowColourId, systemCyan);
    setColour(juce::PopupMenu::backgroundColourId, panelGraphite);
    setColour(juce::PopupMenu::textColourId, primaryText);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, systemCyan.withAlpha(0.22f));
    setColour(juce::TextButton::textColourOffId, primaryText);
    // Text on a lit text button is drawn in chassis black, against the button's on colour.
    setColour(juce::TextButton::textColourOnId, chassisBlack);
}

StripLookAndFeel::~StripLookAndFeel() = default;

void StripLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                            bool shouldDrawButtonAsDown)
{
    const auto muted = isMuted(button);
    const auto on = button.getToggleState();
    const auto onColour = button.findColour(juce::TextButton::buttonOnColourId);

    // Muted wins over the toggle state. Highlight and press can both apply, brightening and then
    // darkening the chosen colour.
    auto colour = muted ? raisedSteel : (on ? onColour : backgroundColour);
    if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter(0.1f);
    if (shouldDrawButtonAsDown)
        colour = colour.darker(0.14f);

    const auto body = insetBody(button.getLocalBounds().toFloat());
    g.setColour(colour);
    g.fillRoundedRectangle(body, buttonCorner);

    if (!muted && on)
    {
        g.setColour(colour.withAlpha(0.18f));
        g.drawRoundedRectangle(body.expanded(3.0f), 6.0f, 3.0f);
    }

    // A muted lit button keeps its on colour only as the outline, so its state stays visible on
    // the steel fill. An unlit button gets the steel edge.
    const auto outline = on ? (muted ? onColour : colour.brighter(0.45f)) : steelEdge;
    g.setColour(outline);
    // true counts focus held by a child; a focused outline is 2 px wide instead of 1.
    g.drawRoundedRectangle(body, buttonCorner, focusLineWidth(button.hasKeyboardFocus(true)));
}

void StripLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    if (!isMuted(button))
    {
        LookAndFeel_V4::drawButtonText(g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    g.setColour(secondaryText);
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawFittedText(button.getButtonText(), button.getLocalBounds().reduced(4, 2), juce::Justification::centred, 1);
}

void StripLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (!isMuted(button))
    {
        LookAndFeel_V4::drawToggleButton(g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    g.setColour(raisedSteel);
    g.fillRoundedRectangle(insetBody(button.getLocalBounds().toFloat()), buttonCorner);

    const auto height = static_cast<float>(button.getHeight());
    // The font and the box scale with the height up to a cap. A height of 16 gives a 12 px font, a
    // 13.2 px box at y 1.4, and text starting 23 px from the left.
    const auto fontSize = std::min(0.75f * height, 15.0f);
    const auto tickSize = 1.1f * fontSize;
    // The box is drawn with enabled set to false but with the real toggle state, so the tick still
    // shows.
    drawTickBox(g, button, 4.0f, (height - tickSize) / 2.0f, tickSize, tickSize, button.getToggleState(), false, false,
                false);

    g.setColour(secondaryText);
    g.setFont(makeFont(fontSize));
    g.drawFittedText(button.getButtonText(),
                     button.getLocalBounds().withTrimmedLeft(juce::roundToInt(tickSize) + 10).withTrimmedRight(2),
                     juce::Justification::centredLeft, 1);
}

// The button-area and pressed arguments are ignored. The chevron sits at fixed offsets, 10 to 18
// px in from the right edge and 4 px tall about the middle.
void StripLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const auto body = insetBody({ w, h });

    g.setColour(chassisBlack.brighter(0.08f));
    g.fillRoundedRectangle(body, buttonCorner);

    const auto focused = box.hasKeyboardFocus(true);
    // Focus held by the box or by a child turns the outline cyan and 2 px wide.
    g.setColour(focused ? systemCyan : steelEdge);
    g.drawRoundedRectangle(body, buttonCorner, focusLineWidth(focused));

    juce::Path chevron;
    chevron.startNewSubPath(w - 18.0f, h / 2.0f - 2.0f);
    chevron.lineTo(w - 14.0f, h / 2.0f + 2.0f);
    chevron.lineTo(w - 10.0f, h / 2.0f - 2.0f);
    g.setColour(systemCyan);
    g.strokePath(chevron, juce::PathStrokeType(1.7f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font StripLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return makeFont(12.0f, juce::Font::bold);
}

juce::Font StripLookAndFeel::getLabelFont(juce::Label& label)
{
    // Each label keeps the font it was given, rather than a look-and-feel default.
    return label.getFont();
}

void StripLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
{
    // Only vertical linear sliders get the fader look; every other linear style goes to the base.
    if (style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto accent = slider.findColour(juce::Slider::trackColourId);
    const auto cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    // There are 8 px margins at both ends; the span clamps at zero for sliders under 16 px tall.
    const auto top = static_cast<float>(y) + 8.0f;
    const auto bottom = static_cast<float>(y + height) - 8.0f;
    const auto span = std::max(0.0f, bottom - top);

    const juce::Rectangle<float> groove { cx - 5.0f, top, 10.0f, span };
    g.setColour(juce::Colours::black.withAlpha(0.82f));
    g.fillRoundedRectangle(groove, 4.0f);
    g.setColour(steelEdge.withAlpha(0.62f));
    g.drawRoundedRectangle(groove, 4.0f, 1.0f);

    g.setColour(secondaryText.withAlpha(0.46f));
    // Eleven ticks at tenths of the span, with the 0th, 5th and 10th longer at 13 px. Each pair
    // runs inward from 20 px on either side of the centre. A span of 100 puts them 10 px apart.
    for (int i = 0; i <= 10; ++i)
    {
        const auto ty = top + static_cast<float>(i) * span / 10.0f;
        const auto length = i % 5 == 0 ? 13.0f : 8.0f;
        g.drawLine(cx - 20.0f, ty, cx - 20.0f + length, ty, 1.0f);
        g.drawLine(cx + 20.0f - length, ty, cx + 20.0f, ty, 1.0f);
    }

    // The 42 by 24 cap is centred on sliderPos. Its halo is 4 px larger on each side, hence 50 by
    // 32.
    const juce::Rectangle<float> cap { cx - 21.0f, sliderPos - 12.0f, 42.0f, 24.0f };
    g.setColour(accent.withAlpha(0.18f));
    g.fillRoundedRectangle(cap.getX() - 4.0f, cap.getY() - 4.0f, 50.0f, 32.0f, 5.0f);

    g.setGradientFill(diagonalGradient({ 210, 216, 219 }, { 52, 60, 65 }, cap));
    g.fillRoundedRectangle(cap, 3.0f);

    g.setColour(primaryText.withAlpha(0.86f));
    g.drawHorizontalLine(juce::roundToInt(cap.getY() + 12.0f), cap.getX() + 5.0f, cap.getX() + 37.0f);

    g.setColour(accent);
    g.drawRoundedRectangle(cap, 3.0f, focusLineWidth(slider.hasKeyboardFocus(false)));
}

void StripLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    const auto size = static_cast<float>(std::min(width, height));
    const juce::Point<float> centre { static_cast<float>(x) + static_cast<float>(width) / 2.0f,
                                      static_cast<float>(y) + static_cast<float>(height) / 2.0f };
    // sliderPos is the proportion from 0 to 1 along the range, so 0.25 puts the pointer a quarter
    // of the way from startAngle to endAngle.
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);

    // A slider without the property yields a void var, which converts to false, so it gets the
    // console knob.
    if (static_cast<bool>(slider.getProperties()[artworkHitZoneProperty]))
        drawArtworkKnob(g, centre, size, angle, slider);
    else
        drawConsoleKnob(g, centre, size, startAngle, endAngle, angle, slider);
}

} // namespace tvo::plugin
