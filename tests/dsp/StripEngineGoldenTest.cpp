// Pins the strip engine's output bit for bit. Each scenario drives every stage
// through demanding material (realistic and extreme settings, automation of
// every kind of setting mid-stream, both gate positions, listen taps, an
// external sidechain, topology and emphasis transitions, bypass, silence after
// signal, non-finite input) and folds the output samples, the dynamics
// readouts and the distortion telemetry into one FNV-1a hash per precision and
// channel count. The expected hashes were recorded from the engine before its
// arithmetic was reorganised for speed: any change that alters a single bit
// of what the strip computes fails here.

#include "dsp/StripEngine.h"

#include "tests/dsp/StripEngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tvo::dsp
{
namespace
{
using test::Signal;

class Fnv1a
{
public:
    void add(const void* data, std::size_t bytes) noexcept
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
            hash = (hash ^ p[i]) * 0x100000001b3ull;
    }

    template <typename V>
    void addValue(V value) noexcept
    {
        add(&value, sizeof(value));
    }

    std::uint64_t value() const noexcept { return hash; }

private:
    std::uint64_t hash = 0xcbf29ce484222325ull;
};

// A settings change that takes effect at a host sample (at the start of the
// block that contains it).
struct Change
{
    std::size_t at;
    std::function<void(EngineParameters&)> apply;
};

enum class SidechainFeed { none, mono, stereo };

struct Scenario
{
    const char* name;
    double rate;
    std::int32_t quality;
    double seconds;
    std::size_t maximumBlock;
    std::vector<std::size_t> blockPattern; // cycled
    EngineParameters start;
    std::vector<Change> changes;
    SidechainFeed sidechain = SidechainFeed::none;
    // Input: noise at this level for the first `signalShare` of the run,
    // silence after it; `loud` adds a sine burst far above full scale.
    double noiseAmplitude = 0.2;
    double signalShare = 1.0;
    bool loud = false;
    bool nonFinite = false;
};

// The strip benchmark's realistic settings, copied on purpose: the recorded
// hashes must not move when the benchmark's case does.
EngineParameters benchStrip(std::int32_t quality)
{
    EngineParameters p;
    p.quality = quality;
    p.inputColourEnabled = true;
    p.inputModel = 1;
    p.inputEmphasis = 1;
    p.inputDriveDb = 6.0;
    p.inputAmount = 0.35;
    p.outputColourEnabled = true;
    p.outputDriveDb = 3.0;
    p.outputAmount = 0.2;
    p.filters.hpEnabled = true;
    p.filters.hpHz = 60.0;
    p.filters.hpSlope = CutSlope::db24;
    p.filters.lpEnabled = true;
    p.filters.lpHz = 16000.0;
    p.filters.lpSlope = CutSlope::db24;
    p.filters.bands[0].gainDb = 3.0;
    p.filters.bands[1].gainDb = -4.0;
    p.filters.bands[2].gainDb = 5.0;
    p.filters.bands[3].gainDb = -6.0;
    p.compressor.enabled = true;
    p.compressor.thresholdDbfs = -24.0;
    p.compressor.ratio = 3.0;
    p.compressor.detector = CompressorDetector::rms;
    p.compressor.releaseMode = CompressorReleaseMode::programme;
    p.compressor.sidechainHighPassEnabled = true;
    p.compressor.sidechainHighPassHz = 100.0;
    p.gate.enabled = true;
    p.gate.mode = GateMode::expand;
    p.gate.thresholdDbfs = -50.0;
    p.width = 1.2;
    p.matchEnabled = true;
    p.matchTrimDb = -1.5;
    return p;
}

EngineParameters extremeStrip()
{
    EngineParameters p;
    p.quality = 1;
    p.inputTrimDb = 12.0;
    p.polarityInverted = true;
    p.inputColourEnabled = true;
    p.inputDriveDb = 18.0;
    p.inputAmount = 1.0;
    p.inputEmphasis = 2;
    p.outputColourEnabled = true;
    p.outputDriveDb = 12.0;
    p.outputAmount = 1.0;
    p.outputEmphasis = 1;
    p.filters.hpEnabled = true;
    p.filters.hpHz = 300.0;
    p.filters.hpSlope = CutSlope::db6;
    p.filters.lpEnabled = true;
    p.filters.lpHz = 2000.0;
    p.filters.lpSlope = CutSlope::db18;
    p.filters.mode = EqMode::musical;
    p.filters.bands[0] = { 40.0, 18.0, 4.0, 1.5, BandShape::bell };
    p.filters.bands[1] = { 200.0, -18.0, 10.0, 0.7, BandShape::bell };
    p.filters.bands[2] = { 5000.0, 18.0, 0.1, 0.7, BandShape::bell };
    p.filters.bands[3] = { 20000.0, -18.0, 0.7, 2.0, BandShape::shelf };
    p.compressor.enabled = true;
    p.compressor.thresholdDbfs = -60.0;
    p.compressor.ratio = 20.0;
    p.compressor.kneeDb = 0.0;
    p.compressor.attackMs = 0.1;
    p.compressor.releaseMs = 20.0;
    p.compressor.makeupDb = 24.0;
    p.compressor.mix = 0.5;
    p.compressor.stereoLink = 0.3;
    p.compressor.detector = CompressorDetector::peak;
    p.compressor.releaseMode = CompressorReleaseMode::manual;
    p.compressor.sidechainHighPassEnabled = true;
    p.compressor.sidechainHighPassHz = 400.0;
    p.gate.enabled = true;
    p.gate.mode = GateMode::gate;
    p.gate.thresholdDbfs = -20.0;
    p.gate.hysteresisDb = 12.0;
    p.gate.attackMs = 0.1;
    p.gate.holdMs = 5.0;
    p.gate.releaseMs = 10.0;
    p.gate.rangeDb = 80.0;
    p.gatePosition = GatePosition::preEq;
    p.width = 2.0;
    p.balance = -0.7;
    p.outputGainDb = 6.0;
    return p;
}

// Every kind of setting, moved one after another while the strip runs.
std::vector<Change> automationOfEverything(double rate)
{
    const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    using P = EngineParameters;
    return {
        { at(0.020), [](P& p) { p.inputTrimDb = -6.0; p.polarityInverted = true; } },
        { at(0.030), [](P& p) { p.inputDriveDb = 15.0; p.inputAmount = 0.9; p.outputAmount = 0.6; } },
        { at(0.040), [](P& p) { p.inputEmphasis = 2; p.outputEmphasis = 1; } },
        { at(0.050), [](P& p) { p.filters.hpSlope = CutSlope::db12; p.filters.lpEnabled = false; } },
        { at(0.060), [](P& p) { p.filters.bands[0].gainDb = -12.0; p.filters.bands[2].frequencyHz = 8000.0;
                                p.filters.bands[2].q = 3.0; p.filters.hpHz = 150.0; } },
        { at(0.070), [](P& p) { p.filters.mode = EqMode::musical; p.filters.bands[3].shape = BandShape::bell; } },
        { at(0.080), [](P& p) { p.gatePosition = GatePosition::preEq; } },
        { at(0.090), [](P& p) { p.compressor.thresholdDbfs = -40.0; p.compressor.ratio = 8.0;
                                p.compressor.kneeDb = 12.0; p.compressor.attackMs = 1.0;
                                p.compressor.releaseMs = 40.0; p.compressor.makeupDb = 6.0; } },
        { at(0.100), [](P& p) { p.compressor.mix = 0.6; p.compressor.stereoLink = 0.5; } },
        { at(0.110), [](P& p) { p.compressor.detector = CompressorDetector::peak;
                                p.compressor.releaseMode = CompressorReleaseMode::manual;
                                p.compressor.sidechainHighPassEnabled = false; } },
        { at(0.120), [](P& p) { p.auditionTap = AuditionTap::afterEqualiser; } },
        { at(0.130), [](P& p) { p.auditionTap = AuditionTap::afterCompressor; p.gatePosition = GatePosition::postDynamics; } },
        { at(0.140), [](P& p) { p.auditionTap = AuditionTap::afterInputColour; } },
        { at(0.150), [](P& p) { p.auditionTap = AuditionTap::fullChain; p.gate.mode = GateMode::gate;
                                p.gate.thresholdDbfs = -25.0; p.gate.holdMs = 2.0; p.gate.releaseMs = 20.0; } },
        { at(0.160), [](P& p) { p.compressor.sidechainSource = SidechainSource::external;
                                p.gate.sidechainSource = SidechainSource::external; } },
        { at(0.175), [](P& p) { p.gate.sidechainSource = SidechainSource::internal; p.gate.rangeDb = 40.0;
                                p.gate.ratio = 4.0; p.gate.mode = GateMode::expand; } },
        { at(0.185), [](P& p) { p.compressor.enabled = false; p.compressor.sidechainHighPassEnabled = true;
                                p.compressor.sidechainHighPassHz = 250.0; } },
        { at(0.195), [](P& p) { p.compressor.enabled = true; p.compressor.sidechainSource = SidechainSource::internal;
                                p.compressor.stereoLink = 1.0; p.compressor.mix = 1.0; } },
        { at(0.205), [](P& p) { p.width = 0.0; p.balance = 0.5; p.outputGainDb = -3.0; p.matchTrimDb = 2.0; } },
        { at(0.215), [](P& p) { p.bypass = true; } },
        { at(0.222), [](P& p) { p.bypass = false; p.mute = true; } },
        { at(0.230), [](P& p) { p.mute = false; p.inputColourEnabled = false; p.filters.eqEnabled = false; } },
        { at(0.240), [](P& p) { p.inputColourEnabled = true; p.filters.eqEnabled = true; p.filters.hpEnabled = false; } },
        { at(0.250), [](P& p) { p.compressor.enabled = false; p.gate.enabled = false; p.outputColourEnabled = false;
                                p.inputColourEnabled = false; p.filters = FilterEqConfig {}; } },
        { at(0.300), [](P& p) { p.filters.bands[1].gainDb = 6.0; p.compressor.enabled = true; } },
    };
}

// Settings that return to neutral: the chain settles sample by sample, runs
// again, goes idle, comes back and goes idle once more.
std::vector<Change> settlingAndReturn(double rate)
{
    const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    using P = EngineParameters;
    return {
        { at(0.04), [](P& p) { p.filters.bands[2].gainDb = 0.0; p.compressor.enabled = false; } },
        { at(0.10), [](P& p) { p.filters.bands[2].gainDb = 12.0; } },
        { at(0.12), [](P& p) { p.filters.eqEnabled = false; } },
        { at(0.20), [](P& p) { p.gate.enabled = true; p.gate.mode = GateMode::gate; } },
        { at(0.25), [](P& p) { p.gate.enabled = false; p.compressor.enabled = true; p.compressor.mix = 0.0; } },
    };
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    {
        Scenario s { "realistic, then silence", 48000.0, 1, 0.3, 512, { 512 }, benchStrip(1), {} };
        s.noiseAmplitude = 0.12589254117941673 * 1.7320508075688772;
        s.signalShare = 0.6;
        list.push_back(s);
    }
    {
        Scenario s { "extreme, loud and non-finite", 48000.0, 1, 0.12, 512, { 1, 700, 33, 512, 200 }, extremeStrip(), {} };
        s.noiseAmplitude = 0.5;
        s.loud = true;
        s.nonFinite = true;
        list.push_back(s);
    }
    {
        EngineParameters start = benchStrip(1);
        start.compressor.thresholdDbfs = -30.0;
        Scenario s { "automation of every setting", 48000.0, 1, 0.36, 256, { 256, 17, 100, 256, 1, 64 }, start,
                     automationOfEverything(48000.0) };
        s.sidechain = SidechainFeed::stereo;
        s.signalShare = 0.9;
        list.push_back(s);
    }
    {
        EngineParameters start = benchStrip(0);
        start.compressor.sidechainSource = SidechainSource::external;
        start.gate.sidechainSource = SidechainSource::external;
        start.gate.mode = GateMode::gate;
        start.gate.thresholdDbfs = -30.0;
        start.gatePosition = GatePosition::preEq;
        Scenario s { "mono sidechain, 44.1 kHz standard", 44100.0, 0, 0.1, 480, { 480 }, start, {} };
        s.sidechain = SidechainFeed::mono;
        list.push_back(s);
    }
    {
        EngineParameters start;
        start.quality = 0;
        start.filters.bands[2].gainDb = 18.0;
        start.compressor.enabled = true;
        start.compressor.thresholdDbfs = -40.0;
        Scenario s { "settling to idle and back, 96 kHz", 96000.0, 0, 0.3, 512, { 512, 300 }, start,
                     settlingAndReturn(96000.0) };
        s.signalShare = 0.8;
        list.push_back(s);
    }
    {
        EngineParameters start = benchStrip(0);
        start.compressor.stereoLink = 0.0;
        start.compressor.mix = 0.7;
        Scenario s { "no conversion stages, 192 kHz", 192000.0, 0, 0.05, 1024, { 1024 }, start, {} };
        list.push_back(s);
    }
    return list;
}

template <typename T>
Signal<T> inputFor(const Scenario& scenario, std::size_t channels, std::size_t length, std::uint32_t seed)
{
    Signal<T> signal = test::noise<T>(channels, length, scenario.noiseAmplitude, seed);
    const auto signalEnd = static_cast<std::size_t>(scenario.signalShare * static_cast<double>(length));
    for (auto& channel : signal)
        std::fill(channel.begin() + static_cast<std::ptrdiff_t>(signalEnd), channel.end(), T {});
    if (scenario.loud)
    {
        const Signal<T> burst = test::sine<T>(channels, length, 220.0, scenario.rate, 4.0);
        for (std::size_t c = 0; c < channels; ++c)
            for (std::size_t i = length / 3; i < length / 2; ++i)
                signal[c][i] = static_cast<T>(signal[c][i] + burst[c][i]);
    }
    if (scenario.nonFinite)
        for (std::size_t c = 0; c < channels; ++c)
        {
            signal[c][length / 4] = std::numeric_limits<T>::quiet_NaN();
            signal[c][length / 4 + 3 + c] = std::numeric_limits<T>::infinity();
            signal[c][length / 2 + 7] = -std::numeric_limits<T>::infinity();
        }
    return signal;
}

void hashDiagnostics(Fnv1a& hash, const StripEngine& engine)
{
    const EngineDiagnostics& d = engine.diagnostics();
    for (const std::uint64_t counter : { d.nonFiniteInputSamples, d.inputColourSamples, d.outputColourSamples,
                                         d.commonRateSamples, d.rejectedCoefficients, d.postDynamicsRouteSamples,
                                         d.preEqRouteSamples })
        hash.addValue(counter);
    for (const double readout : { d.compressorGainReductionDb, d.gateAttenuationDb, d.peakCompressorGainReductionDb,
                                  d.outputPeak })
        hash.addValue(readout);
}

void hashTelemetry(Fnv1a& hash, const StripEngine& engine, DistortionTelemetryCursor& cursor)
{
    const auto snapshot = std::make_unique<DistortionTelemetrySnapshot>(engine.distortionTelemetry().readAfter(cursor));
    for (std::size_t i = 0; i < snapshot->count; ++i)
    {
        const auto& entry = snapshot->entries[i];
        hash.addValue(entry.min);
        hash.addValue(entry.max);
        hash.addValue(entry.residueDb);
        hash.addValue(entry.active);
    }
    hash.addValue(snapshot->statusResidueDb);
    hash.addValue(snapshot->statusActive);
}

// What a scenario reached, so that a hash cannot pass on material that leaves
// the stages idle.
struct Reached
{
    double compressorReductionDb = 0.0;
    double gateAttenuationDb = 0.0;
    bool wentIdle = false;
    std::uint64_t nonFiniteInput = 0;
};

template <typename T>
std::uint64_t runScenario(const Scenario& scenario, std::size_t channels, Reached& reached)
{
    const auto length = static_cast<std::size_t>(scenario.seconds * scenario.rate);
    Signal<T> signal = inputFor<T>(scenario, channels, length, 11);
    const std::size_t sideChannels = scenario.sidechain == SidechainFeed::stereo ? 2 : 1;
    Signal<T> sidechain = test::noise<T>(sideChannels, length, 0.3, 5);
    for (std::size_t c = 0; c < sideChannels; ++c)
        for (std::size_t i = length / 2; i < length; ++i)
            sidechain[c][i] = static_cast<T>(sidechain[c][i] * (i % 4000 < 2000 ? 1.0 : 0.01));

    EngineParameters parameters = scenario.start;
    parameters.quality = scenario.quality;
    StripEngine engine;
    engine.setParameters(parameters);
    engine.prepare(scenario.rate, scenario.maximumBlock, channels);

    Fnv1a hash;
    DistortionTelemetryCursor cursor = engine.distortionTelemetry().cursor();
    std::size_t nextChange = 0;
    std::size_t block = 0;
    std::array<T*, 2> pointers {};
    std::array<const T*, 2> sidePointers {};
    for (std::size_t offset = 0; offset < length;)
    {
        const std::size_t length_ = scenario.blockPattern[block++ % scenario.blockPattern.size()];
        const std::size_t samples = std::min(length_, length - offset);
        bool changed = false;
        while (nextChange < scenario.changes.size() && scenario.changes[nextChange].at < offset + samples)
        {
            scenario.changes[nextChange++].apply(parameters);
            changed = true;
        }
        if (changed)
            engine.setParameters(parameters);

        for (std::size_t c = 0; c < channels; ++c)
            pointers[c] = signal[c].data() + offset;
        for (std::size_t c = 0; c < sideChannels; ++c)
            sidePointers[c] = sidechain[c].data() + offset;
        if (scenario.sidechain == SidechainFeed::none)
            engine.process(pointers.data(), channels, samples);
        else
            engine.process(pointers.data(), channels, samples, sidePointers.data(), sideChannels);

        const EngineDiagnostics& d = engine.diagnostics();
        reached.compressorReductionDb = std::max(reached.compressorReductionDb, d.peakCompressorGainReductionDb);
        reached.gateAttenuationDb = std::max(reached.gateAttenuationDb, d.gateAttenuationDb);
        reached.nonFiniteInput = std::max(reached.nonFiniteInput, d.nonFiniteInputSamples);
        reached.wentIdle = reached.wentIdle
                           || (offset > 0 && engine.processingState<T>().engagement == StripEngine::EngagementState::idle);
        hashDiagnostics(hash, engine);
        hashTelemetry(hash, engine, cursor);
        offset += samples;
    }
    for (const auto& channel : signal)
        hash.add(channel.data(), channel.size() * sizeof(T));
    return hash.value();
}

struct Expected
{
    std::uint64_t floatMono, floatStereo, doubleMono, doubleStereo;
};

// Recorded from the engine as it was before any speed work; see the file comment.
constexpr std::array<Expected, 6> kExpected {{
    { 0x2ab29bae90f5aa8dull, 0x4f4d84cbd0e2c2b5ull, 0x6045dc89f609dcc5ull, 0xf58115784d56d654ull },
    { 0x53405daf116c5a44ull, 0x49d1b4f70706dedbull, 0xe786bad3cf1eb9cbull, 0x02f479d616002d9cull },
    { 0x81afc3071bf132cdull, 0x8ab248958b08baf1ull, 0xe0e1d34fc78116fbull, 0x0e19574ddb0e7329ull },
    { 0x0a8e9f4ba4e5def5ull, 0x6ea1d289f5f47e6bull, 0x3ff212b0ee191ea0ull, 0xa334dca157ac3848ull },
    { 0x0e171feb7d1b7062ull, 0x89f41867b69ce900ull, 0x9f86caf2e78f3448ull, 0x6910d803ae1f9d94ull },
    { 0xa9fcda1084832b9dull, 0xe7a8d165bd7f5c80ull, 0x15e6e941e14b8f5bull, 0x08493a65e5a486dbull },
}};

std::string hex(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%016" PRIx64 "ull", value);
    return text;
}

TEST(StripEngineGolden, OutputIsBitIdenticalToTheRecordedEngine)
{
    const auto list = scenarios();
    ASSERT_EQ(list.size(), kExpected.size());
    Reached reached;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE(list[i].name);
        const Expected actual { runScenario<float>(list[i], 1, reached), runScenario<float>(list[i], 2, reached),
                                runScenario<double>(list[i], 1, reached), runScenario<double>(list[i], 2, reached) };
        EXPECT_EQ(hex(actual.floatMono), hex(kExpected[i].floatMono)) << "float mono";
        EXPECT_EQ(hex(actual.floatStereo), hex(kExpected[i].floatStereo)) << "float stereo";
        EXPECT_EQ(hex(actual.doubleMono), hex(kExpected[i].doubleMono)) << "double mono";
        EXPECT_EQ(hex(actual.doubleStereo), hex(kExpected[i].doubleStereo)) << "double stereo";
    }
    EXPECT_GT(reached.compressorReductionDb, 6.0);
    EXPECT_GT(reached.gateAttenuationDb, 6.0);
    EXPECT_TRUE(reached.wentIdle);
    EXPECT_GT(reached.nonFiniteInput, 0u);
}

} // namespace
} // namespace tvo::dsp
