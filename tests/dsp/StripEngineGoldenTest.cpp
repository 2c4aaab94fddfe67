// Pins the strip engine's output bit for bit. Each scenario (see
// StripEngineScenarios.h) folds the output samples, the dynamics readouts and
// the distortion telemetry into one FNV-1a hash per precision and channel
// count: any change that alters a single bit of what the strip computes fails
// here. The hashes are pinned twice: on the vector kernels the engine runs
// on, and on the standard library's functions, where they are still those of
// the engine before its arithmetic was reorganised for speed.

#include "dsp/StripEngine.h"
#include "dsp/VectorMath.h"

#include "tests/dsp/StripEngineScenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tvo::dsp
{
namespace
{
using test::Scenario;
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
std::uint64_t hashScenario(const Scenario& scenario, std::size_t channels, VectorMath math, Reached& reached)
{
    StripEngine engine(math);
    Fnv1a hash;
    DistortionTelemetryCursor cursor = engine.distortionTelemetry().cursor();
    const auto afterBlock = [&](const StripEngine&, std::size_t offset) {
        const EngineDiagnostics& d = engine.diagnostics();
        reached.compressorReductionDb = std::max(reached.compressorReductionDb, d.peakCompressorGainReductionDb);
        reached.gateAttenuationDb = std::max(reached.gateAttenuationDb, d.gateAttenuationDb);
        reached.nonFiniteInput = std::max(reached.nonFiniteInput, d.nonFiniteInputSamples);
        reached.wentIdle = reached.wentIdle
                           || (offset > 0 && engine.processingState<T>().engagement == StripEngine::EngagementState::idle);
        hashDiagnostics(hash, engine);
        hashTelemetry(hash, engine, cursor);
    };
    const Signal<T> output = test::runScenario<T>(engine, scenario, channels, afterBlock);
    for (const auto& channel : output)
        hash.add(channel.data(), channel.size() * sizeof(T));
    return hash.value();
}

struct Expected
{
    std::uint64_t floatMono, floatStereo, doubleMono, doubleStereo;
};

// Recorded on the vector kernels (the same bits at every instruction-set level).
constexpr std::array<Expected, 6> kExpected {{
    { 0xa9554a9c3ffa7d32ull, 0xbbb7cc82af64d756ull, 0x1ac8fb5dd06812fbull, 0x44fefc94d671cbcdull },
    { 0xc9942dea8b19fbf5ull, 0x931dec506ae41ac2ull, 0xb21c46701feec063ull, 0x4d54d2ccdbe609ecull },
    { 0x5cdeb188c0ef6983ull, 0xf790cc563fee28fdull, 0x7ac7306200862991ull, 0x6c21041ea8b94560ull },
    { 0x71310d4ccfb9dab9ull, 0xac1c2c885e0cbfdcull, 0x9d09d1b43e1feb85ull, 0xf703433e7ddf5576ull },
    { 0x0e171feb7d1b7062ull, 0x89f41867b69ce900ull, 0xa1cd31577ff9dbdeull, 0x45715132b7ea8c7cull },
    { 0xa9fcda1084832b9dull, 0xe7a8d165bd7f5c80ull, 0x35e54cfa35a70b41ull, 0x555aed54140ee74aull },
}};

// Recorded from the engine as it was before any speed work, which computed
// its logarithms, powers and tanh with the standard library one value at a
// time; the engine on the standard library's selection still gives exactly
// these bits.
constexpr std::array<Expected, 6> kExpectedOnStandardLibrary {{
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

void expectRecordedHashes(VectorMath math, const std::array<Expected, 6>& expected)
{
    const auto list = test::scenarios();
    ASSERT_EQ(list.size(), expected.size());
    Reached reached;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE(list[i].name);
        const Expected actual { hashScenario<float>(list[i], 1, math, reached),
                                hashScenario<float>(list[i], 2, math, reached),
                                hashScenario<double>(list[i], 1, math, reached),
                                hashScenario<double>(list[i], 2, math, reached) };
        EXPECT_EQ(hex(actual.floatMono), hex(expected[i].floatMono)) << "float mono";
        EXPECT_EQ(hex(actual.floatStereo), hex(expected[i].floatStereo)) << "float stereo";
        EXPECT_EQ(hex(actual.doubleMono), hex(expected[i].doubleMono)) << "double mono";
        EXPECT_EQ(hex(actual.doubleStereo), hex(expected[i].doubleStereo)) << "double stereo";
    }
    EXPECT_GT(reached.compressorReductionDb, 6.0);
    EXPECT_GT(reached.gateAttenuationDb, 6.0);
    EXPECT_TRUE(reached.wentIdle);
    EXPECT_GT(reached.nonFiniteInput, 0u);
}

TEST(StripEngineGolden, OutputIsBitIdenticalToTheRecordedEngine)
{
    expectRecordedHashes(VectorMath::fastest(), kExpected);
}

// Keeps the arithmetic around the kernels honest: reorganising it for speed
// must leave these bits as they were, whatever the kernels compute.
TEST(StripEngineGolden, OnTheStandardLibraryItIsBitIdenticalToTheEngineBeforeTheVectorKernels)
{
    expectRecordedHashes(VectorMath::standardLibrary(), kExpectedOnStandardLibrary);
}

} // namespace
} // namespace tvo::dsp
