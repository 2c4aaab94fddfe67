#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's eleven colours. Every surface is drawn in these, by name, so a
// shade changes in one place.
namespace tvo::plugin
{

inline const juce::Colour chassisBlack { 14, 18, 21 };
inline const juce::Colour panelGraphite { 23, 29, 33 };
inline const juce::Colour raisedSteel { 48, 56, 61 };
inline const juce::Colour steelEdge { 92, 104, 112 };
inline const juce::Colour primaryText { 238, 242, 244 };
inline const juce::Colour secondaryText { 167, 176, 181 };
inline const juce::Colour systemCyan { 39, 241, 244 };
inline const juce::Colour lowAmber { 255, 180, 42 };
inline const juce::Colour lowMidGreen { 107, 234, 98 };
inline const juce::Colour highMidCyan { 53, 222, 231 };
inline const juce::Colour highViolet { 215, 139, 255 };

} // namespace tvo::plugin
