/*
 * Loads the built bundle and walks the host's parameter list alongside state::parameterSpecs, row
 * for row. Each hosted parameter must carry the ID, name, automation flag, default, step count and
 * default text that its table row implies, and the bypass parameter must be the table's own row.
 */
#include "state/ParameterTable.h"
#include "tests/plugin/HostRange.h"
#include "tests/plugin/host/HostFixture.h"

#include <string>

namespace tvo::host::test
{
namespace
{
// The view need not end in a null, so it is copied into a std::string before becoming a
// juce::String.
juce::String toJuceString(std::string_view text)
{
    return juce::String(std::string(text));
}

// What a VST3 host sees of the parameters: IDs, names, steps, automation
// flags, defaults and the bypass switch, in table order.
TEST(BundleParameters, HostSeesTheTableInOrder)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    const auto& parameters = host->instance().getParameters();
    const auto specs = state::parameterSpecs();
    // JUCE appends a program-change parameter of its own for the nine programs.
    ASSERT_EQ(parameters.size(), static_cast<int>(specs.size()) + 1);
    EXPECT_EQ(parameters.getLast()->getName(1024), "Program");
    EXPECT_EQ(parameters.getLast()->getNumSteps(), 9);

    for (std::size_t row = 0; row < specs.size(); ++row)
    {
        const auto& spec = specs[row];
        SCOPED_TRACE(std::string(spec.id));
        // Row r of the table is expected at host index r; the extra program parameter sits past
        // the last row.
        auto* parameter = parameters[static_cast<int>(row)];
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
        ASSERT_NE(hosted, nullptr);

        EXPECT_EQ(hosted->getParameterID(), vst3ParameterIdFor(toJuceString(spec.id)));
        EXPECT_EQ(parameter->getName(1024), toJuceString(spec.name));
        EXPECT_EQ(parameter->isAutomatable(), spec.automatable);
        // Defaults are compared as 0..1 proportions computed from the spec, within 1e-6; a fresh
        // instance must then hold exactly that default.
        EXPECT_NEAR(parameter->getDefaultValue(), plugin::test::expectedProportion(spec, spec.defaultValue), 1e-6);
        EXPECT_FLOAT_EQ(parameter->getValue(), parameter->getDefaultValue());

        switch (spec.kind)
        {
            case state::ParameterKind::continuous:
                EXPECT_FALSE(parameter->isDiscrete());
                EXPECT_EQ(parameter->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
                break;
            case state::ParameterKind::toggle:
                EXPECT_TRUE(parameter->isDiscrete());
                EXPECT_EQ(parameter->getNumSteps(), 2);
                break;
            case state::ParameterKind::choice:
            {
                const auto labels = state::choiceLabels(spec.id);
                EXPECT_TRUE(parameter->isDiscrete());
                EXPECT_EQ(parameter->getNumSteps(), static_cast<int>(labels.size()));
                // A choice's default is an index into its labels, so a default of 2 must read back
                // as the text of labels[2].
                const auto defaultLabel = labels[static_cast<std::size_t>(spec.defaultValue)];
                EXPECT_EQ(parameter->getText(parameter->getDefaultValue(), 1024), toJuceString(defaultLabel));
                break;
            }
        }
    }

    // The bypass parameter must be the very same object as the table row for global.bypass, not a
    // separate one.
    EXPECT_EQ(host->instance().getBypassParameter(), parameters[static_cast<int>(state::parameterIndex("global.bypass"))]);
}
} // namespace
} // namespace tvo::host::test
