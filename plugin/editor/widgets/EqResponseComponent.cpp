/*
 * Paints one of three pictures inside a glass-shaped artwork frame or a console screen: the
 * filter/EQ magnitude response, the static compressor curve, or a scrolling distortion waveform.
 * At construction it listens to every graph parameter; listener calls, which may arrive off the
 * message thread, only queue an async repaint. The curves are computed at paint time from the
 * processor's current filter/EQ and compressor configs. Distortion columns come from
 * pollTelemetry, which reads snapshots after a cursor and merges them into a history. The history
 * is dropped whenever the cursor's generation changes. The measured gain reduction is pushed in
 * separately.
 */
#include "plugin/editor/widgets/EqResponseComponent.h"

#include "plugin/editor/ArtworkGeometry.h"
#include "plugin/editor/Fonts.h"
#include "plugin/editor/Palette.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/editor/ResponseCurves.h"
#include "plugin/editor/ValueFormat.h"

#include "state/ParameterTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace tvo::plugin
{
namespace
{
// Every parameter that changes one of the three pictures.
constexpr std::array<std::string_view, 33> graphParameterIds {
    "global.quality",           "colour.input.enabled",     "colour.input.amount",   "filter.hp.enabled",
    "filter.hp.frequency_hz",   "filter.hp.slope",          "filter.lp.enabled",     "filter.lp.frequency_hz",
    "filter.lp.slope",          "eq.enabled",               "eq.mode",               "eq.low.frequency_hz",
    "eq.low.gain_db",           "eq.low.q",                 "eq.low.shelf_slope",    "eq.low.shape",
    "eq.low_mid.frequency_hz",  "eq.low_mid.gain_db",       "eq.low_mid.q",          "eq.high_mid.frequency_hz",
    "eq.high_mid.gain_db",      "eq.high_mid.q",            "eq.high.frequency_hz",  "eq.high.gain_db",
    "eq.high.q",                "eq.high.shelf_slope",      "eq.high.shape",         "comp.enabled",
    "comp.threshold_dbfs",      "comp.ratio",               "comp.knee_db",          "comp.makeup_db",
    "comp.mix",
};

// The static_assert below forces this to run at compile time, so the listener list is checked
// against the parameter table on every build.
consteval bool allInParameterTable()
{
    for (const auto id : graphParameterIds)
        static_cast<void>(state::parameterIndex(id)); // a misspelt identifier does not build
    return true;
}
static_assert(allInParameterTable());

constexpr const char* inputColourEnabledId = "colour.input.enabled";
constexpr const char* inputColourAmountId = "colour.input.amount";

juce::String toString(std::string_view id)
{
    // A string_view need not be null-terminated, so the string is built from the pointer and the
    // length.
    return juce::String(id.data(), id.size());
}

struct ModeText
{
    const char* title;
    const char* description;
};

constexpr std::array<ModeText, 3> modeTexts { {
    { "Filter and EQ response", "Linear response calculated from the active filter and EQ coefficients" },
    { "Compressor static input/output curve",
      "Static compressor curve including Mix and makeup. Separate measured applied reduction excludes makeup" },
    { "Distortion waveform",
      "Travelling post-distortion waveform. Height shows signal amplitude, colour shows measured nonlinear residue" },
} };

// An enumerator out of range reads as the first mode, as painting does.
const ModeText& textsOf(EqResponseComponent::DisplayMode mode)
{
    const auto index = static_cast<std::size_t>(mode);
    // The index is clamped, so an out-of-range mode reads as the first entry.
    return modeTexts[index < modeTexts.size() ? index : 0];
}

// The artwork look's glass ground.
const juce::Colour glassColour { 5, 12, 15 };

// Grid lines snap to whole pixels with halves away from zero; clip
// rectangles and waveform columns with halves to even.
int roundAwayFromZero(float value)
{
    // std::round takes halves away from zero, and nearbyint in the default rounding mode takes
    // them to even. For example, 2.5 becomes 3 here but 2 below.
    return static_cast<int>(std::round(value));
}

int roundHalfToEven(float value)
{
    return static_cast<int>(std::nearbyint(value));
}

juce::Rectangle<int> wholePixels(juce::Rectangle<float> r)
{
    return { roundHalfToEven(r.getX()), roundHalfToEven(r.getY()), roundHalfToEven(r.getWidth()),
             roundHalfToEven(r.getHeight()) };
}

// The plot with a band of `height` taken from its top (no more than it has).
juce::Rectangle<float> belowHeader(juce::Rectangle<float> plot, float height)
{
    // Clamping the header means trimming never leaves a negative height.
    const float header = std::min(height, plot.getHeight());
    return plot.withTrimmedTop(header);
}

juce::PathStrokeType curveStroke(float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
}

// Filter and EQ view ---------------------------------------------------------

constexpr int curvePointCount = 320;
constexpr double lowestHz = 20.0;
// This is the ratio of the top frequency to the bottom one. With log(hz / 20) / log(1000), 20 Hz
// maps to 0, 20 kHz to 1, and about 632 Hz to 0.5.
constexpr double frequencySpan = 1000.0; // 20 Hz to 20 kHz
// The level axis spans +-12 dB in the artwork look and +-18 dB on the console.
constexpr float artworkRangeDb = 12.0f;
constexpr float consoleRangeDb = 18.0f;

struct FrequencyLine
{
    double hz;
    // This label is always drawn in the artwork look. consoleLabel picks which lines get a
    // formatFrequency label on the console.
    const char* artworkLabel;
    bool consoleLabel;
};

constexpr std::array<FrequencyLine, 10> frequencyLines { {
    { 20.0, "20 Hz", true },
    { 50.0, "50", false },
    { 100.0, "100", true },
    { 200.0, "200", false },
    { 500.0, "500", false },
    { 1000.0, "1 k", true },
    { 2000.0, "2 k", false },
    { 5000.0, "5 k", false },
    { 10000.0, "10 k", true },
    { 20000.0, "20 kHz", true },
} };

constexpr std::array<float, 5> artworkLevelLines { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f };
constexpr std::array<float, 7> consoleLevelLines { -18.0f, -12.0f, -6.0f, 0.0f, 6.0f, 12.0f, 18.0f };

struct BandMarker
{
    // An index into the filter/EQ config's bands array.
    std::size_t band;
    juce::Colour colour;
};

// Plot coordinates of the response view: a logarithmic frequency axis and a
// symmetric level axis of +-range dB.
struct ResponseAxes
{
    juce::Rectangle<float> plot;
    float rangeDb;

    float x(double hz) const
    {
        return plot.getX()
               + plot.getWidth() * static_cast<float>(std::log(hz / lowestHz) / std::log(frequencySpan));
    }

    float y(float db) const
    {
        // -rangeDb maps to the bottom and +rangeDb to the top. With a 12 dB range, 0 dB lands
        // mid-height and +6 dB a quarter of the height down from the top.
        return plot.getBottom() - plot.getHeight() * (db + rangeDb) / (2.0f * rangeDb);
    }

    float clampedY(double db) const
    {
        // Clamping before converting keeps every curve point and band marker inside the plot.
        return y(static_cast<float>(std::clamp(db, static_cast<double>(-rangeDb), static_cast<double>(rangeDb))));
    }
};

juce::String levelLabel(float db)
{
    // A "+" is added only to positive values. Zero and negative values keep whatever formatGeneral
    // gives.
    return (db > 0.0f ? "+" : "") + formatGeneral(db);
}

// Compressor view -------------------------------------------------------------

constexpr double lowestLevelDb = -60.0;
// Both axes use the same fraction: -60 dB is 0, +24 dB is 1, and 0 dB is 60 / 84, about 0.714.
constexpr double levelSpanDb = 84.0; // -60 to +24 dBFS on both axes
constexpr std::array<double, 5> compressorGridDb { -60.0, -40.0, -20.0, 0.0, 24.0 };

float levelFraction(double db)
{
    return static_cast<float>((db - lowestLevelDb) / levelSpanDb);
}

// Distortion view -------------------------------------------------------------

const juce::Colour hotResidue { 255, 104, 35 };
} // namespace

// The telemetry cursor starts at the processor's current position.
EqResponseComponent::EqResponseComponent(PluginProcessor& owner)
    : processor(owner), tree(owner.valueTreeState), telemetryCursor(owner.distortionTelemetryCursor())
{
    setComponentID(componentId);
    setTitle(textsOf(displayMode).title);
    setDescription(textsOf(displayMode).description);
    setWantsKeyboardFocus(true);
    // Each of the 33 identifiers gets a listener, and the destructor removes the same set.
    for (const auto id : graphParameterIds)
        tree.addParameterListener(toString(id), this);
}

EqResponseComponent::~EqResponseComponent()
{
    // Drops any repaint a listener call has already queued before the listeners are removed.
    cancelPendingUpdate();
    for (const auto id : graphParameterIds)
        tree.removeParameterListener(toString(id), this);
}

void EqResponseComponent::setDisplayMode(DisplayMode mode)
{
    // Setting the same mode again returns early, with no accessibility update or repaint.
    if (mode == displayMode)
        return;
    displayMode = mode;
    setTitle(textsOf(mode).title);
    setDescription(textsOf(mode).description);
    repaint();
}

void EqResponseComponent::setArtworkMode(bool shouldUseArtworkLook)
{
    artworkMode = shouldUseArtworkLook;
    repaint();
}

void EqResponseComponent::pollTelemetry()
{
    // readDistortionTelemetryAfter advances the cursor. A changed generation means the stored
    // columns belong to an earlier stream, so they are cleared before the new snapshot is merged.
    const auto generation = telemetryCursor.generation;
    const auto snapshot = processor.readDistortionTelemetryAfter(telemetryCursor);
    if (telemetryCursor.generation != generation)
        history = {};
    setDistortionTelemetrySnapshot(snapshot);
}

void EqResponseComponent::setDistortionTelemetrySnapshot(const dsp::DistortionTelemetrySnapshot& snapshot)
{
    mergeIntoWaveformHistory(history, snapshot, distortionEnabled());
    repaint();
}

void EqResponseComponent::clearHistory()
{
    history = {};
    repaint();
}

void EqResponseComponent::setMeasuredGainReductionDb(float value)
{
    // NaN, infinite and negative values are stored as 0.
    gainReductionDb = std::isfinite(value) && value >= 0.0f ? value : 0.0f;
    repaint();
}

double EqResponseComponent::responseMagnitudeDb(double hz) const
{
    return filterEqResponseDb(processor.currentFilterEqConfig(), hz, processor.currentInternalSampleRate());
}

double EqResponseComponent::compressorOutputLevelDb(double inputDb) const
{
    return compressorCurveOutputDb(processor.currentCompressorConfig(), inputDb);
}

float EqResponseComponent::measuredGainReductionDb() const
{
    // A disabled compressor reports 0 whatever value was last stored.
    return processor.currentCompressorConfig().enabled ? gainReductionDb : 0.0f;
}

bool EqResponseComponent::distortionEnabled() const
{
    // The switch is read as its raw float and counts as on at 0.5 or above. A missing parameter
    // reads 0, which means off.
    return rawValue(inputColourEnabledId) >= 0.5f;
}

float EqResponseComponent::rawValue(const char* parameterId) const
{
    const auto* value = tree.getRawParameterValue(parameterId);
    return value != nullptr ? value->load() : 0.0f;
}

juce::String EqResponseComponent::scopeText() const
{
    switch (displayMode)
    {
    case DisplayMode::Compressor:
        if (processor.currentCompressorConfig().enabled)
            return "Static compressor curve. Measured GR " + formatFixed(measuredGainReductionDb(), 1) + " dB";
        return "Compressor disabled. Unity diagonal.";
    case DisplayMode::Distortion:
    {
        if (!distortionEnabled())
            return "DISTORTION DISABLED";
        // The reading is live only when the history has entries and its latest status is active.
        // Otherwise the text shows -90 dB.
        const bool live = history.count != 0 && history.statusActive;
        const float residueDb = live ? history.statusResidueDb : -90.0f;
        return "NONLINEAR RESIDUE " + formatFixed(residueDb, 1) + " dB";
    }
    case DisplayMode::FilterEq:
    default:
    {
        // Adds a note when input colour is on with an amount above zero, because the plotted
        // response leaves colour out.
        const bool colouring = distortionEnabled() && rawValue(inputColourAmountId) > 0.0f;
        return colouring ? "Linear filter/EQ response. Colour not included." : "Linear filter/EQ response";
    }
    }
}

juce::Colour EqResponseComponent::waveformColumnColour(const dsp::DistortionTelemetrySnapshot::Entry& entry)
{
    // Colour ramps with residue: cyan at or below -80 dB, cyan to violet up to -50, violet to
    // amber up to -35, amber to hot orange up to -20, hot orange above. For example, -65 dB gives
    // (-65 + 80) / 30 = 0.5, halfway between cyan and violet. Inactive or non-finite entries stay
    // cyan.
    const float r = entry.residueDb;
    if (!entry.active || !std::isfinite(r) || r <= -80.0f)
        return systemCyan;
    if (r <= -50.0f)
        return systemCyan.interpolatedWith(highViolet, (r + 80.0f) / 30.0f);
    if (r <= -35.0f)
        return highViolet.interpolatedWith(lowAmber, (r + 50.0f) / 15.0f);
    if (r <= -20.0f)
        return lowAmber.interpolatedWith(hotResidue, (r + 35.0f) / 15.0f);
    return hotResidue;
}

juce::Path EqResponseComponent::responseDisplayShape(juce::Rectangle<float> r)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // c is the corner size: 18% of the height, capped at 30. i moves the bottom corners inward:
    // 2.5% of the width, capped at 34. The sides therefore slope in toward the bottom. A 400 x 100
    // frame gives c = 18 and i = 10.
    const float c = std::min(0.18f * h, 30.0f);
    const float i = std::min(0.025f * w, 34.0f);
    juce::Path path;
    path.startNewSubPath(x + c, y);
    path.quadraticTo(x, y, x, y + c);
    path.lineTo(x + i, y + h - c);
    path.quadraticTo(x + i + 3.0f, y + h, x + i + c, y + h);
    path.lineTo(x + w - i - c, y + h);
    path.quadraticTo(x + w - i - 3.0f, y + h, x + w, y + h - c);
    path.lineTo(x + w, y + c);
    path.quadraticTo(x + w, y, x + w - c, y);
    path.closeSubPath();
    return path;
}

juce::Path EqResponseComponent::glassShape(juce::Rectangle<float> r)
{
    // The artwork points are fractions of the frame, so the glass stretches with it.
    const auto at = [r](artwork::Point p) {
        return juce::Point<float>(r.getX() + p.x * r.getWidth(), r.getY() + p.y * r.getHeight());
    };
    juce::Path path;
    path.startNewSubPath(at(artwork::responseGlassStart));
    for (const auto& segment : artwork::responseGlassSegments)
        path.cubicTo(at(segment.control1), at(segment.control2), at(segment.end));
    path.closeSubPath();
    return path;
}

const juce::Image& EqResponseComponent::glassMaskAt(juce::Rectangle<float> frame, float scale)
{
    // The mask is sized in physical pixels, rounded up. It is rebuilt only when that size or the
    // scale changes; paint passes frameBounds, which depends only on the component's size.
    const int width = juce::roundToInt(std::ceil(static_cast<float>(getWidth()) * scale));
    const int height = juce::roundToInt(std::ceil(static_cast<float>(getHeight()) * scale));
    if (glassMask.getWidth() != width || glassMask.getHeight() != height || glassMaskScale != scale)
    {
        // The image is at least 1 x 1 and starts cleared, so only the filled glass path is opaque.
        glassMask = juce::Image(juce::Image::SingleChannel, std::max(1, width), std::max(1, height), true);
        glassMaskScale = scale;
        juce::Graphics mask(glassMask);
        // The path is built in logical coordinates and scaled up to the mask's physical pixels.
        mask.addTransform(juce::AffineTransform::scale(scale));
        mask.setColour(juce::Colours::white);
        mask.fillPath(glassShape(frame));
    }
    return glassMask;
}

juce::Rectangle<float> EqResponseComponent::frameBounds() const
{
    // A half-pixel inset puts 1-pixel strokes on pixel centres. Width and height shrink by 1 but
    // never go below 0.
    return { 0.5f, 0.5f, static_cast<float>(std::max(0, getWidth() - 1)),
             static_cast<float>(std::max(0, getHeight() - 1)) };
}

juce::Rectangle<float> EqResponseComponent::plotArea(juce::Rectangle<float> frame) const
{
    const float x0 = frame.getX(), y0 = frame.getY(), w = frame.getWidth(), h = frame.getHeight();
    if (artworkMode)
    {
        // The plot of a 1624 x 185 design frame: (129, 20, 1427, 126).
        return { x0 + (129.0f / 1624.0f) * w, y0 + (20.0f / 185.0f) * h, (1427.0f / 1624.0f) * w,
                 (126.0f / 185.0f) * h };
    }
    // On the console, the plot loses 34 pixels top and bottom, 8 more at the top, and 42 on each
    // side. A 600 x 200 component gives a frame of 599 x 199 at 0.5, and a plot of 515 x 123 at
    // (42.5, 42.5).
    const float height = std::max(0.0f, h - 68.0f);
    const float drop = std::min(8.0f, height);
    return { x0 + 42.0f, y0 + 34.0f + drop, std::max(0.0f, w - 84.0f), height - drop };
}

void EqResponseComponent::paint(juce::Graphics& g)
{
    const auto frame = frameBounds();
    {
        const juce::Graphics::ScopedSaveState windowClip(g);
        if (artworkMode)
        {
            // The mask is in physical pixels, so scaling by 1 / scale lines it up with the logical
            // drawing space.
            const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
            g.reduceClipRegion(glassMaskAt(frame, scale), juce::AffineTransform::scale(1.0f / scale));
            g.setColour(glassColour);
            // fillAll fills only the current clip, which is the glass shape.
            g.fillAll();
        }
        else
        {
            const auto screen = responseDisplayShape(frame);
            g.reduceClipRegion(screen);
            g.setColour(chassisBlack);
            g.fillPath(screen);
            g.setColour(secondaryText);
            g.setFont(makeFont(11.0f, juce::Font::bold));
            // The console header text sits in a band at most 20 pixels tall, inset 14 pixels from
            // the sides.
            g.drawText(scopeText(),
                       juce::Rectangle<float>(frame.getX() + 14.0f, frame.getY() + 7.0f,
                                              std::max(0.0f, frame.getWidth() - 28.0f),
                                              std::min(20.0f, std::max(0.0f, frame.getHeight() - 14.0f))),
                       juce::Justification::centredLeft);
        }

        const auto plot = plotArea(frame);
        // Any unlisted mode falls to the filter/EQ view, matching textsOf.
        switch (displayMode)
        {
        case DisplayMode::Compressor:
            paintCompressorCurve(g, plot);
            break;
        case DisplayMode::Distortion:
            paintDistortionWaveform(g, plot);
            break;
        case DisplayMode::FilterEq:
        default:
            paintFilterEqResponse(g, plot);
            break;
        }
    }

    // The border and the keyboard-focus ring are drawn only on the console's filter/EQ view. The
    // focus ring sits 3 pixels inside the border.
    if (artworkMode || displayMode != DisplayMode::FilterEq)
        return;
    g.setColour(steelEdge.withAlpha(0.72f));
    g.strokePath(responseDisplayShape(frame), juce::PathStrokeType(1.0f));
    if (hasKeyboardFocus(false))
    {
        g.setColour(primaryText);
        g.strokePath(responseDisplayShape(frame.reduced(3.0f)), juce::PathStrokeType(1.5f));
    }
}

void EqResponseComponent::paintFilterEqResponse(juce::Graphics& g, juce::Rectangle<float> plot) const
{
    // The level range depends on the look: 12 dB for the artwork, 18 dB for the console.
    const ResponseAxes axes { plot, artworkMode ? artworkRangeDb : consoleRangeDb };
    const float px = plot.getX(), py = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();

    g.setFont(makeFont(9.5f));
    for (const auto& line : frequencyLines)
    {
        const float x = axes.x(line.hz);
        // The 1 kHz line is drawn brighter than the others.
        g.setColour(steelEdge.withAlpha(line.hz == 1000.0 ? 0.42f : 0.22f));
        g.drawVerticalLine(roundAwayFromZero(x), py, py + ph);
        if (artworkMode)
        {
            g.setColour(primaryText.withAlpha(0.92f));
            g.setFont(makeFont(10.0f, juce::Font::bold));
            g.drawText(line.artworkLabel, juce::Rectangle<float>(x - 31.0f, py + ph + 4.0f, 62.0f, 16.0f),
                       juce::Justification::centred);
        }
        else if (line.consoleLabel)
        {
            g.setColour(secondaryText.withAlpha(0.85f));
            g.drawText(formatFrequency(line.hz), juce::Rectangle<float>(x - 28.0f, py + ph + 4.0f, 56.0f, 14.0f),
                       juce::Justification::centred);
        }
    }

    const auto drawLevelLine = [&](float db) {
        const float y = axes.y(db);
        // The 0 dB line is brighter. Its labels sit to the left of the plot, in boxes
        // right-aligned against it.
        g.setColour(steelEdge.withAlpha(db == 0.0f ? 0.52f : 0.2f));
        g.drawHorizontalLine(roundAwayFromZero(y), px, px + pw);
        if (artworkMode)
        {
            g.setColour(primaryText.withAlpha(0.92f));
            g.setFont(makeFont(10.0f, juce::Font::bold));
            g.drawText(levelLabel(db), juce::Rectangle<float>(px - 50.0f, y - 8.0f, 42.0f, 16.0f),
                       juce::Justification::centredRight);
        }
        else
        {
            g.setColour(secondaryText.withAlpha(0.82f));
            g.drawText(levelLabel(db), juce::Rectangle<float>(px - 34.0f, y - 7.0f, 28.0f, 14.0f),
                       juce::Justification::centredRight);
        }
    };
    if (artworkMode)
        std::for_each(artworkLevelLines.begin(), artworkLevelLines.end(), drawLevelLine);
    else
        std::for_each(consoleLevelLines.begin(), consoleLevelLines.end(), drawLevelLine);

    if (artworkMode)
    {
        g.setColour(primaryText.withAlpha(0.92f));
        g.setFont(makeFont(11.0f, juce::Font::bold));
        g.drawText("dB", juce::Rectangle<float>(px - 72.0f, py + ph / 2.0f - 9.0f, 32.0f, 18.0f),
                   juce::Justification::centred);
    }

    juce::Path curve;
    for (int k = 0; k < curvePointCount; ++k)
    {
        // Points are evenly spaced in t, so they are evenly spaced on the log axis: k = 0 is 20
        // Hz, k = 319 is 20 kHz, and t = 0.5 is about 632 Hz. Each point reads the processor's
        // current config through responseMagnitudeDb.
        const double t = static_cast<double>(k) / (curvePointCount - 1);
        const double hz = lowestHz * std::pow(frequencySpan, t);
        const juce::Point<float> point { px + static_cast<float>(t) * pw, axes.clampedY(responseMagnitudeDb(hz)) };
        if (k == 0)
            curve.startNewSubPath(point);
        else
            curve.lineTo(point);
    }

    // The fill closes the curve along the 0 dB line, so both boosts and cuts are shaded toward the
    // centre. The gradient fades out toward the bottom.
    auto fill = curve;
    fill.lineTo(px + pw, axes.y(0.0f));
    fill.lineTo(px, axes.y(0.0f));
    fill.closeSubPath();
    g.setGradientFill(juce::ColourGradient(systemCyan.withAlpha(0.17f), px + pw / 2.0f, py,
                                           systemCyan.withAlpha(0.0f), px + pw / 2.0f, py + ph, false));
    g.fillPath(fill);

    // Three strokes are layered: a wide faint glow, a dark backing, then the bright core.
    g.setColour(systemCyan.withAlpha(0.12f));
    g.strokePath(curve, curveStroke(8.0f));
    g.setColour(juce::Colours::black.withAlpha(0.72f));
    g.strokePath(curve, curveStroke(4.0f));
    g.setColour(systemCyan);
    g.strokePath(curve, curveStroke(2.2f));

    const std::array<BandMarker, 4> markers { { { 0, lowAmber },
                                                { 1, lowMidGreen },
                                                { 2, highMidCyan },
                                                { 3, highViolet } } };
    const auto settings = processor.currentFilterEqConfig();
    for (const auto& marker : markers)
    {
        // Bands 0 to 3 are indexed directly. Each marker's frequency is clamped to 20 Hz to 20 kHz
        // and its gain to the plot range, so a marker stays on screen.
        const auto& band = settings.bands[marker.band];
        const juce::Point<float> centre { axes.x(std::clamp(band.frequencyHz, lowestHz, lowestHz * frequencySpan)),
                                          axes.clampedY(band.gainDb) };
        const auto circle = [centre](float diameter) {
            return juce::Rectangle<float>(diameter, diameter).withCentre(centre);
        };
        g.setColour(marker.colour.withAlpha(0.16f));
        g.fillEllipse(circle(22.0f));
        g.setColour(juce::Colours::black.withAlpha(0.8f));
        g.fillEllipse(circle(14.0f));
        g.setColour(marker.colour);
        g.fillEllipse(circle(10.0f));
        g.setColour(primaryText.withAlpha(0.85f));
        g.drawEllipse(circle(12.0f), 1.0f);
    }
}

void EqResponseComponent::paintCompressorCurve(juce::Graphics& g, juce::Rectangle<float> plot) const
{
    // A 16-pixel header is kept free for the "OUTPUT dBFS" caption.
    const auto area = belowHeader(plot, 16.0f);
    const float px = area.getX(), pw = area.getWidth();
    const float top = area.getY(), ph = area.getHeight(), bottom = area.getBottom();
    // Both axes map dB through the same levelFraction, so a curve with output equal to input is a
    // diagonal.
    const auto xOf = [&](double db) { return px + levelFraction(db) * pw; };
    const auto yOf = [&](double db) { return bottom - levelFraction(db) * ph; };

    g.setFont(makeFont(10.0f, juce::Font::bold));
    for (const double db : compressorGridDb)
    {
        const float x = xOf(db), y = yOf(db);
        g.setColour(steelEdge.withAlpha(db == 0.0 ? 0.52f : 0.24f));
        g.drawHorizontalLine(roundAwayFromZero(y), px, px + pw);
        g.drawVerticalLine(roundAwayFromZero(x), top, bottom);
        g.setColour(primaryText.withAlpha(0.88f));
        g.drawText(formatGeneral(db), juce::Rectangle<float>(px - 46.0f, y - 8.0f, 38.0f, 16.0f),
                   juce::Justification::centredRight);
        // Each grid value is labelled twice: on the level axis at the left and on the input axis
        // below.
        g.drawText(formatGeneral(db), juce::Rectangle<float>(x - 20.0f, bottom + 2.0f, 40.0f, 14.0f),
                   juce::Justification::centred);
    }

    g.setColour(primaryText);
    g.drawText("OUTPUT dBFS", juce::Rectangle<float>(px + 5.0f, top, std::max(0.0f, pw - 10.0f), 14.0f),
               juce::Justification::centredLeft);
    g.drawText("INPUT dBFS", juce::Rectangle<float>(px + pw / 2.0f - 50.0f, bottom + 16.0f, 100.0f, 14.0f),
               juce::Justification::centred);
    const float captionWidth = std::max(0.0f, 0.6f * pw);
    // The scope text is centred along the plot's top edge, in a box 60% of the plot wide.
    g.drawText(scopeText(), juce::Rectangle<float>(px + (pw - captionWidth) / 2.0f, plot.getY(), captionWidth, 14.0f),
               juce::Justification::centred);

    juce::Path curve;
    for (int k = 0; k < curvePointCount; ++k)
    {
        // 320 inputs are spaced evenly from -60 to +24 dBFS.
        const double input = lowestLevelDb + levelSpanDb * k / (curvePointCount - 1);
        const juce::Point<float> point { xOf(input), yOf(compressorOutputLevelDb(input)) };
        if (k == 0)
            curve.startNewSubPath(point);
        else
            curve.lineTo(point);
    }
    const juce::Graphics::ScopedSaveState plotClip(g);
    // The curve is clipped to the whole-pixel plot area, so output beyond the axis range is cut
    // off at the plot's edge.
    g.reduceClipRegion(wholePixels(area));
    g.setColour(highViolet);
    g.strokePath(curve, curveStroke(2.2f));
}

void EqResponseComponent::paintDistortionWaveform(juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const float px = plot.getX(), pw = plot.getWidth();
    const float bandWidth = std::max(0.0f, 0.74f * pw);
    // A header band 74% of the plot wide is centred at the top. The title goes in its left 48% and
    // the scope text is right-aligned.
    const juce::Rectangle<float> band { px + (pw - bandWidth) / 2.0f, plot.getY(), bandWidth, 16.0f };
    // The font height is 11% of the plot height, held between 10 and 14 pixels.
    g.setFont(makeFont(std::clamp(0.11f * plot.getHeight(), 10.0f, 14.0f), juce::Font::bold));
    g.setColour(primaryText);
    g.drawText("DISTORTION WAVEFORM", band.withWidth(0.48f * bandWidth), juce::Justification::centredLeft);
    g.drawText(scopeText(), band, juce::Justification::centredRight);

    const auto area = belowHeader(plot, 20.0f);
    const juce::Graphics::ScopedSaveState plotClip(g);
    g.reduceClipRegion(wholePixels(area));

    const float centreY = area.getCentreY();
    const float halfHeight = 0.5f * area.getHeight();
    g.setColour(systemCyan.withAlpha(0.28f));
    g.drawHorizontalLine(roundHalfToEven(centreY), px, px + pw);

    const std::size_t n = history.count;
    // When distortion is off or the history is empty, only the centre line shows.
    if (!distortionEnabled() || n == 0)
        return;
    const float columnWidth = pw / static_cast<float>(waveformColumnCount);
    // Columns have a fixed width of pw / waveformColumnCount, and the history is right-aligned
    // with the newest column at the right. With a full history, the first column starts at px.
    const float firstColumnX = px + pw - static_cast<float>(n) * columnWidth;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& entry = history.entries[i];
        // Non-finite entries and silent ones (min and max both 0) are skipped.
        if (!std::isfinite(entry.min) || !std::isfinite(entry.max) || (entry.min == 0.0f && entry.max == 0.0f))
            continue;
        // Values are clamped to +-1, and positive values rise above the centre. A max of 0.5 puts
        // the top half of halfHeight above centreY.
        const float top = centreY - halfHeight * std::clamp(entry.max, -1.0f, 1.0f);
        const float bottom = centreY - halfHeight * std::clamp(entry.min, -1.0f, 1.0f);
        const auto x = roundHalfToEven(firstColumnX + static_cast<float>(i) * columnWidth);
        g.setColour(waveformColumnColour(entry));
        // Each column is at least 1 pixel wide and tall, so quiet or narrow columns stay visible.
        g.fillRect(juce::Rectangle<float>(static_cast<float>(x), top, std::max(columnWidth, 1.0f),
                                          std::max(1.0f, bottom - top)));
    }
}

void EqResponseComponent::parameterChanged(const juce::String&, float)
{
    // Only queues an update. Changes that arrive before it is handled end in a single repaint from
    // handleAsyncUpdate on the message thread.
    triggerAsyncUpdate();
}

void EqResponseComponent::handleAsyncUpdate()
{
    repaint();
}

} // namespace tvo::plugin
