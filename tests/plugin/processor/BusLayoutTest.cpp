/*
 * Checks which bus layouts PluginProcessor accepts. The main input and output must match and be
 * mono or stereo, and the sidechain may be disabled, mono or stereo. The processor takes one or
 * two input buses with exactly one output bus.
 */
#include "plugin/processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace tvo::plugin
{
namespace
{
using Set = juce::AudioChannelSet;

TEST(PluginProcessorBuses, AcceptsMonoOrStereoWithAnySidechain)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;

    struct Case
    {
        Set main, mainOut, sidechain;
        bool accepted;
    };
    // Mismatched main channels, 5.1 and an LCR sidechain are all rejected, while a stereo
    // sidechain beside a mono main is allowed.
    const Case cases[] {
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::mono(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::createLCR(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Input bus 0 is the main bus and bus 1 the sidechain.
        layout.inputBuses.add(c.main);
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.mainOut);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.main.getDescription() << " / " << c.mainOut.getDescription() << " / " << c.sidechain.getDescription();
    }
}

TEST(PluginProcessorBuses, AcceptsOneOrTwoInputBusesAndOneOutputBus)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;

    // Builds a layout whose first input is stereo, any further inputs mono, and every output
    // stereo.
    const auto layout = [](int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout result;
        for (int i = 0; i < inputs; ++i)
            result.inputBuses.add(i == 0 ? Set::stereo() : Set::mono());
        for (int i = 0; i < outputs; ++i)
            result.outputBuses.add(Set::stereo());
        return result;
    };
    EXPECT_TRUE(processor.isBusesLayoutSupported(layout(1, 1)));
    EXPECT_TRUE(processor.isBusesLayoutSupported(layout(2, 1)));
    // A third input bus, a second output bus or no input bus at all is rejected.
    EXPECT_FALSE(processor.isBusesLayoutSupported(layout(3, 1)));
    EXPECT_FALSE(processor.isBusesLayoutSupported(layout(2, 2)));
    EXPECT_FALSE(processor.isBusesLayoutSupported(layout(0, 1)));
}
} // namespace
} // namespace tvo::plugin
