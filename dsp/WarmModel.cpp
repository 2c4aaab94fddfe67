#include "dsp/WarmModel.h"

#include "dsp/ChannelPointers.h"
#include "dsp/FiniteOr.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

double decibelsToGain(double decibels) noexcept
{
    return std::pow(10.0, decibels / 20.0);
}

bool isEmphasised(WarmEmphasis emphasis) noexcept
{
    return emphasis == WarmEmphasis::body || emphasis == WarmEmphasis::presence;
}
} // namespace

template <typename T>
WarmModel<T>::WarmModel(WarmModelCoefficients coefficients) noexcept
    : curveCoefficients(coefficients), calibrationGain(decibelsToGain(kDefaultCalibrationDbfs))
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

    const WarmCurve curve(curveCoefficients.curveGain, curveCoefficients.bias);
    const bool emphasised = isEmphasised(latchedEmphasis);

    for (std::size_t i = 0; i < samples; ++i)
    {
        advanceSmoothing();
        const double m = smoothedAmount;

        for (std::size_t channel = 0; channel < channels; ++channel)
        {
            ChannelState& state = states[channel];
            const double x = static_cast<double>(io[channel][i]);

            double u = x * inputScale;
            if (emphasised)
                u = state.preEmphasis.process(u, preEmphasis);

            double y = curve(u);
            double r = u;
            if (emphasised)
            {
                y = state.postEmphasis.process(y, postEmphasis);
                r = state.referencePostEmphasis.process(r, postEmphasis);
            }
            y *= outputScale;
            r *= outputScale;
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

template class WarmModel<float>;
template class WarmModel<double>;

} // namespace tvo::dsp
