/*
 * Translates the flat array of canonical parameter values into the engine's parameter structure. A
 * small reader wraps the array and converts each row by its kind: passed through as is, divided by
 * 100 for percentages, thresholded at 0.5 for switches and two-choice enums, rounded for integer
 * choices, or range-checked for filter slopes. Helper functions build the filter and EQ,
 * compressor and gate sections from that reader. mapEngineParameters fills the remaining fields
 * and limits the audition tap to the known taps. Rows are found by name through parameterIndex.
 */
#include "plugin/processor/EngineMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tvo::plugin
{
namespace
{
using state::parameterIndex;

constexpr double kOnThreshold = 0.5;
constexpr double kPercent = 100.0;
constexpr double kFixedBandShelfSlope = 0.7; // the two middle bands are bells without a slope parameter

class ValueReader
{
public:
    // The reader keeps only a reference, so the values array must outlive it.
    explicit ValueReader(const state::ParameterValues& valuesToRead) noexcept : values(valuesToRead) {}

    double asIs(std::size_t row) const noexcept { return values[row]; }
    // Percent rows from 0 to 100 become 0 to 1: a value of 75 gives 0.75.
    double percent(std::size_t row) const noexcept { return values[row] / kPercent; }
    bool on(std::size_t row) const noexcept { return values[row] >= kOnThreshold; }

    template <typename Enum>
    Enum onAs(std::size_t row) const noexcept
    {
        // A switch-like enum gets underlying value 1 when the row is on and 0 when it is off. Any
        // value of 0.5 or above, including 0.7, gives 1.
        return static_cast<Enum>(on(row) ? 1 : 0);
    }

    // Halves away from zero. A value that is not finite takes the row's
    // default; one beyond 32 bits saturates (the engine falls back from there).
    std::int32_t nearest(std::size_t row) const noexcept
    {
        const double value = values[row];
        // Rounding goes half away from zero: 2.5 gives 3 and -2.5 gives -3. NaN or an infinity
        // takes the row's default before rounding, and 1e12 clamps to 2147483647.
        const double rounded = std::round(std::isfinite(value) ? value : state::parameterSpecs()[row].defaultValue);
        constexpr double lowest = std::numeric_limits<std::int32_t>::min();
        constexpr double highest = std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(std::clamp(rounded, lowest, highest));
    }

    // Anything but 0..3 (NaN included) gives 12 dB/oct.
    dsp::CutSlope slope(std::size_t row) const noexcept
    {
        // Rounding first means 2.4 gives slope 2, while 3.6 rounds to 4 and falls back. NaN fails
        // both comparisons and also falls back.
        const double rounded = std::round(values[row]);
        if (rounded >= 0.0 && rounded <= 3.0)
            return static_cast<dsp::CutSlope>(static_cast<std::int32_t>(rounded));
        return dsp::CutSlope::db12;
    }

private:
    const state::ParameterValues& values;
};

dsp::EqBandConfig bandWithoutSlope(const ValueReader& read, std::size_t frequency, std::size_t gain, std::size_t q) noexcept
{
    // The two middle bands are always bells with the fixed 0.7 slope, whatever rows exist for
    // them.
    return { read.asIs(frequency), read.asIs(gain), read.asIs(q), kFixedBandShelfSlope, dsp::BandShape::bell };
}

dsp::EqBandConfig bandWithSlope(const ValueReader& read, std::size_t frequency, std::size_t gain, std::size_t q,
                                std::size_t shelfSlope, std::size_t shape) noexcept
{
    // The shape row is read as a switch, so off gives band shape 0 and on gives band shape 1.
    return { read.asIs(frequency), read.asIs(gain), read.asIs(q), read.asIs(shelfSlope),
             read.onAs<dsp::BandShape>(shape) };
}

dsp::FilterEqConfig filtersFrom(const ValueReader& read) noexcept
{
    dsp::FilterEqConfig filters;
    filters.hpEnabled = read.on(parameterIndex("filter.hp.enabled"));
    filters.hpHz = read.asIs(parameterIndex("filter.hp.frequency_hz"));
    filters.hpSlope = read.slope(parameterIndex("filter.hp.slope"));
    filters.lpEnabled = read.on(parameterIndex("filter.lp.enabled"));
    filters.lpHz = read.asIs(parameterIndex("filter.lp.frequency_hz"));
    filters.lpSlope = read.slope(parameterIndex("filter.lp.slope"));
    filters.eqEnabled = read.on(parameterIndex("eq.enabled"));
    filters.mode = read.onAs<dsp::EqMode>(parameterIndex("eq.mode"));
    // Bands are listed in order low, low-mid, high-mid, high. Only the outer two read a slope and
    // a shape row.
    filters.bands = { {
        bandWithSlope(read, parameterIndex("eq.low.frequency_hz"), parameterIndex("eq.low.gain_db"),
                      parameterIndex("eq.low.q"), parameterIndex("eq.low.shelf_slope"), parameterIndex("eq.low.shape")),
        bandWithoutSlope(read, parameterIndex("eq.low_mid.frequency_hz"), parameterIndex("eq.low_mid.gain_db"),
                         parameterIndex("eq.low_mid.q")),
        bandWithoutSlope(read, parameterIndex("eq.high_mid.frequency_hz"), parameterIndex("eq.high_mid.gain_db"),
                         parameterIndex("eq.high_mid.q")),
        bandWithSlope(read, parameterIndex("eq.high.frequency_hz"), parameterIndex("eq.high.gain_db"),
                      parameterIndex("eq.high.q"), parameterIndex("eq.high.shelf_slope"), parameterIndex("eq.high.shape")),
    } };
    return filters;
}

dsp::CompressorConfig compressorFrom(const ValueReader& read) noexcept
{
    dsp::CompressorConfig compressor;
    compressor.enabled = read.on(parameterIndex("comp.enabled"));
    compressor.thresholdDbfs = read.asIs(parameterIndex("comp.threshold_dbfs"));
    compressor.ratio = read.asIs(parameterIndex("comp.ratio"));
    compressor.kneeDb = read.asIs(parameterIndex("comp.knee_db"));
    compressor.attackMs = read.asIs(parameterIndex("comp.attack_ms"));
    compressor.releaseMs = read.asIs(parameterIndex("comp.release_ms"));
    compressor.makeupDb = read.asIs(parameterIndex("comp.makeup_db"));
    // Mix and stereo link are percentages and reach the compressor as 0 to 1.
    compressor.mix = read.percent(parameterIndex("comp.mix"));
    compressor.detector = read.onAs<dsp::CompressorDetector>(parameterIndex("comp.detector"));
    compressor.releaseMode = read.onAs<dsp::CompressorReleaseMode>(parameterIndex("comp.release_mode"));
    compressor.stereoLink = read.percent(parameterIndex("comp.stereo_link"));
    // The sidechain source, like the detector and release mode, is a two-state choice read through
    // the 0.5 threshold.
    compressor.sidechainSource = read.onAs<dsp::SidechainSource>(parameterIndex("comp.sc_source"));
    compressor.sidechainHighPassEnabled = read.on(parameterIndex("comp.sc_hp_enabled"));
    compressor.sidechainHighPassHz = read.asIs(parameterIndex("comp.sc_hp_hz"));
    return compressor;
}

dsp::GateExpanderConfig gateFrom(const ValueReader& read) noexcept
{
    dsp::GateExpanderConfig gate;
    gate.enabled = read.on(parameterIndex("gate.enabled"));
    // The gate mode and its sidechain source are switch-like enums. The other gate rows pass
    // through unchanged.
    gate.mode = read.onAs<dsp::GateMode>(parameterIndex("gate.mode"));
    gate.thresholdDbfs = read.asIs(parameterIndex("gate.threshold_dbfs"));
    gate.hysteresisDb = read.asIs(parameterIndex("gate.hysteresis_db"));
    gate.attackMs = read.asIs(parameterIndex("gate.attack_ms"));
    gate.holdMs = read.asIs(parameterIndex("gate.hold_ms"));
    gate.releaseMs = read.asIs(parameterIndex("gate.release_ms"));
    gate.rangeDb = read.asIs(parameterIndex("gate.range_db"));
    gate.ratio = read.asIs(parameterIndex("gate.ratio"));
    gate.sidechainSource = read.onAs<dsp::SidechainSource>(parameterIndex("gate.sc_source"));
    return gate;
}

dsp::AuditionTap selectableTap(dsp::AuditionTap tap) noexcept
{
    // The three intermediate taps are returned as given. fullChain, and any value outside the
    // listed cases, end up as fullChain.
    switch (tap)
    {
        case dsp::AuditionTap::afterInputColour:
        case dsp::AuditionTap::afterEqualiser:
        case dsp::AuditionTap::afterCompressor:
            return tap;
        case dsp::AuditionTap::fullChain:
            break;
    }
    return dsp::AuditionTap::fullChain;
}
} // namespace

dsp::EngineParameters mapEngineParameters(const state::ParameterValues& values, dsp::AuditionTap tap) noexcept
{
    const ValueReader read(values);
    dsp::EngineParameters p;
    p.inputTrimDb = read.asIs(parameterIndex("input.trim_db"));
    p.outputGainDb = read.asIs(parameterIndex("output.gain_db"));
    p.polarityInverted = read.on(parameterIndex("input.polarity"));
    p.bypass = read.on(parameterIndex("global.bypass"));
    // Quality, colour models and emphasis are integer choices, rounded and saturated by nearest.
    p.quality = read.nearest(parameterIndex("global.quality"));
    p.calibrationDbfs = read.asIs(parameterIndex("global.calibration_dbfs"));
    p.inputColourEnabled = read.on(parameterIndex("colour.input.enabled"));
    p.inputModel = read.nearest(parameterIndex("colour.input.model"));
    p.inputDriveDb = read.asIs(parameterIndex("colour.input.drive_db"));
    p.inputAmount = read.percent(parameterIndex("colour.input.amount"));
    p.inputEmphasis = read.nearest(parameterIndex("colour.input.emphasis"));
    p.outputColourEnabled = read.on(parameterIndex("colour.output.enabled"));
    p.outputModel = read.nearest(parameterIndex("colour.output.model"));
    p.outputDriveDb = read.asIs(parameterIndex("colour.output.drive_db"));
    p.outputAmount = read.percent(parameterIndex("colour.output.amount"));
    p.outputEmphasis = read.nearest(parameterIndex("colour.output.emphasis"));
    p.filters = filtersFrom(read);
    p.auditionTap = selectableTap(tap);
    p.compressor = compressorFrom(read);
    p.gate = gateFrom(read);
    // The gate position is a two-state choice, read through the same 0.5 threshold.
    p.gatePosition = read.onAs<dsp::GatePosition>(parameterIndex("gate.position"));
    p.width = read.percent(parameterIndex("output.width"));
    p.balance = read.percent(parameterIndex("output.balance"));
    p.mute = read.on(parameterIndex("output.mute"));
    // These are the rows that the comparison level match writes its trim into and switches on.
    p.matchTrimDb = read.asIs(parameterIndex("match.trim_db"));
    p.matchEnabled = read.on(parameterIndex("match.enabled"));
    return p;
}

} // namespace tvo::plugin
