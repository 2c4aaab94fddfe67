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
constexpr double kDefaultDriveDb = 3.0;
constexpr double kDefaultAmount = 0.2;
constexpr double kSmoothingTimeSeconds = 0.02;
constexpr double kAmountSnapDistance = 1e-12;
constexpr double kDcBlockerCornerHz = 1.0;

constexpr double kBodyShelfHz = 180.0;
constexpr double kBodyShelfDb = 4.0;
constexpr double kPresenceShelfHz = 3500.0;
constexpr double kPresenceShelfDb = 3.0;

bool isEmphasised(WarmEmphasis emphasis) noexcept
{
    return emphasis == WarmEmphasis::body || emphasis == WarmEmphasis::presence;
}
} // namespace

template <typename T>
WarmModel<T>::WarmModel(WarmModelCoefficients coefficients, VectorMath vectorMath) noexcept
    : math(vectorMath), curveCoefficients(coefficients), calibrationGain(decibelsToGain(kDefaultCalibrationDbfs))
{
}

template <typename T>
void WarmModel<T>::setConfig(const WarmModelConfig& config) noexcept
{
    target = config;
    target.driveDb = finiteClamped(config.driveDb, kDefaultDriveDb, kWarmMinimumDriveDb, kWarmMaximumDriveDb);
    target.amount = finiteClamped(config.amount, kDefaultAmount, 0.0, 1.0);
    target.calibrationDbfs = finiteClamped(config.calibrationDbfs, kDefaultCalibrationDbfs,
                                           kMinimumCalibrationDbfs, kMaximumCalibrationDbfs);
}

template <typename T>
bool WarmModel<T>::prepare(double rate, std::size_t maximumBlockSize, std::size_t channels) noexcept
{
    prepared = false;
    if (!validWarmCoefficients(curveCoefficients) || channels < 1 || channels > maximumChannels
        || maximumBlockSize == 0 || !std::isfinite(rate) || rate <= 0.0)
        return false;

    sampleRate = rate;
    maximumBlock = maximumBlockSize;
    preparedChannels = channels;
    smoothingCoefficient = 1.0 - std::exp(-1.0 / (kSmoothingTimeSeconds * rate));
    calibrationGain = decibelsToGain(target.calibrationDbfs);
    dcPole = std::exp(-2.0 * std::numbers::pi * kDcBlockerCornerHz / rate);
    latchedEmphasis = target.emphasis;
    latchedDcBlocker = target.dcBlocker;
    prepareEmphasis();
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
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * frequencyHz / rate;
    const double cs = std::cos(w);
    const double beta = std::sin(w) * (std::numbers::sqrt2 / 2.0) * 2.0 * std::sqrt(A);
    const double sign = highShelf ? -1.0 : 1.0; // the high shelf mirrors the low one in frequency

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
    processWithLinearReference(io, nullptr, channels, samples);
}

template <typename T>
void WarmModel<T>::processWithLinearReference(T* const* io, T* const* reference, std::size_t channels,
                                              std::size_t samples) noexcept
{
    if (!acceptsCall(io, reference, channels, samples))
        return;

#if defined(__SSE2__)
    if (channels == 2)
    {
        processStereo(io, reference, samples);
        return;
    }
#endif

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
                const double x = static_cast<double>(io[channel][i]);
                double y = shaped[channel][j];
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
    struct Biquad
    {
        __m128d b0, b1, b2, a1, a2;
    };
    struct BiquadLanes
    {
        __m128d s1, s2;
    };
    const auto biquadOf = [](const BiquadCoefficients& c) {
        return Biquad { _mm_set1_pd(c.b0), _mm_set1_pd(c.b1), _mm_set1_pd(c.b2), _mm_set1_pd(c.a1),
                        _mm_set1_pd(c.a2) };
    };
    const auto run = [](__m128d x, const Biquad& c, BiquadLanes& state) {
        const __m128d y = _mm_add_pd(_mm_mul_pd(c.b0, x), state.s1);
        state.s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(c.b1, x), _mm_mul_pd(c.a1, y)), state.s2);
        state.s2 = _mm_sub_pd(_mm_mul_pd(c.b2, x), _mm_mul_pd(c.a2, y));
        return y;
    };
    using lanes::high;
    using lanes::low;
    using lanes::pair;

    auto& [left, right] = states;
    const auto lanesOf = [&](const BiquadState& leftState, const BiquadState& rightState) {
        return BiquadLanes { pair(leftState.s1, rightState.s1), pair(leftState.s2, rightState.s2) };
    };
    BiquadLanes pre = lanesOf(left.preEmphasis, right.preEmphasis);
    BiquadLanes post = lanesOf(left.postEmphasis, right.postEmphasis);
    BiquadLanes referencePost = lanesOf(left.referencePostEmphasis, right.referencePostEmphasis);
    __m128d dcInput = pair(left.dcBlocker.previousInput, right.dcBlocker.previousInput);
    __m128d dcOutput = pair(left.dcBlocker.previousOutput, right.dcBlocker.previousOutput);
    __m128d referenceDcInput = pair(left.referenceDcBlocker.previousInput, right.referenceDcBlocker.previousInput);
    __m128d referenceDcOutput
        = pair(left.referenceDcBlocker.previousOutput, right.referenceDcBlocker.previousOutput);

    const WarmCurve curve(curveCoefficients.curveGain, curveCoefficients.bias, math);
    const bool emphasised = isEmphasised(latchedEmphasis);
    const Biquad preFilter = biquadOf(preEmphasis);
    const Biquad postFilter = biquadOf(postEmphasis);
    const __m128d pole = _mm_set1_pd(dcPole);

    // Runs of samples pass through the steps one after another: input scale
    // and pre-emphasis, then the curve, then the rest. Each step takes the
    // samples in order and reads nothing a later step writes, so every value
    // is the one the sample-by-sample loop computes; the curve runs over the
    // whole run at once, in vector lanes. Both hold the channels interleaved.
    constexpr std::size_t kRun = 64;
    alignas(16) std::array<double, 2 * kRun> preEmphasised;
    alignas(16) std::array<double, 2 * kRun> shaped;
    std::array<double, kRun> amounts;
    std::array<double, kRun> outputScales;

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
                u = run(u, preFilter, pre);
            _mm_store_pd(preEmphasised.data() + 2 * j, u);
        }

        curve.apply(preEmphasised.data(), shaped.data(), 2 * length);

        for (std::size_t j = 0; j < length; ++j)
        {
            const std::size_t i = start + j;
            const double m = amounts[j];
            const double x0 = static_cast<double>(io[0][i]);
            const double x1 = static_cast<double>(io[1][i]);

            __m128d y = _mm_load_pd(shaped.data() + 2 * j);
            __m128d r = _mm_load_pd(preEmphasised.data() + 2 * j);
            if (emphasised)
            {
                y = run(y, postFilter, post);
                r = run(r, postFilter, referencePost);
            }
            const __m128d scale = _mm_set1_pd(outputScales[j]);
            y = _mm_mul_pd(y, scale);
            r = _mm_mul_pd(r, scale);
            if (latchedDcBlocker)
            {
                dcOutput = _mm_add_pd(_mm_mul_pd(pole, dcOutput), _mm_sub_pd(y, dcInput));
                dcInput = y;
                y = dcOutput;
                referenceDcOutput
                    = _mm_add_pd(_mm_mul_pd(pole, referenceDcOutput), _mm_sub_pd(r, referenceDcInput));
                referenceDcInput = r;
                r = referenceDcOutput;
            }

            // At amount 0 the input stays as it is, bit for bit.
            if (m != 0.0)
            {
                const __m128d x = pair(x0, x1);
                const __m128d amount = _mm_set1_pd(m);
                const __m128d wet = _mm_add_pd(x, _mm_mul_pd(amount, _mm_sub_pd(y, x)));
                io[0][i] = static_cast<T>(low(wet));
                io[1][i] = static_cast<T>(high(wet));
                if (reference != nullptr)
                {
                    const __m128d linear = _mm_add_pd(x, _mm_mul_pd(amount, _mm_sub_pd(r, x)));
                    reference[0][i] = static_cast<T>(low(linear));
                    reference[1][i] = static_cast<T>(high(linear));
                }
            }
            else if (reference != nullptr)
            {
                reference[0][i] = static_cast<T>(x0);
                reference[1][i] = static_cast<T>(x1);
            }
        }
    }

    const auto store = [&](BiquadState& leftState, BiquadState& rightState, const BiquadLanes& state) {
        leftState = { low(state.s1), low(state.s2) };
        rightState = { high(state.s1), high(state.s2) };
    };
    store(left.preEmphasis, right.preEmphasis, pre);
    store(left.postEmphasis, right.postEmphasis, post);
    store(left.referencePostEmphasis, right.referencePostEmphasis, referencePost);
    left.dcBlocker = { low(dcInput), low(dcOutput) };
    right.dcBlocker = { high(dcInput), high(dcOutput) };
    left.referenceDcBlocker = { low(referenceDcInput), low(referenceDcOutput) };
    right.referenceDcBlocker = { high(referenceDcInput), high(referenceDcOutput) };
#else
    (void) io;
    (void) reference;
    (void) samples;
#endif
}

template class WarmModel<float>;
template class WarmModel<double>;

} // namespace tvo::dsp
