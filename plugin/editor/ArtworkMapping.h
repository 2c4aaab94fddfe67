#pragma once

#include "plugin/editor/ArtworkGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// Widgets over the interface artwork keep their zones in pixels of the artwork
// (1672 x 941). The editor stretches the artwork over its whole window, so a
// zone maps onto the parent's pixels by one scale per axis and then into the
// widget's own pixels by its position in the parent.
struct ArtworkMapping
{
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float originX = 0.0f;
    float originY = 0.0f;

    // The mapping for a widget in its current parent; the identity without one.
    static ArtworkMapping forComponent(const juce::Component& component)
    {
        ArtworkMapping mapping;
        if (const auto* parent = component.getParentComponent())
        {
            mapping.scaleX = static_cast<float>(parent->getWidth()) / artwork::artworkWidth;
            mapping.scaleY = static_cast<float>(parent->getHeight()) / artwork::artworkHeight;
            mapping.originX = static_cast<float>(component.getX());
            mapping.originY = static_cast<float>(component.getY());
        }
        return mapping;
    }

    // Position and size mapped each on its own.
    juce::Rectangle<float> map(juce::Rectangle<float> zone) const
    {
        return { zone.getX() * scaleX - originX, zone.getY() * scaleY - originY, zone.getWidth() * scaleX,
                 zone.getHeight() * scaleY };
    }

    // The same mapping as a transform, for drawing artwork pixels in place.
    juce::AffineTransform toTransform() const
    {
        return juce::AffineTransform::scale(scaleX, scaleY).translated(-originX, -originY);
    }
};

// A rectangle of the artwork geometry as JUCE takes it.
inline juce::Rectangle<float> toRectangle(const artwork::Rect& rect)
{
    return { rect.x, rect.y, rect.width, rect.height };
}

} // namespace tvo::plugin
