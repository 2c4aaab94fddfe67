#pragma once

// The one description of the plug-in's 70 parameters. Every layer indexes
// parameters by their row in this table: host parameters, comparison slots,
// the saved state, the engine mapping and the editor. An array of 70 doubles
// in table order carries parameter values between them.
//
// The rows are constexpr so that code naming a parameter resolves it to its
// row at compile time (parameterIndex); a misspelt identifier does not build.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace tvo::state
{

enum class ParameterKind : std::int32_t { continuous = 0, toggle = 1, choice = 2 };

// Logarithmic only on continuous rows; it selects the host's logarithmic range.
enum class ParameterScale : std::int32_t { linear = 0, logarithmic = 1 };

struct ParameterSpec
{
    std::string_view id;   // host parameter ID and key in the state text
    std::string_view name; // display name the host shows
    ParameterKind kind = ParameterKind::continuous;
    double minimum = 0.0;      // inclusive
    double maximum = 1.0;      // inclusive
    double defaultValue = 0.0; // label index for a choice
    double step = 1.0;         // host interval and canonical grid; 1 for toggles and choices
    ParameterScale scale = ParameterScale::linear;
    bool persisted = true;
    bool automatable = true;
};

inline constexpr std::size_t kParameterCount = 70;

using ParameterValues = std::array<double, kParameterCount>;

namespace detail
{
constexpr ParameterSpec continuous(std::string_view id, std::string_view name, double minimum, double maximum,
                                   double defaultValue, double step,
                                   ParameterScale scale = ParameterScale::linear, bool automatable = true)
{
    return { id, name, ParameterKind::continuous, minimum, maximum, defaultValue, step, scale, true, automatable };
}

constexpr ParameterSpec logarithmic(std::string_view id, std::string_view name, double minimum, double maximum,
                                    double defaultValue, double step)
{
    return continuous(id, name, minimum, maximum, defaultValue, step, ParameterScale::logarithmic);
}

constexpr ParameterSpec toggle(std::string_view id, std::string_view name, bool defaultOn)
{
    return { id, name, ParameterKind::toggle, 0.0, 1.0, defaultOn ? 1.0 : 0.0, 1.0, ParameterScale::linear, true, true };
}

// Host choice names in index order; the index is the stored value.
inline constexpr std::array<std::string_view, 2> qualityLabels { "Standard", "High" };
inline constexpr std::array<std::string_view, 2> modelLabels { "Clean", "Warm_v1" };
inline constexpr std::array<std::string_view, 3> emphasisLabels { "Flat", "Body", "Presence" };
inline constexpr std::array<std::string_view, 4> slopeLabels { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct" };
inline constexpr std::array<std::string_view, 2> eqModeLabels { "Precision", "Musical" };
inline constexpr std::array<std::string_view, 2> lowShapeLabels { "LowShelf", "Bell" };
inline constexpr std::array<std::string_view, 2> highShapeLabels { "HighShelf", "Bell" };
inline constexpr std::array<std::string_view, 2> detectorLabels { "Peak", "RMS" };
inline constexpr std::array<std::string_view, 2> releaseLabels { "Manual", "Programme" };
inline constexpr std::array<std::string_view, 2> sourceLabels { "Internal", "External" };
inline constexpr std::array<std::string_view, 2> gateModeLabels { "Gate", "Expand" };
inline constexpr std::array<std::string_view, 2> gatePositionLabels { "Post Dynamics", "Pre EQ" };

struct ChoiceList
{
    std::string_view id;
    std::span<const std::string_view> labels;
};

inline constexpr std::array<ChoiceList, 16> choiceLists {{
    { "global.quality", qualityLabels },
    { "colour.input.model", modelLabels },
    { "colour.input.emphasis", emphasisLabels },
    { "filter.hp.slope", slopeLabels },
    { "filter.lp.slope", slopeLabels },
    { "eq.mode", eqModeLabels },
    { "eq.low.shape", lowShapeLabels },
    { "eq.high.shape", highShapeLabels },
    { "comp.detector", detectorLabels },
    { "comp.release_mode", releaseLabels },
    { "comp.sc_source", sourceLabels },
    { "gate.mode", gateModeLabels },
    { "gate.sc_source", sourceLabels },
    { "colour.output.model", modelLabels },
    { "colour.output.emphasis", emphasisLabels },
    { "gate.position", gatePositionLabels },
}};

constexpr std::span<const std::string_view> labelsOf(std::string_view id) noexcept
{
    for (const auto& list : choiceLists)
        if (list.id == id)
            return list.labels;
    return {};
}

// A choice's range follows from its label list; choices are never automatable.
constexpr ParameterSpec choice(std::string_view id, std::string_view name, int defaultIndex)
{
    const auto labelCount = labelsOf(id).size();
    if (labelCount == 0)
        throw std::invalid_argument("a choice needs a label list");
    return { id,  name, ParameterKind::choice, 0.0, static_cast<double>(labelCount - 1), static_cast<double>(defaultIndex),
             1.0, ParameterScale::linear, true, false };
}

// The order is fixed and is the index used everywhere; it is not grouped by
// section ("gate.position" follows the output colour rows).
inline constexpr std::array<ParameterSpec, kParameterCount> specs {{
    continuous("input.trim_db", "Input Trim", -24.0, 24.0, 0.0, 0.1),
    toggle("input.polarity", "Polarity", false),
    continuous("output.gain_db", "Output Gain", -60.0, 12.0, 0.0, 0.1),
    toggle("global.bypass", "Bypass", false),
    choice("global.quality", "Quality", 0),
    continuous("global.calibration_dbfs", "Calibration", -24.0, -12.0, -18.0, 1.0, ParameterScale::linear, false),
    toggle("colour.input.enabled", "Input Colour", false),
    choice("colour.input.model", "Input Model", 1),
    continuous("colour.input.drive_db", "Input Drive", 0.0, 18.0, 3.0, 0.1),
    continuous("colour.input.amount", "Input Colour Amount", 0.0, 100.0, 20.0, 0.1),
    choice("colour.input.emphasis", "Input Emphasis", 1),
    toggle("filter.hp.enabled", "High Pass", false),
    logarithmic("filter.hp.frequency_hz", "High Pass Frequency", 20.0, 500.0, 40.0, 0.01),
    choice("filter.hp.slope", "High Pass Slope", 1),
    toggle("filter.lp.enabled", "Low Pass", false),
    logarithmic("filter.lp.frequency_hz", "Low Pass Frequency", 2000.0, 20000.0, 18000.0, 0.01),
    choice("filter.lp.slope", "Low Pass Slope", 1),
    toggle("eq.enabled", "EQ", true),
    choice("eq.mode", "EQ Mode", 0),
    logarithmic("eq.low.frequency_hz", "Low Frequency", 20.0, 500.0, 100.0, 0.01),
    continuous("eq.low.gain_db", "Low Gain", -18.0, 18.0, 0.0, 0.1),
    logarithmic("eq.low.q", "Low Q", 0.25, 12.0, 0.7, 0.01),
    continuous("eq.low.shelf_slope", "Low Shelf Slope", 0.25, 1.0, 0.7, 0.01),
    choice("eq.low.shape", "Low Shape", 0),
    logarithmic("eq.low_mid.frequency_hz", "Low Mid Frequency", 80.0, 3000.0, 350.0, 0.01),
    continuous("eq.low_mid.gain_db", "Low Mid Gain", -18.0, 18.0, 0.0, 0.1),
    logarithmic("eq.low_mid.q", "Low Mid Q", 0.25, 12.0, 0.7, 0.01),
    logarithmic("eq.high_mid.frequency_hz", "High Mid Frequency", 400.0, 12000.0, 3000.0, 0.01),
    continuous("eq.high_mid.gain_db", "High Mid Gain", -18.0, 18.0, 0.0, 0.1),
    logarithmic("eq.high_mid.q", "High Mid Q", 0.25, 12.0, 0.7, 0.01),
    logarithmic("eq.high.frequency_hz", "High Frequency", 1500.0, 20000.0, 10000.0, 0.01),
    continuous("eq.high.gain_db", "High Gain", -18.0, 18.0, 0.0, 0.1),
    logarithmic("eq.high.q", "High Q", 0.25, 12.0, 0.7, 0.01),
    continuous("eq.high.shelf_slope", "High Shelf Slope", 0.25, 1.0, 0.7, 0.01),
    choice("eq.high.shape", "High Shape", 0),
    toggle("comp.enabled", "Compressor", false),
    continuous("comp.threshold_dbfs", "Compressor Threshold", -60.0, 0.0, -18.0, 0.1),
    continuous("comp.ratio", "Compressor Ratio", 1.0, 20.0, 2.0, 0.01),
    continuous("comp.knee_db", "Compressor Knee", 0.0, 12.0, 6.0, 0.1),
    logarithmic("comp.attack_ms", "Compressor Attack", 0.1, 100.0, 20.0, 0.01),
    logarithmic("comp.release_ms", "Compressor Release", 20.0, 3000.0, 150.0, 0.01),
    continuous("comp.makeup_db", "Compressor Makeup", -12.0, 24.0, 0.0, 0.1),
    continuous("comp.mix", "Compressor Mix", 0.0, 100.0, 100.0, 0.1),
    choice("comp.detector", "Compressor Detector", 0),
    choice("comp.release_mode", "Compressor Release Mode", 0),
    continuous("comp.stereo_link", "Compressor Stereo Link", 0.0, 100.0, 100.0, 0.1),
    choice("comp.sc_source", "Compressor Sidechain Source", 0),
    toggle("comp.sc_hp_enabled", "Compressor Sidechain High Pass", false),
    logarithmic("comp.sc_hp_hz", "Compressor Sidechain High Pass Frequency", 20.0, 400.0, 80.0, 0.01),
    toggle("gate.enabled", "Gate/Expander", false),
    choice("gate.mode", "Gate Mode", 1),
    continuous("gate.threshold_dbfs", "Gate Threshold", -80.0, 0.0, -50.0, 0.1),
    continuous("gate.hysteresis_db", "Gate Hysteresis", 0.0, 12.0, 3.0, 0.1),
    logarithmic("gate.attack_ms", "Gate Attack", 0.1, 50.0, 1.0, 0.01),
    logarithmic("gate.hold_ms", "Gate Hold", 0.0, 500.0, 50.0, 0.01),
    logarithmic("gate.release_ms", "Gate Release", 10.0, 2000.0, 150.0, 0.01),
    continuous("gate.range_db", "Gate Range", 0.0, 80.0, 20.0, 0.1),
    continuous("gate.ratio", "Expander Ratio", 1.0, 10.0, 2.0, 0.01),
    choice("gate.sc_source", "Gate Sidechain Source", 0),
    toggle("colour.output.enabled", "Output Colour", false),
    choice("colour.output.model", "Output Model", 1),
    continuous("colour.output.drive_db", "Output Drive", 0.0, 12.0, 0.0, 0.1),
    continuous("colour.output.amount", "Output Colour Amount", 0.0, 100.0, 15.0, 0.1),
    choice("colour.output.emphasis", "Output Emphasis", 0),
    choice("gate.position", "Gate Position", 0),
    continuous("output.width", "Width", 0.0, 150.0, 100.0, 0.1),
    continuous("output.balance", "Balance", -100.0, 100.0, 0.0, 0.1),
    toggle("output.mute", "Mute", false),
    continuous("match.trim_db", "Match Trim", -12.0, 12.0, 0.0, 0.1),
    toggle("match.enabled", "Match", false),
}};
} // namespace detail

// The four parameters both comparison slots share; every other row is stored per slot.
inline constexpr std::array<std::string_view, 4> kGlobalParameterIds {
    "global.bypass", "global.quality", "global.calibration_dbfs", "output.mute"
};

// The 70 rows in table order; they live for the whole program.
constexpr std::span<const ParameterSpec> parameterSpecs() noexcept
{
    return detail::specs;
}

// The row of an identifier, resolved while compiling: an identifier that is
// not in the table is a compile error.
consteval std::size_t parameterIndex(std::string_view id)
{
    for (std::size_t i = 0; i < detail::specs.size(); ++i)
        if (detail::specs[i].id == id)
            return i;
    throw std::invalid_argument("no parameter with this identifier");
}

// The row of a spec that parameterSpecs() handed out.
inline std::size_t parameterRow(const ParameterSpec& spec) noexcept
{
    return static_cast<std::size_t>(&spec - detail::specs.data());
}

// The labels of a choice row in index order; empty (null data, size 0) for
// every other string. The match is exact and case-sensitive.
constexpr std::span<const std::string_view> choiceLabels(std::string_view id) noexcept
{
    return detail::labelsOf(id);
}

// The first row whose identifier equals the argument byte for byte, or null.
const ParameterSpec* findParameter(std::string_view id) noexcept;

// Whether the value may be stored for the row: finite, within the inclusive
// range, and for toggles and choices within 1e-12 of an integer.
bool isValueValid(const ParameterSpec& spec, double value) noexcept;

// False for the four shared parameters, true for every other string
// (identifiers outside the table included).
bool isSnapshotEligible(std::string_view id) noexcept;

} // namespace tvo::state
