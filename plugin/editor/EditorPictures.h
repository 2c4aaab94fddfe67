#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tvo::plugin
{

// The three pictures the editor shows. A picture that does not decode stays
// an invalid image; the editor then does without it (without the interface
// artwork it falls back to its console layout).
struct EditorPictures
{
    juce::Image interfaceArtwork; // 1672 x 941
    juce::Image logo;             // 2172 x 724, with alpha
    juce::Image footer;           // 525 x 350

    // Decoded from the arrays embedded in the plug-in.
    static EditorPictures decodeEmbedded();
};

} // namespace tvo::plugin
