/*
 * A JUCE Button that paints, from top to bottom, the word LISTEN, a metal knob body and a numbered
 * cap, plus a ring while hovered or pressed. A disabled button scales all its alphas by
 * disabledDim. The glow and cyan label need the button to be both active and enabled, while the
 * cap outline and white number follow active alone. setActive goes through setMirroredFlag, so the
 * active flag and the button's toggle state stay the same.
 */
#include "plugin/editor/widgets/StageAuditionKnob.h"

#include "plugin/editor/widgets/ArtworkButtonState.h"
#include "plugin/editor/widgets/ControlSetup.h"
#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"

#include <algorithm>

namespace tvo::plugin
{
namespace
{
constexpr float knobSize = 36.0f;
constexpr float capSize = 20.0f;
constexpr float capOffset = 8.0f;
// Alpha multiplier applied to every colour while the button is disabled.
constexpr float disabledDim = 0.62f;

void paintKnobBody(juce::Graphics& g, juce::Rectangle<float> knob, float dim, bool lit)
{
    // Two halos, 8 and 4 pixels beyond the knob, give the lit glow.
    if (lit)
    {
        g.setColour(systemCyan.withAlpha(0.13f));
        g.fillEllipse(knob.expanded(8.0f));
        g.setColour(systemCyan.withAlpha(0.28f));
        g.fillEllipse(knob.expanded(4.0f));
    }

    g.setColour(juce::Colours::black.withAlpha(0.82f));
    // Drop shadow offset 2 pixels down, painted before the body so the body covers all but its
    // lower rim.
    g.fillEllipse(knob.translated(0.0f, 2.0f));

    juce::ColourGradient body(juce::Colour(205, 214, 218).withAlpha(dim), knob.getTopLeft(),
                              juce::Colour(52, 61, 66).withAlpha(dim), knob.getBottomRight(), false);
    // Extra mid-tone stop at 46 % along the top-left to bottom-right gradient.
    body.addColour(0.46, juce::Colour(118, 130, 136).withAlpha(dim));
    g.setGradientFill(body);
    g.fillEllipse(knob);

    g.setColour(systemCyan.withAlpha(dim < 1.0f ? 0.34f : 1.0f));
    g.drawEllipse(knob, lit ? 2.2f : 1.25f);

    g.setColour(juce::Colours::black.withAlpha(0.72f));
    // The dark well sits 4 pixels inside the body, leaving a metal ring visible around it.
    g.fillEllipse(knob.reduced(4.0f));
}

void paintCap(juce::Graphics& g, juce::Rectangle<float> cap, float dim, bool lit, bool active, int number)
{
    // Radial gradient, since the last argument is true: it starts near the cap's top-left corner,
    // and the edge point sets the radius. The offsets assume the fixed 20-pixel cap.
    const auto centre = cap.getTopLeft().translated(4.0f, 2.0f);
    const auto edge = cap.getTopLeft().translated(18.0f, 20.0f);
    const auto inner = lit ? juce::Colour(30, 89, 96) : juce::Colour(48, 56, 61);
    g.setGradientFill(
        juce::ColourGradient(inner.withAlpha(dim), centre, juce::Colour(5, 8, 10).withAlpha(dim), edge, true));
    g.fillEllipse(cap);

    // Uses active rather than lit, so a disabled active button still shows its selected outline,
    // only dimmed.
    g.setColour((active ? systemCyan : steelEdge).withAlpha(0.86f * dim));
    g.drawEllipse(cap, active ? 1.8f : 0.8f);

    g.setColour(juce::Colours::white.withAlpha(0.28f * dim));
    // A 15-pixel ring inset 2.5 on each side of the 20-pixel cap, so it is centred.
    g.drawEllipse(cap.getX() + 2.5f, cap.getY() + 2.5f, 15.0f, 15.0f, 1.2f);

    g.setColour(active ? juce::Colours::white.withAlpha(dim) : secondaryText.withAlpha(0.82f * dim));
    g.setFont(makeFont(16.0f, juce::Font::bold));
    g.drawText(juce::String(number), cap, juce::Justification::centred, false);
}
} // namespace

StageAuditionKnob::StageAuditionKnob(const juce::String& title, const juce::String& componentId, int knobNumber)
    : juce::Button(title), number(knobNumber)
{
    controls::setUpAccessibleWidget(*this, title, "Select");
    setDescription(title + ". Click again to return to the full signal chain");
    setComponentID(componentId);
}

StageAuditionKnob::~StageAuditionKnob() = default;

void StageAuditionKnob::setActive(bool shouldBeActive)
{
    setMirroredFlag(*this, active, shouldBeActive);
}

void StageAuditionKnob::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto dim = isEnabled() ? 1.0f : disabledDim;
    const auto lit = active && isEnabled();

    const auto area = getLocalBounds().toFloat().reduced(2.0f, 1.5f);
    auto knobField = area;
    // The label row is at most 18 pixels, and the min keeps it inside a shorter button.
    const auto labelRow = knobField.removeFromTop(std::min(18.0f, area.getHeight()));

    g.setColour(lit ? systemCyan.withAlpha(0.96f * dim) : secondaryText.withAlpha(0.72f * dim));
    g.setFont(makeFont(9.5f, juce::Font::bold));
    g.drawText("LISTEN", labelRow.reduced(10.0f, 1.0f), juce::Justification::centred, false);

    // The knob is centred horizontally. Its top is 17 pixels above the field's centre, so the
    // 36-pixel knob's centre sits 1 pixel below the field's centre.
    const juce::Rectangle<float> knob { area.getCentreX() - knobSize / 2.0f,
                                        knobField.getCentreY() - 17.0f, knobSize, knobSize };
    paintKnobBody(g, knob, dim, lit);
    // 8 + 20 + 8 = 36, so the cap is centred on the knob.
    paintCap(g, { knob.getX() + capOffset, knob.getY() + capOffset, capSize, capSize }, dim, lit, active, number);

    if (showsInteractionRing(*this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown))
    {
        // The ring is brighter and thicker while the button is pressed than while it is only
        // highlighted.
        g.setColour(systemCyan.withAlpha((shouldDrawButtonAsDown ? 0.92f : 0.58f) * dim));
        g.drawEllipse(knob.expanded(5.0f), shouldDrawButtonAsDown ? 1.4f : 0.9f);
    }
}

} // namespace tvo::plugin
