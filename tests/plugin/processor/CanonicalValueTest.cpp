/*
 * Tests how a parameter's live value, held by the host in single precision, is turned back into an
 * exact double. canonicalTolerance sets a band for each row. canonicalValue snaps a value lying
 * within that band of the default, or of a multiple of the step, onto it; it also rounds toggles
 * and choices to the nearest integer and maps non-finite values to the default. The fixture then
 * drives a real PluginProcessor through host-style writes and reads the results back by row.
 */
#include "plugin/processor/CanonicalValue.h"
#include "plugin/processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tvo::plugin
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Dereferences the lookup without a check, so every id passed must be in the table.
const state::ParameterSpec& spec(std::string_view id)
{
    return *state::findParameter(id);
}

// What the host holds: the value in single precision.
double asFloat(double value)
{
    // Rounding through float gives the value a host would hold; for example, 3.3 becomes about
    // 3.2999999523.
    return static_cast<double>(static_cast<float>(value));
}

TEST(CanonicalValue, ToleranceFollowsTheRowsStepAndMagnitude)
{
    struct Case
    {
        std::string_view id;
        double tolerance;
    };
    // Compared with EXPECT_EQ, so each tolerance must be the exact double computed, not merely a
    // close one.
    const Case cases[] {
        { "input.trim_db", 2.288818359375e-05 },       // 2^-21 * 48
        { "input.polarity", 1e-06 },                   // the floor
        { "eq.low.q", 5.602836608886719e-06 },         // 2^-21 * 11.75
        { "filter.hp.frequency_hz", 0.0002288818359375 }, // 2^-21 * 480
        { "filter.lp.frequency_hz", 0.0025 },          // a quarter step
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalTolerance(spec(c.id)), c.tolerance) << c.id;
}

TEST(CanonicalValue, SnapsToTheDefaultAndTheGridAndRoundsDiscreteRows)
{
    struct Case
    {
        std::string_view id;
        double live;
        double canonical;
    };
    // With input.trim_db's tolerance of about 2.29e-5, a value of 2e-5 lies within it of the
    // default 0 and snaps there, while 3e-5 lies outside and is kept. asFloat(3.31) is 0.01 from
    // the grid point 3.3, so it is kept too. asFloat(3.3) snaps to 33 * 0.1, which as a double is
    // 3.3000000000000003.
    const Case cases[] {
        // Near the default.
        { "eq.low.q", asFloat(0.7), 0.7 },
        { "filter.lp.frequency_hz", asFloat(18000.0) + 0.002, 18000.0 },
        { "input.trim_db", 2e-5, 0.0 },
        // Near the grid: n * step, not the double nearest the decimal.
        { "input.trim_db", asFloat(3.3), 33 * 0.1 },
        { "input.trim_db", asFloat(-7.9), -79 * 0.1 },
        { "eq.low.q", asFloat(11.999999), 1200 * 0.01 },
        { "comp.ratio", asFloat(4.37), 437 * 0.01 },
        // Off the grid: the float's own value.
        { "input.trim_db", asFloat(3.31), asFloat(3.31) },
        { "input.trim_db", 3e-5, 3e-5 },
        { "eq.low.frequency_hz", asFloat(123.451), asFloat(123.451) },
        // Toggles and choices: nearest integer, halves away from zero.
        { "input.polarity", 0.5, 1.0 },
        { "input.polarity", 0.4, 0.0 },
        { "filter.hp.slope", 2.5, 3.0 },
        { "filter.hp.slope", 1.4999, 1.0 },
        { "colour.input.emphasis", 1.5, 2.0 },
        { "gate.position", 0.9999999, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalValue(spec(c.id), c.live), c.canonical) << c.id << " at " << c.live;
}

TEST(CanonicalValue, NonFiniteValuesGiveTheDefault)
{
    for (const std::string_view id : { "input.trim_db", "filter.lp.frequency_hz", "eq.enabled", "gate.mode", "filter.lp.slope" })
        for (const double live : { nan, inf, -inf })
            EXPECT_EQ(canonicalValue(spec(id), live), spec(id).defaultValue) << id << " at " << live;
}

class ProcessorCanonicalValues : public ::testing::Test
{
protected:
    // dynamic_cast to a reference throws std::bad_cast if the row's parameter is not a
    // RangedAudioParameter.
    juce::RangedAudioParameter& parameter(std::string_view id)
    {
        return dynamic_cast<juce::RangedAudioParameter&>(
            *processor.getParameters()[static_cast<int>(state::parameterRow(spec(id)))]);
    }

    void setLive(std::string_view id, float value)
    {
        auto& p = parameter(id);
        // convertTo0to1 maps the real value onto the parameter's 0..1 range, and the float write
        // stands in for a host sending it.
        p.setValueNotifyingHost(p.convertTo0to1(value));
    }

    double canonical(std::string_view id) const
    {
        return processor.canonicalParameterValue(state::parameterRow(spec(id)));
    }

    // Declared before processor, so JUCE is initialised before the processor is built and shut
    // down after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
};

TEST_F(ProcessorCanonicalValues, AFreshProcessorReportsExactlyTheTableDefaults)
{
    const auto values = processor.canonicalValues();
    const auto specs = state::parameterSpecs();
    for (std::size_t row = 0; row < specs.size(); ++row)
        EXPECT_EQ(values[row], specs[row].defaultValue) << specs[row].id;
}

TEST_F(ProcessorCanonicalValues, HostValuesComeBackAsExactDoubles)
{
    setLive("input.trim_db", 3.3f);
    setLive("eq.low.q", 2.5f);
    setLive("filter.hp.frequency_hz", 123.45f);
    setLive("comp.attack_ms", 0.37f);
    setLive("filter.lp.slope", 3.0f);
    setLive("comp.enabled", 1.0f);

    // A float near a grid point comes back as n times the step; for example, 123.45f reads as
    // 12345 * 0.01.
    EXPECT_EQ(canonical("input.trim_db"), 33 * 0.1);
    EXPECT_EQ(canonical("eq.low.q"), 250 * 0.01);
    EXPECT_EQ(canonical("filter.hp.frequency_hz"), 12345 * 0.01);
    EXPECT_EQ(canonical("comp.attack_ms"), 37 * 0.01);
    EXPECT_EQ(canonical("filter.lp.slope"), 3.0);
    EXPECT_EQ(canonical("comp.enabled"), 1.0);
}

// JUCE hands a NaN from the host through to the raw value of float and bool
// parameters (a choice rounds it to some index itself).
TEST_F(ProcessorCanonicalValues, ANonFiniteValueFromTheHostReadsAsTheDefault)
{
    for (const std::string_view id : { "output.gain_db", "gate.hold_ms", "eq.enabled" })
    {
        // The NaN goes in as the 0..1 value itself, without passing through convertTo0to1.
        parameter(id).setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(canonical(id), state::findParameter(id)->defaultValue) << id;
    }
}

TEST_F(ProcessorCanonicalValues, ReadingAllocatesNothingAndTakesNoLock)
{
    setLive("output.width", 42.0f);
    // The scope counts the allocations and locks made while it lives, and both reads must make
    // none.
    tvo::test::AllocationScope scope;
    const auto values = processor.canonicalValues();
    const auto settings = processor.engineParameters();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
    EXPECT_EQ(values[state::parameterIndex("output.width")], 420 * 0.1);
    // The engine takes width as a fraction: 42 is held as 420 * 0.1 and passed on divided by 100,
    // about 0.42.
    EXPECT_EQ(settings.width, 420 * 0.1 / 100.0);
}
} // namespace
} // namespace tvo::plugin
