#pragma once

// Colours, lettering and the small repeated shapes of the painted chassis:
// plates, wells, screws and silk-screened legends.

#include "plugin/ArtworkGeometry.h"

#include <juce_graphics/juce_graphics.h>

namespace tvo::artwork
{

// The editor's palette, so painted and live parts share one set of colours.
namespace palette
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
// The distortion window's knob rings.
inline const juce::Colour distortionOrange { 255, 171, 55 };
// The light legend chips of the compressor window.
inline const juce::Colour legendChip { 195, 200, 205 };
} // namespace palette

juce::Rectangle<float> toJuce(const plugin::artwork::Rect& r);

// Bold, slightly condensed and letter-spaced, as screen-printed legends are.
juce::Font legendFont(float height, float tracking = 0.08f);

void drawLegend(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
                float height, juce::Justification justification = juce::Justification::centred,
                float tracking = 0.08f);

// A section title: the legend in primary text with a short glowing accent bar
// under its first letters.
void drawSectionTitle(juce::Graphics& g, const juce::String& text, juce::Point<float> topLeft, juce::Colour accent);

// A raised faceplate section with bevelled edges.
void drawPlate(juce::Graphics& g, juce::Rectangle<float> area, float corner);

// A sunken well that a live component sits in.
void drawWell(juce::Graphics& g, juce::Rectangle<float> area, float corner, float depth = 1.0f);

void drawScrew(juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);

// A glowing line as the live widgets draw their accents.
void drawGlowLine(juce::Graphics& g, juce::Line<float> line, juce::Colour colour, float thickness);

// Fine noise over an opaque image, so large flat areas read as material.
void addGrain(juce::Image& image, float amount, juce::int64 seed);

} // namespace tvo::artwork
