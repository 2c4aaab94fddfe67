/*
 * Drives the processor on the test thread through the fixture's prepare, processBlock and
 * runBlocks, and inspects its internals with ProcessorProbe. It checks reported latency and
 * internal rate for each host rate and quality, and that audio passes bit for bit outside the
 * supported rates. It also checks that an impulse comes out exactly at the latency for float and
 * double, that the meters can be read once and skip NaN, and that audition taps are validated. The
 * remaining tests cover how a level match is acknowledged, how telemetry cursors behave across
 * comparison slots, and that the audio callback neither allocates nor locks.
 */
#include "tests/plugin/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <limits>

namespace tvo::plugin::test
{
namespace
{
using Status = dsp::ComparisonStatus;

TEST_F(ProcessorTest, ReportsTheConversionLatencyPerRateBandAndQuality)
{
    // 32 samples of alignment plus 128, 192 or 224 for one, two or three 2x
    // stages: x8/x4 up to 50 kHz, x4/x2 up to 100 kHz, x2/x1 above (High/Standard).
    struct Case
    {
        double rate;
        bool high;
        int latency;
    };
    // 8 kHz Standard is x4, so two 2x stages give 32 + 192. 192 kHz Standard is x1, so only the 32
    // of alignment remains. 4 kHz and 500 kHz fall outside every band and report 0.
    const Case cases[] {
        { 8000.0, false, 32 + 192 },   { 8000.0, true, 32 + 224 },   { 44100.0, false, 32 + 192 },
        { 48000.0, true, 32 + 224 },   { 88200.0, false, 32 + 128 }, { 96000.0, true, 32 + 192 },
        { 192000.0, false, 32 },       { 192000.0, true, 32 + 128 }, { 384000.0, true, 32 + 128 },
        { 4000.0, false, 0 },          { 500000.0, true, 0 },
    };
    for (const auto& c : cases)
    {
        // Quality is set before prepare so that the preparation sees it.
        setParameter(processor, "global.quality", c.high ? 1.0 : 0.0);
        prepare(processor, c.rate, 256);
        EXPECT_EQ(processor.getLatencySamples(), c.latency) << c.rate << " Hz, high " << c.high;
        const auto unavailable = static_cast<std::uint8_t>(Status::unavailable);
        // A latency of zero and the unavailable status must always come together.
        EXPECT_EQ(ProcessorProbe::audioStatus(processor) == unavailable, c.latency == 0) << c.rate;
    }
}

// JUCE notifies the host of every latency change; a VST3 host answers each by
// restarting the component, so the processor reports once per preparation.
TEST_F(ProcessorTest, ReportsLatencyOnceAndOnlyWhenItChanges)
{
    // Records the latency only for notifications flagged latencyChanged, so other change
    // notifications leave the list alone.
    struct LatencyListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor* processor, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                reported.push_back(processor->getLatencySamples());
        }
        std::vector<int> reported;
    } listener;
    processor.addListener(&listener);

    prepare(processor, 48000.0, 512);
    // Same rate and quality with another block size: the latency stays 224 and must not be
    // reported again, so four preparations give three reports.
    prepare(processor, 48000.0, 256);
    prepare(processor, 192000.0, 512);
    prepare(processor, 4000.0, 512);
    processor.removeListener(&listener);

    EXPECT_EQ(listener.reported, (std::vector<int> { 224, 32, 0 }));
}

TEST_F(ProcessorTest, OutsideTheSupportedRatesAudioPassesUntouchedAndPeaksAreStillMeasured)
{
    for (const double rate : { 4000.0, 500000.0 })
    {
        prepare(processor, rate, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        NoiseSource(0.5).fill(buffer, 2);
        // A known peak for channel 1, which both meters must report as 0.75 in absolute value.
        buffer.setSample(1, 10, -0.75f);
        // A copy of the input, so the output can be compared with it sample by sample.
        const juce::AudioBuffer<float> input(buffer);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(buffer.getSample(c, i), input.getSample(c, i)) << rate;
        EXPECT_EQ(processor.getLatencySamples(), 0);
        EXPECT_EQ(ProcessorProbe::audioStatus(processor), static_cast<std::uint8_t>(Status::unavailable));
        EXPECT_FLOAT_EQ(processor.consumeInputPeak(1), 0.75f);
        // The audio is untouched, so the output peak is the input peak.
        EXPECT_FLOAT_EQ(processor.consumeOutputPeak(1), 0.75f);
    }
}

// Processes 1024 samples in 128-sample views over one buffer, in place, then needs exactly one
// non-zero sample per channel at 3 + latency. At 48 kHz Standard the latency is 224, so that
// sample is 227. The exact comparisons require the default chain to pass the impulse bit for bit.
template <typename Sample>
void expectImpulseAtLatency(PluginProcessor& processor)
{
    constexpr int kBlock = 128;
    constexpr int kLength = 1024;
    const auto latency = processor.getLatencySamples();
    ASSERT_GT(latency, 0);

    juce::AudioBuffer<Sample> signal(2, kLength);
    signal.clear();
    signal.setSample(0, 3, Sample(1));
    signal.setSample(1, 3, Sample(-0.5));
    juce::MidiBuffer midi;
    for (int start = 0; start < kLength; start += kBlock)
    {
        // This constructor refers to signal's own channel data from offset start, so each block's
        // output is written back into signal.
        juce::AudioBuffer<Sample> block(signal.getArrayOfWritePointers(), 2, start, kBlock);
        processor.processBlock(block, midi);
    }
    for (int i = 0; i < kLength; ++i)
    {
        const auto at = i == 3 + latency;
        ASSERT_EQ(signal.getSample(0, i), at ? Sample(1) : Sample(0)) << i;
        ASSERT_EQ(signal.getSample(1, i), at ? Sample(-0.5) : Sample(0)) << i;
    }
}

TEST_F(ProcessorTest, WithDefaultSettingsAnImpulseComesOutExactlyAtTheLatency)
{
    prepare(processor, 48000.0, 128);
    expectImpulseAtLatency<float>(processor);
    // Called between the float and double runs so that the double run starts from the same silent
    // state.
    processor.reset();
    expectImpulseAtLatency<double>(processor);
}

TEST_F(ProcessorTest, MetersAreTakenOnceAndIgnoreNaN)
{
    prepare(processor, 48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    buffer.setSample(0, 5, -0.25f);
    buffer.setSample(0, 6, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(1, 7, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    // Peaks are absolute values, so −0.25 reads as 0.25, and the NaN at sample 6 does not become
    // the peak.
    EXPECT_FLOAT_EQ(processor.consumeInputPeak(0), 0.25f);
    EXPECT_FLOAT_EQ(processor.consumeInputPeak(1), 0.5f);
    EXPECT_EQ(processor.consumeInputPeak(0), 0.0f);
    // Channel 2 does not exist in this stereo layout, and reading it gives 0.
    EXPECT_EQ(processor.consumeInputPeak(2), 0.0f);
    EXPECT_EQ(processor.consumeOutputPeak(2), 0.0f);
    // The engine replaces the NaN and delays the rest by its latency: nothing out yet.
    EXPECT_EQ(processor.consumeOutputPeak(0), 0.0f);

    setParameter(processor, "comp.enabled", 1.0);
    setParameter(processor, "comp.threshold_dbfs", -40.0);
    // 200 blocks of 64 samples (12800) run well past the 224-sample latency, and a −40 dBFS
    // threshold makes 0.5 noise cause reduction.
    runBlocks(processor, 200, 64, 0.5);
    EXPECT_GT(processor.consumeOutputPeak(0), 0.0f);
    EXPECT_EQ(processor.consumeOutputPeak(0), 0.0f);
    // Gain reduction is read as positive dB and cleared by the read, just like the peaks.
    EXPECT_GT(processor.consumeGainReductionDb(), 1.0f);
    EXPECT_EQ(processor.consumeGainReductionDb(), 0.0f);

    runBlocks(processor, 1, 64, 0.5);
    processor.reset();
    EXPECT_EQ(processor.consumeInputPeak(0), 0.0f);
    EXPECT_EQ(processor.consumeGainReductionDb(), 0.0f);
    EXPECT_NE(processor.getLatencySamples(), 0) << "reset keeps the preparation";
}

TEST_F(ProcessorTest, AuditionTapKeepsOnlyKnownTaps)
{
    processor.setAuditionTap(dsp::AuditionTap::afterCompressor);
    EXPECT_EQ(processor.auditionTap(), dsp::AuditionTap::afterCompressor);
    EXPECT_EQ(processor.engineParameters().auditionTap, dsp::AuditionTap::afterCompressor);
    // Values below and above the known taps fall back to fullChain and are not stored.
    processor.setAuditionTap(static_cast<dsp::AuditionTap>(7));
    EXPECT_EQ(processor.auditionTap(), dsp::AuditionTap::fullChain);
    processor.setAuditionTap(static_cast<dsp::AuditionTap>(-1));
    EXPECT_EQ(processor.auditionTap(), dsp::AuditionTap::fullChain);
}

TEST_F(ProcessorTest, InternalRateFollowsQualityAndHostRate)
{
    EXPECT_EQ(processor.currentInternalSampleRate(), 192000.0) << "48 kHz before any rate, Standard x4";
    setParameter(processor, "global.quality", 1.0);
    // High quality doubles the factor to x8 at the assumed 48 kHz, and 96 kHz High is x4, so both
    // give 384000.
    EXPECT_EQ(processor.currentInternalSampleRate(), 384000.0);
    prepare(processor, 96000.0, 64);
    EXPECT_EQ(processor.currentInternalSampleRate(), 384000.0);
    prepare(processor, 4000.0, 64);
    EXPECT_EQ(processor.currentInternalSampleRate(), 4000.0) << "no profile: the host rate itself";
}

TEST_F(ProcessorTest, ABlockLimitOfZeroPreparesForSingleSamples)
{
    prepare(processor, 48000.0, 0);
    // A block limit of 0 still prepares the processor, with the 48 kHz Standard latency of 224, so
    // one sample comes out delayed as zero.
    EXPECT_EQ(processor.getLatencySamples(), 224);
    juce::AudioBuffer<float> buffer(2, 1);
    buffer.setSample(0, 0, 0.5f);
    buffer.setSample(1, 0, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getSample(0, 0), 0.0f) << "processed: the sample is delayed";
}

TEST_F(ProcessorTest, AnEmptyBlockDoesNotAcknowledgeALevelMatch)
{
    prepare(processor, 48000.0, 64);
    runBlocks(processor, 1, 64);
    processor.startLevelMatch();
    ASSERT_TRUE(ProcessorProbe::levelMatchActive(processor));

    // A zero-length block leaves the start unacknowledged: the generation stays 0 until a block
    // with samples runs.
    runBlocks(processor, 1, 0);
    EXPECT_EQ(processor.comparisonViewState().levelMatch.capturedSeconds, 0.0);
    EXPECT_EQ(processor.comparisonViewState().levelMatch.generation, 0u) << "not yet the analyser's snapshot";

    runBlocks(processor, 1, 64);
    EXPECT_NE(processor.comparisonViewState().levelMatch.generation, 0u);
    EXPECT_EQ(processor.comparisonViewState().levelMatch.phase, analysis::LevelMatchPhase::measuring);
}

TEST_F(ProcessorTest, TelemetryCursorStartsAfreshForTheOtherSlot)
{
    // Input colour is on so that each slot's engine produces distortion telemetry, which the count
    // check below needs.
    setParameter(processor, "colour.input.enabled", 1.0);
    prepare(processor, 8000.0, 256);
    processor.setCompareEnabled(true);
    runUntilReady(processor, 256);

    auto cursor = processor.distortionTelemetryCursor();
    // In this test the generation's low bit is 0 while the cursor follows slot A, and 1 after a
    // read from slot B.
    EXPECT_EQ(cursor.generation & 1u, 0u);
    ASSERT_TRUE(processor.readDistortionTelemetryAfter(cursor).consistent);

    ASSERT_TRUE(processor.selectComparisonSlot(1));
    runBlocks(processor, 4, 256);
    ASSERT_EQ(ProcessorProbe::engine(processor).selectedSlot(), dsp::ComparisonSlot::b);

    // The old cursor belongs to slot A: the read starts at the beginning of B's history.
    dsp::DistortionTelemetryCursor fromStart {};
    // The expected range is B's own history read from a default cursor, meaning from its start.
    const auto expected =
        ProcessorProbe::engine(processor).engineForSlot(dsp::ComparisonSlot::b).distortionTelemetry().readAfter(fromStart);
    const auto snapshot = processor.readDistortionTelemetryAfter(cursor);
    ASSERT_TRUE(snapshot.consistent);
    EXPECT_GT(snapshot.count, 0u);
    EXPECT_EQ(snapshot.firstIndex, expected.firstIndex);
    EXPECT_EQ(snapshot.lastIndex, expected.lastIndex);
    EXPECT_EQ(cursor.generation & 1u, 1u);
    // The read updates the cursor in place, to B's generation and last index, so the next read
    // carries on from there.
    EXPECT_EQ(cursor.index, snapshot.lastIndex);
}

// Three channels match the stereo main input plus the mono side-chain bus. Every eighth block a
// parameter edit is published, so the callback has commands to drain. AllocationScope counts only
// during processBlock, and locks are checked only where they can be counted.
template <typename Sample>
void expectNoAllocationOrLock(PluginProcessor& processor, NoiseSource& noise)
{
    juce::AudioBuffer<Sample> buffer(3, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        noise.fill(buffer, 3);
        if (b % 8 == 0)
        {
            // Work for the drain and the stable-parameter gate.
            setParameter(processor, "comp.threshold_dbfs", -30.0 + b * 0.1);
            ProcessorProbe::publish(processor);
        }
        tvo::test::AllocationScope scope;
        processor.processBlock(buffer, midi);
        ASSERT_EQ(scope.allocations(), 0u) << "block " << b;
        if (tvo::test::locksAreCounted())
        {
            ASSERT_EQ(scope.locks(), 0u) << "block " << b;
        }
    }
}

TEST_F(ProcessorTest, TheAudioCallbackNeitherAllocatesNorLocks)
{
    // Each stage and the side-chain source are switched on, so the measured callback runs through
    // the whole chain.
    for (const auto& [id, value] : std::initializer_list<std::pair<std::string_view, double>> {
             { "colour.input.enabled", 1 }, { "filter.hp.enabled", 1 }, { "filter.lp.enabled", 1 },
             { "eq.low.gain_db", 3 }, { "comp.enabled", 1 }, { "comp.sc_source", 1 }, { "gate.enabled", 1 },
             { "colour.output.enabled", 1 }, { "output.width", 120 } })
        setParameter(processor, id, value);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(processor.setBusesLayout(layout));
    // The rate and buffer size are set before prepareToPlay, in the order a host uses.
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    processor.setCompareEnabled(true);
    processor.setAuditionTap(dsp::AuditionTap::afterEqualiser);

    NoiseSource noise(0.3);
    expectNoAllocationOrLock<float>(processor, noise);
    // The same noise source carries on from the float run into the double run.
    expectNoAllocationOrLock<double>(processor, noise);
}
} // namespace
} // namespace tvo::plugin::test
