#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// State handling that the artwork buttons share.

// A visual flag (selected, engaged, active) set by the editor's refresh:
// mirrored into the toggle state without notifying anyone, and repainted only
// when it changes, since the refresh sets it on every tick.
inline void setMirroredFlag(juce::Button& button, bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    button.setToggleState(value, juce::dontSendNotification);
    button.repaint();
}

// The ring drawn while the mouse is over or down on a button, or while it or a
// child holds the keyboard focus.
inline bool showsInteractionRing(const juce::Button& button, bool highlighted, bool down)
{
    return highlighted || down || button.hasKeyboardFocus(true);
}

} // namespace tvo::plugin
