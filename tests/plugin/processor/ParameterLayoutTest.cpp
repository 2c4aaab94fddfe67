/*
 * Checks that the processor hands the parameter table to the host one row per parameter. Each row
 * of state::parameterSpecs() must appear at the same index, with the same ID, name, range, step
 * and normalised default, and as the JUCE type its kind calls for. Expected normalised values and
 * midpoints come from expectedProportion and expectedMidpoint, so the spec's scale is checked as
 * well as its bounds. Two smaller tests then look at the zero-based logarithmic "gate.hold_ms"
 * range and at the host bypass being the "global.bypass" row.
 */
#include "plugin/processor/PluginProcessor.h"
#include "tests/plugin/HostRange.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvo::plugin
{
namespace
{
using state::ParameterKind;
using state::ParameterScale;

using test::expectedMidpoint;
using test::expectedProportion;

class ParameterLayout : public ::testing::Test
{
protected:
    // Declared before the processor, so JUCE is initialised before the processor is built and shut
    // down only after it is destroyed, since members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
};

TEST_F(ParameterLayout, EveryTableRowBecomesAHostParameterInOrder)
{
    const auto& parameters = processor.getParameters();
    const auto specs = state::parameterSpecs();
    // The counts are asserted equal first, so the row loop below can index the host list without
    // running past its end.
    ASSERT_EQ(parameters.size(), static_cast<int>(specs.size()));

    for (std::size_t row = 0; row < specs.size(); ++row)
    {
        const auto& spec = specs[row];
        SCOPED_TRACE(std::string(spec.id));
        // A row that became a parameter not derived from RangedAudioParameter makes the cast yield
        // null, and the ASSERT then stops this test.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[static_cast<int>(row)]);
        ASSERT_NE(parameter, nullptr);

        EXPECT_EQ(parameter->getParameterID(), juce::String(std::string(spec.id)));
        // Each parameter carries version hint 1.
        EXPECT_EQ(parameter->getVersionHint(), 1);
        EXPECT_EQ(parameter->getName(1024), juce::String(std::string(spec.name)));
        EXPECT_EQ(parameter->isAutomatable(), spec.automatable);
        // No parameter carries a unit label.
        EXPECT_TRUE(parameter->getLabel().isEmpty());

        const auto& range = parameter->getNormalisableRange();
        // The bounds and step are compared exactly after casting the table's doubles to float,
        // because the range stores floats.
        EXPECT_EQ(range.start, static_cast<float>(spec.minimum));
        EXPECT_EQ(range.end, static_cast<float>(spec.maximum));
        EXPECT_EQ(range.interval, static_cast<float>(spec.step));
        // The host sees the default as a 0..1 proportion, so it is compared with the proportion
        // the spec's own scale gives for its default value.
        EXPECT_NEAR(parameter->getDefaultValue(), expectedProportion(spec, spec.defaultValue), 1e-6);

        switch (spec.kind)
        {
            case ParameterKind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
                ASSERT_NE(choice, nullptr);
                const auto labels = state::choiceLabels(spec.id);
                // The choice labels must match in count and in order, and the initial index is the
                // spec default truncated to int.
                ASSERT_EQ(choice->choices.size(), static_cast<int>(labels.size()));
                for (std::size_t i = 0; i < labels.size(); ++i)
                    EXPECT_EQ(choice->choices[static_cast<int>(i)], juce::String(std::string(labels[i])));
                EXPECT_EQ(choice->getIndex(), static_cast<int>(spec.defaultValue));
                // A choice parameter reports as many steps as it has labels.
                EXPECT_EQ(parameter->getNumSteps(), static_cast<int>(labels.size()));
                break;
            }
            case ParameterKind::toggle:
                ASSERT_NE(dynamic_cast<juce::AudioParameterBool*>(parameter), nullptr);
                EXPECT_EQ(parameter->getNumSteps(), 2);
                break;
            case ParameterKind::continuous:
            {
                ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(parameter), nullptr);
                const auto middle = expectedMidpoint(spec);
                // The tolerance scales with the span: a 0..500 range allows 5e-4 between the
                // host's half-travel value and expectedMidpoint.
                EXPECT_NEAR(parameter->convertFrom0to1(0.5f), middle, 1e-6 * std::abs(spec.maximum - spec.minimum));
                // Mapping the midpoint back must give the proportion the spec's scale predicts,
                // which checks the inverse conversion as well.
                EXPECT_NEAR(parameter->convertTo0to1(static_cast<float>(middle)), expectedProportion(spec, middle), 1e-6);
                break;
            }
        }
    }
}

TEST_F(ParameterLayout, LogarithmicRangeOfARowThatStartsAtZero)
{
    auto* hold = processor.getParameters()[static_cast<int>(state::parameterIndex("gate.hold_ms"))];
    auto& range = dynamic_cast<juce::RangedAudioParameter&>(*hold).getNormalisableRange();
    // The range reaches both ends exactly, so a logarithmic scale can still start at zero here.
    EXPECT_EQ(range.convertFrom0to1(0.0f), 0.0f);
    EXPECT_EQ(range.convertFrom0to1(1.0f), 500.0f);
    // sqrt(501) − 1 is the geometric mean of 0 + 1 and 500 + 1, less one, which is the midpoint of
    // a log scale taken over value + 1.
    EXPECT_NEAR(range.convertFrom0to1(0.5f), std::sqrt(501.0) - 1.0, 1e-4); // about 21.38 ms
    EXPECT_NEAR(range.convertTo0to1(static_cast<float>(std::sqrt(501.0) - 1.0)), 0.5, 1e-6);
    // Snapping puts values on the step grid, so 21.384 becomes 21.38, and it clamps values outside
    // 0..500 to the nearer end.
    EXPECT_EQ(range.snapToLegalValue(21.384f), 21.38f);
    EXPECT_EQ(range.snapToLegalValue(-3.0f), 0.0f);
    EXPECT_EQ(range.snapToLegalValue(900.0f), 500.0f);
}

TEST_F(ParameterLayout, BypassIsTheHostBypass)
{
    auto* bypass = processor.getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // The host's bypass must be the very object at the "global.bypass" index, so the two can never
    // disagree.
    EXPECT_EQ(bypass, processor.getParameters()[static_cast<int>(state::parameterIndex("global.bypass"))]);
    EXPECT_EQ(bypass->getName(100), "Bypass");
}
} // namespace
} // namespace tvo::plugin
