/*
 * Loads the built VST3 bundle through the test host and checks the description it reports, then
 * renders a steady sine through it in single and in double precision.
 */
#include "tests/plugin/host/HostFixture.h"
#include "tools/host/TestSignal.h"

namespace tvo::host::test
{
namespace
{
TEST(Bundle, LoadsWithItsIdentity)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    const auto& d = host->description();
    EXPECT_EQ(d.name, "Tarvo's Zuzuz");
    EXPECT_EQ(d.manufacturerName, "Solvarik");
    EXPECT_EQ(d.version, "0.7.0");
    EXPECT_EQ(d.category, "Fx|Dynamics|EQ");
    EXPECT_EQ(d.pluginFormatName, "VST3");
}

TEST(Bundle, PassesAudioInBothPrecisions)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);

    // The same loaded instance is prepared again for each precision, with a 256-sample block.
    for (const bool doublePrecision : { false, true })
    {
        RenderSettings settings;
        settings.doublePrecision = doublePrecision;
        settings.blockSize = 256;
        ASSERT_TRUE(host->prepare(settings));

        juce::AudioBuffer<float> input(2, 4800);
        TestSignal { TestSignal::Kind::sine, 997.0, -12.0 }.fill(input, settings.sampleRate);
        const auto output = host->render(input);
        const auto latency = host->latencySamples();
        ASSERT_GE(latency, 0);

        // Whatever the latency, the level of a steady sine comes through.
        const auto in = SignalLevels::of(input, 2);
        // Only the peak is compared, within 0.1 dB, since a delay of any length leaves a steady
        // sine's peak at its -12 dBFS input level.
        const auto out = SignalLevels::of(output, 2);
        EXPECT_NEAR(out.peakDbfs, in.peakDbfs, 0.1) << "double " << doublePrecision;
    }
}
} // namespace
} // namespace tvo::host::test
