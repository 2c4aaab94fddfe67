/*
 * Checks the processor's bus-layout rule against a table of eight layouts: equal mono or stereo
 * main buses with a disabled, mono or stereo sidechain are accepted, while mismatched mains, 5.1
 * mains or an LCR sidechain are refused.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace tvo::plugin
{
namespace
{
using Set = juce::AudioChannelSet;

TEST(PluginProcessorBuses, AcceptsMonoOrStereoWithAnySidechain)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Declared after the initialiser, so it is destroyed first and JUCE's message manager outlives
    // it.
    PluginProcessor processor;

    struct Case
    {
        Set main, mainOut, sidechain;
        bool accepted;
    };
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
        // Input bus 0 is the main input and bus 1 the sidechain; the failure message names all
        // three sets in that order.
        layout.inputBuses.add(c.main);
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.mainOut);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.main.getDescription() << " / " << c.mainOut.getDescription() << " / " << c.sidechain.getDescription();
    }
}
} // namespace
} // namespace tvo::plugin
