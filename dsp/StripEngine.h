#pragma once

// One complete channel strip. The host-rate frame (this class) conditions the
// input, applies trim and polarity, keeps the latency-aligned dry paths, runs
// the common-rate chain only while some stage has work to do, crossfades the
// chain in and out, and finishes with the stereo stage, the level-match feed,
// the match trim and the bypass crossfade:
//
//   input -> sanitise -> trim/polarity -+-> [chain: up, colour, cuts, routes,
//                                       |    colour, listen tap, down] -> 32-sample ring --+
//                                       +-> delay by the latency ---------------------------+-> engage mix
//   engage mix -> stereo output -> (level match) -> match trim -> bypass mix with the delayed input
//
// Every path carries the same latency (conversion latency + 32), so the output
// is aligned whatever is engaged or bypassed. The chain is idle while every
// stage is neutral; a restart primes for one latency before it fades in.
//
// A complete processing state exists for each sample type, both prepared at
// once, so the host may switch precision without a new preparation. Gains and
// mixes are computed in double.

#include "analysis/LevelMatch.h"
#include "dsp/ColourStage.h"
#include "dsp/CommonRateProcessor.h"
#include "dsp/CompressorModel.h"
#include "dsp/DistortionTelemetry.h"
#include "dsp/EngineParameters.h"
#include "dsp/FilterEqModel.h"
#include "dsp/GateExpanderModel.h"
#include "dsp/PlanarBuffer.h"
#include "dsp/StereoOutput.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvo::dsp
{

// The fixed delay behind the down-conversion, part of every reported latency.
inline constexpr std::size_t kAlignmentDelaySamples = 32;
// Engage, bypass and gate-route crossfades, in host samples.
inline constexpr std::size_t kCrossfadeSamples = 64;
// Listen-tap crossfade, in common-rate samples.
inline constexpr std::size_t kListenTapFadeSamples = 64;
// Topology changes of the filter models: 64 host samples unheard, 64 of fade.
inline constexpr std::size_t kFilterTransitionBase = 64;
inline constexpr double kMatchTrimRampSeconds = 0.02;
// The engine's input trim gain is held to the parameter's range.
inline constexpr double kMaximumInputTrimDb = 24.0;

// Counters accumulate from the last prepare or reset; the two per-call fields
// restart at 0 with every process call.
struct EngineDiagnostics
{
    std::uint64_t nonFiniteInputSamples = 0;
    std::uint64_t inputColourSamples = 0;
    std::uint64_t outputColourSamples = 0;
    std::uint64_t commonRateSamples = 0;
    std::uint64_t rejectedCoefficients = 0;
    std::uint64_t postDynamicsRouteSamples = 0;
    std::uint64_t preEqRouteSamples = 0;
    double compressorGainReductionDb = 0.0;
    double gateAttenuationDb = 0.0;
    double peakCompressorGainReductionDb = 0.0; // per call
    double outputPeak = 0.0;                    // per call
};

class StripEngine
{
public:
    enum class EngagementState : std::int32_t { idle = 0, priming = 1, engaged = 2, disengaging = 3 };

    // One order of equaliser, compressor and gate with the signals the listen
    // taps and the route crossfade read.
    template <typename T>
    struct Route
    {
        explicit Route(VectorMath math) : compressor(math), gate(math) {}

        FilterEqModel<T> equaliser;
        CompressorModel<T> compressor;
        GateExpanderModel<T> gate;
        // The route's own signal; only the pre-EQ route has one, the
        // post-dynamics route works on the chain's signal in place.
        PlanarBuffer<T> signal;
        PlanarBuffer<T> postEq;
        PlanarBuffer<T> postCompressor;
    };

    static constexpr std::size_t kPostDynamicsRoute = 0;
    static constexpr std::size_t kPreEqRoute = 1;

    template <typename T>
    struct ProcessingState
    {
        explicit ProcessingState(VectorMath math)
            : inputColour(ColourStageKind::input, math), outputColour(ColourStageKind::output, math),
              routes { Route<T>(math), Route<T>(math) }
        {
        }

        CommonRateProcessor<T> mainConverter;
        CommonRateProcessor<T> sidechainConverter;
        ColourStage<T> inputColour;
        ColourStage<T> outputColour;
        FilterEqModel<T> cutFilters;
        std::array<Route<T>, 2> routes;
        StereoOutput<T> stereoOutput;

        PlanarBuffer<T> trimmedDelay;
        PlanarBuffer<T> alignmentRing;
        PlanarBuffer<T> dryDelay;
        PlanarBuffer<T> dry;
        PlanarBuffer<T> trimmed;
        PlanarBuffer<T> wet;
        PlanarBuffer<T> sidechainInput;
        PlanarBuffer<T> linearReference;
        PlanarBuffer<T> postInputColour;
        PlanarBuffer<T> postEqMix;
        PlanarBuffer<T> postCompressorMix;
        PlanarBuffer<T> mixed;
        PlanarBuffer<T> delayedDry;

        std::size_t delayPosition = 0;
        std::size_t alignmentPosition = 0;
        std::size_t primingRemaining = 0;
        double bypassMix = 0.0;
        double matchGain = 1.0;
        double matchGainTarget = 1.0;
        double matchGainStep = 0.0;
        std::size_t matchGainRemaining = 0;
        double engageMix = 0.0;
        std::array<double, 2> routeWeights { 1.0, 0.0 };
        std::array<double, 4> tapWeights { 0.0, 0.0, 0.0, 1.0 };
        EngagementState engagement = EngagementState::idle;

        // Settings are pushed to the stages at the next chunk only after they
        // changed (every push with unchanged settings is a no-op for them).
        bool settingsPending = true;
        // Host samples of silence the sidechain converter has taken since its
        // history last held anything; once its rings are all zero, a silent
        // block leaves it as it is and need not be converted.
        std::size_t silentSidechainSamples = 0;
    };

    // The stages' logarithms, powers of ten and tanh are computed with
    // vectorMath: the processor's fastest kernels, or for tests the standard
    // library's functions.
    explicit StripEngine(VectorMath vectorMath = VectorMath::fastest());

    // Throws std::invalid_argument for bad arguments or an unsupported rate
    // and std::runtime_error when a stage refuses its preparation. Arguments
    // refused outright (see checkPreparationArguments) change nothing: a
    // prepared engine keeps processing as before. Any later failure leaves
    // the engine unprepared, passing audio through untouched.
    void prepare(double sampleRate, std::size_t maximumBlockSize, std::size_t channels);
    // Throws std::invalid_argument when the rate is not finite and positive,
    // the block size is 0, or the channel count is neither 1 nor 2.
    static void checkPreparationArguments(double sampleRate, std::size_t maximumBlockSize, std::size_t channels);
    // Sanitises and stores; every stage takes the settings at the next chunk.
    // The quality takes effect at the next prepare.
    void setParameters(const EngineParameters& newParameters) noexcept;
    void reset() noexcept;

    void process(float* const* io, std::size_t channels, std::size_t samples) noexcept;
    void process(float* const* io, std::size_t channels, std::size_t samples, const float* const* sidechain,
                 std::size_t sidechainChannels) noexcept;
    void process(double* const* io, std::size_t channels, std::size_t samples) noexcept;
    void process(double* const* io, std::size_t channels, std::size_t samples, const double* const* sidechain,
                 std::size_t sidechainChannels) noexcept;

    // Hands the gates' open/hold state of another engine to this one when
    // allowed and both run the gate alike (position, sidechain source, rate,
    // factor, channels); otherwise closes every gate.
    void initializeGatePreparationFrom(const StripEngine& source, bool allowed) noexcept;

    // Settings views built from the stored parameters.
    bool inputColourRequested() const noexcept;
    bool outputColourRequested() const noexcept;
    ColourStageConfig inputColourConfig() const noexcept;
    ColourStageConfig outputColourConfig() const noexcept;
    FilterEqConfig mainFilterConfig() const noexcept;
    FilterEqConfig equalizerConfig() const noexcept;
    StereoOutputConfig stereoOutputConfig() const noexcept;

    // Whether the common-rate chain has to run: some stage is requested, or
    // some model has not yet settled to an exact identity.
    template <typename T>
    bool internalProcessingRequested(const ProcessingState<T>& state) const noexcept;

    std::size_t latencySamples() const noexcept { return latency; }
    const EngineDiagnostics& diagnostics() const noexcept { return engineDiagnostics; }
    const DistortionTelemetry& distortionTelemetry() const noexcept { return telemetry; }
    DistortionTelemetry& distortionTelemetry() noexcept { return telemetry; }
    const analysis::LevelMatch& levelMatch() const noexcept { return analyser; }
    analysis::LevelMatch& levelMatch() noexcept { return analyser; }
    const EngineParameters& parameters() const noexcept { return storedParameters; }
    const QualityProfile& qualityProfile() const noexcept { return profile; }
    double hostSampleRate() const noexcept { return hostRate; }
    bool isPrepared() const noexcept { return prepared; }

    template <typename T>
    const ProcessingState<T>& processingState() const noexcept;

private:
    // More than the host samples of silence after which every ring of a
    // converter with up to three stages holds only zeros (129 + 65 + 33).
    static constexpr std::size_t kSidechainSettleSamples = 512;

    // Which sidechain the chain offers its dynamics stages.
    template <typename T>
    struct Sidechain
    {
        const T* const* channels = nullptr;
        std::size_t count = 0;
        bool valid() const noexcept { return count != 0; }
    };

    template <typename T>
    ProcessingState<T>& stateFor() noexcept;

    void checkBufferSizes() const;
    template <typename T>
    void prepareState(ProcessingState<T>& state);
    template <typename T>
    void resetState(ProcessingState<T>& state) noexcept;
    template <typename T>
    void pushSettings(ProcessingState<T>& state) noexcept;
    template <typename T>
    void clearChain(ProcessingState<T>& state) noexcept;

    template <typename T>
    void processImpl(T* const* io, std::size_t channels, std::size_t samples, const T* const* sidechain,
                     std::size_t sidechainChannels) noexcept;
    template <typename T>
    EngagementState updateEngagement(ProcessingState<T>& state) noexcept;
    template <typename T>
    bool settlingSampleBySample(const ProcessingState<T>& state) const noexcept;
    // Host samples over which the engagement certainly stays as it is while
    // settling: at least 1.
    template <typename T>
    std::size_t settlingChunk(const ProcessingState<T>& state) const noexcept;
    template <typename T>
    void conditionInput(ProcessingState<T>& state, T* const* io, std::size_t channels, std::size_t offset,
                        std::size_t samples) noexcept;
    template <typename T>
    bool mixWithDelayedInput(ProcessingState<T>& state, std::size_t channels, std::size_t samples,
                             EngagementState startState) noexcept;
    template <typename T>
    void applyStereoOutput(ProcessingState<T>& state, std::size_t channels, std::size_t samples) noexcept;
    template <typename T>
    void updateMatchTarget(ProcessingState<T>& state) noexcept;
    template <typename T>
    void writeOutput(ProcessingState<T>& state, T* const* io, std::size_t channels, std::size_t offset,
                     std::size_t samples) noexcept;

    // The common-rate chain for one chunk: trimmed in, wet out.
    template <typename T>
    void runChain(ProcessingState<T>& state, std::size_t channels, std::size_t samples, std::size_t offset,
                  Sidechain<T> hostSidechain) noexcept;
    template <typename T>
    Sidechain<T> upsampleSidechain(ProcessingState<T>& state, std::size_t samples, std::size_t offset,
                                   Sidechain<T> hostSidechain) noexcept;
    // Returns where the mix is: `signal` (which holds the post-dynamics
    // route), or the pre-EQ route's own signal while it is heard alone.
    template <typename T>
    T* const* crossfadeRoutes(ProcessingState<T>& state, T* const* signal, std::size_t channels, std::size_t samples,
                              bool tapsHeard) noexcept;
    template <typename T>
    void updateDynamicsReadouts(const ProcessingState<T>& state) noexcept;
    template <typename T>
    void crossfadeListenTaps(ProcessingState<T>& state, T* const* signal, std::size_t channels,
                             std::size_t samples) noexcept;
    std::uint64_t rejectedCoefficientTotal() const noexcept;

    std::size_t channelCount = 0;
    std::size_t maximumBlock = 0;
    std::size_t latency = kAlignmentDelaySamples;
    QualityProfile profile {};
    EngineParameters storedParameters {};
    EngineDiagnostics engineDiagnostics {};
    DistortionTelemetry telemetry;
    analysis::LevelMatch analyser;
    double hostRate = 0.0;
    double inputTrimGain = 1.0;
    bool prepared = false;
    ProcessingState<float> floatState;
    ProcessingState<double> doubleState;
};

} // namespace tvo::dsp
