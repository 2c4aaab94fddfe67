#pragma once

// Timing shared by the compressor and the gate/expander: which rates and
// channel counts they accept, how long their settings glide, how a time
// constant becomes a one-pole coefficient and how the dB smoothers settle.

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tvo::dsp::dynamics
{

inline constexpr double kMaxSampleRate = 10'000'000.0;
inline constexpr double kSettingsRampSeconds = 0.02;
inline constexpr std::size_t kSwitchRampSamples = 64;
inline constexpr std::size_t kMaxChannels = 2;

inline bool preparationIsValid(double sampleRate, std::size_t maxBlock, std::size_t channels) noexcept
{
    return channels >= 1 && channels <= kMaxChannels && maxBlock > 0 && std::isfinite(sampleRate) && sampleRate > 0.0
           && sampleRate <= kMaxSampleRate;
}

inline std::size_t settingsRampLength(double sampleRate) noexcept
{
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(kSettingsRampSeconds * sampleRate)));
}

inline double millisecondsToSamples(double milliseconds, double sampleRate) noexcept
{
    return milliseconds * 0.001 * sampleRate;
}

// Coefficient of a one-pole smoother whose time constant is `samples` long.
inline double smoothingCoefficient(double samples) noexcept
{
    return std::exp(-1.0 / samples);
}

inline double smoothingCoefficientForMs(double milliseconds, double sampleRate) noexcept
{
    return smoothingCoefficient(millisecondsToSamples(milliseconds, sampleRate));
}

// One step of the dB smoothers. Once the target is 0 and the state has decayed
// below any meaning it lands on exactly 0, so the models can report identity.
inline double smoothTowardsDb(double stateDb, double targetDb, double coefficient) noexcept
{
    constexpr double settledDb = 1e-12;
    const double next = coefficient * stateDb + (1.0 - coefficient) * targetDb;
    return next < settledDb && targetDb == 0.0 ? 0.0 : next;
}

} // namespace tvo::dsp::dynamics
