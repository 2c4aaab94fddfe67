#pragma once

// The maker's logo: an emblem and the "SOLVARIK" wordmark on a transparent
// ground, 2172 x 724 ARGB (3:1), light enough to read on the dark logo plate.

#include <juce_graphics/juce_graphics.h>

namespace tvo::artwork
{

juce::Image drawLogo();

} // namespace tvo::artwork
