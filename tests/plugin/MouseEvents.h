#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin::test
{

// A left-button mouse event at a point of the target, as the desktop's main
// mouse source would deliver it.
inline juce::MouseEvent mouseEventAt(juce::Component& target, juce::Point<float> position, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             position,
             now,
             clicks,
             false };
}

// Presses and releases the mouse over the middle of a button: the click runs
// at once, as it does under a real mouse (a disabled button ignores it).
inline void click(juce::Button& button)
{
    const auto event = mouseEventAt(button, button.getLocalBounds().getCentre().toFloat(), 1);
    juce::Component& target = button; // the button's own handlers are protected
    target.mouseDown(event);
    target.mouseUp(event);
}

} // namespace tvo::plugin::test
