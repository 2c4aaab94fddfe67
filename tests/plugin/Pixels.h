#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tvo::plugin::test
{

// Colours read back from a drawing match within a few steps per channel:
// anti-aliasing and unpremultiplying round.
inline testing::AssertionResult near(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.getRed(), expected.getRed()) && close(actual.getGreen(), expected.getGreen())
        && close(actual.getBlue(), expected.getBlue()) && close(actual.getAlpha(), expected.getAlpha()))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "colour " << actual.toDisplayString(true) << ", expected "
                                       << expected.toDisplayString(true);
}

inline int countDrawnPixels(const juce::Image& image)
{
    int drawn = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            drawn += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return drawn;
}

// What a component paints on a transparent ground, magnified so that a point
// of its drawing can be read back without the blur of its edges.
struct Snapshot
{
    juce::Image image;
    float scale;

    // The pixel that holds point (x, y) of the component.
    juce::Colour at(float x, float y) const
    {
        return image.getPixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
    }
};

inline Snapshot snapshotOf(juce::Component& component, float scale = 4.0f)
{
    return { component.createComponentSnapshot(component.getLocalBounds(), true, scale), scale };
}

} // namespace tvo::plugin::test
