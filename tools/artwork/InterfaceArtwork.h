#pragma once

// The interface picture: the whole channel strip as hardware, 1672 x 941 RGB,
// with every live control's place taken from plugin/editor/ArtworkGeometry.h.

#include <juce_graphics/juce_graphics.h>

namespace tvo::artwork
{

juce::Image drawInterfaceArtwork();

} // namespace tvo::artwork
