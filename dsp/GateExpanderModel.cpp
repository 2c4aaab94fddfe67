#include "dsp/GateExpanderModel.h"

#include "dsp/ChannelPointers.h"
#include "dsp/Decibels.h"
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

double powerToDb(double power) noexcept
{
    return 10.0 * std::log10(std::max(power, kSilentPower));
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

// The detector level in dB, with its logarithm taken only when a decision
// cannot be made from the power alone.
template <typename T>
class GateExpanderModel<T>::DetectorLevel
{
public:
    explicit DetectorLevel(double envelopePower) noexcept : power(std::max(envelopePower, kSilentPower)) {}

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

    double db() noexcept
    {
        if (!known)
        {
            levelDb = powerToDb(power);
            known = true;
        }
        return levelDb;
    }

private:
    double power;
    double levelDb = 0.0;
    bool known = false;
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
    for (std::size_t i = 0; i < samples; ++i)
    {
        if (!settingsAtRest)
        {
            v = ramps.next();
            settings = targetSettings(v);
            settingsAtRest = ramps.atRest();
        }
        else if (attenuationStateDb == 0.0)
        {
            const HeardGain resting = heardGain(v[enabledRamp], 0.0, 1.0);
            const std::size_t passed = passWhileResting(io, numChannels, detectorInputs, detectorChannels, i,
                                                        samples, settings, resting.gain);
            if (passed > 0)
            {
                heard = resting;
                i += passed - 1;
                continue;
            }
        }

        const double power = detectorPower(detectorInputs, detectorChannels, i);
        envelope = envelopeCoefficient * envelope + (1.0 - envelopeCoefficient) * power;
        if (envelope < kSilentPower)
            envelope = 0.0;

        DetectorLevel level(envelope);
        const double target
            = config.mode == GateMode::expand ? expanderTarget(settings, level) : gateTarget(settings, level);

        const auto timeCoefficientOf = [this](double milliseconds) {
            return dynamics::smoothingCoefficientForMs(milliseconds, sampleRate);
        };
        const double coefficient = target < attenuationStateDb
                                       ? attackCoefficient.get(v[attackRamp], timeCoefficientOf)
                                       : releaseCoefficient.get(v[releaseRamp], timeCoefficientOf);
        attenuationStateDb = dynamics::smoothTowardsDb(attenuationStateDb, target, coefficient);

        const double attenuationAsGain
            = attenuationStateDb != 0.0 ? attenuationGain.get(-attenuationStateDb, decibelsToGain) : 1.0;
        heard = heardGain(v[enabledRamp], attenuationStateDb, attenuationAsGain);

        for (std::size_t c = 0; c < numChannels; ++c)
        {
            const double x = finiteOr(static_cast<double>(io[c][i]), 0.0);
            io[c][i] = static_cast<T>(x * heard.gain);
        }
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
