#pragma once

// Colours, lettering and the small repeated shapes of the painted chassis:
// plates, wells, screws and silk-screened legends.

#include "plugin/editor/ArtworkGeometry.h"
#include "plugin/editor/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace tvo::artwork
{

// The editor's palette, so painted and live parts share one set of colours,
// and the two colours the artwork layout adds to it.
namespace palette
{
using plugin::chassisBlack;
using plugin::highMidCyan;
using plugin::highViolet;
using plugin::lowAmber;
using plugin::lowMidGreen;
using plugin::panelGraphite;
using plugin::primaryText;
using plugin::raisedSteel;
using plugin::secondaryText;
using plugin::steelEdge;
using plugin::systemCyan;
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
