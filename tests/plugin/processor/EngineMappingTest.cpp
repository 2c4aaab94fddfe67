/*
 * Checks mapEngineParameters, which turns a table of parameter values into the engine's settings,
 * and the processor methods that apply it to live values. Each mapping case starts from the table
 * defaults and changes one row. It then compares the result with default EngineParameters plus the
 * expected field, so a stray write to any other field also fails. The tests cover every row, the
 * rounding and fallback rules for switches, choices and slopes, the fixed middle EQ bands and the
 * audition taps that are kept. They also check that the processor maps its current host values.
 */
#include "plugin/processor/EngineMapping.h"
#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <span>
#include <string>

namespace tvo::plugin
{
namespace
{
using dsp::EngineParameters;

state::ParameterValues tableDefaults()
{
    // Each row gets its spec's default, in row order, which is what a fresh parameter table holds.
    state::ParameterValues values {};
    const auto specs = state::parameterSpecs();
    for (std::size_t row = 0; row < specs.size(); ++row)
        values[row] = specs[row].defaultValue;
    return values;
}

std::size_t rowOf(std::string_view id)
{
    // id must name a parameter, because the lookup's result is dereferenced without a check.
    return state::parameterRow(*state::findParameter(id));
}

// A value for one row, on top of the table defaults, and the change it makes
// to the engine's default settings.
struct MappingCase
{
    std::string_view id;
    double value;
    // Applied to default EngineParameters to build the expected result, so it names only the
    // fields the row should change.
    std::function<void(EngineParameters&)> expect;
};

void expectMappings(std::span<const MappingCase> cases)
{
    for (const auto& c : cases)
    {
        // Fresh defaults for each case, so only this row differs from the table defaults.
        auto values = tableDefaults();
        values[rowOf(c.id)] = c.value;
        EngineParameters expected;
        c.expect(expected);
        // Whole-struct comparison, so a field the row was not meant to touch fails it too; the tap
        // is fixed at the full chain so it never differs.
        EXPECT_EQ(mapEngineParameters(values, dsp::AuditionTap::fullChain), expected) << c.id << " = " << c.value;
    }
}

TEST(EngineMapping, TableDefaultsGiveTheEngineDefaults)
{
    // Table defaults must give exactly EngineParameters{}, which every mapping case builds on.
    EXPECT_EQ(mapEngineParameters(tableDefaults(), dsp::AuditionTap::fullChain), EngineParameters {});
}

// One non-default value per row; together the rows reach every field.
TEST(EngineMapping, EveryRowReachesItsField)
{
    // Percent rows arrive as fractions: 55 becomes 0.55, 150 becomes 1.5 and -25 becomes -0.25.
    // Slope index 3 becomes 24 dB/oct. Model, mode and slope rows set to 0 still differ from their
    // defaults, as the check below requires.
    const MappingCase cases[] {
        { "input.trim_db", -6.5, [](auto& p) { p.inputTrimDb = -6.5; } },
        { "input.polarity", 1.0, [](auto& p) { p.polarityInverted = true; } },
        { "output.gain_db", -40.2, [](auto& p) { p.outputGainDb = -40.2; } },
        { "global.bypass", 1.0, [](auto& p) { p.bypass = true; } },
        { "global.quality", 1.0, [](auto& p) { p.quality = 1; } },
        { "global.calibration_dbfs", -14.0, [](auto& p) { p.calibrationDbfs = -14.0; } },
        { "colour.input.enabled", 1.0, [](auto& p) { p.inputColourEnabled = true; } },
        { "colour.input.model", 0.0, [](auto& p) { p.inputModel = 0; } },
        { "colour.input.drive_db", 12.5, [](auto& p) { p.inputDriveDb = 12.5; } },
        { "colour.input.amount", 55.0, [](auto& p) { p.inputAmount = 0.55; } },
        { "colour.input.emphasis", 2.0, [](auto& p) { p.inputEmphasis = 2; } },
        { "filter.hp.enabled", 1.0, [](auto& p) { p.filters.hpEnabled = true; } },
        { "filter.hp.frequency_hz", 123.45, [](auto& p) { p.filters.hpHz = 123.45; } },
        { "filter.hp.slope", 3.0, [](auto& p) { p.filters.hpSlope = dsp::CutSlope::db24; } },
        { "filter.lp.enabled", 1.0, [](auto& p) { p.filters.lpEnabled = true; } },
        { "filter.lp.frequency_hz", 9000.0, [](auto& p) { p.filters.lpHz = 9000.0; } },
        { "filter.lp.slope", 0.0, [](auto& p) { p.filters.lpSlope = dsp::CutSlope::db6; } },
        { "eq.enabled", 0.0, [](auto& p) { p.filters.eqEnabled = false; } },
        { "eq.mode", 1.0, [](auto& p) { p.filters.mode = dsp::EqMode::musical; } },
        { "eq.low.frequency_hz", 60.0, [](auto& p) { p.filters.bands[0].frequencyHz = 60.0; } },
        { "eq.low.gain_db", 4.5, [](auto& p) { p.filters.bands[0].gainDb = 4.5; } },
        { "eq.low.q", 1.5, [](auto& p) { p.filters.bands[0].q = 1.5; } },
        { "eq.low.shelf_slope", 0.4, [](auto& p) { p.filters.bands[0].shelfSlope = 0.4; } },
        { "eq.low.shape", 1.0, [](auto& p) { p.filters.bands[0].shape = dsp::BandShape::bell; } },
        { "eq.low_mid.frequency_hz", 500.0, [](auto& p) { p.filters.bands[1].frequencyHz = 500.0; } },
        { "eq.low_mid.gain_db", -3.0, [](auto& p) { p.filters.bands[1].gainDb = -3.0; } },
        { "eq.low_mid.q", 2.0, [](auto& p) { p.filters.bands[1].q = 2.0; } },
        { "eq.high_mid.frequency_hz", 2500.0, [](auto& p) { p.filters.bands[2].frequencyHz = 2500.0; } },
        { "eq.high_mid.gain_db", 2.5, [](auto& p) { p.filters.bands[2].gainDb = 2.5; } },
        { "eq.high_mid.q", 3.5, [](auto& p) { p.filters.bands[2].q = 3.5; } },
        { "eq.high.frequency_hz", 12000.0, [](auto& p) { p.filters.bands[3].frequencyHz = 12000.0; } },
        { "eq.high.gain_db", -1.5, [](auto& p) { p.filters.bands[3].gainDb = -1.5; } },
        { "eq.high.q", 0.5, [](auto& p) { p.filters.bands[3].q = 0.5; } },
        { "eq.high.shelf_slope", 0.9, [](auto& p) { p.filters.bands[3].shelfSlope = 0.9; } },
        { "eq.high.shape", 1.0, [](auto& p) { p.filters.bands[3].shape = dsp::BandShape::bell; } },
        { "comp.enabled", 1.0, [](auto& p) { p.compressor.enabled = true; } },
        { "comp.threshold_dbfs", -30.0, [](auto& p) { p.compressor.thresholdDbfs = -30.0; } },
        { "comp.ratio", 4.0, [](auto& p) { p.compressor.ratio = 4.0; } },
        { "comp.knee_db", 3.0, [](auto& p) { p.compressor.kneeDb = 3.0; } },
        { "comp.attack_ms", 5.0, [](auto& p) { p.compressor.attackMs = 5.0; } },
        { "comp.release_ms", 400.0, [](auto& p) { p.compressor.releaseMs = 400.0; } },
        { "comp.makeup_db", 3.5, [](auto& p) { p.compressor.makeupDb = 3.5; } },
        { "comp.mix", 85.0, [](auto& p) { p.compressor.mix = 0.85; } },
        { "comp.detector", 1.0, [](auto& p) { p.compressor.detector = dsp::CompressorDetector::rms; } },
        { "comp.release_mode", 1.0, [](auto& p) { p.compressor.releaseMode = dsp::CompressorReleaseMode::programme; } },
        { "comp.stereo_link", 50.0, [](auto& p) { p.compressor.stereoLink = 0.5; } },
        { "comp.sc_source", 1.0, [](auto& p) { p.compressor.sidechainSource = dsp::SidechainSource::external; } },
        { "comp.sc_hp_enabled", 1.0, [](auto& p) { p.compressor.sidechainHighPassEnabled = true; } },
        { "comp.sc_hp_hz", 150.0, [](auto& p) { p.compressor.sidechainHighPassHz = 150.0; } },
        { "gate.enabled", 1.0, [](auto& p) { p.gate.enabled = true; } },
        { "gate.mode", 0.0, [](auto& p) { p.gate.mode = dsp::GateMode::gate; } },
        { "gate.threshold_dbfs", -40.0, [](auto& p) { p.gate.thresholdDbfs = -40.0; } },
        { "gate.hysteresis_db", 6.0, [](auto& p) { p.gate.hysteresisDb = 6.0; } },
        { "gate.attack_ms", 0.5, [](auto& p) { p.gate.attackMs = 0.5; } },
        { "gate.hold_ms", 0.0, [](auto& p) { p.gate.holdMs = 0.0; } },
        { "gate.release_ms", 800.0, [](auto& p) { p.gate.releaseMs = 800.0; } },
        { "gate.range_db", 60.0, [](auto& p) { p.gate.rangeDb = 60.0; } },
        { "gate.ratio", 3.0, [](auto& p) { p.gate.ratio = 3.0; } },
        { "gate.sc_source", 1.0, [](auto& p) { p.gate.sidechainSource = dsp::SidechainSource::external; } },
        { "colour.output.enabled", 1.0, [](auto& p) { p.outputColourEnabled = true; } },
        { "colour.output.model", 0.0, [](auto& p) { p.outputModel = 0; } },
        { "colour.output.drive_db", 6.0, [](auto& p) { p.outputDriveDb = 6.0; } },
        { "colour.output.amount", 40.0, [](auto& p) { p.outputAmount = 0.4; } },
        { "colour.output.emphasis", 2.0, [](auto& p) { p.outputEmphasis = 2; } },
        { "gate.position", 1.0, [](auto& p) { p.gatePosition = dsp::GatePosition::preEq; } },
        { "output.width", 150.0, [](auto& p) { p.width = 1.5; } },
        { "output.balance", -25.0, [](auto& p) { p.balance = -0.25; } },
        { "output.mute", 1.0, [](auto& p) { p.mute = true; } },
        { "match.trim_db", -2.5, [](auto& p) { p.matchTrimDb = -2.5; } },
        { "match.enabled", 1.0, [](auto& p) { p.matchEnabled = true; } },
    };

    expectMappings(cases);

    // No case may leave the engine at its defaults, and the distinct ids must number
    // kParameterCount, so every row is covered.
    std::set<std::string_view> covered;
    for (const auto& c : cases)
    {
        EngineParameters expected;
        c.expect(expected);
        EXPECT_NE(expected, EngineParameters {}) << c.id << ": a case must change something";
        covered.insert(c.id);
    }
    EXPECT_EQ(covered.size(), state::kParameterCount);
}

TEST(EngineMapping, ConversionsRoundSwitchAndFallBack)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // A switch turns on at 0.5 and stays off at 0.49. gate.mode at 0.49 or NaN takes label 0,
    // gate, which is not its default. Quality 0.5 gives 1, emphasis 1.5 gives 2 and -0.5 gives -1.
    // Model 7 passes unchecked, a NaN model keeps the default and 1e12 saturates at the int32
    // maximum.
    const MappingCase cases[] {
        // Switches and two-label choices: on from 0.5.
        { "input.polarity", 0.5, [](auto& p) { p.polarityInverted = true; } },
        { "input.polarity", 0.49, [](auto&) {} },
        { "eq.mode", 0.5, [](auto& p) { p.filters.mode = dsp::EqMode::musical; } },
        { "gate.mode", 0.49, [](auto& p) { p.gate.mode = dsp::GateMode::gate; } },
        { "gate.mode", nan, [](auto& p) { p.gate.mode = dsp::GateMode::gate; } },
        // Quality, models and emphases: nearest, halves away from zero.
        { "global.quality", 0.5, [](auto& p) { p.quality = 1; } },
        { "colour.input.emphasis", 1.5, [](auto& p) { p.inputEmphasis = 2; } },
        { "colour.output.emphasis", -0.5, [](auto& p) { p.outputEmphasis = -1; } },
        { "colour.input.model", 7.0, [](auto& p) { p.inputModel = 7; } },
        { "colour.input.model", nan, [](auto&) {} },
        { "colour.output.model", 1e12, [](auto& p) { p.outputModel = std::numeric_limits<std::int32_t>::max(); } },
        // Cut slopes: 0..3 or 12 dB/oct.
        { "filter.lp.slope", 7.0, [](auto&) {} },
        { "filter.lp.slope", -1.0, [](auto&) {} },
        { "filter.lp.slope", nan, [](auto&) {} },
        { "filter.hp.slope", 2.4, [](auto& p) { p.filters.hpSlope = dsp::CutSlope::db18; } },
        { "filter.hp.slope", -0.4, [](auto& p) { p.filters.hpSlope = dsp::CutSlope::db6; } },
        // Nothing is clamped here.
        { "input.trim_db", 99.0, [](auto& p) { p.inputTrimDb = 99.0; } },
        { "comp.mix", 250.0, [](auto& p) { p.compressor.mix = 2.5; } },
    };
    // For slopes, 7, -1 and NaN leave lp at its default. 2.4 rounds to index 2, 18 dB/oct, and
    // -0.4 to index 0, 6 dB/oct. The 99 dB trim and the 250 % mix, 2.5, pass through as they are.
    expectMappings(cases);
}

TEST(EngineMapping, MiddleBandsAreFixedBells)
{
    auto values = tableDefaults();
    // Only the outer bands get a shelf slope of 0.3. The middle bands have no rows for slope or
    // shape, so they must keep 0.7 and the bell.
    values[rowOf("eq.low.shelf_slope")] = 0.3;
    values[rowOf("eq.high.shelf_slope")] = 0.3;
    const auto filters = mapEngineParameters(values, dsp::AuditionTap::fullChain).filters;
    for (const std::size_t band : { 1u, 2u })
    {
        EXPECT_EQ(filters.bands[band].shelfSlope, 0.7);
        EXPECT_EQ(filters.bands[band].shape, dsp::BandShape::bell);
    }
}

TEST(EngineMapping, AuditionTapIsKeptOnlyForTheThreeListenPoints)
{
    struct Case
    {
        std::int32_t tap;
        dsp::AuditionTap mapped;
    };
    // Taps 1 to 3 keep their value, while 0, 4 and -1 all end as the full chain.
    const Case cases[] {
        { 0, dsp::AuditionTap::fullChain },
        { 1, dsp::AuditionTap::afterInputColour },
        { 2, dsp::AuditionTap::afterEqualiser },
        { 3, dsp::AuditionTap::afterCompressor },
        { 4, dsp::AuditionTap::fullChain },
        { -1, dsp::AuditionTap::fullChain },
    };
    // One processor serves every case, so each setAuditionTap overwrites the previous one.
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    for (const auto& c : cases)
    {
        // Out-of-range integers are cast into the enum to check they map back to the full chain.
        const auto tap = static_cast<dsp::AuditionTap>(c.tap);
        EXPECT_EQ(mapEngineParameters(tableDefaults(), tap).auditionTap, c.mapped) << c.tap;
        // The same rule must hold through the processor's setter, its getter and its mapped engine
        // settings.
        processor.setAuditionTap(tap);
        EXPECT_EQ(processor.auditionTap(), c.mapped) << c.tap;
        EXPECT_EQ(processor.engineParameters().auditionTap, c.mapped) << c.tap;
    }
}

TEST(EngineMapping, ProcessorMapsItsLiveValues)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    // A fresh processor's live values are the table defaults.
    EXPECT_EQ(processor.engineParameters(), EngineParameters {});

    // Writes a plain value by converting it to the parameter's 0..1 range and notifying the host.
    const auto set = [&](std::string_view id, float value)
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&>(*processor.getParameters()[static_cast<int>(rowOf(id))]);
        parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
    };
    set("eq.high_mid.gain_db", -4.2f);
    set("filter.lp.slope", 3.0f);
    set("comp.threshold_dbfs", -24.3f);
    set("comp.release_mode", 1.0f);

    const auto filters = processor.currentFilterEqConfig();
    // The expected values are written as counts of 0.1 steps to give the exact double the check
    // needs; the floats -4.2f and -24.3f passed in are only close to them.
    EXPECT_EQ(filters.bands[2].gainDb, -42 * 0.1);
    EXPECT_EQ(filters.lpSlope, dsp::CutSlope::db24);
    const auto compressor = processor.currentCompressorConfig();
    EXPECT_EQ(compressor.thresholdDbfs, -243 * 0.1);
    EXPECT_EQ(compressor.releaseMode, dsp::CompressorReleaseMode::programme);

    // The explicit overload maps the values given, not the live ones.
    EXPECT_EQ(processor.engineParameters(tableDefaults()), EngineParameters {});
}
} // namespace
} // namespace tvo::plugin
