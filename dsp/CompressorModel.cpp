#include "dsp/CompressorModel.h"

#include "dsp/ChannelPointers.h"
#include "dsp/Decibels.h"
#include "dsp/DynamicsTiming.h"
#include "dsp/FiniteOr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dsp/DoubleLanes.h"

namespace tvo::dsp
{
namespace
{
constexpr double kDefaultThresholdDb = -18.0;
constexpr double kMinThresholdDb = -60.0;
constexpr double kMaxThresholdDb = 0.0;
constexpr double kDefaultRatio = 2.0;
constexpr double kMaxRatio = 20.0;
constexpr double kDefaultKneeDb = 6.0;
constexpr double kMaxKneeDb = 12.0;

constexpr double kLevelFloorDb = -240.0;
constexpr double kLevelCeilingDb = 6400.0;
constexpr double kSilentMagnitude = 1e-12; // reads as the -240 dB floor
constexpr double kDetectorInputLimit = 1e150;

constexpr double kRmsSeconds = 0.01;
constexpr double kProgrammeRiseSeconds = 0.1;
constexpr double kProgrammeFallSeconds = 1.0;
// Programme release never lets the applied reduction fall below this share of
// the slow envelope, so a long squeeze lets go gently.
constexpr double kProgrammeHoldShare = 0.3;
constexpr double kMaxHighPassRateShare = 0.45;

// The detector's logarithm is taken of at least the silent magnitude.
double logarithmInput(double magnitude) noexcept
{
    return std::max(magnitude, kSilentMagnitude);
}

double levelDbOf(double log10Magnitude) noexcept
{
    return finiteClamped(20.0 * log10Magnitude, kLevelFloorDb, kLevelFloorDb, kLevelCeilingDb);
}

CompressorConfig sanitise(const CompressorConfig& given) noexcept
{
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
    return (makeupDb - reductionDb) / 20.0;
}

// Only a heard reduction or makeup changes the sample.
bool gainApplies(double wet, double makeupDb, double reductionDb) noexcept
{
    return wet != 0.0 && (reductionDb != 0.0 || makeupDb != 0.0);
}

// Makeup may push a sample past the largest finite value of the output type;
// it is held there with its sign instead.
template <typename T>
double scaledWithinRange(double x, double factor) noexcept
{
    constexpr double largest = static_cast<double>(std::numeric_limits<T>::max());
    return factor > 1.0 && std::abs(x) > largest / factor ? std::copysign(largest, x) : x * factor;
}

// The smallest gain heard at a partial mix during one call. While the mix holds
// still the heard gain falls monotonically with the reduction, so the largest
// reduction of such a run gives its smallest gain with one power instead of
// one per sample.
class PartialMixGainFloor
{
public:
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

    double smallestGain() noexcept
    {
        closeRun();
        return smallest;
    }

private:
    void closeRun() noexcept
    {
        if (runMix > 0.0 && runMix < 1.0)
            smallest = std::min(smallest, decibelsToGain(-runLargestReductionDb) * runMix + (1.0 - runMix));
        runMix = 0.0;
    }

    double runMix = 0.0;
    double runLargestReductionDb = 0.0;
    double smallest = 1.0;
};
} // namespace

CompressorCurve CompressorCurve::of(double thresholdDb, double ratio, double kneeDb) noexcept
{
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
    return slope == 0.0 ? std::numeric_limits<double>::infinity() : thresholdDb - kneeDb / 2.0;
}

double compressorTargetAttenuationDb(double levelDb, double thresholdDb, double ratio, double kneeDb) noexcept
{
    return CompressorCurve::of(thresholdDb, ratio, kneeDb).attenuationDb(levelDb);
}

template <typename T>
bool CompressorModel<T>::prepare(double newSampleRate, std::size_t maxBlock, std::size_t newChannels) noexcept
{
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
    clearDynamics();
    updateTargets(true);
    prepared = true;
    return true;
}

template <typename T>
void CompressorModel<T>::reset() noexcept
{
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
    typename Ramps::SwitchMask switches {};
    switches[enabledRamp] = switches[highPassEnabledRamp] = true;
    ramps.glideTo(targets, switches, rampLength, dynamics::kSwitchRampSamples);
}

template <typename T>
double CompressorModel<T>::highPassedMagnitude(std::size_t detector, double input, double coefficient,
                                               double highPassEnabled) noexcept
{
    const double d = std::isfinite(input) ? std::clamp(input, -kDetectorInputLimit, kDetectorInputLimit) : 0.0;

    // Topology-preserving one-pole; its state runs even while the filter is
    // off, so switching it on starts from the signal's own state.
    double& state = highPassStates[detector];
    const double v = (d - state) * coefficient;
    const double lowPassed = state + v;
    state = lowPassed + v;
    const double highPassed = d - lowPassed;

    // The crossfade ends exactly on the filtered signal, not a rounding off it.
    const double e = highPassEnabled == 1.0 ? highPassed : d + highPassEnabled * (highPassed - d);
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
    return config.detector == CompressorDetector::rms ? std::sqrt(state.meanSquare) : magnitude;
}

template <typename T>
double CompressorModel<T>::targetForLevel(double level, const CompressorCurve& curve) const noexcept
{
    // curveFloor was placed for this sample's curve by nextSampleSettings.
    if (curveFloor.sideOf(level) == DecibelBound::Side::below)
        return 0.0;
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
    const double smoothing = target > state.reductionDb ? attack : release;
    state.reductionDb = dynamics::smoothTowardsDb(state.reductionDb, target, smoothing);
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
    const RampValues v = ramps.next();
    const auto timeCoefficientOf = [this](double milliseconds) {
        return dynamics::smoothingCoefficientForMs(milliseconds, sampleRate);
    };
    SampleSettings s;
    s.curve = CompressorCurve::of(v[thresholdRamp], v[ratioRamp], v[kneeRamp]);
    curveFloor.set(s.curve.floorDb(), DecibelBound::kMagnitudeDbPerDecade);
    s.attackCoefficient = attackCoefficient.get(v[attackRamp], timeCoefficientOf);
    s.releaseCoefficient = releaseCoefficient.get(v[releaseRamp], timeCoefficientOf);
    s.highPassCoefficient = highPassCoefficient.get(v[highPassHzRamp], [this](double hz) {
        const double g = std::tan(std::numbers::pi * std::min(hz, kMaxHighPassRateShare * sampleRate) / sampleRate);
        return g / (1.0 + g);
    });
    s.highPassEnabled = v[highPassEnabledRamp];
    s.makeupDb = v[makeupRamp];
    s.enabled = v[enabledRamp];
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
        updateDetector(detectors[detector0], highPassedMagnitude(0, input0, s.highPassCoefficient, s.highPassEnabled),
                       s);
        detectors[detector1] = detectors[detector0];
        detectors[linkedDetector] = detectors[detector0];
        highPassStates[1] = highPassStates[0];
        return;
    }

    const double a0 = highPassedMagnitude(0, input0, s.highPassCoefficient, s.highPassEnabled);
    const double a1 = highPassedMagnitude(1, input1, s.highPassCoefficient, s.highPassEnabled);
    const double level0 = detectorLevel(detectors[detector0], a0);
    const double level1 = detectorLevel(detectors[detector1], a1);
    const double linkedLevel = detectorLevel(detectors[linkedDetector], std::max(a0, a1));

    // The target depends on the level alone; in Peak mode the linked level is
    // one of the channel levels, so it never needs a curve of its own.
    const auto target = [&](double level) { return targetForLevel(level, s.curve); };
    const double target0 = target(level0);
    const double target1 = level1 == level0 ? target0 : target(level1);
    const double linkedTarget = linkedLevel == level0 ? target0 : linkedLevel == level1 ? target1 : target(linkedLevel);

    smoothReduction(detectors[detector0], target0, s.attackCoefficient, s.releaseCoefficient);
    smoothReduction(detectors[detector1], target1, s.attackCoefficient, s.releaseCoefficient);
    smoothReduction(detectors[linkedDetector], linkedTarget, s.attackCoefficient, s.releaseCoefficient);
}

template <typename T>
struct CompressorModel<T>::HeardTally
{
    double peakReductionDb = 0.0;
    PartialMixGainFloor partialMixFloor;

    void add(double reductionDb, double wet) noexcept
    {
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
    return linkedOnly ? linkedDb : (linkedDb - ownDb) * s.link + ownDb;
}

template <typename T>
void CompressorModel<T>::applyReduction(T* const* io, std::size_t numChannels, std::size_t i,
                                        const std::array<double, 2>& x, const std::array<double, 2>& ownDb,
                                        double linkedDb, const SampleSettings& s, HeardTally& tally) noexcept
{
    channelReductionDb = {};
    const bool linkedOnly = s.link == 1.0 || numChannels == 1;
    const auto exp10 = [this](double exponent) { return math.exp10(exponent); };

    for (std::size_t c = 0; c < numChannels; ++c)
    {
        const double reductionDb = channelReductionOf(ownDb[c], linkedDb, s, linkedOnly);
        channelReductionDb[c] = s.enabled * reductionDb;
        tally.add(reductionDb, s.wet);

        double y = x[c];
        if (gainApplies(s.wet, s.makeupDb, reductionDb))
        {
            const double gain
                = gainOfExponent[linkedOnly ? linkedDetector : c].get(gainExponentOf(s.makeupDb, reductionDb), exp10);
            y = scaledWithinRange<T>(y, gain * s.wet + (1.0 - s.wet));
        }
        io[c][i] = static_cast<T>(y);
    }
}

template <typename T>
void CompressorModel<T>::process(T* const* io, std::size_t numChannels, std::size_t samples, const T* const* sidechain,
                                 std::size_t sidechainChannels) noexcept
{
    peakAppliedReductionDb = 0.0;
    if (!prepared || numChannels == 0 || numChannels > channels
        || !channelPointersValid<T>(io, nullptr, numChannels))
        return;

    const bool external = sidechainIsUsable(sidechain, sidechainChannels);
    const std::size_t detectorChannels = external ? sidechainChannels : numChannels;
    HeardTally tally;

    // Once every ramp has come to rest the settings repeat bit for bit, so
    // they are worked out once for the rest of the call.
    SampleSettings s {};
    bool settingsAtRest = false;
    for (std::size_t i = 0; i < samples; ++i)
    {
        if (!settingsAtRest)
        {
            s = nextSampleSettings();
            settingsAtRest = ramps.atRest();
        }
#if defined(__SSE2__)
        else if (numChannels == 2 && detectorChannels == 2)
        {
            processStereoDetection(io, external ? sidechain : nullptr, i, samples, s, tally);
            break;
        }
#endif

        std::array<double, 2> x {};
        for (std::size_t c = 0; c < numChannels; ++c)
            x[c] = finiteOr(static_cast<double>(io[c][i]), 0.0);

        if (external)
            runDetectors(static_cast<double>(sidechain[0][i]), static_cast<double>(sidechain[sidechainChannels - 1][i]),
                         detectorChannels == 1, s);
        else
            runDetectors(x[0], x[numChannels - 1], detectorChannels == 1, s);

        const std::array<double, 2> ownDb { appliedAttenuation(detectors[detector0]),
                                            appliedAttenuation(detectors[detectorChannels == 2 ? detector1
                                                                                                : detector0]) };
        applyReduction(io, numChannels, i, x, ownDb, appliedAttenuation(detectors[linkedDetector]), s, tally);
    }

    peakAppliedReductionDb = tally.peakReductionDb;
    const double smallestGain = tally.partialMixFloor.smallestGain();
    if (smallestGain < 1.0)
        peakAppliedReductionDb = std::max(-20.0 * std::log10(smallestGain), peakAppliedReductionDb);
}

// Lane c of every vector belongs to the detector of channel c; each lane does
// exactly the operations of highPassedMagnitude, detectorLevel,
// smoothReduction and appliedAttenuation in the same order, with their
// comparisons as masks. The linked detector and the curve run as before.
template <typename T>
void CompressorModel<T>::processStereoDetection(T* const* io, const T* const* sidechain, std::size_t begin,
                                                std::size_t end, const SampleSettings& s, HeardTally& tally) noexcept
{
#if defined(__SSE2__)
    using lanes::high;
    using lanes::low;
    using lanes::pair;
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    // smoothTowardsDb: lands on exactly 0 once the target is 0 and the state
    // falls below this.
    const __m128d settled = _mm_set1_pd(1e-12);
    const auto smoothTowards = [&](__m128d state, __m128d target, __m128d coefficient) {
        const __m128d next
            = _mm_add_pd(_mm_mul_pd(coefficient, state), _mm_mul_pd(_mm_sub_pd(one, coefficient), target));
        const __m128d landed = _mm_and_pd(_mm_cmplt_pd(next, settled), _mm_cmpeq_pd(target, zero));
        // Usually neither lane lands: a branch keeps the mask off the
        // smoother's dependency chain.
        return _mm_movemask_pd(landed) == 0 ? next : _mm_andnot_pd(landed, next);
    };

    DetectorState& linked = detectors[linkedDetector];
    __m128d highPass = pair(highPassStates[0], highPassStates[1]);
    __m128d meanSquare = pair(detectors[detector0].meanSquare, detectors[detector1].meanSquare);
    __m128d reduction = pair(detectors[detector0].reductionDb, detectors[detector1].reductionDb);
    __m128d programme = pair(detectors[detector0].programmeDb, detectors[detector1].programmeDb);

    const __m128d limit = _mm_set1_pd(kDetectorInputLimit);
    const __m128d negativeLimit = _mm_set1_pd(-kDetectorInputLimit);
    const __m128d highPassFactor = _mm_set1_pd(s.highPassCoefficient);
    const __m128d highPassEnabled = _mm_set1_pd(s.highPassEnabled);
    const bool highPassFull = s.highPassEnabled == 1.0;
    const __m128d rms = _mm_set1_pd(rmsCoefficient);
    const __m128d rmsComplement = _mm_set1_pd(1.0 - rmsCoefficient);
    const bool rmsDetector = config.detector == CompressorDetector::rms;
    const bool programmeRelease = config.releaseMode == CompressorReleaseMode::programme;
    const __m128d attack = _mm_set1_pd(s.attackCoefficient);
    const __m128d release = _mm_set1_pd(s.releaseCoefficient);
    const __m128d rise = _mm_set1_pd(programmeRiseCoefficient);
    const __m128d fall = _mm_set1_pd(programmeFallCoefficient);
    const __m128d holdShare = _mm_set1_pd(kProgrammeHoldShare);
    const bool linkedOnly = s.link == 1.0;
    const std::size_t gainChannels = linkedOnly ? 1 : 2;

    // Runs of samples pass through the steps one after another: the levels,
    // then the curve, then the smoothing, then the gains. Each step still
    // takes the samples in order, and no step reads what a later one writes,
    // so every value is the one the sample-by-sample loop computes; the
    // logarithms of the curve and the powers of the gains are taken for a
    // whole run at once, in vector lanes.
    constexpr std::size_t kRun = 64;
    std::array<std::array<double, kRun>, 2> x;
    std::array<std::array<double, kRun>, 3> levels;
    std::array<double, 3 * kRun> logarithms; // detector k's at k * length
    std::array<std::array<double, kRun>, 3> targets;
    std::array<std::array<double, kRun>, 3> applied;
    std::array<std::array<double, kRun>, 2> reductions;
    std::array<double, 2 * kRun> gains; // channel c's at c * length

    for (std::size_t start = begin; start < end; start += kRun)
    {
        const std::size_t length = std::min(kRun, end - start);

        for (std::size_t j = 0; j < length; ++j)
        {
            x[0][j] = finiteOr(static_cast<double>(io[0][start + j]), 0.0);
            x[1][j] = finiteOr(static_cast<double>(io[1][start + j]), 0.0);
            const __m128d input = sidechain != nullptr ? pair(static_cast<double>(sidechain[0][start + j]),
                                                              static_cast<double>(sidechain[1][start + j]))
                                                       : pair(x[0][j], x[1][j]);

            // highPassedMagnitude
            const __m128d d = _mm_and_pd(_mm_min_pd(limit, _mm_max_pd(negativeLimit, input)), lanes::finite(input));
            const __m128d v = _mm_mul_pd(_mm_sub_pd(d, highPass), highPassFactor);
            const __m128d lowPassed = _mm_add_pd(highPass, v);
            highPass = _mm_add_pd(lowPassed, v);
            const __m128d highPassed = _mm_sub_pd(d, lowPassed);
            const __m128d e = highPassFull
                                  ? highPassed
                                  : _mm_add_pd(d, _mm_mul_pd(highPassEnabled, _mm_sub_pd(highPassed, d)));
            const __m128d magnitude = _mm_min_pd(limit, lanes::magnitude(e));

            // detectorLevel
            meanSquare = _mm_add_pd(_mm_mul_pd(rms, meanSquare),
                                    _mm_mul_pd(_mm_mul_pd(rmsComplement, magnitude), magnitude));
            const __m128d level = rmsDetector ? _mm_sqrt_pd(meanSquare) : magnitude;
            levels[0][j] = low(level);
            levels[1][j] = high(level);
            levels[2][j] = detectorLevel(linked, std::max(low(magnitude), high(magnitude)));
        }

        // A run whose levels all lie below the knee needs no logarithm.
        bool curveReached = false;
        for (std::size_t k = 0; k < levels.size(); ++k)
            for (std::size_t j = 0; j < length; ++j)
            {
                logarithms[k * length + j] = logarithmInput(levels[k][j]);
                curveReached = curveReached || curveFloor.sideOf(levels[k][j]) != DecibelBound::Side::below;
            }
        if (curveReached)
            math.log10(logarithms.data(), logarithms.data(), levels.size() * length);
        for (std::size_t k = 0; k < levels.size(); ++k)
            for (std::size_t j = 0; j < length; ++j)
                targets[k][j] = targetForLevel(levels[k][j], logarithms[k * length + j], s.curve);

        for (std::size_t j = 0; j < length; ++j)
        {
            // smoothReduction
            const __m128d target01 = pair(targets[0][j], targets[1][j]);
            reduction
                = smoothTowards(reduction, target01, lanes::select(_mm_cmpgt_pd(target01, reduction), attack, release));
            programme
                = smoothTowards(programme, reduction, lanes::select(_mm_cmpgt_pd(reduction, programme), rise, fall));
            smoothReduction(linked, targets[2][j], s.attackCoefficient, s.releaseCoefficient);

            // appliedAttenuation
            const __m128d own
                = programmeRelease ? _mm_max_pd(_mm_mul_pd(holdShare, programme), reduction) : reduction;
            applied[0][j] = low(own);
            applied[1][j] = high(own);
            applied[2][j] = appliedAttenuation(linked);
        }

        // applyReduction
        bool gained = false;
        for (std::size_t j = 0; j < length; ++j)
            for (std::size_t c = 0; c < 2; ++c)
            {
                const double reductionDb = channelReductionOf(applied[c][j], applied[2][j], s, linkedOnly);
                reductions[c][j] = reductionDb;
                tally.add(reductionDb, s.wet);
                if (c < gainChannels)
                    gains[c * length + j] = gainExponentOf(s.makeupDb, reductionDb);
                gained = gained || gainApplies(s.wet, s.makeupDb, reductionDb);
            }
        if (gained)
            math.exp10(gains.data(), gains.data(), gainChannels * length);
        for (std::size_t j = 0; j < length; ++j)
            for (std::size_t c = 0; c < 2; ++c)
            {
                double y = x[c][j];
                if (gainApplies(s.wet, s.makeupDb, reductions[c][j]))
                    y = scaledWithinRange<T>(y, gains[(linkedOnly ? 0 : c) * length + j] * s.wet + (1.0 - s.wet));
                io[c][start + j] = static_cast<T>(y);
            }
        channelReductionDb = { s.enabled * reductions[0][length - 1], s.enabled * reductions[1][length - 1] };
    }

    highPassStates = { low(highPass), high(highPass) };
    detectors[detector0] = { low(meanSquare), low(reduction), low(programme) };
    detectors[detector1] = { high(meanSquare), high(reduction), high(programme) };
#else
    (void) io;
    (void) sidechain;
    (void) begin;
    (void) end;
    (void) s;
    (void) tally;
#endif
}

template <typename T>
void CompressorModel<T>::process(T* const* io, std::size_t numChannels, std::size_t samples) noexcept
{
    process(io, numChannels, samples, nullptr, 0);
}

template <typename T>
double CompressorModel<T>::appliedGainReductionDb() const noexcept
{
    const double enabled = ramps[enabledRamp].current;
    const double wet = ramps[mixRamp].current * enabled;
    if (wet == 0.0)
        return 0.0;
    const double reductionDb = gainReductionDb();
    if (wet == 1.0)
        return reductionDb;
    const double heard = 1.0 - wet + wet * decibelsToGain(-(reductionDb / enabled));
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
    return std::max(channelReductionDb[0], channelReductionDb[1]);
}

template <typename T>
double CompressorModel<T>::gainReductionDb(std::size_t channel) const noexcept
{
    return channel < channels ? channelReductionDb[channel] : 0.0;
}

template <typename T>
bool CompressorModel<T>::isIdentityTarget() const noexcept
{
    return ramps[enabledRamp].target == 0.0 || ramps[mixRamp].target == 0.0
           || (ramps[ratioRamp].target == 1.0 && ramps[makeupRamp].target == 0.0);
}

template <typename T>
bool CompressorModel<T>::isExactIdentity() const noexcept
{
    if (ramps[enabledRamp].settledAt(0.0) || ramps[mixRamp].settledAt(0.0))
        return true;
    return ramps[ratioRamp].settledAt(1.0) && ramps[makeupRamp].settledAt(0.0)
           && appliedAttenuation(detectors[linkedDetector]) == 0.0 && appliedAttenuation(detectors[detector0]) == 0.0
           && appliedAttenuation(detectors[detector1]) == 0.0;
}

template class CompressorModel<float>;
template class CompressorModel<double>;

} // namespace tvo::dsp
