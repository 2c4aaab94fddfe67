#pragma once

// Feed-forward compressor of the strip, in place on one or two channels.
//
// Three detectors run on every sample: one per channel and a linked one that
// listens to the louder of the two. Each turns its level (peak, or the 10 ms
// RMS) into a target reduction through the static curve, smooths that
// reduction in dB with the attack and release times and keeps a slow
// programme envelope of it; in programme release the applied reduction never
// falls below 30 % of that envelope. The stereo link blends each channel's
// reduction towards the linked one. Settings glide over 20 ms and the on/off
// switch over 64 samples, so no change clicks.

#include "dsp/CompressorLanes.h"
#include "dsp/DecibelBound.h"
#include "dsp/EngineParameters.h"
#include "dsp/LastValueCache.h"
#include "dsp/Ramp.h"
#include "dsp/VectorMath.h"

#include <array>
#include <cstddef>

namespace tvo::dsp
{

// The static curve in dB of attenuation (>= 0) for a detector level: a soft
// knee of kneeDb centred on the threshold, slope 1 - 1/ratio above it. The
// editor draws this very function, and the model processes with it.
double compressorTargetAttenuationDb(double levelDb, double thresholdDb, double ratio, double kneeDb) noexcept;

// The static curve for one set of settings, sanitised once so that the
// per-sample evaluation does only the curve's own arithmetic.
struct CompressorCurve
{
    double thresholdDb;
    double slope;
    double kneeDb;

    static CompressorCurve of(double thresholdDb, double ratio, double kneeDb) noexcept;
    double attenuationDb(double levelDb) const noexcept;
    // attenuationDb for a level that is already finite and within the
    // detector's range (which attenuationDb first clamps it to).
    double attenuationDbInRange(double level) const noexcept
    {
        const double over = level - thresholdDb;
        const double halfKnee = kneeDb / 2.0;

        if (kneeDb == 0.0)
            return slope * (over < 0.0 ? 0.0 : over);
        if (over <= -halfKnee)
            return 0.0;
        if (over >= halfKnee)
            return slope * over;
        return slope * (over + halfKnee) * (over + halfKnee) / (2.0 * kneeDb);
    }
    // The level in dB at and below which the curve gives exactly 0: the lower
    // edge of the knee, or everywhere when the slope is 0.
    double floorDb() const noexcept;
};

template <typename T>
class CompressorModel
{
public:
    using Ramp = tvo::dsp::Ramp;

    struct DetectorState
    {
        double meanSquare = 0.0;  // 10 ms mean of the squared detector magnitude
        double reductionDb = 0.0; // smoothed gain reduction, >= 0
        double programmeDb = 0.0; // programme envelope of reductionDb

        bool operator==(const DetectorState&) const = default;
    };

    // The detectors' logarithms and the gains are computed with vectorMath.
    explicit CompressorModel(VectorMath vectorMath = VectorMath::fastest()) noexcept;

    bool prepare(double sampleRate, std::size_t maxBlock, std::size_t channels) noexcept;
    void reset() noexcept;
    void setConfig(const CompressorConfig& newConfig) noexcept;

    // The caller chooses external detection by passing a sidechain; the
    // config's sidechainSource is not consulted here.
    void process(T* const* io, std::size_t channels, std::size_t samples, const T* const* sidechain,
                 std::size_t sidechainChannels) noexcept;
    void process(T* const* io, std::size_t channels, std::size_t samples) noexcept;
    // Two models whose settings are equal and at rest run side by side, with
    // the bits each gives alone; otherwise one after the other. Both hear
    // the same sidechain, if any.
    static void processPair(CompressorModel& first, T* const* firstIo, CompressorModel& second, T* const* secondIo,
                            std::size_t channels, std::size_t samples, const T* const* sidechain,
                            std::size_t sidechainChannels) noexcept;

    // Reduction heard after the wet/dry mix in the last processed sample.
    double appliedGainReductionDb() const noexcept;
    // Largest reduction heard during the last process call.
    double peakAppliedGainReductionDb() const noexcept;
    double gainReductionDb() const noexcept;
    double gainReductionDb(std::size_t channel) const noexcept;

    bool isIdentityTarget() const noexcept;
    bool isExactIdentity() const noexcept;

    const CompressorConfig& sanitisedConfig() const noexcept { return config; }

private:
    enum RampIndex : std::size_t
    {
        thresholdRamp,
        ratioRamp,
        kneeRamp,
        attackRamp,
        releaseRamp,
        makeupRamp,
        mixRamp,
        enabledRamp,
        stereoLinkRamp,
        highPassHzRamp,
        highPassEnabledRamp,
        rampCount
    };
    using Ramps = RampSet<rampCount>;
    using RampValues = typename Ramps::Values;

    enum DetectorIndex : std::size_t { detector0, detector1, linkedDetector };

    // The ramped settings and their coefficients for one sample.
    struct SampleSettings
    {
        CompressorCurve curve;
        double attackCoefficient, releaseCoefficient;
        double highPassCoefficient, highPassEnabled;
        double makeupDb, enabled, wet, link;
    };

    void updateTargets(bool snap) noexcept;
    void clearDynamics() noexcept;
    SampleSettings nextSampleSettings() noexcept;
    void runDetectors(double input0, double input1, bool oneDetectorChannel, const SampleSettings& s) noexcept;
    double highPassedMagnitude(std::size_t detector, double input, double coefficient, double highPassEnabled) noexcept;
    void updateDetector(DetectorState& state, double magnitude, const SampleSettings& s) noexcept;
    // The steps of updateDetector, apart so that detectors that hear the same
    // level share one evaluation of the curve.
    double detectorLevel(DetectorState& state, double magnitude) noexcept;
    double targetForLevel(double level, const CompressorCurve& curve) const noexcept;
    // The same for a level whose log10 (of at least the silent magnitude) is known.
    double targetForLevel(double level, double log10Level, const CompressorCurve& curve) const noexcept;
    void smoothReduction(DetectorState& state, double target, double attack, double release) noexcept;
    double appliedAttenuation(const DetectorState& state) const noexcept;

    // What the listener hears for one sample, from the reductions of the
    // detectors; the tally collects the largest reduction heard.
    struct HeardTally;
    void applyReduction(T* const* io, std::size_t numChannels, std::size_t index, const std::array<double, 2>& x,
                        const std::array<double, 2>& ownDb, double linkedDb, const SampleSettings& s,
                        HeardTally& tally) noexcept;
    // The reduction applied to a channel: the linked one, or the blend of
    // the channel's own towards it.
    static double channelReductionOf(double ownDb, double linkedDb, const SampleSettings& s,
                                     bool linkedOnly) noexcept;
    // Whether a call can run at all; clears the call's peak.
    bool beginCall(T* const* io, std::size_t numChannels) noexcept;
    // Sample by sample while the settings move, or throughout where the
    // detector channels do not match the channels; returns where the lanes
    // take over with settings `s`.
    std::size_t processSamples(T* const* io, std::size_t numChannels, std::size_t samples, const T* const* sidechain,
                               std::size_t sidechainChannels, SampleSettings& s, HeardTally& tally) noexcept;
    // This model's part of a lane run from sample `first` on, and taking its
    // results back.
    CompressorLaneModel<T> laneModel(T* const* io, std::size_t numChannels, std::size_t first,
                                     const T* const* sidechain, CompressorLaneState& state) const noexcept;
    CompressorLaneSettings laneSettings(const SampleSettings& s, std::size_t numChannels) const noexcept;
    CompressorLaneState laneState() const noexcept;
    void finishLanes(const CompressorLaneModel<T>& lanes, std::size_t numChannels, const SampleSettings& s,
                     HeardTally& tally) noexcept;
    void finishCall(HeardTally& tally) noexcept;

    VectorMath math;
    CompressorLanesFunction<T> lanes;
    CompressorConfig config;
    std::array<DetectorState, 3> detectors {};
    std::array<double, 2> highPassStates {};
    std::array<double, 2> channelReductionDb {};
    double peakAppliedReductionDb = 0.0;
    Ramps ramps;

    // Coefficients follow their ramps and are recomputed only when a ramp moves.
    LastValueCache highPassCoefficient;
    LastValueCache attackCoefficient;
    LastValueCache releaseCoefficient;
    std::array<LastValueCache, 3> gainOfExponent; // channel 0, channel 1, linked
    // Below this level the static curve is 0, so no logarithm is needed.
    DecibelBound curveFloor;

    double sampleRate = 0.0;
    double rmsCoefficient = 0.0;
    double programmeRiseCoefficient = 0.0;
    double programmeFallCoefficient = 0.0;
    std::size_t channels = 0;
    std::size_t rampLength = 1;
    bool prepared = false;
};

extern template class CompressorModel<float>;
extern template class CompressorModel<double>;

} // namespace tvo::dsp
