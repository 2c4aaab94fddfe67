#pragma once

// The footer picture: a calm, dark, low-contrast starfield with a faint nebula,
// 525 x 350. The editor shows it under the comparison panel, scaled to the
// panel's width and centred, so only the rows around the middle show.

#include <juce_graphics/juce_graphics.h>

namespace tvo::artwork
{

juce::Image drawFooterPicture();

} // namespace tvo::artwork
