#include "dsp/GateExpanderModel.h"

#include "dsp/ChannelPointers.h"
#include "dsp/DetectorBlock.h"
#include "dsp/DynamicsTiming.h"
#include "dsp/FiniteOr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tvo::dsp
{
namespace
{
constexpr double kDefaultThresholdDb = -50.0;
constexpr double kMinThresholdDb = -80.0;
constexpr double kMaxThresholdDb = 0.0;
constexpr double kDefaultRatio = 2.0;
constexpr double kMaxRatio = 10.0;
constexpr double kDefaultRangeDb = 20.0;
constexpr double kMaxRangeDb = 80.0;

constexpr double kLevelFloorDb = -240.0;
constexpr double kLevelCeilingDb = 6400.0;
constexpr double kSilentPower = 1e-24; // reads as the -240 dB floor
constexpr double kEnvelopeSeconds = 0.005;

// Below this slope the range floor lies so far under the threshold that the
// rounding of the curve could outgrow the bound's margin; such levels take
// the logarithm instead.
constexpr double kMinSlopeForRangeFloor = 1e-6;

struct ExpanderShape
{
    double thresholdDb;
    double slope;
    double rangeDb;
};

ExpanderShape expanderShapeOf(double thresholdDb, double ratio, double rangeDb) noexcept
{
    const double finiteRatio = finiteOr(ratio, kDefaultRatio);
    return { finiteClamped(thresholdDb, kDefaultThresholdDb, kMinThresholdDb, kMaxThresholdDb),
             finiteRatio < 1.0 ? 0.0 : std::min(finiteRatio, kMaxRatio) - 1.0,
             finiteClamped(rangeDb, kDefaultRangeDb, 0.0, kMaxRangeDb) };
}

double expanderAttenuationDb(double levelDb, const ExpanderShape& shape) noexcept
{
    const double level = finiteClamped(levelDb, kLevelFloorDb, kLevelFloorDb, kLevelCeilingDb);
    return std::min(std::max(shape.thresholdDb - level, 0.0) * shape.slope, shape.rangeDb);
}

GateExpanderConfig sanitise(const GateExpanderConfig& given) noexcept
{
    const GateExpanderConfig defaults {};
    GateExpanderConfig c = given;
    c.thresholdDbfs = finiteClamped(c.thresholdDbfs, defaults.thresholdDbfs, kMinThresholdDb, kMaxThresholdDb);
    c.hysteresisDb = finiteClamped(c.hysteresisDb, defaults.hysteresisDb, 0.0, 12.0);
    c.attackMs = finiteClamped(c.attackMs, defaults.attackMs, 0.1, 50.0);
    c.holdMs = finiteClamped(c.holdMs, defaults.holdMs, 0.0, 500.0);
    c.releaseMs = finiteClamped(c.releaseMs, defaults.releaseMs, 10.0, 2000.0);
    c.rangeDb = finiteClamped(c.rangeDb, defaults.rangeDb, 0.0, kMaxRangeDb);
    c.ratio = finiteClamped(c.ratio, defaults.ratio, 1.0, kMaxRatio);
    c.mode = c.mode == GateMode::gate ? GateMode::gate : GateMode::expand;
    c.sidechainSource = c.sidechainSource == SidechainSource::external ? SidechainSource::external
                                                                        : SidechainSource::internal;
    return c;
}

// What the listener hears from attenuation A (as a gain) faded in by D.
struct HeardGain
{
    double gain = 1.0;
    double enabled = 0.0;
    double attenuationDb = 0.0;
    double attenuationGain = 1.0;

    double reportedDb() const noexcept
    {
        if (enabled == 0.0)
            return 0.0;
        if (enabled == 1.0)
            return attenuationGain == 1.0 ? 0.0 : attenuationDb;
        return gain == 1.0 ? 0.0 : -20.0 * std::log10(gain);
    }
};

HeardGain heardGain(double enabled, double attenuationDb, double attenuationGain) noexcept
{
    HeardGain heard { 1.0, enabled, attenuationDb, attenuationGain };
    if (enabled == 1.0)
        heard.gain = attenuationGain;
    else if (enabled != 0.0)
        heard.gain = enabled * attenuationGain + (1.0 - enabled);
    return heard;
}
} // namespace

// The detector levels of a run of samples in dB, their logarithms taken for
// the whole run at once, and only once some sample of it needs one.
template <typename T>
class GateExpanderModel<T>::RunLevels
{
public:
    static constexpr std::size_t kRun = 64;

    RunLevels(const double* envelopePowers, std::size_t count, VectorMath vectorMath) noexcept
        : math(vectorMath), envelopes(envelopePowers), length(count)
    {
    }

    double power(std::size_t j) const noexcept { return std::max(envelopes[j], kSilentPower); }

    double db(std::size_t j) noexcept
    {
        if (!known)
        {
            for (std::size_t i = 0; i < length; ++i)
                levelsDb[i] = power(i);
            math.log10(levelsDb.data(), levelsDb.data(), length);
            for (std::size_t i = 0; i < length; ++i)
                levelsDb[i] = 10.0 * levelsDb[i];
            known = true;
        }
        return levelsDb[j];
    }

private:
    VectorMath math;
    const double* envelopes;
    std::size_t length;
    std::array<double, kRun> levelsDb;
    bool known = false;
};

// The detector level of one sample in dB, with its logarithm taken only when
// a decision cannot be made from the power alone.
template <typename T>
class GateExpanderModel<T>::DetectorLevel
{
public:
    DetectorLevel(RunLevels& levels, std::size_t index) noexcept
        : run(levels), j(index), power(levels.power(index))
    {
    }

    bool isAbove(const DecibelBound& bound, double boundDb) noexcept
    {
        const auto side = bound.sideOf(power);
        return side == DecibelBound::Side::above || (side == DecibelBound::Side::near && db() > boundDb);
    }

    bool isAtLeast(const DecibelBound& bound, double boundDb) noexcept
    {
        const auto side = bound.sideOf(power);
        return side == DecibelBound::Side::above || (side == DecibelBound::Side::near && db() >= boundDb);
    }

    bool isCertainlyBelow(const DecibelBound& bound) const noexcept
    {
        return bound.sideOf(power) == DecibelBound::Side::below;
    }

    double db() noexcept { return run.db(j); }

private:
    RunLevels& run;
    std::size_t j;
    double power;
};

double expanderTargetAttenuationDb(double levelDb, double thresholdDb, double ratio, double rangeDb) noexcept
{
    return expanderAttenuationDb(levelDb, expanderShapeOf(thresholdDb, ratio, rangeDb));
}

template <typename T>
bool GateExpanderModel<T>::prepare(double newSampleRate, std::size_t maxBlock, std::size_t newChannels) noexcept
{
    prepared = false;
    channels = 0;
    reportedAttenuationDb = 0.0;
    if (!dynamics::preparationIsValid(newSampleRate, maxBlock, newChannels))
        return false;

    sampleRate = newSampleRate;
    channels = newChannels;
    rampLength = dynamics::settingsRampLength(sampleRate);
    envelopeCoefficient = dynamics::smoothingCoefficient(kEnvelopeSeconds * sampleRate);
    clearDynamics();
    prepared = true;
    return true;
}

template <typename T>
void GateExpanderModel<T>::reset() noexcept
{
    clearDynamics();
}

template <typename T>
void GateExpanderModel<T>::clearDynamics() noexcept
{
    open = false;
    envelope = 0.0;
    attenuationStateDb = 0.0;
    reportedAttenuationDb = 0.0;
    holdRemaining = 0;
    attackCoefficient.invalidate();
    releaseCoefficient.invalidate();
    updateTargets(true);
}

template <typename T>
void GateExpanderModel<T>::setConfig(const GateExpanderConfig& newConfig) noexcept
{
    config = sanitise(newConfig);
    updateTargets(!prepared);
}

template <typename T>
void GateExpanderModel<T>::updateTargets(bool snap) noexcept
{
    RampValues targets {};
    targets[thresholdRamp] = config.thresholdDbfs;
    targets[hysteresisRamp] = config.hysteresisDb;
    targets[attackRamp] = config.attackMs;
    targets[holdRamp] = config.holdMs;
    targets[releaseRamp] = config.releaseMs;
    targets[rangeRamp] = config.rangeDb;
    targets[ratioRamp] = config.ratio;
    targets[enabledRamp] = config.enabled ? 1.0 : 0.0;

    if (snap)
    {
        ramps.snapTo(targets);
        return;
    }
    typename Ramps::SwitchMask switches {};
    switches[enabledRamp] = true;
    ramps.glideTo(targets, switches, rampLength, dynamics::kSwitchRampSamples);
}

template <typename T>
std::size_t GateExpanderModel<T>::holdSamples(double milliseconds) const noexcept
{
    return static_cast<std::size_t>(std::ceil(dynamics::millisecondsToSamples(milliseconds, sampleRate)));
}

template <typename T>
double GateExpanderModel<T>::detectorPower(const T* const* detectorInputs, std::size_t detectorChannels,
                                           std::size_t index) const noexcept
{
    return detector::power(detectorInputs, detectorChannels, index);
}

template <typename T>
typename GateExpanderModel<T>::TargetSettings GateExpanderModel<T>::targetSettings(const RampValues& values) noexcept
{
    TargetSettings settings;
    if (config.mode == GateMode::expand)
    {
        const ExpanderShape shape = expanderShapeOf(values[thresholdRamp], values[ratioRamp], values[rangeRamp]);
        settings.curveThresholdDb = shape.thresholdDb;
        settings.curveSlope = shape.slope;
        settings.curveRangeDb = shape.rangeDb;
        thresholdBound.set(shape.thresholdDb, DecibelBound::kPowerDbPerDecade);
        if (shape.slope >= kMinSlopeForRangeFloor)
            rangeFloorBound.set(shape.thresholdDb - shape.rangeDb / shape.slope, DecibelBound::kPowerDbPerDecade);
        return settings;
    }
    settings.thresholdDb = values[thresholdRamp];
    settings.closeDb = settings.thresholdDb - values[hysteresisRamp];
    settings.rangeDb = values[rangeRamp];
    settings.hold = holdSamples(values[holdRamp]);
    thresholdBound.set(settings.thresholdDb, DecibelBound::kPowerDbPerDecade);
    closeBound.set(settings.closeDb, DecibelBound::kPowerDbPerDecade);
    return settings;
}

template <typename T>
double GateExpanderModel<T>::gateTarget(const TargetSettings& settings, DetectorLevel& level) noexcept
{
    if (level.isAbove(thresholdBound, settings.thresholdDb))
    {
        open = true;
        holdRemaining = settings.hold;
        return 0.0;
    }
    if (!open)
        return settings.rangeDb;
    if (level.isAtLeast(closeBound, settings.closeDb))
    {
        holdRemaining = settings.hold;
        return 0.0;
    }
    if (holdRemaining > 0)
    {
        --holdRemaining;
        return 0.0;
    }
    open = false;
    return settings.rangeDb;
}

template <typename T>
double GateExpanderModel<T>::expanderTarget(const TargetSettings& settings, DetectorLevel& level) noexcept
{
    // Above the threshold the curve is 0; below the floor where it meets the
    // range it is the range. Only levels in between need the logarithm.
    if (level.isAbove(thresholdBound, settings.curveThresholdDb))
        return 0.0;
    if (settings.curveSlope >= kMinSlopeForRangeFloor && level.isCertainlyBelow(rangeFloorBound))
        return settings.curveRangeDb;
    return expanderAttenuationDb(level.db(), { settings.curveThresholdDb, settings.curveSlope, settings.curveRangeDb });
}

// With settings at rest (the enabled ramp at 0 or 1) and the attenuation at
// exactly 0, a sample whose level is certainly above the threshold (above the
// close level once the gate is open) has target 0: the attenuation stays 0
// and the gain stays what it is, exactly 1. What is left per sample is the
// envelope and the bound test; the detector and the gain run a block at a
// time, the blocks growing while the rest lasts so that a rest that ends at
// once wastes little.
template <typename T>
std::size_t GateExpanderModel<T>::passWhileResting(T* const* io, std::size_t numChannels,
                                                   const T* const* detectorInputs, std::size_t detectorChannels,
                                                   std::size_t first, std::size_t samples,
                                                   const TargetSettings& settings, double gain) noexcept
{
    constexpr std::size_t kFirstBlock = 4;
    constexpr std::size_t kLongestBlock = 64;
    const bool gate = config.mode == GateMode::gate;
    const DecibelBound& bound = gate && open ? closeBound : thresholdBound;
    std::array<double, kLongestBlock> weightedPower;

    std::size_t i = first;
    for (std::size_t block = kFirstBlock; i < samples; block = std::min(2 * block, kLongestBlock))
    {
        const std::size_t count = std::min(block, samples - i);
        detector::weightedPowers(detectorInputs, detectorChannels, i, count, 1.0 - envelopeCoefficient,
                                 weightedPower.data());
        std::size_t passed = 0;
        for (double smoothed = envelope; passed < count; ++passed)
        {
            smoothed = envelopeCoefficient * smoothed + weightedPower[passed];
            if (smoothed < kSilentPower)
                smoothed = 0.0;
            if (bound.sideOf(std::max(smoothed, kSilentPower)) != DecibelBound::Side::above)
                break;
            envelope = smoothed;
        }
        detector::applyGain(io, numChannels, i, passed, gain);
        i += passed;
        if (passed < count)
            break;
    }
    if (i > first && gate)
    {
        open = true;
        holdRemaining = settings.hold;
    }
    return i - first;
}

template <typename T>
void GateExpanderModel<T>::process(T* const* io, std::size_t numChannels, std::size_t samples,
                                   const T* const* sidechain, std::size_t sidechainChannels) noexcept
{
    if (!prepared || samples == 0 || numChannels == 0 || numChannels > channels
        || !channelPointersValid<T>(io, nullptr, numChannels))
        return;

    const bool external = sidechainIsUsable(sidechain, sidechainChannels);
    const T* const* detectorInputs = external ? sidechain : io;
    const std::size_t detectorChannels = external ? sidechainChannels : numChannels;
    HeardGain heard;

    // Once every ramp rests, the values and what follows from them repeat bit
    // for bit, so they are worked out once for the rest of the call.
    RampValues v {};
    TargetSettings settings;
    bool settingsAtRest = false;
    const bool restingFromTheStart = ramps.atRest();
    const auto timeCoefficientOf = [this](double milliseconds) {
        return dynamics::smoothingCoefficientForMs(milliseconds, sampleRate);
    };

    // Runs of samples pass through the steps one after another: the
    // envelope, then the targets and the smoothing, then the gains. Each step
    // takes the samples in order and reads nothing a later one writes, so
    // every value is the one the sample-by-sample loop computes; the
    // logarithms and the powers of ten are taken for a whole run at once.
    constexpr std::size_t kRun = RunLevels::kRun;
    std::array<double, kRun> envelopes;
    std::array<double, kRun> attenuationsDb;
    std::array<double, kRun> enabled;
    std::array<double, kRun> gains;
    for (std::size_t start = 0; start < samples;)
    {
        // A run that starts unattenuated with the settings at rest passes
        // through the idle path first, as far as the target certainly stays 0.
        if (settingsAtRest && attenuationStateDb == 0.0)
        {
            const HeardGain resting = heardGain(v[enabledRamp], 0.0, 1.0);
            const std::size_t passed = passWhileResting(io, numChannels, detectorInputs, detectorChannels, start,
                                                        samples, settings, resting.gain);
            if (passed > 0)
            {
                heard = resting;
                start += passed;
                continue;
            }
        }

        // Settings that already rest are worked out on the call's first
        // sample alone, so that the idle path may take over from the second.
        const std::size_t length = !settingsAtRest && restingFromTheStart ? 1 : std::min(kRun, samples - start);
        for (std::size_t j = 0; j < length; ++j)
        {
            const double power = detectorPower(detectorInputs, detectorChannels, start + j);
            envelope = envelopeCoefficient * envelope + (1.0 - envelopeCoefficient) * power;
            if (envelope < kSilentPower)
                envelope = 0.0;
            envelopes[j] = envelope;
        }

        RunLevels levels(envelopes.data(), length, math);
        const double attenuationBeforeRun = attenuationStateDb;
        bool held = true;
        for (std::size_t j = 0; j < length; ++j)
        {
            if (!settingsAtRest)
            {
                v = ramps.next();
                settings = targetSettings(v);
                settingsAtRest = ramps.atRest();
            }

            DetectorLevel level(levels, j);
            const double target
                = config.mode == GateMode::expand ? expanderTarget(settings, level) : gateTarget(settings, level);
            const double coefficient = target < attenuationStateDb
                                           ? attackCoefficient.get(v[attackRamp], timeCoefficientOf)
                                           : releaseCoefficient.get(v[releaseRamp], timeCoefficientOf);
            attenuationStateDb = dynamics::smoothTowardsDb(attenuationStateDb, target, coefficient);
            held = held && attenuationStateDb == attenuationBeforeRun;
            attenuationsDb[j] = attenuationStateDb;
            enabled[j] = v[enabledRamp];
        }

        const auto applyGains = [&](auto attenuationGainAt) {
            for (std::size_t j = 0; j < length; ++j)
            {
                heard = heardGain(enabled[j], attenuationsDb[j], attenuationGainAt(j));
                for (std::size_t c = 0; c < numChannels; ++c)
                {
                    const double x = finiteOr(static_cast<double>(io[c][start + j]), 0.0);
                    io[c][start + j] = static_cast<T>(x * heard.gain);
                }
            }
        };

        // A run held at one attenuation (open, or closed and settled) costs
        // one power at most.
        if (held)
        {
            const auto gainOf = [this](double exponent) { return math.exp10(exponent); };
            const double gain
                = attenuationStateDb != 0.0 ? attenuationGain.get(-attenuationStateDb / 20.0, gainOf) : 1.0;
            applyGains([gain](std::size_t) { return gain; });
        }
        else
        {
            for (std::size_t j = 0; j < length; ++j)
                gains[j] = -attenuationsDb[j] / 20.0;
            math.exp10(gains.data(), gains.data(), length);
            applyGains([&](std::size_t j) { return attenuationsDb[j] != 0.0 ? gains[j] : 1.0; });
        }
        start += length;
    }

    // Only the last sample's value is reported, so its logarithm is taken once.
    reportedAttenuationDb = heard.reportedDb();
}

template <typename T>
void GateExpanderModel<T>::process(T* const* io, std::size_t numChannels, std::size_t samples) noexcept
{
    process(io, numChannels, samples, nullptr, 0);
}

template <typename T>
double GateExpanderModel<T>::attenuationDb() const noexcept
{
    return reportedAttenuationDb;
}

template <typename T>
GatePreparationState GateExpanderModel<T>::exportPreparationState() const noexcept
{
    return { open, holdRemaining };
}

template <typename T>
void GateExpanderModel<T>::importPreparationState(GatePreparationState state) noexcept
{
    open = state.open;
    holdRemaining = std::min(state.holdRemaining, holdSamples(config.holdMs));
    if (open)
    {
        // Start from at least the power of the close threshold rather than
        // from silence, so the received gate closes only once its level has
        // really fallen and its hold has run out.
        const double closeDb = ramps[thresholdRamp].current - ramps[hysteresisRamp].current;
        envelope = std::max(envelope, std::pow(10.0, closeDb / 10.0));
    }
}

template <typename T>
bool GateExpanderModel<T>::isIdentityTarget() const noexcept
{
    return ramps[enabledRamp].target == 0.0 || ramps[rangeRamp].target == 0.0
           || (config.mode == GateMode::expand && ramps[ratioRamp].target == 1.0);
}

template <typename T>
bool GateExpanderModel<T>::isExactIdentity() const noexcept
{
    if (ramps[enabledRamp].settledAt(0.0))
        return true;
    return attenuationStateDb == 0.0
           && (ramps[rangeRamp].settledAt(0.0) || (config.mode == GateMode::expand && ramps[ratioRamp].settledAt(1.0)));
}

template class GateExpanderModel<float>;
template class GateExpanderModel<double>;

} // namespace tvo::dsp
