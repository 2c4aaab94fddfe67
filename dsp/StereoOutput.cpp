#include "dsp/StereoOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvo::dsp
{
namespace
{
constexpr double kMinimumGainDb = -60.0;
constexpr double kMaximumGainDb = 12.0;
constexpr double kMaximumWidth = 1.5;

double finiteClamped(double value, double fallback, double lowest, double highest) noexcept
{
    return std::clamp(std::isfinite(value) ? value : fallback, lowest, highest);
}

// Overflow stops at the largest finite value instead of becoming infinite.
// Keeping intermediate values finite also keeps a later multiplication by 0
// from turning them into NaN.
double heldWithin(double value, double limit) noexcept
{
    if (value > limit)
        return limit;
    if (value < -limit)
        return -limit;
    return value;
}

template <typename T>
T heldSample(double value) noexcept
{
    return static_cast<T>(heldWithin(value, static_cast<double>(std::numeric_limits<T>::max())));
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
    candidate.outputGainDb = finiteClamped(candidate.outputGainDb, defaults.outputGainDb, kMinimumGainDb, kMaximumGainDb);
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
    for (std::size_t c = 0; c < active; ++c)
        if (io[c] == nullptr)
            return;
    if (isExactIdentity())
        return;

    if (active == 1)
        processMono(io[0], samples);
    else
        processStereo(io[0], io[1], samples);
}

template <typename T>
double StereoOutput<T>::nextGain() noexcept
{
    const double gainDb = gainDbRamp.next();
    if (gainDb != cachedGainDb)
    {
        cachedGainDb = gainDb;
        cachedGain = std::pow(10.0, gainDb / 20.0);
    }
    return cachedGain * muteRamp.next();
}

template <typename T>
void StereoOutput<T>::processMono(T* samples, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        widthRamp.next();
        balanceRamp.next();
        const double gain = nextGain();
        samples[i] = heldSample<T>(static_cast<double>(samples[i]) * gain);
    }
}

template <typename T>
void StereoOutput<T>::processStereo(T* left, T* right, std::size_t count) noexcept
{
    constexpr double largest = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < count; ++i)
    {
        const double width = widthRamp.next();
        const double balance = balanceRamp.next();
        const double gain = nextGain();

        // Halving before adding equals (L + R) / 2 but cannot overflow.
        const double l = static_cast<double>(left[i]);
        const double r = static_cast<double>(right[i]);
        const double mid = 0.5 * l + 0.5 * r;
        const double side = width * (0.5 * l - 0.5 * r);
        double outLeft = heldWithin(mid + side, largest);
        double outRight = heldWithin(mid - side, largest);

        // Balance only ever attenuates the side it turns away from.
        if (balance > 0.0)
            outLeft *= 1.0 - balance;
        else if (balance < 0.0)
            outRight *= 1.0 + balance;

        left[i] = heldSample<T>(outLeft * gain);
        right[i] = heldSample<T>(outRight * gain);
    }
}

template class StereoOutput<float>;
template class StereoOutput<double>;

} // namespace tvo::dsp
