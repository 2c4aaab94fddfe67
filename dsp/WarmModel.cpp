/*
 * The colour stage scales the input by drive relative to a calibration level, applies an optional
 * pre-emphasis shelf, then the warm curve, the matching de-emphasis shelf, the inverse scale and
 * an optional DC blocker, and mixes the result with the dry signal by amount. The reference output
 * runs the same chain with the curve left out, through its own filter states. setConfig sets
 * smoothed targets. Emphasis and the DC blocker are latched only by prepare, and process does
 * nothing until a prepare has succeeded. With SSE2, stereo runs two lanes plus a vector tail;
 * otherwise a scalar loop handles runs of 64 samples.
 */
#include "dsp/WarmModel.h"

#include "dsp/ChannelPointers.h"
#include "dsp/Decibels.h"
#include "dsp/FiniteOr.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/DoubleLanes.h"

namespace tvo::dsp
{
namespace
{
// These are the defaults that setConfig passes to finiteClamped for drive and amount.
constexpr double kDefaultDriveDb = 3.0;
constexpr double kDefaultAmount = 0.2;
constexpr double kSmoothingTimeSeconds = 0.02;
// Without this snap, repeated fractional steps can stop short of the target, so amountLanded would
// never become true.
constexpr double kAmountSnapDistance = 1e-12;
constexpr double kDcBlockerCornerHz = 1.0;

// Body is a low shelf and presence is a high shelf. Pre-emphasis boosts by these dB and
// post-emphasis cuts by the same amount.
constexpr double kBodyShelfHz = 180.0;
constexpr double kBodyShelfDb = 4.0;
constexpr double kPresenceShelfHz = 3500.0;
constexpr double kPresenceShelfDb = 3.0;

bool isEmphasised(WarmEmphasis emphasis) noexcept
{
    return emphasis == WarmEmphasis::body || emphasis == WarmEmphasis::presence;
}
} // namespace

// The tail kernel follows the fastest SIMD level at construction, whatever vectorMath is passed
// in. calibrationGain keeps its default until prepare.
template <typename T>
WarmModel<T>::WarmModel(WarmModelCoefficients coefficients, VectorMath vectorMath) noexcept
    : math(vectorMath), tailFunction(warmTailFor<T>(fastestSupportedSimdLevel())), curveCoefficients(coefficients),
      calibrationGain(decibelsToGain(kDefaultCalibrationDbfs))
{
}

template <typename T>
void WarmModel<T>::setConfig(const WarmModelConfig& config) noexcept
{
    // The whole record is copied, so emphasis and dcBlocker are taken as given. Only the numeric
    // fields are clamped, and those reach the signal through smoothing.
    target = config;
    target.driveDb = finiteClamped(config.driveDb, kDefaultDriveDb, kWarmMinimumDriveDb, kWarmMaximumDriveDb);
    target.amount = finiteClamped(config.amount, kDefaultAmount, 0.0, 1.0);
    target.calibrationDbfs = finiteClamped(config.calibrationDbfs, kDefaultCalibrationDbfs,
                                           kMinimumCalibrationDbfs, kMaximumCalibrationDbfs);
}

template <typename T>
bool WarmModel<T>::prepare(double rate, std::size_t maximumBlockSize, std::size_t channels) noexcept
{
    // This is cleared first, so a failed prepare leaves every process call rejected.
    prepared = false;
    if (!validWarmCoefficients(curveCoefficients) || channels < 1 || channels > maximumChannels
        || maximumBlockSize == 0 || !std::isfinite(rate) || rate <= 0.0)
        return false;

    sampleRate = rate;
    maximumBlock = maximumBlockSize;
    preparedChannels = channels;
    // This is a one-pole smoothing step. At 48 kHz, 1/(0.02·48000) = 1/960 and k ≈ 0.00104, so
    // about 63% of a jump is covered after 960 samples (20 ms).
    smoothingCoefficient = 1.0 - std::exp(-1.0 / (kSmoothingTimeSeconds * rate));
    calibrationGain = decibelsToGain(target.calibrationDbfs);
    // This is the DC blocker pole; at 48 kHz it is exp(-2π/48000) ≈ 0.999869.
    dcPole = std::exp(-2.0 * std::numbers::pi * kDcBlockerCornerHz / rate);
    latchedEmphasis = target.emphasis;
    latchedDcBlocker = target.dcBlocker;
    prepareEmphasis();
    // This runs last, so settling uses the new calibrationGain.
    reset();
    prepared = true;
    return true;
}

template <typename T>
void WarmModel<T>::reset() noexcept
{
    for (auto& state : states)
        state.reset();
    settleSmoothing();
}

template <typename T>
void WarmModel<T>::settleSmoothing() noexcept
{
    // Settling jumps straight to the targets. The input scale is drive over calibration and the
    // output scale is its inverse, so the curve sees the signal relative to the calibration level
    // and the output returns to the input's level.
    smoothedDriveDb = target.driveDb;
    smoothedAmount = target.amount;
    gainDriveDb = smoothedDriveDb;
    const double driveGain = decibelsToGain(smoothedDriveDb);
    inputScale = driveGain / calibrationGain;
    outputScale = calibrationGain / driveGain;
}

template <typename T>
void WarmModel<T>::advanceSmoothing() noexcept
{
    // Landed on the targets, a step gives back the same bits: s + (t - s) * k
    // is s + 0, which is s unless s is -0 (it becomes +0), and the snapped
    // amount is t itself.
    const bool driveLanded = smoothedDriveDb == target.driveDb && !std::signbit(smoothedDriveDb);
    const bool amountLanded = smoothedAmount == target.amount
                              && std::signbit(smoothedAmount) == std::signbit(target.amount);
    if (driveLanded && amountLanded)
        return;

    smoothedDriveDb = smoothedDriveDb + (target.driveDb - smoothedDriveDb) * smoothingCoefficient;
    // The scales are recomputed only when the smoothed drive changes, which keeps them matched to
    // gainDriveDb and skips decibelsToGain once drive has stopped moving.
    if (smoothedDriveDb != gainDriveDb)
    {
        gainDriveDb = smoothedDriveDb;
        const double driveGain = decibelsToGain(smoothedDriveDb);
        inputScale = driveGain / calibrationGain;
        outputScale = calibrationGain / driveGain;
    }

    const double amount = smoothedAmount + (target.amount - smoothedAmount) * smoothingCoefficient;
    smoothedAmount = std::abs(target.amount - amount) < kAmountSnapDistance ? target.amount : amount;
}

template <typename T>
BiquadCoefficients WarmModel<T>::makeShelf(double rate, double frequencyHz, double gainDb, bool highShelf) noexcept
{
    // A² is the linear shelf gain; for 4 dB, A = 10^0.1 ≈ 1.259. beta equals √2·√A·sin w, which
    // corresponds to a shelf slope of 1.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * frequencyHz / rate;
    const double cs = std::cos(w);
    const double beta = std::sin(w) * (std::numbers::sqrt2 / 2.0) * 2.0 * std::sqrt(A);
    const double sign = highShelf ? -1.0 : 1.0; // the high shelf mirrors the low one in frequency

    // Every coefficient is divided by a0, so the returned set is normalised, in the order b0, b1,
    // b2, a1, a2.
    const double a0 = (A + 1.0) + sign * (A - 1.0) * cs + beta;
    return {
        A * ((A + 1.0) - sign * (A - 1.0) * cs + beta) / a0,
        sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * cs) / a0,
        A * ((A + 1.0) - sign * (A - 1.0) * cs - beta) / a0,
        -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * cs) / a0,
        ((A + 1.0) + sign * (A - 1.0) * cs - beta) / a0,
    };
}

template <typename T>
void WarmModel<T>::prepareEmphasis() noexcept
{
    // With no emphasis both shelves are identity. Otherwise post uses the negated gain at the same
    // corner.
    preEmphasis = kIdentityBiquad;
    postEmphasis = kIdentityBiquad;
    if (latchedEmphasis == WarmEmphasis::body)
    {
        preEmphasis = makeShelf(sampleRate, kBodyShelfHz, kBodyShelfDb, false);
        postEmphasis = makeShelf(sampleRate, kBodyShelfHz, -kBodyShelfDb, false);
    }
    else if (latchedEmphasis == WarmEmphasis::presence)
    {
        preEmphasis = makeShelf(sampleRate, kPresenceShelfHz, kPresenceShelfDb, true);
        postEmphasis = makeShelf(sampleRate, kPresenceShelfHz, -kPresenceShelfDb, true);
    }
}

template <typename T>
bool WarmModel<T>::acceptsCall(T* const* io, T* const* reference, std::size_t channels,
                               std::size_t samples) const noexcept
{
    return prepared && channels > 0 && channels <= preparedChannels && samples > 0 && samples <= maximumBlock
           && channelPointersValid(io, reference, channels);
}

template <typename T>
void WarmModel<T>::process(T* const* io, std::size_t channels, std::size_t samples) noexcept
{
    // A plain process is the reference path with no reference buffers.
    processWithLinearReference(io, nullptr, channels, samples);
}

template <typename T>
void WarmModel<T>::processWithLinearReference(T* const* io, T* const* reference, std::size_t channels,
                                              std::size_t samples) noexcept
{
    if (!acceptsCall(io, reference, channels, samples))
        return;

#if defined(__SSE2__)
    // The vector path is chosen at compile time and only for exactly two channels.
    if (channels == 2)
    {
        processStereo(io, reference, samples);
        return;
    }
#endif

    // The curve is rebuilt on each call from the stored coefficients and this model's math.
    const WarmCurve curve(curveCoefficients.curveGain, curveCoefficients.bias, math);
    const bool emphasised = isEmphasised(latchedEmphasis);

    // Runs of samples pass through the steps one after another, as in the
    // stereo path: input scale and pre-emphasis, the curve over the whole
    // run, then the rest; every value is the one the sample-by-sample loop
    // computes.
    constexpr std::size_t kRun = 64;
    std::array<std::array<double, kRun>, 2> preEmphasised;
    std::array<std::array<double, kRun>, 2> shaped;
    std::array<double, kRun> amounts;
    std::array<double, kRun> outputScales;
    for (std::size_t start = 0; start < samples; start += kRun)
    {
        const std::size_t length = std::min(kRun, samples - start);
        for (std::size_t j = 0; j < length; ++j)
        {
            // Smoothing advances once per frame and is shared by all channels. Amount and output
            // scale are recorded per frame because the second pass runs after smoothing has moved
            // on.
            advanceSmoothing();
            amounts[j] = smoothedAmount;
            outputScales[j] = outputScale;
            for (std::size_t channel = 0; channel < channels; ++channel)
            {
                double u = static_cast<double>(io[channel][start + j]) * inputScale;
                if (emphasised)
                    u = states[channel].preEmphasis.process(u, preEmphasis);
                preEmphasised[channel][j] = u;
            }
        }
        for (std::size_t channel = 0; channel < channels; ++channel)
            curve.apply(preEmphasised[channel].data(), shaped[channel].data(), length);

        for (std::size_t j = 0; j < length; ++j)
        {
            const std::size_t i = start + j;
            const double m = amounts[j];
            for (std::size_t channel = 0; channel < channels; ++channel)
            {
                ChannelState& state = states[channel];
                // The dry sample is read again here; io at this index has not been written yet in
                // this call.
                const double x = static_cast<double>(io[channel][i]);
                double y = shaped[channel][j];
                // The reference path takes the pre-emphasised signal without the curve and runs it
                // through separate post-emphasis and DC states.
                double r = preEmphasised[channel][j];
                if (emphasised)
                {
                    y = state.postEmphasis.process(y, postEmphasis);
                    r = state.referencePostEmphasis.process(r, postEmphasis);
                }
                y *= outputScales[j];
                r *= outputScales[j];
                if (latchedDcBlocker)
                {
                    y = state.dcBlocker.process(y, dcPole);
                    r = state.referenceDcBlocker.process(r, dcPole);
                }

                // At amount 0 the input stays as it is, bit for bit.
                if (m != 0.0)
                    io[channel][i] = static_cast<T>(x + m * (y - x));
                // At amount 0 the reference gets the dry sample itself.
                if (reference != nullptr)
                    reference[channel][i] = m != 0.0 ? static_cast<T>(x + m * (r - x)) : static_cast<T>(x);
            }
        }
    }
}

// Lane c of every vector holds channel c, and each lane performs exactly the
// operations of the scalar loop in the same order; the curve runs per lane.
template <typename T>
void WarmModel<T>::processStereo(T* const* io, T* const* reference, std::size_t samples) noexcept
{
#if defined(__SSE2__)
    using lanes::high;
    using lanes::low;
    using lanes::pair;

    // The per-channel filter states are loaded into lanes. The tail packs four lanes: left, right,
    // left reference, right reference.
    auto& [left, right] = states;
    __m128d preS1 = pair(left.preEmphasis.s1, right.preEmphasis.s1);
    __m128d preS2 = pair(left.preEmphasis.s2, right.preEmphasis.s2);
    WarmTailState tail;
    tail.s1 = { left.postEmphasis.s1, right.postEmphasis.s1, left.referencePostEmphasis.s1,
                right.referencePostEmphasis.s1 };
    tail.s2 = { left.postEmphasis.s2, right.postEmphasis.s2, left.referencePostEmphasis.s2,
                right.referencePostEmphasis.s2 };
    tail.dcInput = { left.dcBlocker.previousInput, right.dcBlocker.previousInput,
                     left.referenceDcBlocker.previousInput, right.referenceDcBlocker.previousInput };
    tail.dcOutput = { left.dcBlocker.previousOutput, right.dcBlocker.previousOutput,
                      left.referenceDcBlocker.previousOutput, right.referenceDcBlocker.previousOutput };

    const WarmCurve curve(curveCoefficients.curveGain, curveCoefficients.bias, math);
    const bool emphasised = isEmphasised(latchedEmphasis);
    // The pre-emphasis coefficients are broadcast so both lanes use the same filter.
    const __m128d b0 = _mm_set1_pd(preEmphasis.b0);
    const __m128d b1 = _mm_set1_pd(preEmphasis.b1);
    const __m128d b2 = _mm_set1_pd(preEmphasis.b2);
    const __m128d a1 = _mm_set1_pd(preEmphasis.a1);
    const __m128d a2 = _mm_set1_pd(preEmphasis.a2);

    // Runs of samples pass through the steps one after another: input scale
    // and pre-emphasis, then the curve, then the rest (WarmTailLanes). Each
    // step takes the samples in order and reads nothing a later step writes,
    // so every value is the one the sample-by-sample loop computes; the curve
    // runs over the whole run at once, in vector lanes. Both hold the
    // channels interleaved.
    constexpr std::size_t kRun = 64;
    // Buffers interleave the channels: element 2j is left and 2j+1 is right. Alignment is required
    // by _mm_store_pd.
    alignas(16) std::array<double, 2 * kRun> preEmphasised;
    alignas(16) std::array<double, 2 * kRun> shaped;
    std::array<double, kRun> amounts;
    std::array<double, kRun> outputScales;
    // The run descriptor keeps fixed pointers and settings; only first and samples change between
    // runs.
    WarmTailRun<T> run;
    run.io = io;
    run.reference = reference;
    run.shaped = shaped.data();
    run.linear = preEmphasised.data();
    run.amounts = amounts.data();
    run.outputScales = outputScales.data();
    run.postEmphasis = postEmphasis;
    run.emphasised = emphasised;
    run.dcBlocker = latchedDcBlocker;
    run.pole = dcPole;
    run.state = &tail;

    for (std::size_t start = 0; start < samples; start += kRun)
    {
        const std::size_t length = std::min(kRun, samples - start);

        for (std::size_t j = 0; j < length; ++j)
        {
            advanceSmoothing();
            amounts[j] = smoothedAmount;
            outputScales[j] = outputScale;
            const std::size_t i = start + j;
            __m128d u = _mm_mul_pd(pair(static_cast<double>(io[0][i]), static_cast<double>(io[1][i])),
                                   _mm_set1_pd(inputScale));
            if (emphasised)
            {
                // BiquadState::process, lane by lane.
                const __m128d x = u;
                // This is the transposed form: y = b0·x + s1, s1 = b1·x − a1·y + s2, s2 = b2·x −
                // a2·y. The operations match the scalar order so both lanes give the scalar bits.
                u = _mm_add_pd(_mm_mul_pd(b0, x), preS1);
                preS1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, u)), preS2);
                preS2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, u));
            }
            _mm_store_pd(preEmphasised.data() + 2 * j, u);
        }

        // The curve acts on each value separately, so the whole interleaved run goes through in
        // one call.
        curve.apply(preEmphasised.data(), shaped.data(), 2 * length);

        run.first = start;
        run.samples = length;
        // The tail carries out post-emphasis, output scale, the DC blocker and the amount mix,
        // writing io and reference for samples first to first + samples − 1.
        tailFunction(run);
    }

    // Lane states are written back so the next call, on either path, continues from them.
    left.preEmphasis = { low(preS1), low(preS2) };
    right.preEmphasis = { high(preS1), high(preS2) };
    left.postEmphasis = { tail.s1[0], tail.s2[0] };
    right.postEmphasis = { tail.s1[1], tail.s2[1] };
    left.referencePostEmphasis = { tail.s1[2], tail.s2[2] };
    right.referencePostEmphasis = { tail.s1[3], tail.s2[3] };
    left.dcBlocker = { tail.dcInput[0], tail.dcOutput[0] };
    right.dcBlocker = { tail.dcInput[1], tail.dcOutput[1] };
    left.referenceDcBlocker = { tail.dcInput[2], tail.dcOutput[2] };
    right.referenceDcBlocker = { tail.dcInput[3], tail.dcOutput[3] };
#else
    (void) io;
    (void) reference;
    (void) samples;
#endif
}

// The model is compiled here for float and double samples only.
template class WarmModel<float>;
template class WarmModel<double>;

} // namespace tvo::dsp
