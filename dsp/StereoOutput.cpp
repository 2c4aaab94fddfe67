#include "dsp/StereoOutput.h"

#include "dsp/ChannelPointers.h"
#include "dsp/Decibels.h"
#include "dsp/FiniteOr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace tvo::dsp
{
namespace
{
constexpr double kMinimumGainDb = -60.0;
constexpr double kMaximumGainDb = 12.0;
constexpr double kMaximumWidth = 1.5;

// Overflow stops at the largest finite value of the sample type instead of
// becoming infinite; NaN stays NaN. Converting first and comparing in T lets
// the loops vectorise for float too.
template <typename T>
T heldSample(double value) noexcept
{
    constexpr T largest = std::numeric_limits<T>::max();
    return std::min(std::max(static_cast<T>(value), -largest), largest);
}

// Double samples can overflow the double arithmetic itself (L + R, or the
// widened side); holding them there keeps a later multiplication by 0 from
// turning an infinity into NaN. Float samples cannot.
template <typename T>
double heldIntermediate(double value) noexcept
{
    if constexpr (std::is_same_v<T, double>)
        return heldSample<double>(value);
    else
        return value;
}

double muteTarget(bool mute) noexcept
{
    return mute ? 0.0 : 1.0;
}

std::size_t rampLength(double seconds, double sampleRate) noexcept
{
    return static_cast<std::size_t>(std::max(1LL, std::llround(seconds * sampleRate)));
}
} // namespace

template <typename T>
StereoOutputConfig StereoOutput<T>::sanitize(StereoOutputConfig candidate) noexcept
{
    const StereoOutputConfig defaults {};
    candidate.width = finiteClamped(candidate.width, defaults.width, 0.0, kMaximumWidth);
    candidate.balance = finiteClamped(candidate.balance, defaults.balance, -1.0, 1.0);
    candidate.outputGainDb =
        finiteClamped(candidate.outputGainDb, defaults.outputGainDb, kMinimumGainDb, kMaximumGainDb);
    return candidate;
}

template <typename T>
void StereoOutput<T>::setConfig(const StereoOutputConfig& newConfig) noexcept
{
    settings = sanitize(newConfig);
    if (prepared)
        retarget();
}

template <typename T>
bool StereoOutput<T>::prepare(double newSampleRate, std::size_t channels) noexcept
{
    const bool rateUsable = std::isfinite(newSampleRate) && newSampleRate > 0.0 && newSampleRate <= kMaximumSampleRate;
    if (!rateUsable || channels < 1 || channels > 2)
        return false;

    sampleRate = newSampleRate;
    channelCount = channels;
    rampSamples = rampLength(kRampSeconds, sampleRate);
    muteRampSamples = rampLength(kMuteRampSeconds, sampleRate);
    settings = sanitize(settings);
    prepared = true;
    snapRamps();
    return true;
}

template <typename T>
void StereoOutput<T>::reset() noexcept
{
    snapRamps();
}

template <typename T>
void StereoOutput<T>::retarget() noexcept
{
    widthRamp.setTarget(settings.width, rampSamples);
    balanceRamp.setTarget(settings.balance, rampSamples);
    gainDbRamp.setTarget(settings.outputGainDb, rampSamples);
    muteRamp.setTarget(muteTarget(settings.mute), muteRampSamples);
}

template <typename T>
void StereoOutput<T>::snapRamps() noexcept
{
    widthRamp.reset(settings.width);
    balanceRamp.reset(settings.balance);
    gainDbRamp.reset(settings.outputGainDb);
    muteRamp.reset(muteTarget(settings.mute));
}

template <typename T>
bool StereoOutput<T>::isExactIdentity() const noexcept
{
    return prepared && widthRamp.isSettledAt(1.0) && balanceRamp.isSettledAt(0.0) && gainDbRamp.isSettledAt(0.0)
        && muteRamp.isSettledAt(1.0);
}

template <typename T>
void StereoOutput<T>::process(T* const* io, std::size_t channels, std::size_t samples) noexcept
{
    if (samples == 0 || channels == 0 || io == nullptr || !prepared)
        return;
    const std::size_t active = std::min(channelCount, channels);
    if (!channelPointersValid(io, static_cast<T* const*>(nullptr), active) || isExactIdentity())
        return;

    if (active == 1)
        processMono(io[0], samples);
    else
        processStereo(io[0], io[1], samples);
}

template <typename T>
bool StereoOutput<T>::rampsAtRest() const noexcept
{
    return widthRamp.remaining == 0 && balanceRamp.remaining == 0 && gainDbRamp.remaining == 0
        && muteRamp.remaining == 0;
}

template <typename T>
double StereoOutput<T>::gainOf(double gainDb) noexcept
{
    if (gainDb != cachedGainDb)
    {
        cachedGainDb = gainDb;
        cachedGain = decibelsToGain(gainDb);
    }
    return cachedGain;
}

template <typename T>
StereoOutput<T>::Factors StereoOutput<T>::nextFactors() noexcept
{
    const double width = widthRamp.next();
    const double balance = balanceRamp.next();
    const double gain = gainOf(gainDbRamp.next()) * muteRamp.next();
    // Balance only ever attenuates the side it turns away from; a factor of
    // exactly 1 leaves the other side bit for bit.
    return { width, balance > 0.0 ? 1.0 - balance : 1.0, balance < 0.0 ? 1.0 + balance : 1.0, gain };
}

template <typename T>
void StereoOutput<T>::processMono(T* samples, std::size_t count) noexcept
{
    if (rampsAtRest())
    {
        const double gain = nextFactors().gain;
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = heldSample<T>(static_cast<double>(samples[i]) * gain);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = heldSample<T>(static_cast<double>(samples[i]) * nextFactors().gain);
}

template <typename T>
void StereoOutput<T>::processStereo(T* left, T* right, std::size_t count) noexcept
{
    const auto apply = [&](std::size_t i, const Factors& f) {
        // Halving before adding equals (L + R) / 2 but cannot overflow.
        const double l = static_cast<double>(left[i]);
        const double r = static_cast<double>(right[i]);
        const double mid = 0.5 * l + 0.5 * r;
        const double side = f.width * (0.5 * l - 0.5 * r);
        const double outLeft = heldIntermediate<T>(mid + side) * f.left;
        const double outRight = heldIntermediate<T>(mid - side) * f.right;
        left[i] = heldSample<T>(outLeft * f.gain);
        right[i] = heldSample<T>(outRight * f.gain);
    };

    // Settings at rest are the same for every sample: the loop then has
    // nothing to carry from one sample to the next.
    if (rampsAtRest())
    {
        const Factors factors = nextFactors();
        for (std::size_t i = 0; i < count; ++i)
            apply(i, factors);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        apply(i, nextFactors());
}

template class StereoOutput<float>;
template class StereoOutput<double>;

} // namespace tvo::dsp
