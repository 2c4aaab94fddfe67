/*
 * Checks the strip engine's processing chain end to end. It covers how a transparent chain lines
 * up with the delayed dry signal, and how the engine primes and engages. It also covers the
 * crossfades for gate-route and audition-tap changes, whether output colour is heard, which
 * sidechain the compressor uses, how gain-reduction readouts are blended, input-colour telemetry
 * and gate state handover. Each test builds its engine with preparedEngine and drives it through
 * the harness. It keeps references from processingState<T>() and diagnostics() and reads them
 * again after each span, because they change as samples are processed.
 */
#include "dsp/StripEngine.h"

#include "tests/dsp/StripEngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tvo::dsp
{
namespace
{
using test::Signal;
using Engagement = StripEngine::EngagementState;

// Default host block length, used both as the block size given to prepare and as the length the
// tests feed.
constexpr std::size_t kBlock = 256;

// Sets the parameters before prepare, so the engine is prepared with them already in place.
// Callers that feed blocks longer than kBlock must pass a larger block.
std::unique_ptr<StripEngine> preparedEngine(const EngineParameters& parameters, std::size_t channels, double rate,
                                            std::size_t block = kBlock)
{
    auto engine = std::make_unique<StripEngine>();
    engine->setParameters(parameters);
    engine->prepare(rate, block, channels);
    return engine;
}

// Only band 2's gain changes (6 dB by default), which is enough to take the chain off its bypass
// path.
EngineParameters equaliserOn(double gainDb = 6.0)
{
    EngineParameters parameters;
    parameters.filters.bands[2].gainDb = gainDb;
    return parameters;
}

// Compressor and gate far from doing anything: the chain runs but leaves the
// signal as it is.
EngineParameters transparentDynamics()
{
    // The test signals peak at 0.25 or less, about -12 dBFS, so a 0 dBFS threshold is never
    // crossed.
    EngineParameters parameters;
    parameters.compressor.enabled = true;
    parameters.compressor.thresholdDbfs = 0.0;
    parameters.compressor.ratio = 4.0;
    return parameters;
}

// Feeds one host sample per process call, so a test can read the engine state after every single
// sample.
template <typename T>
void runSamples(StripEngine& engine, Signal<T>& signal, std::size_t begin, std::size_t end)
{
    test::runSpan<T>(engine, signal, begin, end, [](std::size_t) { return 1; });
}

// Error of the output against the input delayed by the latency, relative to
// the input, in dB, over the samples after the engage crossfade.
template <typename T>
double alignmentErrorDb(double rate, std::int32_t quality, double frequency)
{
    EngineParameters parameters = transparentDynamics();
    parameters.quality = quality;
    const auto engine = preparedEngine(parameters, 2, rate);
    // The dry-path delay that the output must match. The reference below is the input shifted by
    // this many samples.
    const std::size_t latency = engine->latencySamples();
    const std::size_t length = 8192;
    const Signal<T> input = test::sine<T>(2, length, frequency, rate, 0.25);
    Signal<T> signal = input;
    test::run(*engine, signal, kBlock);

    // Measuring starts after the priming period, the reference delay, the 64-sample engage
    // crossfade and a 600-sample margin. With a latency of 32, the first sample measured is
    // 2*32+64+600 = 728.
    double error = 0.0, power = 0.0;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 2 * latency + 64 + 600; i < length; ++i)
        {
            const double reference = static_cast<double>(input[c][i - latency]);
            const double difference = static_cast<double>(signal[c][i]) - reference;
            error += difference * difference;
            power += reference * reference;
        }
    // This is the error-to-signal energy ratio in dB, so -100 means the error energy is 1e-10 of
    // the signal's. A perfect match gives log10(0) = -infinity, which still passes the test's
    // upper bound.
    return 10.0 * std::log10(error / power);
}

TEST(StripEngineChain, ATransparentChainIsAlignedWithTheDryPathAcrossTheAudioBand)
{
    // At 44.1 kHz, 20 kHz lies at the edge of the converter's pass band.
    struct Case
    {
        double rate;
        std::int32_t quality;
        double highestHz;
    };
    // The 44.1 kHz case stops at 19 kHz, for the pass-band reason given above. Quality 1 is only
    // tried at 48 kHz.
    for (const Case c : { Case { 48000.0, 1, 20000.0 }, Case { 44100.0, 0, 19000.0 }, Case { 96000.0, 0, 20000.0 } })
        for (const double frequency : { 1000.0, 5000.0, 10000.0, 15000.0, c.highestHz })
        {
            EXPECT_LT(alignmentErrorDb<double>(c.rate, c.quality, frequency), -100.0)
                << c.rate << " Hz, quality " << c.quality << ", " << frequency << " Hz";
        }
    // A single float-precision point at 48 kHz and 10 kHz checks the same alignment bound.
    EXPECT_LT(alignmentErrorDb<float>(48000.0, 1, 10000.0), -100.0);
}

TEST(StripEngineChain, WithoutConversionTheTransparentChainIsBitExactAndPrimesForTheAlignmentDelay)
{
    // At 192 kHz with default parameters, the 32-sample latency is the alignment delay alone.
    const auto engine = preparedEngine({}, 2, 192000.0);
    ASSERT_EQ(engine->latencySamples(), 32u);
    // The warm-up runs the engine with default parameters, so that the later parameter change is
    // what starts priming.
    Signal<double> warmUp = test::noise<double>(2, 100, 0.2);
    test::run(*engine, warmUp, kBlock);

    EngineParameters parameters = equaliserOn();
    parameters.inputTrimDb = 6.0;
    engine->setParameters(parameters);
    Signal<double> signal = test::noise<double>(2, 200, 0.2, 3);
    const auto& state = engine->processingState<double>();
    // Priming lasts one sample less than the latency: still priming after 31 samples, engaged at
    // the 32nd.
    runSamples(*engine, signal, 0, 31);
    EXPECT_EQ(state.engagement, Engagement::priming);
    runSamples(*engine, signal, 31, 32);
    EXPECT_EQ(state.engagement, Engagement::engaged);
    // Once engaged, the engage mix reaches exactly 1 after 64 more host samples.
    runSamples(*engine, signal, 32, 32 + 64);
    EXPECT_EQ(state.engageMix, 1.0);

    // This is a fresh engine whose dynamics never act. Its output must equal the input delayed by
    // 32 samples bit for bit, even in blocks of 100.
    const auto transparent = preparedEngine(transparentDynamics(), 2, 192000.0);
    const Signal<double> input = test::noise<double>(2, 3000, 0.2, 5);
    Signal<double> output = input;
    test::run(*transparent, output, 100);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 32; i < output[c].size(); ++i)
            ASSERT_EQ(output[c][i], input[c][i - 32]) << i;
    EXPECT_EQ(transparent->processingState<double>().engagement, Engagement::engaged);
}

TEST(StripEngineChain, AGatePositionChangeCrossfadesTheRoutesOver64HostSamples)
{
    const auto engine = preparedEngine(equaliserOn(), 2, 48000.0);
    // Default quality at 48 kHz gives factor 4. The tap test below relies on that ratio between
    // host and common-rate samples.
    ASSERT_EQ(engine->qualityProfile().factor, 4u);
    Signal<float> signal = test::noise<float>(2, 1000, 0.2);
    test::runSpan<float>(*engine, signal, 0, 600, [](std::size_t) { return kBlock; });
    const auto& weights = engine->processingState<float>().routeWeights;
    // Before the change, all weight is on route 0, the default gate position.
    ASSERT_EQ(weights[0], 1.0);

    EngineParameters parameters = equaliserOn();
    parameters.gatePosition = GatePosition::preEq;
    engine->setParameters(parameters);
    // The route crossfade advances 1/64 per host sample. After i+1 samples route 1 holds (i+1)/64,
    // and the two weights always sum to 1.
    for (std::size_t i = 0; i < 64; ++i)
    {
        runSamples(*engine, signal, 600 + i, 601 + i);
        EXPECT_NEAR(weights[1], static_cast<double>(i + 1) / 64.0, 1e-12);
        EXPECT_NEAR(weights[0] + weights[1], 1.0, 1e-15);
    }
    EXPECT_EQ(weights[0], 0.0);
    EXPECT_EQ(weights[1], 1.0);
}

TEST(StripEngineChain, AListenTapChangeCrossfadesOver64CommonRateSamples)
{
    const auto engine = preparedEngine(equaliserOn(), 2, 48000.0);
    Signal<float> signal = test::noise<float>(2, 1000, 0.2);
    test::runSpan<float>(*engine, signal, 0, 600, [](std::size_t) { return kBlock; });

    EngineParameters parameters = equaliserOn();
    // Tap index 1 is the after-equaliser tap. The previous default tap shows up below as index 3.
    parameters.auditionTap = AuditionTap::afterEqualiser;
    engine->setParameters(parameters);
    const auto& weights = engine->processingState<float>().tapWeights;
    // Eight host samples at factor 4 are 32 common-rate samples, half of the 64-sample fade, so
    // the old and new taps sit at 0.5 each.
    runSamples(*engine, signal, 600, 608);
    EXPECT_NEAR(weights[1], 0.5, 1e-12);
    EXPECT_NEAR(weights[3], 0.5, 1e-12);
    // Eight more host samples make 64 common-rate samples, so the fade ends exactly and only tap 1
    // remains.
    runSamples(*engine, signal, 608, 616);
    EXPECT_EQ(weights, (std::array<double, 4> { 0.0, 1.0, 0.0, 0.0 }));
}

TEST(StripEngineChain, TheOutputColourIsProcessedButNotHeardWhenListeningAfterTheEqualiser)
{
    EngineParameters listening = equaliserOn();
    listening.auditionTap = AuditionTap::afterEqualiser;
    EngineParameters coloured = listening;
    coloured.outputColourEnabled = true;
    coloured.outputDriveDb = 12.0;
    coloured.outputAmount = 1.0;

    const auto plain = preparedEngine(listening, 2, 48000.0);
    const auto withColour = preparedEngine(coloured, 2, 48000.0);
    Signal<double> a = test::noise<double>(2, 3000, 0.4);
    Signal<double> b = a;
    test::run(*plain, a, kBlock);
    test::run(*withColour, b, kBlock);
    // The outputs are identical, yet the counter shows that only the coloured engine ran its
    // output colour stage.
    EXPECT_EQ(a, b);
    EXPECT_GT(withColour->diagnostics().outputColourSamples, 0u);
    EXPECT_EQ(plain->diagnostics().outputColourSamples, 0u);
}

TEST(StripEngineChain, DynamicsListenToTheSidechainOnlyWhenSetToExternalAndOneIsGiven)
{
    EngineParameters external;
    external.compressor.enabled = true;
    // The quiet programme at 0.001 (-60 dBFS) never reaches -30 dBFS on its own. Only the
    // 0.9-amplitude sidechain can trigger reduction.
    external.compressor.thresholdDbfs = -30.0;
    external.compressor.ratio = 8.0;
    external.compressor.kneeDb = 0.0;
    external.compressor.attackMs = 0.1;
    external.compressor.sidechainSource = SidechainSource::external;
    EngineParameters internal = external;
    internal.compressor.sidechainSource = SidechainSource::internal;

    struct Case
    {
        const EngineParameters& parameters;
        std::size_t sidechainChannels;
        bool nullSidechain;
        bool reduces;
    };
    // Reduction is expected only for an external source with one or two channels and non-null
    // pointers. A null pointer, the internal source, 0 channels or 3 channels must all leave the
    // gain alone.
    const Case cases[] {
        { external, 1, false, true }, { external, 2, false, true },  { external, 2, true, false },
        { internal, 2, false, false }, { external, 0, false, false }, { external, 3, false, false },
    };
    for (const auto& c : cases)
    {
        const auto engine = preparedEngine(c.parameters, 2, 48000.0);
        Signal<float> quiet = test::sine<float>(2, 4096, 200.0, 48000.0, 0.001);
        const Signal<float> loud = test::sine<float>(3, 4096, 300.0, 48000.0, 0.9);
        // Three sidechain channels are built so that the 3-channel case passes real data.
        std::array<const float*, 3> side { loud[0].data(), loud[1].data(), loud[2].data() };
        std::array<float*, 2> io { quiet[0].data(), quiet[1].data() };
        // Blocks are fed by hand because runSpan caps the sidechain at two channels and cannot
        // pass a null sidechain pointer.
        for (std::size_t offset = 0; offset < 4096; offset += kBlock)
        {
            std::array<const float*, 3> sideAt {};
            for (std::size_t ch = 0; ch < 3; ++ch)
                sideAt[ch] = side[ch] + offset;
            std::array<float*, 2> ioAt { io[0] + offset, io[1] + offset };
            engine->process(ioAt.data(), 2, kBlock, c.nullSidechain ? nullptr : sideAt.data(), c.sidechainChannels);
        }
        EXPECT_EQ(engine->diagnostics().compressorGainReductionDb > 1.0, c.reduces)
            << c.sidechainChannels << " channels, null " << c.nullSidechain << ": "
            << engine->diagnostics().compressorGainReductionDb;
    }
}

TEST(StripEngineChain, GainReductionReadoutsFollowTheRouteWeights)
{
    EngineParameters parameters;
    parameters.compressor.enabled = true;
    parameters.compressor.thresholdDbfs = -40.0;
    parameters.compressor.ratio = 10.0;
    parameters.gate.enabled = true;
    parameters.gate.thresholdDbfs = -20.0;
    const auto engine = preparedEngine(parameters, 2, 48000.0);
    const auto& state = engine->processingState<double>();
    const auto& diagnostics = engine->diagnostics();
    // A 0.5 sine is about -6 dBFS, 34 dB above the -40 dBFS threshold. At ratio 10 the static
    // reduction is about 30.6 dB, well over the 10 dB asserted.
    Signal<double> signal = test::sine<double>(2, 8000, 300.0, 48000.0, 0.5);
    test::runSpan<double>(*engine, signal, 0, 4000, [](std::size_t) { return kBlock; });
    ASSERT_GT(diagnostics.compressorGainReductionDb, 10.0);
    // With route 0 fully weighted, each readout equals route 0's own value exactly.
    EXPECT_EQ(diagnostics.compressorGainReductionDb, state.routes[0].compressor.appliedGainReductionDb());
    EXPECT_EQ(diagnostics.gateAttenuationDb, state.routes[0].gate.attenuationDb());

    parameters.gatePosition = GatePosition::preEq;
    engine->setParameters(parameters);
    // The 40 samples stay inside the 64-sample route crossfade, so both weights are non-zero
    // throughout.
    for (std::size_t i = 4000; i < 4040; ++i)
    {
        runSamples(*engine, signal, i, i + 1);
        const auto& [w0, w1] = state.routeWeights;
        EXPECT_DOUBLE_EQ(diagnostics.compressorGainReductionDb,
                         state.routes[0].compressor.appliedGainReductionDb() * w0
                             + state.routes[1].compressor.appliedGainReductionDb() * w1);
        EXPECT_DOUBLE_EQ(diagnostics.gateAttenuationDb,
                         state.routes[0].gate.attenuationDb() * w0 + state.routes[1].gate.attenuationDb() * w1);
        // The peak readout must be at least as large as either route's own peak.
        EXPECT_GE(diagnostics.peakCompressorGainReductionDb,
                  std::max(state.routes[0].compressor.peakAppliedGainReductionDb(),
                           state.routes[1].compressor.peakAppliedGainReductionDb()));
    }
    EXPECT_EQ(diagnostics.postDynamicsRouteSamples, diagnostics.preEqRouteSamples);
}

TEST(StripEngineChain, WithTheInputColourOffTheTelemetryIsFedTheUnchangedSignalAsInactive)
{
    const auto engine = preparedEngine(equaliserOn(), 2, 48000.0);
    Signal<float> signal = test::sine<float>(2, 4800, 440.0, 48000.0, 0.5);
    test::run(*engine, signal, kBlock);
    EXPECT_EQ(engine->diagnostics().inputColourSamples, 0u);
    // A default cursor is read from here. The same cursor is reused below.
    DistortionTelemetryCursor cursor;
    const auto snapshot = engine->distortionTelemetry().readAfter(cursor);
    ASSERT_TRUE(snapshot.consistent);
    // 4800 samples must have produced more than 50 telemetry entries.
    ASSERT_GT(snapshot.count, 50u);
    for (std::size_t i = 0; i < snapshot.count; ++i)
    {
        EXPECT_FALSE(snapshot.entries[i].active);
        // When the input colour is off, each entry is inactive and carries the -90 dB residue
        // floor.
        EXPECT_EQ(snapshot.entries[i].residueDb, -90.0f);
    }

    EngineParameters coloured = equaliserOn();
    coloured.inputColourEnabled = true;
    coloured.inputAmount = 1.0;
    coloured.inputDriveDb = 18.0;
    engine->setParameters(coloured);
    // The buffer now holds the first pass's output and is processed again with the input colour
    // on.
    test::run(*engine, signal, kBlock);
    EXPECT_GT(engine->diagnostics().inputColourSamples, 0u);
    const auto active = engine->distortionTelemetry().readAfter(cursor);
    ASSERT_GT(active.count, 0u);
    // The newest entry comes from the coloured run, so it must be active and above the floor.
    EXPECT_TRUE(active.entries[active.count - 1].active);
    EXPECT_GT(active.entries[active.count - 1].residueDb, -90.0f);
}

// ---- gate hand-over ----------------------------------------------------------

EngineParameters openGate()
{
    // Gate mode with a -40 dBFS threshold and 50 ms hold. The 0.5 sine keeps it open and its hold
    // re-armed.
    EngineParameters parameters;
    parameters.gate.enabled = true;
    parameters.gate.mode = GateMode::gate;
    parameters.gate.thresholdDbfs = -40.0;
    parameters.gate.holdMs = 50.0;
    return parameters;
}

TEST(StripEngineChain, GateStateIsHandedOverOnlyBetweenEnginesThatRunTheGateAlike)
{
    const auto source = preparedEngine(openGate(), 2, 48000.0);
    Signal<float> loud = test::sine<float>(2, 2000, 300.0, 48000.0, 0.5);
    test::run(*source, loud, kBlock);
    ASSERT_TRUE(source->processingState<float>().routes[0].gate.exportPreparationState().open);
    Signal<double> loudDouble = test::sine<double>(2, 2000, 300.0, 48000.0, 0.5);
    // The source also runs in double precision, so both precision states have an open gate to hand
    // over.
    test::run(*source, loudDouble, kBlock);

    struct Case
    {
        const char* name;
        std::function<void(EngineParameters&)> edit;
        double rate;
        std::size_t channels;
        bool allowed;
        bool handedOver;
    };
    // Only the "alike" case hands over. A cleared allow flag, or a different gate position,
    // sidechain source, host rate, quality factor or channel count, each blocks the transfer.
    const Case cases[] {
        { "alike", [](auto&) {}, 48000.0, 2, true, true },
        { "not allowed", [](auto&) {}, 48000.0, 2, false, false },
        { "other position", [](auto& p) { p.gatePosition = GatePosition::preEq; }, 48000.0, 2, true, false },
        { "other source", [](auto& p) { p.gate.sidechainSource = SidechainSource::external; }, 48000.0, 2, true,
          false },
        { "other rate", [](auto&) {}, 44100.0, 2, true, false },
        { "other factor", [](auto& p) { p.quality = 1; }, 48000.0, 2, true, false },
        { "other channels", [](auto&) {}, 48000.0, 1, true, false },
    };
    for (const auto& c : cases)
    {
        EngineParameters parameters = openGate();
        c.edit(parameters);
        const auto target = preparedEngine(parameters, c.channels, c.rate);
        target->initializeGatePreparationFrom(*source, c.allowed);
        const auto check = [&](const auto& state) {
            for (const auto& route : state.routes)
            {
                const auto handed = route.gate.exportPreparationState();
                EXPECT_EQ(handed.open, c.handedOver) << c.name;
                // A loud signal keeps re-arming the source's hold: 50 ms at the
                // common rate (192 kHz).
                EXPECT_EQ(handed.holdRemaining, c.handedOver ? 9600u : 0u) << c.name;
            }
        };
        // Both precision states are checked, because each keeps its own gate per route.
        check(target->processingState<float>());
        check(target->processingState<double>());
    }
}

} // namespace
} // namespace tvo::dsp
