/*
 * Runs a feed-forward compressor in place on one or two channels, with an optional external
 * sidechain. A config is sanitised and becomes ramp targets, and each sample advances the ramps to
 * get its curve, coefficients, makeup, mix and link. While the settings glide, samples go one by
 * one through the sidechain high-pass, the three detectors, the attack/release and programme
 * smoothing, and the gain stage. Once the ramps rest and the detector channels match the channels,
 * the rest of the block goes to the vectorised lanes: detector state is copied out, processed and
 * copied back. A tally of heard reduction feeds the peak meter, and prepare must succeed before
 * any call does work.
 */
#include "dsp/CompressorModel.h"

#include "dsp/ChannelPointers.h"
#include "dsp/Decibels.h"
#include "dsp/DynamicsTiming.h"
#include "dsp/FiniteOr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>


namespace tvo::dsp
{
namespace
{
// Fallbacks and limits for CompressorCurve::of, which may get raw values from outside the model;
// its ranges match the ones sanitise applies.
constexpr double kDefaultThresholdDb = -18.0;
constexpr double kMinThresholdDb = -60.0;
constexpr double kMaxThresholdDb = 0.0;
constexpr double kDefaultRatio = 2.0;
constexpr double kMaxRatio = 20.0;
constexpr double kDefaultKneeDb = 6.0;
constexpr double kMaxKneeDb = 12.0;

// The floor equals 20·log10 of kSilentMagnitude (20 × -12 = -240), so silence and anything quieter
// read as the same level.
constexpr double kLevelFloorDb = -240.0;
constexpr double kLevelCeilingDb = 6400.0;
constexpr double kSilentMagnitude = 1e-12; // reads as the -240 dB floor
// Bounding detector input to ±1e150 keeps its square, 1e300, finite in the mean-square update.
constexpr double kDetectorInputLimit = 1e150;

// Time constants in seconds, turned into per-sample coefficients in prepare.
constexpr double kRmsSeconds = 0.01;
constexpr double kProgrammeRiseSeconds = 0.1;
constexpr double kProgrammeFallSeconds = 1.0;
// Programme release never lets the applied reduction fall below this share of
// the slow envelope, so a long squeeze lets go gently.
constexpr double kProgrammeHoldShare = 0.3;
// Capping the sidechain high-pass at 0.45 of the sample rate keeps the tangent's argument below
// π/2 (0.45π ≈ 1.41 < 1.57), so the coefficient stays finite and below 1.
constexpr double kMaxHighPassRateShare = 0.45;

// The detector's logarithm is taken of at least the silent magnitude.
double logarithmInput(double magnitude) noexcept
{
    return std::max(magnitude, kSilentMagnitude);
}

double levelDbOf(double log10Magnitude) noexcept
{
    // Log10 of the silent magnitude is -12, which gives exactly the -240 dB floor; the result is
    // clamped into the detector's range.
    return finiteClamped(20.0 * log10Magnitude, kLevelFloorDb, kLevelFloorDb, kLevelCeilingDb);
}

CompressorConfig sanitise(const CompressorConfig& given) noexcept
{
    // Each numeric field is clamped into its range, with the default config's value as fallback.
    // Each enum field is forced onto one of its two known values, and any other value becomes
    // peak, manual or internal.
    const CompressorConfig defaults {};
    CompressorConfig c = given;
    c.thresholdDbfs = finiteClamped(c.thresholdDbfs, defaults.thresholdDbfs, kMinThresholdDb, kMaxThresholdDb);
    c.ratio = finiteClamped(c.ratio, defaults.ratio, 1.0, kMaxRatio);
    c.kneeDb = finiteClamped(c.kneeDb, defaults.kneeDb, 0.0, kMaxKneeDb);
    c.attackMs = finiteClamped(c.attackMs, defaults.attackMs, 0.1, 100.0);
    c.releaseMs = finiteClamped(c.releaseMs, defaults.releaseMs, 20.0, 3000.0);
    c.makeupDb = finiteClamped(c.makeupDb, defaults.makeupDb, -12.0, 24.0);
    c.mix = finiteClamped(c.mix, defaults.mix, 0.0, 1.0);
    c.stereoLink = finiteClamped(c.stereoLink, defaults.stereoLink, 0.0, 1.0);
    c.sidechainHighPassHz = finiteClamped(c.sidechainHighPassHz, defaults.sidechainHighPassHz, 20.0, 400.0);
    c.detector = c.detector == CompressorDetector::rms ? CompressorDetector::rms : CompressorDetector::peak;
    c.releaseMode = c.releaseMode == CompressorReleaseMode::programme ? CompressorReleaseMode::programme
                                                                      : CompressorReleaseMode::manual;
    c.sidechainSource = c.sidechainSource == SidechainSource::external ? SidechainSource::external
                                                                        : SidechainSource::internal;
    return c;
}

// The gain for a reduction is ten to this: makeup less the reduction, over 20.
double gainExponentOf(double makeupDb, double reductionDb) noexcept
{
    // E.g. makeup 6 dB and reduction 10 dB give -0.2, a gain of 10^-0.2 ≈ 0.631.
    return (makeupDb - reductionDb) / 20.0;
}

// Only a heard reduction or makeup changes the sample.
bool gainApplies(double wet, double makeupDb, double reductionDb) noexcept
{
    // When this is false the sample is written back without any multiply, so a dry or neutral
    // setting passes the input through unchanged.
    return wet != 0.0 && (reductionDb != 0.0 || makeupDb != 0.0);
}

// Makeup may push a sample past the largest finite value of the output type;
// it is held there with its sign instead.
template <typename T>
double scaledWithinRange(double x, double factor) noexcept
{
    constexpr double largest = static_cast<double>(std::numeric_limits<T>::max());
    // Only factors above 1 can overflow. E.g. for float, factor 2 and x = 2e38 exceed 3.4e38 / 2,
    // so x is held at the float maximum with its sign.
    return factor > 1.0 && std::abs(x) > largest / factor ? std::copysign(largest, x) : x * factor;
}

// The smallest gain heard at a partial mix during one call. While the mix holds
// still the heard gain falls monotonically with the reduction, so the largest
// reduction of such a run gives its smallest gain with one power instead of
// one per sample.
class PartialMixGainFloor
{
public:
    // Runs are keyed by exact equality of the mix, so a gliding mix opens a new run on every
    // sample.
    void add(double reductionDb, double mix) noexcept
    {
        if (mix != runMix)
        {
            closeRun();
            runMix = mix;
            runLargestReductionDb = reductionDb;
        }
        else
            runLargestReductionDb = std::max(runLargestReductionDb, reductionDb);
    }

    // The last open run is only counted once closed, so this must come at the end of a call; 1.0
    // means no partial-mix reduction was heard.
    double smallestGain() noexcept
    {
        closeRun();
        return smallest;
    }

private:
    void closeRun() noexcept
    {
        // A mix of 0 marks no open run, and a full mix is tallied elsewhere. E.g. mix 0.5 with 6
        // dB: 0.501 × 0.5 + 0.5 ≈ 0.75.
        if (runMix > 0.0 && runMix < 1.0)
            smallest = std::min(smallest, decibelsToGain(-runLargestReductionDb) * runMix + (1.0 - runMix));
        // Clearing the mix makes the next add start a fresh run, and a second closeRun cannot
        // count the same run twice.
        runMix = 0.0;
    }

    double runMix = 0.0;
    double runLargestReductionDb = 0.0;
    double smallest = 1.0;
};
} // namespace

CompressorCurve CompressorCurve::of(double thresholdDb, double ratio, double kneeDb) noexcept
{
    // A ratio below 1 gives slope 0, meaning no compression; ratio 4 gives slope 0.75. A negative
    // knee becomes a hard knee.
    const double threshold = finiteClamped(thresholdDb, kDefaultThresholdDb, kMinThresholdDb, kMaxThresholdDb);
    const double finiteRatio = finiteOr(ratio, kDefaultRatio);
    const double finiteKnee = finiteOr(kneeDb, kDefaultKneeDb);
    return { threshold, finiteRatio < 1.0 ? 0.0 : 1.0 - 1.0 / std::min(finiteRatio, kMaxRatio),
             finiteKnee < 0.0 ? 0.0 : std::min(finiteKnee, kMaxKneeDb) };
}

double CompressorCurve::attenuationDb(double levelDb) const noexcept
{
    return attenuationDbInRange(finiteClamped(levelDb, kLevelFloorDb, kLevelFloorDb, kLevelCeilingDb));
}

double CompressorCurve::floorDb() const noexcept
{
    // Slope 0 makes the curve 0 everywhere, so every level counts as at or below the floor. E.g.
    // threshold -18 and knee 6 give -21 dB.
    return slope == 0.0 ? std::numeric_limits<double>::infinity() : thresholdDb - kneeDb / 2.0;
}

double compressorTargetAttenuationDb(double levelDb, double thresholdDb, double ratio, double kneeDb) noexcept
{
    // Builds the curve afresh on each call, for callers outside the per-sample path.
    return CompressorCurve::of(thresholdDb, ratio, kneeDb).attenuationDb(levelDb);
}

template <typename T>
CompressorModel<T>::CompressorModel(VectorMath vectorMath) noexcept
    : math(vectorMath), lanes(compressorLanesFor<T>(fastestSupportedSimdLevel()))
{
}

template <typename T>
bool CompressorModel<T>::prepare(double newSampleRate, std::size_t maxBlock, std::size_t newChannels) noexcept
{
    // State is cleared before validation, so a rejected prepare leaves zero channels and beginCall
    // rejects every later call.
    prepared = false;
    channels = 0;
    channelReductionDb = {};
    peakAppliedReductionDb = 0.0;
    if (!dynamics::preparationIsValid(newSampleRate, maxBlock, newChannels))
        return false;

    sampleRate = newSampleRate;
    channels = newChannels;
    rampLength = dynamics::settingsRampLength(sampleRate);
    rmsCoefficient = dynamics::smoothingCoefficient(kRmsSeconds * sampleRate);
    programmeRiseCoefficient = dynamics::smoothingCoefficient(kProgrammeRiseSeconds * sampleRate);
    programmeFallCoefficient = dynamics::smoothingCoefficient(kProgrammeFallSeconds * sampleRate);
    // Cached coefficients are invalidated because they depend on the sample rate, which may have
    // changed.
    clearDynamics();
    // Snapping skips the glide, so the first block already runs at the configured values.
    updateTargets(true);
    prepared = true;
    return true;
}

template <typename T>
void CompressorModel<T>::reset() noexcept
{
    // Keeps the config, sample rate and channel count. Only the detector, filter and meter state
    // are cleared, and the ramps jump to their targets.
    clearDynamics();
    channelReductionDb = {};
    peakAppliedReductionDb = 0.0;
    updateTargets(true);
}

template <typename T>
void CompressorModel<T>::clearDynamics() noexcept
{
    detectors = {};
    highPassStates = {};
    highPassCoefficient.invalidate();
    attackCoefficient.invalidate();
    releaseCoefficient.invalidate();
}

template <typename T>
void CompressorModel<T>::setConfig(const CompressorConfig& newConfig) noexcept
{
    // Before prepare there is no sample rate to glide over, so targets are snapped; once prepared,
    // changes glide.
    config = sanitise(newConfig);
    updateTargets(!prepared);
}

template <typename T>
void CompressorModel<T>::updateTargets(bool snap) noexcept
{
    RampValues targets {};
    targets[thresholdRamp] = config.thresholdDbfs;
    targets[ratioRamp] = config.ratio;
    targets[kneeRamp] = config.kneeDb;
    targets[attackRamp] = config.attackMs;
    targets[releaseRamp] = config.releaseMs;
    targets[makeupRamp] = config.makeupDb;
    targets[mixRamp] = config.mix;
    targets[enabledRamp] = config.enabled ? 1.0 : 0.0;
    targets[stereoLinkRamp] = config.stereoLink;
    targets[highPassHzRamp] = config.sidechainHighPassHz;
    targets[highPassEnabledRamp] = config.sidechainHighPassEnabled ? 1.0 : 0.0;

    if (snap)
    {
        ramps.snapTo(targets);
        return;
    }
    // Only the two on/off switches use the shorter switch ramp; every other setting glides over
    // rampLength samples.
    typename Ramps::SwitchMask switches {};
    switches[enabledRamp] = switches[highPassEnabledRamp] = true;
    ramps.glideTo(targets, switches, rampLength, dynamics::kSwitchRampSamples);
}

template <typename T>
double CompressorModel<T>::highPassedMagnitude(std::size_t detector, double input, double coefficient,
                                               double highPassEnabled) noexcept
{
    // Non-finite samples count as silence, and finite ones are bounded to the detector input
    // limit.
    const double d = std::isfinite(input) ? std::clamp(input, -kDetectorInputLimit, kDetectorInputLimit) : 0.0;

    // Topology-preserving one-pole; its state runs even while the filter is
    // off, so switching it on starts from the signal's own state.
    double& state = highPassStates[detector];
    // The coefficient is g/(1+g) from nextSampleSettings. v is the integrator step, the state
    // advances by two steps as the trapezoidal form needs, and the high-pass is what the low-pass
    // leaves.
    const double v = (d - state) * coefficient;
    const double lowPassed = state + v;
    state = lowPassed + v;
    const double highPassed = d - lowPassed;

    // The crossfade ends exactly on the filtered signal, not a rounding off it.
    const double e = highPassEnabled == 1.0 ? highPassed : d + highPassEnabled * (highPassed - d);
    // The difference of two bounded values can reach twice the limit, so the magnitude is bounded
    // again.
    return std::min(std::abs(e), kDetectorInputLimit);
}

template <typename T>
void CompressorModel<T>::updateDetector(DetectorState& state, double magnitude, const SampleSettings& s) noexcept
{
    const double target = targetForLevel(detectorLevel(state, magnitude), s.curve);
    smoothReduction(state, target, s.attackCoefficient, s.releaseCoefficient);
}

template <typename T>
double CompressorModel<T>::detectorLevel(DetectorState& state, double magnitude) noexcept
{
    // The mean square runs in both modes so that switching to RMS finds it warm.
    state.meanSquare = rmsCoefficient * state.meanSquare + (1.0 - rmsCoefficient) * magnitude * magnitude;
    // E.g. in RMS mode a steady magnitude of 0.5 settles the mean square at 0.25 and the level at
    // 0.5.
    return config.detector == CompressorDetector::rms ? std::sqrt(state.meanSquare) : magnitude;
}

template <typename T>
double CompressorModel<T>::targetForLevel(double level, const CompressorCurve& curve) const noexcept
{
    // curveFloor was placed for this sample's curve by nextSampleSettings.
    if (curveFloor.sideOf(level) == DecibelBound::Side::below)
        return 0.0;
    // E.g. a level of 0.5 gives log10 ≈ -0.301, which is about -6.02 dB, before the curve is
    // applied.
    return curve.attenuationDbInRange(levelDbOf(math.log10(logarithmInput(level))));
}

template <typename T>
double CompressorModel<T>::targetForLevel(double level, double log10Level, const CompressorCurve& curve) const noexcept
{
    if (curveFloor.sideOf(level) == DecibelBound::Side::below)
        return 0.0;
    return curve.attenuationDbInRange(levelDbOf(log10Level));
}

template <typename T>
void CompressorModel<T>::smoothReduction(DetectorState& state, double target, double attack, double release) noexcept
{
    // A target above the current reduction uses the attack coefficient; any other target uses
    // release.
    const double smoothing = target > state.reductionDb ? attack : release;
    state.reductionDb = dynamics::smoothTowardsDb(state.reductionDb, target, smoothing);
    // The programme envelope follows the smoothed reduction, rising over 0.1 s and falling over 1
    // s.
    const double programme
        = state.reductionDb > state.programmeDb ? programmeRiseCoefficient : programmeFallCoefficient;
    state.programmeDb = dynamics::smoothTowardsDb(state.programmeDb, state.reductionDb, programme);
}

template <typename T>
double CompressorModel<T>::appliedAttenuation(const DetectorState& state) const noexcept
{
    if (config.releaseMode == CompressorReleaseMode::programme)
        return std::max(state.reductionDb, kProgrammeHoldShare * state.programmeDb);
    return state.reductionDb;
}

template <typename T>
typename CompressorModel<T>::SampleSettings CompressorModel<T>::nextSampleSettings() noexcept
{
    // This advances every ramp by one sample, so it runs once per sample-by-sample step and once
    // for a block at rest.
    const RampValues v = ramps.next();
    const auto timeCoefficientOf = [this](double milliseconds) {
        return dynamics::smoothingCoefficientForMs(milliseconds, sampleRate);
    };
    SampleSettings s;
    // The curve is rebuilt each sample because threshold, ratio and knee may be gliding.
    // curveFloor moves with it, so targetForLevel's early return matches this sample's curve.
    s.curve = CompressorCurve::of(v[thresholdRamp], v[ratioRamp], v[kneeRamp]);
    curveFloor.set(s.curve.floorDb(), DecibelBound::kMagnitudeDbPerDecade);
    s.attackCoefficient = attackCoefficient.get(v[attackRamp], timeCoefficientOf);
    s.releaseCoefficient = releaseCoefficient.get(v[releaseRamp], timeCoefficientOf);
    s.highPassCoefficient = highPassCoefficient.get(v[highPassHzRamp], [this](double hz) {
        // E.g. at 48 kHz and 100 Hz: g = tan(0.006545) ≈ 0.006545, so the coefficient is ≈
        // 0.006503.
        const double g = std::tan(std::numbers::pi * std::min(hz, kMaxHighPassRateShare * sampleRate) / sampleRate);
        return g / (1.0 + g);
    });
    s.highPassEnabled = v[highPassEnabledRamp];
    s.makeupDb = v[makeupRamp];
    s.enabled = v[enabledRamp];
    // The enabled ramp scales the mix, so switching off crossfades to dry rather than jumping.
    s.wet = v[mixRamp] * s.enabled;
    s.link = v[stereoLinkRamp];
    return s;
}

template <typename T>
void CompressorModel<T>::runDetectors(double input0, double input1, bool oneDetectorChannel,
                                      const SampleSettings& s) noexcept
{
    // With one detector channel all three detectors hear the same signal;
    // while their states agree, one of them does the work of three.
    if (oneDetectorChannel && detectors[detector0] == detectors[detector1]
        && detectors[detector0] == detectors[linkedDetector] && highPassStates[0] == highPassStates[1])
    {
        // Only detector 0 and high-pass state 0 advance, and the copies keep all three equal for
        // the next sample's check.
        updateDetector(detectors[detector0], highPassedMagnitude(0, input0, s.highPassCoefficient, s.highPassEnabled),
                       s);
        detectors[detector1] = detectors[detector0];
        detectors[linkedDetector] = detectors[detector0];
        highPassStates[1] = highPassStates[0];
        return;
    }

    // Each channel is filtered on its own state; in the one-channel case both states run on the
    // same signal.
    const double a0 = highPassedMagnitude(0, input0, s.highPassCoefficient, s.highPassEnabled);
    const double a1 = highPassedMagnitude(1, input1, s.highPassCoefficient, s.highPassEnabled);
    const double level0 = detectorLevel(detectors[detector0], a0);
    const double level1 = detectorLevel(detectors[detector1], a1);
    // The linked detector hears the louder of the two filtered magnitudes.
    const double linkedLevel = detectorLevel(detectors[linkedDetector], std::max(a0, a1));

    // The target depends on the level alone; in Peak mode the linked level is
    // one of the channel levels, so it never needs a curve of its own.
    const auto target = [&](double level) { return targetForLevel(level, s.curve); };
    const double target0 = target(level0);
    // Equal levels reuse one curve evaluation; in RMS mode the linked mean square usually differs,
    // so it gets its own.
    const double target1 = level1 == level0 ? target0 : target(level1);
    const double linkedTarget = linkedLevel == level0 ? target0 : linkedLevel == level1 ? target1 : target(linkedLevel);

    // All three detectors smooth with the same coefficients, so they differ only through their
    // levels.
    smoothReduction(detectors[detector0], target0, s.attackCoefficient, s.releaseCoefficient);
    smoothReduction(detectors[detector1], target1, s.attackCoefficient, s.releaseCoefficient);
    smoothReduction(detectors[linkedDetector], linkedTarget, s.attackCoefficient, s.releaseCoefficient);
}

template <typename T>
struct CompressorModel<T>::HeardTally
{
    // The largest reduction heard at full mix.
    double peakReductionDb = 0.0;
    // Reductions heard at a partial mix, which are turned into heard gains only when the call
    // finishes.
    PartialMixGainFloor partialMixFloor;

    void add(double reductionDb, double wet) noexcept
    {
        // A fully dry sample, including one while switched off, adds nothing.
        if (wet == 1.0)
            peakReductionDb = std::max(peakReductionDb, reductionDb);
        else if (wet > 0.0)
            partialMixFloor.add(reductionDb, wet);
    }
};

template <typename T>
double CompressorModel<T>::channelReductionOf(double ownDb, double linkedDb, const SampleSettings& s,
                                              bool linkedOnly) noexcept
{
    // E.g. link 0.5, own 2 dB and linked 6 dB give 4 dB; link 0 keeps the channel's own reduction.
    return linkedOnly ? linkedDb : (linkedDb - ownDb) * s.link + ownDb;
}

template <typename T>
void CompressorModel<T>::applyReduction(T* const* io, std::size_t numChannels, std::size_t i,
                                        const std::array<double, 2>& x, const std::array<double, 2>& ownDb,
                                        double linkedDb, const SampleSettings& s, HeardTally& tally) noexcept
{
    // Cleared every sample, so a mono call leaves channel 1's meter at 0.
    channelReductionDb = {};
    // Full link or a single channel applies the linked reduction alone, the same rule laneSettings
    // passes on.
    const bool linkedOnly = s.link == 1.0 || numChannels == 1;
    const auto exp10 = [this](double exponent) { return math.exp10(exponent); };

    for (std::size_t c = 0; c < numChannels; ++c)
    {
        const double reductionDb = channelReductionOf(ownDb[c], linkedDb, s, linkedOnly);
        // The meter value is scaled by the enabled ramp, so it falls to 0 while switching off;
        // appliedGainReductionDb divides this back out.
        channelReductionDb[c] = s.enabled * reductionDb;
        // The tally gets the unscaled reduction with the wet share, which already includes the
        // enabled ramp.
        tally.add(reductionDb, s.wet);

        double y = x[c];
        if (gainApplies(s.wet, s.makeupDb, reductionDb))
        {
            const double gain
                = gainOfExponent[linkedOnly ? linkedDetector : c].get(gainExponentOf(s.makeupDb, reductionDb), exp10);
            // The heard factor blends gain with dry: gain 0.5 at wet 0.5 gives 0.75.
            y = scaledWithinRange<T>(y, gain * s.wet + (1.0 - s.wet));
        }
        // Written even when no gain applies, so each sample leaves as the value read through
        // finiteOr.
        io[c][i] = static_cast<T>(y);
    }
}

template <typename T>
bool CompressorModel<T>::beginCall(T* const* io, std::size_t numChannels) noexcept
{
    // The peak is cleared even when the call is rejected, so the meter then reads 0.
    peakAppliedReductionDb = 0.0;
    // More channels than prepared for, or none, reject the call.
    return prepared && numChannels != 0 && numChannels <= channels && channelPointersValid<T>(io, nullptr, numChannels);
}

template <typename T>
std::size_t CompressorModel<T>::processSamples(T* const* io, std::size_t numChannels, std::size_t samples,
                                               const T* const* sidechain, std::size_t sidechainChannels,
                                               SampleSettings& s, HeardTally& tally) noexcept
{
    // A null sidechain means the detectors hear the channels themselves.
    const bool external = sidechain != nullptr;
    const std::size_t detectorChannels = external ? sidechainChannels : numChannels;
    // The lanes run each channel's own detector on its own channel.
    const bool lanesFit = detectorChannels == numChannels;

    // Once every ramp has come to rest the settings repeat bit for bit, so
    // they are worked out once for the rest of the call.
    bool settingsAtRest = false;
    // E.g. with ramps at rest on entry and matching channels, the first pass computes settings
    // once and returns 0. With a glide ending at sample 5, samples 0–5 run here and the lanes
    // start at 6.
    for (std::size_t i = 0; i < samples; ++i)
    {
        if (!settingsAtRest)
        {
            // Settings are computed even on the returning pass, so `s` holds the resting values
            // the lanes will use.
            const bool restedBefore = ramps.atRest();
            s = nextSampleSettings();
            settingsAtRest = ramps.atRest();
            if (restedBefore && lanesFit)
                return i;
        }
        else if (lanesFit)
        {
            // An earlier sample of this call brought the ramps to rest, and its settings are still
            // in `s`.
            return i;
        }

        std::array<double, 2> x {};
        for (std::size_t c = 0; c < numChannels; ++c)
            x[c] = finiteOr(static_cast<double>(io[c][i]), 0.0);

        // The first and last sidechain channels feed the two detectors; with a mono sidechain both
        // are the same channel.
        if (external)
            runDetectors(static_cast<double>(sidechain[0][i]), static_cast<double>(sidechain[sidechainChannels - 1][i]),
                         detectorChannels == 1, s);
        else
            runDetectors(x[0], x[numChannels - 1], detectorChannels == 1, s);

        // With one detector channel both channels take detector 0's reduction.
        const std::array<double, 2> ownDb { appliedAttenuation(detectors[detector0]),
                                            appliedAttenuation(detectors[detectorChannels == 2 ? detector1
                                                                                                : detector0]) };
        applyReduction(io, numChannels, i, x, ownDb, appliedAttenuation(detectors[linkedDetector]), s, tally);
    }
    // Reached only when the lanes cannot take over, so the whole block ran sample by sample.
    return samples;
}

template <typename T>
CompressorLaneSettings CompressorModel<T>::laneSettings(const SampleSettings& s, std::size_t numChannels) const noexcept
{
    // Holds every per-sample value a lane run needs; processPair compares two of these to decide
    // whether two models may share a run.
    CompressorLaneSettings lane;
    lane.highPassCoefficient = s.highPassCoefficient;
    lane.highPassEnabled = s.highPassEnabled;
    lane.rmsCoefficient = rmsCoefficient;
    lane.attackCoefficient = s.attackCoefficient;
    lane.releaseCoefficient = s.releaseCoefficient;
    lane.programmeRiseCoefficient = programmeRiseCoefficient;
    lane.programmeFallCoefficient = programmeFallCoefficient;
    lane.thresholdDb = s.curve.thresholdDb;
    lane.slope = s.curve.slope;
    lane.kneeDb = s.curve.kneeDb;
    lane.certainlyBelowLevel = curveFloor.certainlyBelowLimit();
    lane.makeupDb = s.makeupDb;
    lane.wet = s.wet;
    lane.link = s.link;
    lane.rmsDetector = config.detector == CompressorDetector::rms;
    lane.programmeRelease = config.releaseMode == CompressorReleaseMode::programme;
    lane.linkedOnly = s.link == 1.0 || numChannels == 1;
    return lane;
}

template <typename T>
CompressorLaneState CompressorModel<T>::laneState() const noexcept
{
    CompressorLaneState state;
    state.highPass = highPassStates;
    for (std::size_t k = 0; k < detectors.size(); ++k)
    {
        state.meanSquare[k] = detectors[k].meanSquare;
        state.reductionDb[k] = detectors[k].reductionDb;
        state.programmeDb[k] = detectors[k].programmeDb;
    }
    return state;
}

template <typename T>
CompressorLaneModel<T> CompressorModel<T>::laneModel(T* const* io, std::size_t numChannels, std::size_t first,
                                                     const T* const* sidechain, CompressorLaneState& state) const noexcept
{
    CompressorLaneModel<T> lane;
    // With one channel both pointers alias the same channel.
    lane.io = { io[0] + first, io[numChannels - 1] + first };
    // Indexing the sidechain by numChannels relies on its channel count equaling the channels,
    // which processSamples and processPair check before any lane run.
    lane.detector = sidechain != nullptr
                        ? std::array<const T*, 2> { sidechain[0] + first, sidechain[numChannels - 1] + first }
                        : std::array<const T*, 2> { lane.io[0], lane.io[1] };
    // The caller owns `state`, which must outlive the lane run that writes through this pointer.
    state = laneState();
    lane.state = &state;
    return lane;
}

template <typename T>
void CompressorModel<T>::finishLanes(const CompressorLaneModel<T>& lane, std::size_t numChannels,
                                     const SampleSettings& s, HeardTally& tally) noexcept
{
    // The lanes' final filter and detector state become the model's, so the next call continues
    // seamlessly.
    highPassStates = lane.state->highPass;
    for (std::size_t k = 0; k < detectors.size(); ++k)
        detectors[k] = { lane.state->meanSquare[k], lane.state->reductionDb[k], lane.state->programmeDb[k] };
    // Meters show the last sample's reduction, scaled by the enabled ramp like applyReduction
    // does.
    channelReductionDb = { s.enabled * lane.lastReductionDb[0],
                           numChannels == 2 ? s.enabled * lane.lastReductionDb[1] : 0.0 };
    // The tally keeps only the largest reduction of a run at one mix.
    tally.add(lane.largestReductionDb, s.wet);
}

template <typename T>
void CompressorModel<T>::finishCall(HeardTally& tally) noexcept
{
    peakAppliedReductionDb = tally.peakReductionDb;
    const double smallestGain = tally.partialMixFloor.smallestGain();
    // E.g. a smallest heard gain of 0.75 reads as about 2.5 dB, which is kept if above the
    // full-mix peak.
    if (smallestGain < 1.0)
        peakAppliedReductionDb = std::max(-20.0 * std::log10(smallestGain), peakAppliedReductionDb);
}

template <typename T>
void CompressorModel<T>::process(T* const* io, std::size_t numChannels, std::size_t samples, const T* const* sidechain,
                                 std::size_t sidechainChannels) noexcept
{
    if (!beginCall(io, numChannels))
        return;
    // An unusable sidechain falls back to internal detection rather than rejecting the call.
    if (!sidechainIsUsable(sidechain, sidechainChannels))
        sidechain = nullptr;

    HeardTally tally;
    SampleSettings s {};
    // `first` is where the lanes take over; `s` then holds the resting settings.
    const std::size_t first = processSamples(io, numChannels, samples, sidechain, sidechainChannels, s, tally);
    if (first < samples)
    {
        CompressorLaneRun<T> run;
        CompressorLaneState state;
        run.models[0] = laneModel(io, numChannels, first, sidechain, state);
        run.modelCount = 1;
        run.samples = samples - first;
        run.settings = laneSettings(s, numChannels);
        // The lanes process samples from `first` to the end with the detector state copied out of
        // this model.
        lanes(run, math);
        finishLanes(run.models[0], numChannels, s, tally);
    }
    finishCall(tally);
}

template <typename T>
void CompressorModel<T>::processPair(CompressorModel& a, T* const* aIo, CompressorModel& b, T* const* bIo,
                                     std::size_t numChannels, std::size_t samples, const T* const* sidechain,
                                     std::size_t sidechainChannels) noexcept
{
    if (!sidechainIsUsable(sidechain, sidechainChannels))
        sidechain = nullptr;
    // Side by side only from the first sample on, with equal settings at
    // rest and the detector channels matching the channels.
    const bool fits = &a != &b && samples != 0 && a.ramps.atRest() && b.ramps.atRest()
                      && (sidechain == nullptr || sidechainChannels == numChannels) && a.beginCall(aIo, numChannels)
                      && b.beginCall(bIo, numChannels);
    // Ramps at rest keep their values, so this single step matches the one process makes before
    // handing a block to the lanes.
    const SampleSettings aSettings = fits ? a.nextSampleSettings() : SampleSettings {};
    const SampleSettings bSettings = fits ? b.nextSampleSettings() : SampleSettings {};
    CompressorLaneRun<T> run;
    run.settings = a.laneSettings(aSettings, numChannels);
    // Any mismatch makes each model run alone; process repeats its own checks.
    if (!fits || !(run.settings == b.laneSettings(bSettings, numChannels)) || a.math != b.math
        || a.lanes != b.lanes)
    {
        a.process(aIo, numChannels, samples, sidechain, sidechainChannels);
        b.process(bIo, numChannels, samples, sidechain, sidechainChannels);
        return;
    }

    std::array<CompressorLaneState, 2> states;
    run.models = { a.laneModel(aIo, numChannels, 0, sidechain, states[0]),
                   b.laneModel(bIo, numChannels, 0, sidechain, states[1]) };
    run.modelCount = 2;
    run.samples = samples;
    // The functions and math of both models were checked equal, so running with a's gives each
    // model the result it would get alone.
    a.lanes(run, a.math);
    HeardTally aTally;
    // Each model keeps its own tally and peak meter.
    a.finishLanes(run.models[0], numChannels, aSettings, aTally);
    a.finishCall(aTally);
    HeardTally bTally;
    b.finishLanes(run.models[1], numChannels, bSettings, bTally);
    b.finishCall(bTally);
}

template <typename T>
void CompressorModel<T>::process(T* const* io, std::size_t numChannels, std::size_t samples) noexcept
{
    // With no sidechain, detection is always internal.
    process(io, numChannels, samples, nullptr, 0);
}

template <typename T>
double CompressorModel<T>::appliedGainReductionDb() const noexcept
{
    // Uses the ramp values reached after the last processed sample.
    const double enabled = ramps[enabledRamp].current;
    const double wet = ramps[mixRamp].current * enabled;
    if (wet == 0.0)
        return 0.0;
    const double reductionDb = gainReductionDb();
    if (wet == 1.0)
        return reductionDb;
    // Dividing by enabled undoes the meter's scaling, and a non-zero wet implies enabled is
    // non-zero. E.g. wet 0.5 and 6 dB give 0.75, about 2.5 dB; makeup is not counted.
    const double heard = 1.0 - wet + wet * decibelsToGain(-(reductionDb / enabled));
    // An exact 1 returns 0 rather than the -0 that -20·log10(1) gives.
    return heard == 1.0 ? 0.0 : -20.0 * std::log10(heard);
}

template <typename T>
double CompressorModel<T>::peakAppliedGainReductionDb() const noexcept
{
    return peakAppliedReductionDb;
}

template <typename T>
double CompressorModel<T>::gainReductionDb() const noexcept
{
    // The larger of the two channels' meter values.
    return std::max(channelReductionDb[0], channelReductionDb[1]);
}

template <typename T>
double CompressorModel<T>::gainReductionDb(std::size_t channel) const noexcept
{
    // A channel beyond the prepared count reads 0.
    return channel < channels ? channelReductionDb[channel] : 0.0;
}

template <typename T>
bool CompressorModel<T>::isIdentityTarget() const noexcept
{
    // Judged on targets, so this can hold while a ramp is still gliding there.
    return ramps[enabledRamp].target == 0.0 || ramps[mixRamp].target == 0.0
           || (ramps[ratioRamp].target == 1.0 && ramps[makeupRamp].target == 0.0);
}

template <typename T>
bool CompressorModel<T>::isExactIdentity() const noexcept
{
    // A dry or switched-off model changes no sample once settled there.
    if (ramps[enabledRamp].settledAt(0.0) || ramps[mixRamp].settledAt(0.0))
        return true;
    // At ratio 1 with no makeup, a detector still releasing an earlier reduction would change
    // samples, so all three must have let go.
    return ramps[ratioRamp].settledAt(1.0) && ramps[makeupRamp].settledAt(0.0)
           && appliedAttenuation(detectors[linkedDetector]) == 0.0 && appliedAttenuation(detectors[detector0]) == 0.0
           && appliedAttenuation(detectors[detector1]) == 0.0;
}

// Explicit instantiations for float and double, matching the extern declarations in the header.
template class CompressorModel<float>;
template class CompressorModel<double>;

} // namespace tvo::dsp
