#pragma once

// Gate and downward expander of the strip, in place on one or two channels,
// with one gain for all channels.
//
// The detector is the power of the loudest channel (or of the sidechain),
// smoothed over 5 ms. In Gate mode the gate opens above the threshold, stays
// open down to threshold - hysteresis, then holds for the hold time before it
// closes to the range. In Expand mode the attenuation grows by (ratio - 1) dB
// per dB below the threshold, up to the range. The attenuation in dB opens with
// the attack time and closes with the release time. Settings glide over 20 ms,
// the on/off switch over 64 samples.
//
// The open/hold state can be exported from one model and imported into another,
// so that a comparison engine can hand a running gate from one slot to the other.

#include "dsp/DecibelBound.h"
#include "dsp/EngineParameters.h"
#include "dsp/LastValueCache.h"
#include "dsp/Ramp.h"
#include "dsp/VectorMath.h"

#include <array>
#include <cstddef>

namespace tvo::dsp
{

struct GatePreparationState
{
    bool open = false;
    std::size_t holdRemaining = 0; // samples left of the hold
};

// Expander attenuation in dB (>= 0) for a detector level: (ratio - 1) dB per
// dB below the threshold, at most rangeDb.
double expanderTargetAttenuationDb(double levelDb, double thresholdDb, double ratio, double rangeDb) noexcept;

template <typename T>
class GateExpanderModel
{
public:
    using Ramp = tvo::dsp::Ramp;

    // The detector's logarithm and the gain are computed with vectorMath.
    explicit GateExpanderModel(VectorMath vectorMath = VectorMath::fastest()) noexcept : math(vectorMath) {}

    bool prepare(double sampleRate, std::size_t maxBlock, std::size_t channels) noexcept;
    void reset() noexcept;
    void setConfig(const GateExpanderConfig& newConfig) noexcept;

    // The caller chooses external detection by passing a sidechain; the
    // config's sidechainSource is not consulted here.
    void process(T* const* io, std::size_t channels, std::size_t samples, const T* const* sidechain,
                 std::size_t sidechainChannels) noexcept;
    void process(T* const* io, std::size_t channels, std::size_t samples) noexcept;

    // Attenuation heard in the last processed sample.
    double attenuationDb() const noexcept;

    GatePreparationState exportPreparationState() const noexcept;
    // Give the model its settings first: the hold is capped by its own hold
    // time, and an open gate lifts the envelope to its own close threshold.
    void importPreparationState(GatePreparationState state) noexcept;

    bool isIdentityTarget() const noexcept;
    bool isExactIdentity() const noexcept;

    const GateExpanderConfig& sanitisedConfig() const noexcept { return config; }

private:
    enum RampIndex : std::size_t
    {
        thresholdRamp,
        hysteresisRamp,
        attackRamp,
        holdRamp,
        releaseRamp,
        rangeRamp,
        ratioRamp,
        enabledRamp,
        rampCount
    };
    using Ramps = RampSet<rampCount>;
    using RampValues = typename Ramps::Values;

    class RunLevels;
    class DetectorLevel;

    void updateTargets(bool snap) noexcept;
    void clearDynamics() noexcept;
    double detectorPower(const T* const* detectorInputs, std::size_t detectorChannels,
                         std::size_t index) const noexcept;
    // What the targets need from one set of ramp values, worked out once
    // while the ramps rest. Working it out also places the bounds.
    struct TargetSettings
    {
        double thresholdDb = 0.0;
        double closeDb = 0.0;
        double rangeDb = 0.0;
        std::size_t hold = 0;
        double curveThresholdDb = 0.0;
        double curveSlope = 0.0;
        double curveRangeDb = 0.0;
    };
    TargetSettings targetSettings(const RampValues& values) noexcept;
    // The samples from `first` on whose target stays 0 while the settings
    // rest and nothing is attenuated: the level certainly high enough. Runs
    // them (envelope, hold, the gain of `heard`) and returns how many.
    std::size_t passWhileResting(T* const* io, std::size_t channels, const T* const* detectorInputs,
                                 std::size_t detectorChannels, std::size_t first, std::size_t samples,
                                 const TargetSettings& settings, double gain) noexcept;
    double gateTarget(const TargetSettings& settings, DetectorLevel& level) noexcept;
    double expanderTarget(const TargetSettings& settings, DetectorLevel& level) noexcept;
    std::size_t holdSamples(double milliseconds) const noexcept;

    VectorMath math;
    GateExpanderConfig config;
    Ramps ramps;
    double sampleRate = 0.0;
    double envelopeCoefficient = 0.0;
    double envelope = 0.0;           // smoothed detector power
    double attenuationStateDb = 0.0; // smoothed attenuation, >= 0
    double reportedAttenuationDb = 0.0;
    std::size_t holdRemaining = 0;
    std::size_t channels = 0;
    std::size_t rampLength = 1;
    bool open = false;
    bool prepared = false;

    // Coefficients and gains are recomputed only when their inputs move, and
    // the detector's logarithm is taken only when a bound is too close to call.
    LastValueCache attackCoefficient;
    LastValueCache releaseCoefficient;
    LastValueCache attenuationGain; // keyed by the exponent of ten
    DecibelBound thresholdBound;
    DecibelBound closeBound;
    DecibelBound rangeFloorBound;
};

extern template class GateExpanderModel<float>;
extern template class GateExpanderModel<double>;

} // namespace tvo::dsp
