#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tvo::plugin
{

// Every editor font is made here, so that moving to JUCE's FontOptions (newer
// JUCE) touches this one function. Family: the JUCE default sans-serif.
inline juce::Font makeFont(float height, int styleFlags = juce::Font::plain)
{
    return juce::Font(height, styleFlags);
}

} // namespace tvo::plugin
