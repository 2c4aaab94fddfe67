/*
 * Paints the whole faceplate artwork into one RGB software image: a dark gradient chassis with
 * raised plates, then film grain, then screws, the header, the response screen, the equaliser row,
 * the compressor and distortion plates and the footer over it. The fixed plate rectangles here are
 * in artwork pixels, while every control position comes from the geo rectangles, so wells, knob
 * seats and scales line up with those zones. Each knob is built the same way: scaleFor sizes a
 * KnobScale from the hit zone's width, and drawKnob lays the seat, that scale and a readout well.
 * Later sections paint over earlier ones wherever they overlap, so the call order in
 * drawInterfaceArtwork sets the stacking.
 */
#include "tools/artwork/InterfaceArtwork.h"

#include "plugin/editor/ArtworkGeometry.h"
#include "tools/artwork/ArtworkStyle.h"
#include "tools/artwork/KnobScale.h"
#include "tools/artwork/ModuleEmblem.h"
#include "tools/artwork/ScaleRanges.h"

#include <cmath>

namespace tvo::artwork
{
namespace
{
namespace geo = plugin::artwork;

// Faceplate sections, in artwork pixels.
const juce::Rectangle<float> headerPlate { 10.0f, 8.0f, 1652.0f, 188.0f };
// Not in drawChassis's plate list: drawScreen sinks this rectangle as a well instead of raising it
// as a plate.
const juce::Rectangle<float> screenHousing { 14.0f, 201.0f, 1644.0f, 197.0f };
const juce::Rectangle<float> equaliserPlate { 10.0f, 402.0f, 1652.0f, 191.0f };
const juce::Rectangle<float> compressorPlate { 10.0f, 597.0f, 1042.0f, 212.0f };
const juce::Rectangle<float> distortionPlate { 1058.0f, 597.0f, 604.0f, 212.0f };
const juce::Rectangle<float> footerPlate { 10.0f, 814.0f, 1652.0f, 120.0f };
// Corner radius shared by every plate drawChassis raises.
constexpr float plateCorner = 12.0f;

// Returns first, first + step, ... up to last, with last included; the step * 1e-6 slack keeps the
// end value when summed steps land a hair above it. For example, stepsFrom(0, 18, 1.5) gives 13
// values, 0 to 18. If first > last the result is empty, and step must be positive for the loop to
// end.
std::vector<double> stepsFrom(double first, double last, double step)
{
    std::vector<double> values;
    for (double v = first; v <= last + step * 1e-6; v += step)
        values.push_back(v);
    return values;
}

// Centre of a geo rectangle as a JUCE point, the pivot every knob scale is drawn around.
juce::Point<float> centreOf(const geo::Rect& r)
{
    return { r.centreX(), r.centreY() };
}

// A scale around a knob of this hit zone, just outside its collar.
KnobScale scaleFor(const geo::Rect& hit, ScaleRange range, std::vector<double> ticks, std::vector<double> majors,
                   std::vector<ScaleLabel> labels, juce::Colour colour)
{
    // The knob radius is taken as half the hit zone's width, and every scale size scales from it.
    // For example, width 100 gives r = 50, so innerRadius 56.5, length max(4.5, 5.5) = 5.5,
    // labelGap max(8, 10) = 10 and labelHeight 11, because 12 is used only when r is above 50.
    const auto r = hit.width * 0.5f;
    KnobScale scale;
    scale.range = range;
    scale.ticks = std::move(ticks);
    scale.majorTicks = std::move(majors);
    scale.labels = std::move(labels);
    scale.tickColour = colour;
    scale.innerRadius = r * 1.13f;
    scale.length = juce::jmax(4.5f, r * 0.11f);
    scale.labelGap = juce::jmax(8.0f, r * 0.2f);
    scale.labelHeight = r > 50.0f ? 12.0f : 11.0f;
    return scale;
}

// Seat first, scale second, so the ticks paint over the seat's edge; a knob whose readout zone is
// empty gets no readout well.
void drawKnob(juce::Graphics& g, const geo::KnobZones& zones, const KnobScale& scale, juce::Colour accent)
{
    drawKnobSeat(g, zones.hit, accent);
    drawKnobScale(g, centreOf(zones.hit), scale);
    if (! zones.readout.isEmpty())
        drawWell(g, toJuce(zones.readout).expanded(3.0f), 7.0f);
}

// -------------------------------------------------------------------------------------------------
// Chassis

void drawChassis(juce::Graphics& g, juce::Rectangle<float> bounds)
{
    // A vertical gradient from top to bottom of the whole image, under every plate.
    g.setGradientFill(juce::ColourGradient(juce::Colour(22, 27, 31), 0.0f, 0.0f, juce::Colour(10, 13, 16), 0.0f,
                                           bounds.getBottom(), false));
    g.fillRect(bounds);
    // Plates go on after the background fill so their edges show against it.
    for (const auto& plate : { headerPlate, equaliserPlate, compressorPlate, distortionPlate, footerPlate })
        drawPlate(g, plate, plateCorner);
}

void drawPlateScrews(juce::Graphics& g)
{
    // Puts a screw inset from each of a plate's four corners, each turned by a different offset
    // from the base angle so the slots do not line up.
    const auto screwsAt = [&g](juce::Rectangle<float> plate, float inset, float angle)
    {
        drawScrew(g, { plate.getX() + inset, plate.getY() + inset }, 4.5f, angle);
        drawScrew(g, { plate.getRight() - inset, plate.getY() + inset }, 4.5f, angle + 0.9f);
        drawScrew(g, { plate.getX() + inset, plate.getBottom() - inset }, 4.5f, angle + 2.1f);
        drawScrew(g, { plate.getRight() - inset, plate.getBottom() - inset }, 4.5f, angle + 0.4f);
    };
    screwsAt(headerPlate, 12.0f, 0.3f);
    screwsAt(footerPlate, 12.0f, 1.2f);
    // The equaliser, compressor and distortion plates get screws only at their bottom outer
    // corners: both for the equaliser, bottom left for the compressor, bottom right for the
    // distortion plate.
    drawScrew(g, { equaliserPlate.getX() + 12.0f, equaliserPlate.getBottom() - 12.0f }, 4.5f, 2.6f);
    drawScrew(g, { equaliserPlate.getRight() - 12.0f, equaliserPlate.getBottom() - 12.0f }, 4.5f, 0.7f);
    drawScrew(g, { compressorPlate.getX() + 12.0f, compressorPlate.getBottom() - 12.0f }, 4.5f, 1.7f);
    drawScrew(g, { distortionPlate.getRight() - 12.0f, distortionPlate.getBottom() - 12.0f }, 4.5f, 0.2f);
}

void drawDivider(juce::Graphics& g, float x, float top, float bottom)
{
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.drawLine(x, top, x, bottom, 1.2f);
    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.drawLine(x + 1.2f, top, x + 1.2f, bottom, 1.0f);
}

// A legend over a group of knobs: the name in the accent colour with rules
// running out to both sides.
void drawBracketLegend(juce::Graphics& g, const juce::String& text, float left, float right, float y, juce::Colour accent)
{
    // The 16 px added to the text width leaves 8 px clear on each side, where the two rules stop
    // short of the name.
    const auto font = legendFont(13.0f, 0.18f);
    const auto textWidth = font.getStringWidthFloat(text) + 16.0f;
    const auto centre = (left + right) * 0.5f;
    g.setColour(accent.withAlpha(0.55f));
    g.drawLine(left, y, centre - textWidth * 0.5f, y, 1.2f);
    g.drawLine(centre + textWidth * 0.5f, y, right, y, 1.2f);
    // Short 5 px drops at both ends turn the rule into a bracket over the knob group.
    g.drawLine(left, y, left, y + 5.0f, 1.2f);
    g.drawLine(right, y, right, y + 5.0f, 1.2f);
    g.setFont(font);
    g.setColour(accent.withAlpha(0.22f));
    // Two faint copies 1 px left and right of centre act as a glow behind the bright name drawn
    // next.
    for (const auto dx : { -1.0f, 1.0f })
        g.drawText(text, juce::Rectangle<float>(textWidth, 18.0f).withCentre({ centre + dx, y }), juce::Justification::centred,
                   false);
    g.setColour(accent.brighter(0.25f));
    g.drawText(text, juce::Rectangle<float>(textWidth, 18.0f).withCentre({ centre, y }), juce::Justification::centred, false);
}

// The light legend plates of the compressor window, matching its live captions.
void drawLegendChip(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    // Flat fill with black bold text, with no well or border.
    g.setColour(palette::legendChip);
    g.fillRect(area);
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font("DejaVu Sans", 11.0f, juce::Font::bold));
    g.drawText(text, area, juce::Justification::centred, false);
}

// A module's on/off badge: its emblem lit, and its legend underneath.
void drawModuleBadge(juce::Graphics& g, const geo::Rect& zone, Emblem emblem, juce::Colour accent, const juce::String& legend)
{
    drawModuleEmblem(g, zone, emblem, accent);
    // The legend box is 40 px wider than the emblem zone and centred on it, 14 px under its
    // bottom, so longer legends fit.
    drawLegend(g, legend, { zone.x - 20.0f, zone.bottom() + 14.0f, zone.width + 40.0f, 14.0f }, palette::secondaryText, 10.0f,
               juce::Justification::centred, 0.2f);
}

// -------------------------------------------------------------------------------------------------
// Header

// The same 36 segments as the live peak meter, all unlit, and a dB scale under it.
void drawMeterSlot(juce::Graphics& g, const geo::Rect& slot, const juce::String& caption,
                   std::initializer_list<int> marks)
{
    // The well is drawn 4 px outside the slot and the dark segment bed 2 by 1.5 px inside it, so a
    // rim of well shows around the segments.
    const auto bounds = toJuce(slot);
    drawWell(g, bounds.expanded(4.0f, 4.0f), 5.0f);

    const auto area = bounds.reduced(2.0f, 1.5f);
    g.setColour(juce::Colour(6, 13, 17));
    g.fillRoundedRectangle(area, 2.5f);
    constexpr int segments = 36;
    // The gap is 0.32% of the width but never under 1 px; the 35 gaps are taken out first and the
    // rest split into 36 segments. For example, a 400 px area gives gap 1.28 and segments of (400
    // - 44.8) / 36 ≈ 9.87 px.
    const auto gap = juce::jmax(0.0032f * area.getWidth(), 1.0f);
    const auto segmentWidth = (area.getWidth() - (segments - 1) * gap) / segments;
    for (int i = 0; i < segments; ++i)
    {
        // Segments 0 to 30 are cyan, 31 to 33 amber and 34 and 35 red, all at 11% alpha so they
        // look unlit.
        const auto colour = i <= 30 ? palette::systemCyan : (i <= 33 ? juce::Colour(255, 190, 48) : juce::Colour(255, 77, 67));
        g.setColour(colour.withAlpha(0.11f));
        g.fillRoundedRectangle(area.getX() + (float) i * (segmentWidth + gap), area.getY(), segmentWidth, area.getHeight(),
                               1.0f);
    }

    drawLegend(g, caption, { bounds.getX() - 2.0f, bounds.getY() - 22.0f, 120.0f, 14.0f }, palette::primaryText.withAlpha(0.9f),
               11.5f, juce::Justification::centredLeft, 0.16f);
    drawLegend(g, "dBFS", { bounds.getRight() - 60.0f, bounds.getY() - 22.0f, 62.0f, 14.0f }, palette::secondaryText, 9.5f,
               juce::Justification::centredRight);

    const auto font = legendFont(9.5f, 0.0f);
    g.setFont(font);
    for (const auto db : marks)
    {
        // Maps -60 dB to the area's left edge and 0 dB to its right, linearly: -12 lands at 48/60
        // = 0.8 of the width. A mark outside -60..0 would fall outside the meter.
        const auto x = area.getX() + area.getWidth() * (float) (db + 60) / 60.0f;
        // Marks at -2 dB and above are red and from -7 up amber, so with the marks passed here 0
        // is red, -6 amber and the rest grey.
        const auto colour = db >= -2 ? juce::Colour(255, 110, 96) : (db >= -7 ? juce::Colour(255, 196, 80) : palette::secondaryText);
        g.setColour(colour.withAlpha(0.85f));
        g.drawLine(x, bounds.getBottom() + 5.0f, x, bounds.getBottom() + 8.5f, 1.0f);
        g.drawText(juce::String(db), juce::Rectangle<float>(30.0f, 12.0f).withCentre({ x, bounds.getBottom() + 15.5f }),
                   juce::Justification::centred, false);
    }
}

void drawPhaseSwitch(juce::Graphics& g)
{
    // Well, then a steel-to-black cap with a top highlight and dark outline, then the polarity
    // sign, the lamp and the legend above.
    const auto bounds = toJuce(geo::phaseInvertSwitch);
    drawWell(g, bounds.expanded(3.0f), 9.0f);
    const auto cap = bounds.reduced(2.0f);
    g.setGradientFill(juce::ColourGradient(palette::raisedSteel.brighter(0.25f), cap.getX(), cap.getY(),
                                           palette::chassisBlack.brighter(0.1f), cap.getX(), cap.getBottom(), false));
    g.fillRoundedRectangle(cap, 6.0f);
    g.setColour(juce::Colours::white.withAlpha(0.14f));
    g.drawLine(cap.getX() + 6.0f, cap.getY() + 1.0f, cap.getRight() - 6.0f, cap.getY() + 1.0f, 1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(cap, 6.0f, 1.0f);

    // The polarity sign: a circle struck through.
    const juce::Point<float> centre { cap.getCentreX(), cap.getCentreY() + 3.0f };
    // The ring is 17 px across, but the strike runs 10 px each way from centre along the diagonal,
    // so it passes beyond the ring.
    const auto ring = juce::Rectangle<float>(17.0f, 17.0f).withCentre(centre);
    g.setColour(palette::secondaryText);
    g.drawEllipse(ring, 1.8f);
    g.drawLine(centre.x - 10.0f, centre.y + 10.0f, centre.x + 10.0f, centre.y - 10.0f, 1.8f);

    // Unlit lamp.
    const auto lamp = juce::Rectangle<float>(10.0f, 3.0f).withCentre({ cap.getCentreX(), cap.getY() + 6.0f });
    // Dark teal fill with a black edge so the lamp reads as off.
    g.setColour(juce::Colour(8, 40, 42));
    g.fillRoundedRectangle(lamp, 1.5f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(lamp, 1.5f, 0.6f);

    drawLegend(g, "PHASE", { bounds.getX() - 15.0f, bounds.getY() - 20.0f, bounds.getWidth() + 30.0f, 14.0f },
               palette::primaryText.withAlpha(0.9f), 11.0f, juce::Justification::centred, 0.16f);
}

void drawTitle(juce::Graphics& g)
{
    const auto titleFont = juce::Font("DejaVu Sans", 34.0f, juce::Font::bold | juce::Font::italic).withExtraKerningFactor(0.02f);
    const auto slashFont = juce::Font("DejaVu Sans", 30.0f, juce::Font::bold);
    const auto subtitleFont = legendFont(12.0f, 0.3f);
    const juce::String title { "Tarvo's Zuzuz" }, slash { "/" }, subtitle { "CHANNEL STRIP" };

    // All three pieces are measured first so the whole run can be centred on x = 890 before any of
    // it is drawn.
    const auto titleWidth = titleFont.getStringWidthFloat(title);
    // The slash gets 18 px of padding; it is drawn 8 px into that space, leaving 10 px before the
    // subtitle.
    const auto slashWidth = slashFont.getStringWidthFloat(slash) + 18.0f;
    const auto subtitleWidth = subtitleFont.getStringWidthFloat(subtitle);
    const auto total = titleWidth + slashWidth + subtitleWidth;
    auto x = 890.0f - total * 0.5f;
    constexpr float baseline = 66.0f;

    g.setFont(titleFont);
    // A black shadow 1 px right and 2 px down is drawn before the title itself.
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawSingleLineText(title, juce::roundToInt(x + 1.0f), juce::roundToInt(baseline + 2.0f));
    g.setColour(palette::primaryText);
    g.drawSingleLineText(title, juce::roundToInt(x), juce::roundToInt(baseline));
    x += titleWidth;

    g.setFont(slashFont);
    g.setColour(palette::systemCyan.withAlpha(0.25f));
    // A faint cyan copy 1 px right and 1 px lower than the main slash gives it a soft edge.
    g.drawSingleLineText(slash, juce::roundToInt(x + 9.0f), juce::roundToInt(baseline), juce::Justification::left);
    g.setColour(palette::systemCyan);
    g.drawSingleLineText(slash, juce::roundToInt(x + 8.0f), juce::roundToInt(baseline - 1.0f));
    x += slashWidth;

    g.setFont(subtitleFont);
    g.setColour(palette::secondaryText);
    // The subtitle sits 4 px above the shared baseline, using its own smaller font.
    g.drawSingleLineText(subtitle, juce::roundToInt(x), juce::roundToInt(baseline - 4.0f));
}

void drawHeader(juce::Graphics& g)
{
    const auto cyan = palette::systemCyan;

    // Input trim and output gain.
    drawKnob(g, geo::inputTrimKnob,
             scaleFor(geo::inputTrimKnob.hit, scaleRangeOf("input.trim_db"), stepsFrom(-24, 24, 3), { -24, -12, 0, 12, 24 },
                      { { -24, "-24" }, { 0, "0" }, { 24, "+24" } }, palette::secondaryText),
             cyan);
    // Output gain ticks every 6 dB from -60 to +12 (13 ticks); majors every 12 come from the same
    // helper, giving -60, -48, -36, -24, -12, 0 and +12.
    drawKnob(g, geo::outputGainKnob,
             scaleFor(geo::outputGainKnob.hit, scaleRangeOf("output.gain_db"), stepsFrom(-60, 12, 6), stepsFrom(-60, 12, 12),
                      { { -60, "-60" }, { -24, "-24" }, { -12, "-12" }, { 0, "0" }, { 12, "+12" } }, palette::secondaryText),
             cyan);
    const auto legendUnder = [&g](const geo::Rect& hit, const juce::String& text)
    {
        drawLegend(g, text, { hit.centreX() - 45.0f, hit.bottom() + 12.0f, 90.0f, 16.0f }, palette::primaryText, 13.0f,
                   juce::Justification::centred, 0.2f);
        drawGlowLine(g, { hit.centreX() - 14.0f, hit.bottom() + 30.0f, hit.centreX() + 14.0f, hit.bottom() + 30.0f },
                     palette::systemCyan, 1.5f);
    };
    legendUnder(geo::inputTrimKnob.hit, "INPUT");
    legendUnder(geo::outputGainKnob.hit, "OUTPUT");

    // Logo plate: black glass in a steel bezel.
    const auto logoPlate = toJuce(geo::logo).expanded(12.0f, 8.0f);
    // Well, dark glass gradient, a gloss on the top half only that fades out by the centre line,
    // then a steel rim over all of it.
    drawWell(g, logoPlate.expanded(2.0f), 10.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(16, 22, 26), logoPlate.getX(), logoPlate.getY(),
                                           juce::Colour(3, 6, 8), logoPlate.getX(), logoPlate.getBottom(), false));
    g.fillRoundedRectangle(logoPlate, 8.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.07f), logoPlate.getX(), logoPlate.getY(),
                                           juce::Colours::white.withAlpha(0.0f), logoPlate.getX(),
                                           logoPlate.getCentreY(), false));
    g.fillRoundedRectangle(logoPlate.withHeight(logoPlate.getHeight() * 0.5f), 8.0f);
    g.setColour(palette::steelEdge.withAlpha(0.6f));
    g.drawRoundedRectangle(logoPlate, 8.0f, 1.0f);

    drawTitle(g);

    // Both meters use the same scale, but only the input meter marks -18.
    drawMeterSlot(g, geo::inputPeakMeter, "INPUT LEVEL", { -60, -48, -36, -24, -18, -12, -6, 0 });
    drawMeterSlot(g, geo::outputPeakMeter, "OUTPUT LEVEL", { -60, -48, -36, -24, -12, -6, 0 });

    // Preset selector recess.
    const auto preset = toJuce(geo::presetSelector);
    // The PRESET legend is right-justified in a box ending 12 px left of the selector, outside its
    // recess.
    drawWell(g, preset.expanded(5.0f), 8.0f);
    drawLegend(g, "PRESET", { preset.getX() - 88.0f, preset.getY(), 76.0f, preset.getHeight() },
               palette::primaryText.withAlpha(0.9f), 11.5f, juce::Justification::centredRight, 0.2f);

    drawPhaseSwitch(g);
}

// -------------------------------------------------------------------------------------------------
// Screen

juce::Path outlinePath(geo::Point start, const auto& segments, juce::AffineTransform toArtwork)
{
    // Joins the cubic segments from the start point and closes the outline, then maps it into
    // artwork pixels with the given transform.
    juce::Path path;
    path.startNewSubPath(start.x, start.y);
    for (const auto& s : segments)
        path.cubicTo(s.control1.x, s.control1.y, s.control2.x, s.control2.y, s.end.x, s.end.y);
    path.closeSubPath();
    path.applyTransform(toArtwork);
    return path;
}

void drawScreen(juce::Graphics& g)
{
    // The whole housing is a sunken well; its matte face is filled 3 px inside it next.
    drawWell(g, screenHousing, 18.0f, 1.4f);
    const auto screen = toJuce(geo::responseScreen);

    // Matte housing face between the housing's edge and the glass.
    g.setColour(juce::Colour(9, 12, 14));
    g.fillRoundedRectangle(screenHousing.reduced(3.0f), 15.0f);

    // Scaling by the screen's size and then translating by its origin means a segment point (0.5,
    // 0.5) lands at the screen's centre.
    const auto glass = outlinePath(geo::responseGlassStart, geo::responseGlassSegments,
                                   juce::AffineTransform::scale(screen.getWidth(), screen.getHeight())
                                       .translated(screen.getX(), screen.getY()));
    // Chrome lip around the glass.
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    // The 9 px black stroke goes first and the 3 px chrome stroke on top, so 3 px of dark shows on
    // each side of the chrome.
    g.strokePath(glass, juce::PathStrokeType(9.0f));
    g.setGradientFill(juce::ColourGradient(palette::steelEdge.brighter(0.4f), 0.0f, screen.getY(), palette::raisedSteel.darker(0.3f),
                                           0.0f, screen.getBottom(), false));
    g.strokePath(glass, juce::PathStrokeType(3.0f));

    // The glass itself, as the live display fills it, with a faint grid.
    g.setColour(juce::Colour(5, 12, 15));
    // Filling after the strokes hides their inner halves, so the lip shows only outside the glass.
    g.fillPath(glass);
    // The grid and sheen are clipped to the glass outline; restoreState drops the clip again so
    // later sections are not cut to it.
    g.saveState();
    g.reduceClipRegion(glass);
    g.setColour(palette::steelEdge.withAlpha(0.12f));
    // Vertical grid lines every 80 px starting 40 px in, horizontal ones every 30 px starting 30
    // px down.
    for (float x = screen.getX() + 40.0f; x < screen.getRight(); x += 80.0f)
        g.drawVerticalLine(juce::roundToInt(x), screen.getY(), screen.getBottom());
    for (float y = screen.getY() + 30.0f; y < screen.getBottom(); y += 30.0f)
        g.drawHorizontalLine(juce::roundToInt(y), screen.getX(), screen.getRight());
    // A white sheen over the top 70 px of the glass, fading to nothing.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.05f), 0.0f, screen.getY(),
                                           juce::Colours::white.withAlpha(0.0f), 0.0f, screen.getY() + 70.0f, false));
    g.fillRect(screen);
    g.restoreState();

    // Housing legend in the corner the glass leaves free.
    drawLegend(g, "RESPONSE", { screen.getX() + 10.0f, screen.getY() + 2.0f, 140.0f, 14.0f }, palette::secondaryText.withAlpha(0.8f),
               10.0f, juce::Justification::centredLeft, 0.25f);

    // The recess under the screen for the mid-band selector.
    const auto selector = toJuce(geo::midBandSelector);
    // The well is 4 by 3.5 px outside the selector zone, the same margin the equaliser's mid rules
    // measure from.
    drawWell(g, selector.expanded(4.0f, 3.5f), 7.0f);
}

// -------------------------------------------------------------------------------------------------
// Equaliser row

void drawKnobName(juce::Graphics& g, const geo::KnobZones& zones, const juce::String& name)
{
    // The name goes 3 px under the readout zone and 20 px wider on each side, so a knob's readout
    // zone positions its caption.
    const auto& r = zones.readout;
    drawLegend(g, name, { r.x - 20.0f, r.bottom() + 3.0f, r.width + 40.0f, 12.0f }, palette::secondaryText, 9.5f,
               juce::Justification::centred, 0.2f);
}

void drawEqualiser(juce::Graphics& g)
{
    drawSectionTitle(g, "EQUALISER", { 30.0f, 414.0f }, palette::systemCyan);
    drawModuleBadge(g, geo::equaliserBadge, Emblem::equaliser, palette::systemCyan, "EQ IN");
    // Dividers at x 316 and 1398 separate the band groups.
    drawDivider(g, 316.0f, 414.0f, 580.0f);
    drawDivider(g, 1398.0f, 414.0f, 580.0f);

    // Thirteen ticks every 3 dB from -18 to +18, majors every 6; gainScale copies both vectors
    // into each scale it builds, since scaleFor takes them by value.
    const auto gainTicks = stepsFrom(-18, 18, 3);
    const std::vector<double> gainMajors { -18, -12, -6, 0, 6, 12, 18 };
    const auto gainScale = [&](const geo::KnobZones& z, ScaleRange range)
    { return scaleFor(z.hit, range, gainTicks, gainMajors, { { -18, "-18" }, { 18, "+18" } }, palette::secondaryText); };

    // HIGH
    const auto violet = palette::highViolet;
    drawKnob(g, geo::highGainKnob, gainScale(geo::highGainKnob, scaleRangeOf("eq.high.gain_db")), violet);
    drawKnob(g, geo::highFrequencyKnob,
             scaleFor(geo::highFrequencyKnob.hit, scaleRangeOf("eq.high.frequency_hz"), { 1500, 2000, 3000, 4000, 5000, 7000, 10000, 15000, 20000 },
                      { 1500, 5000, 20000 }, { { 1500, "1.5k" }, { 20000, "20k" } }, palette::secondaryText),
             violet);
    drawBracketLegend(g, "HIGH", geo::highGainKnob.hit.x - 4.0f, geo::highFrequencyKnob.hit.right() + 4.0f, 416.0f, violet);

    // MID: the low-mid and high-mid pairs share these knobs; the frequency
    // knob carries both scales, low-mid inside in green, high-mid outside in cyan.
    drawKnob(g, geo::midGainKnob, gainScale(geo::midGainKnob, scaleRangeOf("eq.low_mid.gain_db")), palette::lowMidGreen);
    {
        // Drawn by hand rather than with drawKnob so the knob can carry two scales on one seat.
        const auto& hit = geo::midFrequencyKnob.hit;
        drawKnobSeat(g, hit, palette::lowMidGreen);
        auto lowMid = scaleFor(hit, scaleRangeOf("eq.low_mid.frequency_hz"), { 80, 100, 150, 200, 300, 500, 700, 1000, 1500, 2000, 3000 },
                               { 80, 3000 }, {}, palette::lowMidGreen.withAlpha(0.9f));
        // Low-mid is drawn at the standard radius; high-mid is then pushed 2 px past its outer
        // radius and given 80% of its tick length.
        drawKnobScale(g, centreOf(hit), lowMid);
        auto highMid = scaleFor(hit, scaleRangeOf("eq.high_mid.frequency_hz"), { 400, 500, 700, 1000, 1500, 2000, 3000, 5000, 7000, 10000, 12000 },
                                { 400, 12000 }, {}, palette::highMidCyan.withAlpha(0.9f));
        highMid.innerRadius = lowMid.outerRadius() + 2.0f;
        highMid.length = lowMid.length * 0.8f;
        drawKnobScale(g, centreOf(hit), highMid);
        // End values beside each end: high-mid above, low-mid below.
        drawEndLabelsBeside(g, centreOf(hit), highMid, "400", "12k", 14.0f, palette::highMidCyan);
        drawEndLabelsBeside(g, centreOf(hit), highMid, "80", "3k", 1.0f, palette::lowMidGreen);
        // The readout well comes last here, as drawKnob would draw it.
        drawWell(g, toJuce(geo::midFrequencyKnob.readout).expanded(3.0f), 7.0f);
    }
    // Rules beside the selector, green toward LOW MID, cyan toward HIGH MID.
    {
        // The rules are measured from the selector's recess, using the same margins drawScreen
        // gives it.
        const auto selector = toJuce(geo::midBandSelector).expanded(4.0f, 3.5f);
        // The same height as the bracket legends of the other groups.
        const auto y = 416.0f;
        g.setColour(palette::lowMidGreen.withAlpha(0.55f));
        // The green rule runs from the mid gain knob's left edge to 6 px short of the recess, with
        // a drop at its start; the cyan rule mirrors it out to the frequency knob's right edge.
        g.drawLine(geo::midGainKnob.hit.x - 4.0f, y, selector.getX() - 6.0f, y, 1.2f);
        g.drawLine(geo::midGainKnob.hit.x - 4.0f, y, geo::midGainKnob.hit.x - 4.0f, y + 5.0f, 1.2f);
        g.setColour(palette::highMidCyan.withAlpha(0.55f));
        g.drawLine(selector.getRight() + 6.0f, y, geo::midFrequencyKnob.hit.right() + 4.0f, y, 1.2f);
        g.drawLine(geo::midFrequencyKnob.hit.right() + 4.0f, y, geo::midFrequencyKnob.hit.right() + 4.0f, y + 5.0f, 1.2f);
    }

    // LOW
    const auto amber = palette::lowAmber;
    drawKnob(g, geo::lowGainKnob, gainScale(geo::lowGainKnob, scaleRangeOf("eq.low.gain_db")), amber);
    // Shared by the low frequency and high-pass knobs.
    const std::vector<double> lowTicks { 20, 30, 40, 50, 70, 100, 150, 200, 300, 500 };
    drawKnob(g, geo::lowFrequencyKnob,
             scaleFor(geo::lowFrequencyKnob.hit, scaleRangeOf("eq.low.frequency_hz"), lowTicks, { 20, 100, 500 }, { { 20, "20" }, { 500, "500" } },
                      palette::secondaryText),
             amber);
    drawBracketLegend(g, "LOW", geo::lowGainKnob.hit.x - 4.0f, geo::lowFrequencyKnob.hit.right() + 4.0f, 416.0f, amber);

    // HIGH-PASS: its readout sits close under the knob, so the end values go beside the ends.
    const auto highPassScale = scaleFor(geo::highPassFrequencyKnob.hit, scaleRangeOf("filter.hp.frequency_hz"), lowTicks, { 20, 100, 500 }, {},
                                        palette::secondaryText);
    // The scale is kept in a variable because drawEndLabelsBeside needs it after drawKnob; its
    // label list is empty, so only these beside-labels show.
    drawKnob(g, geo::highPassFrequencyKnob, highPassScale, palette::systemCyan);
    drawEndLabelsBeside(g, centreOf(geo::highPassFrequencyKnob.hit), highPassScale, "20", "500", 12.0f, palette::secondaryText);
    // The bracket extends 36 px past the knob on each side so it is wide enough for the longer
    // name.
    drawBracketLegend(g, "HIGH-PASS", geo::highPassFrequencyKnob.hit.x - 36.0f, geo::highPassFrequencyKnob.hit.right() + 36.0f,
                      416.0f, palette::systemCyan);

    // Each gain and frequency knob gets its caption under its readout zone.
    for (const auto* gain : { &geo::highGainKnob, &geo::midGainKnob, &geo::lowGainKnob })
        drawKnobName(g, *gain, "GAIN  dB");
    for (const auto* frequency :
         { &geo::highFrequencyKnob, &geo::midFrequencyKnob, &geo::lowFrequencyKnob, &geo::highPassFrequencyKnob })
        drawKnobName(g, *frequency, "FREQUENCY  Hz");
}

// -------------------------------------------------------------------------------------------------
// Compressor and distortion

void drawCompressor(juce::Graphics& g)
{
    // No label lists are passed below, so these scales draw ticks only.
    const auto violet = palette::highViolet;
    drawSectionTitle(g, "COMPRESSOR", { 30.0f, 609.0f }, violet);
    drawModuleBadge(g, geo::compressorBadge, Emblem::compressor, violet, "COMP IN");

    // End values are the window's own live labels; the artwork paints ticks only.
    drawKnob(g, geo::compressorThresholdKnob,
             scaleFor(geo::compressorThresholdKnob.hit, scaleRangeOf("comp.threshold_dbfs"), stepsFrom(-60, 0, 5), { -60, -30, 0 }, {},
                      palette::secondaryText),
             violet);
    // Makeup ticks every 3 dB from -12 to +24 (13 ticks), with majors at the ends and at +6, the
    // middle of that range.
    drawKnob(g, geo::compressorMakeupKnob,
             scaleFor(geo::compressorMakeupKnob.hit, scaleRangeOf("comp.makeup_db"), stepsFrom(-12, 24, 3), { -12, 6, 24 }, {},
                      palette::secondaryText),
             violet);

    // Caption blocks: the threshold's are live labels, the makeup's title is painted to match.
    const geo::Rect makeupTitle { geo::compressorMakeupValue.x, geo::compressorThresholdTitle.y, geo::compressorMakeupValue.width,
                                  geo::compressorThresholdTitle.height };
    // The makeup block takes its x and width from the makeup value zone and its y and height from
    // the threshold title, so both blocks line up. Each block is two title heights tall, with a
    // well around it and its lower half filled black.
    for (const auto& title : { geo::compressorThresholdTitle, makeupTitle })
    {
        const auto block = juce::Rectangle<float>(title.x, title.y, title.width, title.height * 2.0f);
        drawWell(g, block.expanded(3.0f), 4.0f);
        g.setColour(palette::chassisBlack);
        g.fillRect(block.withTrimmedTop(title.height));
    }
    // The chip covers the top half of the makeup block.
    drawLegendChip(g, "MAKEUP", toJuce(makeupTitle));

    // Gain-reduction meter: the lens sits in a bezel that follows its outline.
    const auto meter = toJuce(geo::compressorGainReduction);
    // The lens outline is scaled from its design size to the meter zone, then moved to the meter's
    // origin.
    const auto lens = outlinePath(geo::gainReductionLensStart, geo::gainReductionLensSegments,
                                  juce::AffineTransform::scale(meter.getWidth() / geo::gainReductionDesignWidth,
                                                               meter.getHeight() / geo::gainReductionDesignHeight)
                                      .translated(meter.getX(), meter.getY()));
    // The strokes go from widest to narrowest: a 16 px shadow shifted 2 px down, a 12 px steel
    // bezel and a 5 px black ring. The fill then hides their inner halves, leaving about 8, 6 and
    // 2.5 px outside the lens. A thin violet edge goes on last.
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.strokePath(lens, juce::PathStrokeType(16.0f), juce::AffineTransform::translation(0.0f, 2.0f));
    g.setGradientFill(juce::ColourGradient(palette::steelEdge.brighter(0.3f), 0.0f, meter.getY(), palette::chassisBlack, 0.0f,
                                           meter.getBottom(), false));
    g.strokePath(lens, juce::PathStrokeType(12.0f));
    g.setColour(juce::Colours::black.withAlpha(0.85f));
    g.strokePath(lens, juce::PathStrokeType(5.0f));
    g.setColour(juce::Colour(6, 8, 14));
    g.fillPath(lens);
    g.setColour(violet.withAlpha(0.5f));
    g.strokePath(lens, juce::PathStrokeType(1.5f));
    // The legend box is 240 px wide, centred on the meter, 1 px above its bottom.
    drawLegend(g, "GAIN REDUCTION  dB", { meter.getCentreX() - 120.0f, meter.getBottom() - 1.0f, 240.0f, 13.0f },
               palette::secondaryText, 10.0f, juce::Justification::centred, 0.25f);
}

void drawDistortion(juce::Graphics& g)
{
    const auto orange = palette::distortionOrange;
    // The title is placed 20 px in from the distortion plate, not at a fixed x.
    drawSectionTitle(g, "DISTORTION", { distortionPlate.getX() + 20.0f, 609.0f }, orange);
    drawModuleBadge(g, geo::distortionBadge, Emblem::distortion, orange, "DIST IN");
    drawDivider(g, 1490.0f, 640.0f, 790.0f);

    // Builds one distortion knob: a ticks-only scale, end values beside its ends, and a 90 by 18
    // name chip at y 749 centred under it.
    const auto knob = [&](const geo::KnobZones& z, ScaleRange range, std::vector<double> ticks, std::vector<double> majors,
                          const juce::String& low, const juce::String& high, const juce::String& name)
    {
        auto scale = scaleFor(z.hit, range, std::move(ticks), std::move(majors), {}, palette::secondaryText);
        drawKnob(g, z, scale, orange);
        // End values level with the compressor window's, clear of the legend chip below.
        drawEndLabelsBeside(g, centreOf(z.hit), scale, low, high, 2.0f, palette::secondaryText);
        drawLegendChip(g, name, { z.hit.centreX() - 45.0f, 749.0f, 90.0f, 18.0f });
    };
    // Drive ticks every 1.5 dB from 0 to 18 (13 ticks); amount ticks every 10 from 0 to 100 (11
    // ticks).
    knob(geo::driveKnob, scaleRangeOf("colour.input.drive_db"), stepsFrom(0, 18, 1.5), { 0, 9, 18 }, "0", "18", "DRIVE");
    knob(geo::amountKnob, scaleRangeOf("colour.input.amount"), stepsFrom(0, 100, 10), { 0, 50, 100 }, "0", "100", "AMOUNT");
    // Low cut uses the high-pass frequency range and the same ticks as the equaliser's high-pass
    // knob.
    knob(geo::lowCutKnob, scaleRangeOf("filter.hp.frequency_hz"), { 20, 30, 40, 50, 70, 100, 150, 200, 300, 500 }, { 20, 100, 500 }, "20", "500",
         "LOW CUT");
    // Unit legends sit at y 770, just below the name chips, which end at 767.
    drawLegend(g, "dB", { geo::driveKnob.hit.centreX() - 20.0f, 770.0f, 40.0f, 12.0f }, palette::secondaryText.withAlpha(0.7f), 9.5f);
    drawLegend(g, "%", { geo::amountKnob.hit.centreX() - 20.0f, 770.0f, 40.0f, 12.0f }, palette::secondaryText.withAlpha(0.7f), 9.5f);
    drawLegend(g, "Hz", { geo::lowCutKnob.hit.centreX() - 20.0f, 770.0f, 40.0f, 12.0f }, palette::secondaryText.withAlpha(0.7f), 9.5f);
}

// -------------------------------------------------------------------------------------------------
// Footer

void drawKeyBed(juce::Graphics& g, const geo::Rect& key)
{
    // A rounded well 3 px outside the key zone.
    drawWell(g, toJuce(key).expanded(3.0f), 11.0f);
}

void drawFooter(juce::Graphics& g)
{
    // Centres a group legend at y 826 over the span from left to right.
    const auto over = [&g](const juce::String& text, float left, float right)
    {
        drawLegend(g, text, { left, 826.0f, right - left, 14.0f }, palette::primaryText.withAlpha(0.9f), 11.0f,
                   juce::Justification::centred, 0.22f);
    };

    // Display keys 1 to 3.
    over("DISPLAY", geo::displayTargetKeys[0].x, geo::displayTargetKeys[2].right());
    // Indexed with the key index, so there must be at most three display keys; the DISPLAY legend
    // also reads keys 0 and 2.
    const char* targetNames[] { "COMP", "EQ", "DIST" };
    for (size_t i = 0; i < geo::displayTargetKeys.size(); ++i)
    {
        const auto& key = geo::displayTargetKeys[i];
        drawKeyBed(g, key);
        drawLegend(g, targetNames[i], { key.x - 6.0f, key.bottom() + 6.0f, key.width + 12.0f, 12.0f }, palette::secondaryText, 9.5f,
                   juce::Justification::centred, 0.15f);
    }

    // Power lamp at the left end.
    const juce::Point<float> lamp { 70.0f, 866.0f };
    // Three layers: a faint 16 px halo, a 7 px core and a 2.5 px white highlight 1 px up and left.
    g.setColour(palette::systemCyan.withAlpha(0.2f));
    g.fillEllipse(juce::Rectangle<float>(16.0f, 16.0f).withCentre(lamp));
    g.setColour(palette::systemCyan.withAlpha(0.9f));
    g.fillEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(lamp));
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.fillEllipse(juce::Rectangle<float>(2.5f, 2.5f).withCentre(lamp.translated(-1.0f, -1.0f)));
    drawLegend(g, "POWER", { 40.0f, 880.0f, 60.0f, 12.0f }, palette::secondaryText, 9.5f, juce::Justification::centred, 0.2f);

    // Listen panel recess.
    drawWell(g, toJuce(geo::listenPanel).expanded(4.0f), 25.0f);

    // Vent slots between the listen panel and the module keys.
    for (int row = 0; row < 7; ++row)
    {
        // Seven slots at 10 px pitch from y 838, each 4 px tall, with a faint highlight 0.8 px
        // below its bottom edge.
        const auto y = 838.0f + (float) row * 10.0f;
        const juce::Rectangle<float> slot { 776.0f, y, 92.0f, 4.0f };
        g.setColour(juce::Colours::black.withAlpha(0.85f));
        g.fillRoundedRectangle(slot, 2.0f);
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        g.drawLine(slot.getX() + 2.0f, slot.getBottom() + 0.8f, slot.getRight() - 2.0f, slot.getBottom() + 0.8f, 0.8f);
    }

    // Module keys; the EQ key shows its legend through its frame.
    over("MODULE", geo::moduleKeys[0].x, geo::moduleKeys[2].right());
    // Each module key gets a bed and a raised cap 1 px inside it, shaded from steel to black.
    for (const auto& key : geo::moduleKeys)
    {
        drawKeyBed(g, key);
        const auto cap = toJuce(key).reduced(1.0f);
        g.setGradientFill(juce::ColourGradient(palette::raisedSteel.darker(0.1f), cap.getX(), cap.getY(), palette::chassisBlack,
                                               cap.getX(), cap.getBottom(), false));
        g.fillRoundedRectangle(cap, 8.0f);
    }
    // The EQ key is the first module key; only it gets the open window.
    const auto eqKey = toJuce(geo::moduleKeys[0]);
    // The key's frame leaves this window open (the frame style of the live key).
    const auto window = eqKey.reduced(0.5f).withTrimmedLeft(10.0f).withTrimmedRight(10.0f).withTrimmedTop(9.0f).withTrimmedBottom(9.0f);
    g.setColour(juce::Colour(5, 11, 15));
    g.fillRoundedRectangle(window, 3.5f);
    g.setColour(palette::systemCyan.withAlpha(0.18f));
    // A faint cyan copy 1 px right of centre under the bright legend acts as glow.
    g.drawText("EQ", window.translated(1.0f, 0.0f), juce::Justification::centred, false);
    drawLegend(g, "EQ", window, juce::Colour(174, 255, 255), 15.0f, juce::Justification::centred, 0.1f);
    g.setColour(palette::systemCyan.withAlpha(0.6f));
    g.drawRoundedRectangle(window, 3.5f, 1.0f);

    // Comparison panel recess.
    drawWell(g, toJuce(geo::comparisonPanel).expanded(4.0f), 31.0f);
}

} // namespace

juce::Image drawInterfaceArtwork()
{
    // Image size comes from the geo artwork size, cut to whole pixels.
    const auto width = (int) geo::artworkWidth, height = (int) geo::artworkHeight;
    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    {
        // The first Graphics context is destroyed at the end of this block, so the chassis drawing
        // is done before addGrain alters the pixels.
        juce::Graphics g(image);
        drawChassis(g, image.getBounds().toFloat());
    }
    // Grain goes on after the chassis but before everything else, so it textures the plates and
    // background and lies under all later drawing.
    addGrain(image, 1.6f, 0x7a5e);
    {
        // Sections are drawn in this order; a later one paints over an earlier one wherever they
        // overlap.
        juce::Graphics g(image);
        drawPlateScrews(g);
        drawHeader(g);
        drawScreen(g);
        drawEqualiser(g);
        drawCompressor(g);
        drawDistortion(g);
        drawFooter(g);
    }
    return image;
}

} // namespace tvo::artwork
