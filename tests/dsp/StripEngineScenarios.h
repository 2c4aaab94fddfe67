/*
 * Defines the fixed scenarios whose engine output gets pinned, and the code that plays them. Each
 * Scenario holds a host rate, a quality, a duration, a block limit and a cycled block pattern,
 * plus starting settings and a list of Changes keyed by host sample. benchStrip and extremeStrip
 * supply starting settings, and automationOfEverything and settlingAndReturn supply change lists.
 * inputFor builds a seeded input from the scenario's flags. runScenario prepares the engine, then
 * feeds it blocks in pattern order, applying every change due within a block before processing
 * that block.
 */
#pragma once

// The strip scenarios that pin and check the engine's output: each drives
// every stage through demanding material (realistic and extreme settings,
// automation of every kind of setting mid-stream, both gate positions, listen
// taps, an external sidechain, topology and emphasis transitions, bypass,
// silence after signal, non-finite input), and a runner that plays one
// through an engine in its block pattern.

#include "dsp/StripEngine.h"

#include "tests/dsp/StripEngineHarness.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace tvo::test
{
using dsp::AuditionTap;
using dsp::BandShape;
using dsp::CompressorDetector;
using dsp::CompressorReleaseMode;
using dsp::CutSlope;
using dsp::EngineParameters;
using dsp::EqMode;
using dsp::FilterEqConfig;
using dsp::GateMode;
using dsp::GatePosition;
using dsp::SidechainSource;

// A settings change that takes effect at a host sample (at the start of the
// block that contains it).
struct Change
{
    // Host sample index. runScenario applies the change before processing the block whose range
    // [offset, offset + samples) contains it, so several changes that fall in one block share a
    // single setParameters call.
    std::size_t at;
    // Edits the runner's working copy in place. Edits accumulate, so each change sees every
    // earlier one.
    std::function<void(EngineParameters&)> apply;
};

// Chooses the external feed passed to process. With none the call has no sidechain arguments; mono
// passes one side channel and stereo passes two.
enum class SidechainFeed { none, mono, stereo };

// The first eight fields are filled positionally by the initialisers in scenarios(), and the
// defaulted fields below are adjusted afterwards.
struct Scenario
{
    const char* name;
    double rate;
    // runScenario writes this over start.quality, so the starting settings' own quality is
    // ignored.
    std::int32_t quality;
    // The sample count is seconds * rate, truncated; 0.05 s at 192 kHz gives 9600 samples.
    double seconds;
    // Passed to prepare as the block limit. Pattern entries above it are still handed to process
    // as they are, for example 700 against 512 in the extreme scenario.
    std::size_t maximumBlock;
    // Must not be empty, because its size is used as a modulus. The final block is clipped to
    // whatever remains.
    std::vector<std::size_t> blockPattern; // cycled
    EngineParameters start;
    // Must be sorted by at, because the runner walks the list with a single cursor.
    std::vector<Change> changes;
    SidechainFeed sidechain = SidechainFeed::none;
    // Input: noise at this level for the first `signalShare` of the run,
    // silence after it; `loud` adds a sine burst far above full scale.
    double noiseAmplitude = 0.2;
    // Fraction of the run that carries noise. For example, 0.6 of 14400 samples silences sample
    // 8640 onward.
    double signalShare = 1.0;
    bool loud = false;
    // Plants NaN and both infinities at fixed positions in every channel; see inputFor.
    bool nonFinite = false;
};

// The strip benchmark's realistic settings, copied on purpose: the recorded
// hashes must not move when the benchmark's case does.
inline EngineParameters benchStrip(std::int32_t quality)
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
    // Sets band gains only; each band's other fields keep their defaults.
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

// Combines many strong settings at once: heavy trim and drive, 18 dB band gains at both very
// narrow and very wide Q, a -60 dBFS threshold at ratio 20 with a 0.1 ms attack, a hard gate ahead
// of the equaliser, and width 2.
inline EngineParameters extremeStrip()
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
    // These braced initialisers follow the band struct's field order, so they depend on that
    // order.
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
inline std::vector<Change> automationOfEverything(double rate)
{
    // Converts seconds to a host sample index by truncation; 0.050 s at 48 kHz gives 2400.
    const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    using P = EngineParameters;
    // The times rise strictly, as the runner's single cursor requires. Each step moves a different
    // group of settings, and the last steps switch every stage off, reset the filters and then
    // turn the compressor back on.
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
                                // Both detectors now listen to the external feed. The runner
                                // supplies one only because this scenario uses
                                // SidechainFeed::stereo.
                                p.gate.sidechainSource = SidechainSource::external; } },
        { at(0.175), [](P& p) { p.gate.sidechainSource = SidechainSource::internal; p.gate.rangeDb = 40.0;
                                // Returns the gate to its own signal 15 ms later, while the
                                // compressor stays on the external feed.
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
                                // Assigning a default FilterEqConfig discards every earlier filter
                                // edit, so the band change at 0.300 s starts from defaults.
                                p.inputColourEnabled = false; p.filters = FilterEqConfig {}; } },
        { at(0.300), [](P& p) { p.filters.bands[1].gainDb = 6.0; p.compressor.enabled = true; } },
    };
}

// Settings that return to neutral: the chain settles sample by sample, runs
// again, goes idle, comes back and goes idle once more.
inline std::vector<Change> settlingAndReturn(double rate)
{
    const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    using P = EngineParameters;
    // The 96 kHz scenario starts with only a band boost and a compressor active. At 0.04 s both go
    // neutral, 0.10 s boosts again, 0.12 s switches the equaliser off, and then the gate and a
    // zero-mix compressor come on in turn.
    return {
        { at(0.04), [](P& p) { p.filters.bands[2].gainDb = 0.0; p.compressor.enabled = false; } },
        { at(0.10), [](P& p) { p.filters.bands[2].gainDb = 12.0; } },
        { at(0.12), [](P& p) { p.filters.eqEnabled = false; } },
        { at(0.20), [](P& p) { p.gate.enabled = true; p.gate.mode = GateMode::gate; } },
        { at(0.25), [](P& p) { p.gate.enabled = false; p.compressor.enabled = true; p.compressor.mix = 0.0; } },
    };
}

// In each initialiser below, the positional fields are, in order: name, rate, quality, seconds,
// maximumBlock, blockPattern, start, changes.
inline std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    {
        // Noise stops after 60% of the 14400 samples, leaving 5760 silent samples (0.12 s) at the
        // end.
        Scenario s { "realistic, then silence", 48000.0, 1, 0.3, 512, { 512 }, benchStrip(1), {} };
        s.noiseAmplitude = 0.12589254117941673 * 1.7320508075688772;
        s.signalShare = 0.6;
        list.push_back(s);
    }
    {
        // The mixed block sizes include a single sample and 700, which is above the 512 limit.
        // This makes the ragged cutting coincide with loud and non-finite input.
        Scenario s { "extreme, loud and non-finite", 48000.0, 1, 0.12, 512, { 1, 700, 33, 512, 200 }, extremeStrip(), {} };
        s.noiseAmplitude = 0.5;
        s.loud = true;
        s.nonFinite = true;
        list.push_back(s);
    }
    {
        EngineParameters start = benchStrip(1);
        // Lowering the threshold makes the compressor work harder from the first sample.
        start.compressor.thresholdDbfs = -30.0;
        Scenario s { "automation of every setting", 48000.0, 1, 0.36, 256, { 256, 17, 100, 256, 1, 64 }, start,
                     automationOfEverything(48000.0) };
        // A stereo feed is needed because the automation switches both detectors to external at
        // 0.160 s.
        s.sidechain = SidechainFeed::stereo;
        s.signalShare = 0.9;
        list.push_back(s);
    }
    {
        EngineParameters start = benchStrip(0);
        // Both detectors start on the external feed, with a hard gate placed ahead of the
        // equaliser.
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
        // Apart from the band boost and the compressor these are default settings, so the settling
        // changes can bring the whole strip to neutral.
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
        // At 192 kHz and quality 0 the factor is 1, according to the latency cases in the tests.
        Scenario s { "no conversion stages, 192 kHz", 192000.0, 0, 0.05, 1024, { 1024 }, start, {} };
        list.push_back(s);
    }
    return list;
}

template <typename T>
Signal<T> inputFor(const Scenario& scenario, std::size_t channels, std::size_t length, std::uint32_t seed)
{
    // Noise is seeded, so repeated runs build the same input.
    Signal<T> signal = noise<T>(channels, length, scenario.noiseAmplitude, seed);
    // The boundary is truncated. A signalShare of 1.0 gives signalEnd == length, so nothing is
    // silenced.
    const auto signalEnd = static_cast<std::size_t>(scenario.signalShare * static_cast<double>(length));
    for (auto& channel : signal)
        std::fill(channel.begin() + static_cast<std::ptrdiff_t>(signalEnd), channel.end(), T {});
    if (scenario.loud)
    {
        // Adds a 220 Hz sine of amplitude 4 on top of the noise, from one third to one half of the
        // run.
        const Signal<T> burst = sine<T>(channels, length, 220.0, scenario.rate, 4.0);
        for (std::size_t c = 0; c < channels; ++c)
            for (std::size_t i = length / 3; i < length / 2; ++i)
                signal[c][i] = static_cast<T>(signal[c][i] + burst[c][i]);
    }
    if (scenario.nonFinite)
        for (std::size_t c = 0; c < channels; ++c)
        {
            // A NaN sits at a quarter of the run, and +inf follows three samples later, shifted by
            // the channel index so the channels differ. A -inf lands seven samples past the
            // middle, just after the loud burst ends.
            signal[c][length / 4] = std::numeric_limits<T>::quiet_NaN();
            signal[c][length / 4 + 3 + c] = std::numeric_limits<T>::infinity();
            signal[c][length / 2 + 7] = -std::numeric_limits<T>::infinity();
        }
    return signal;
}

// Plays the scenario through a fresh preparation of the engine, in its block
// pattern with its changes and sidechain, and returns the output. afterBlock
// is called with the engine after every block.
template <typename T, typename AfterBlock>
Signal<T> runScenario(dsp::StripEngine& engine, const Scenario& scenario, std::size_t channels,
                      AfterBlock&& afterBlock)
{
    const auto length = static_cast<std::size_t>(scenario.seconds * scenario.rate);
    // Fixed seeds (11 here, 5 for the side feed) keep the output reproducible.
    Signal<T> signal = inputFor<T>(scenario, channels, length, 11);
    // One side channel is generated even with no sidechain; it is simply never passed.
    const std::size_t sideChannels = scenario.sidechain == SidechainFeed::stereo ? 2 : 1;
    Signal<T> sidechain = noise<T>(sideChannels, length, 0.3, 5);
    // In the second half the side feed alternates 2000 samples at full level with 2000 at 1%.
    for (std::size_t c = 0; c < sideChannels; ++c)
        for (std::size_t i = length / 2; i < length; ++i)
            sidechain[c][i] = static_cast<T>(sidechain[c][i] * (i % 4000 < 2000 ? 1.0 : 0.01));

    // Working copy that accumulates the changes; scenario.start itself is never modified.
    EngineParameters parameters = scenario.start;
    parameters.quality = scenario.quality;
    // Settings go in before prepare so that prepare uses this scenario's quality. Quality set
    // after a prepare waits for the next one.
    engine.setParameters(parameters);
    engine.prepare(scenario.rate, scenario.maximumBlock, channels);

    std::size_t nextChange = 0;
    std::size_t block = 0;
    // These arrays have two fixed slots, so channels and sideChannels must not exceed 2.
    std::array<T*, 2> pointers {};
    std::array<const T*, 2> sidePointers {};
    for (std::size_t offset = 0; offset < length;)
    {
        // Cycles the pattern. For example, { 1, 700, 33, 512, 200 } yields 1, 700, 33, 512, 200,
        // 1, … until the run ends.
        const std::size_t pattern = scenario.blockPattern[block++ % scenario.blockPattern.size()];
        const std::size_t samples = std::min(pattern, length - offset);
        bool changed = false;
        // Applies every change due before this block ends. With 512-sample blocks, a change at
        // sample 1000 is applied at the block starting at 512, which is 488 samples early.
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
        // Receives the block's starting offset, not its end.
        afterBlock(engine, offset);
        offset += samples;
    }
    // Processing happens in place, so the input buffer now holds the output.
    return signal;
}

} // namespace tvo::test
