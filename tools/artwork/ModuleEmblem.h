#pragma once

// The module emblems inside the on/off badges, drawn in their "on" look. When a
// module is off, the editor lays a dark plate over the badge and shows this
// artwork through it at low opacity, so the same emblem reads as unlit.

#include "plugin/editor/ArtworkGeometry.h"

#include <juce_graphics/juce_graphics.h>

namespace tvo::artwork
{

enum class Emblem
{
    equaliser,   // a bell over a flat line
    compressor,  // a transfer curve with its knee
    distortion   // a sine flattened at its peaks
};

void drawModuleEmblem(juce::Graphics& g, const plugin::artwork::Rect& zone, Emblem emblem, juce::Colour accent);

} // namespace tvo::artwork
