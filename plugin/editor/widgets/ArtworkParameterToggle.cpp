/*
 * A transparent button laid over a switch painted in the artwork, with its toggle state bound to
 * one parameter through a ButtonAttachment. paintButton draws nothing while the button is off and
 * idle. When it is on, it adds a cyan tint and outline, and while it is hovered, pressed or
 * focused it adds a light inner ring.
 */
#include "plugin/editor/widgets/ArtworkParameterToggle.h"

#include "plugin/editor/widgets/ArtworkButtonState.h"
#include "plugin/editor/widgets/ControlSetup.h"
#include "plugin/editor/Palette.h"

namespace tvo::plugin
{

ArtworkParameterToggle::ArtworkParameterToggle(juce::AudioProcessorValueTreeState& tree,
                                               const juce::String& parameterId, const juce::String& title,
                                               const juce::String& componentId)
    : juce::Button(title)
{
    controls::setUpAccessibleWidget(*this, title, "Toggle");
    setComponentID(componentId);
    // Clicking flips the toggle state. The attachment made on the next line carries each flip to
    // the parameter and sets the button from the parameter's current value.
    setClickingTogglesState(true);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, parameterId, *this);
}

ArtworkParameterToggle::~ArtworkParameterToggle() = default;

void ArtworkParameterToggle::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                         bool shouldDrawButtonAsDown)
{
    const auto area = getLocalBounds().toFloat().reduced(1.0f);
    if (getToggleState())
    {
        g.setColour(systemCyan.withAlpha(0.17f));
        g.fillRoundedRectangle(area, 6.0f);
        g.setColour(systemCyan);
        g.drawRoundedRectangle(area, 6.0f, 2.0f);
    }

    // This ring is drawn after the tint, so it stays visible over an engaged switch. It is thicker
    // while the button is pressed.
    if (showsInteractionRing(*this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown))
    {
        g.setColour(primaryText.withAlpha(0.86f));
        g.drawRoundedRectangle(area.reduced(2.0f), 5.0f, shouldDrawButtonAsDown ? 2.0f : 1.0f);
    }
}

} // namespace tvo::plugin
