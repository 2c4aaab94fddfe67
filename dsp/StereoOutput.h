#pragma once

// Width, balance, output gain and mute of the strip, in place at the host
// rate. Every setting moves in a linear ramp (the gain in dB), so changes
// never click; while all of them rest at neutral the samples are not touched.

#include "dsp/EngineParameters.h"
#include "dsp/LinearRamp.h"

#include <cstddef>

namespace tvo::dsp
{

template <typename T>
class StereoOutput
{
public:
    using LinearRamp = dsp::LinearRamp;

    static constexpr double kRampSeconds = 0.02;
    static constexpr double kMuteRampSeconds = 0.01;
    // Beyond this the ramp lengths stop fitting the integer conversion.
    static constexpr double kMaximumSampleRate = 1.0e7;

    // Takes the settings at any time; before the first prepare without ramps.
    void setConfig(const StereoOutputConfig& newConfig) noexcept;

    // Non-finite fields take their defaults, then every field is clamped.
    static StereoOutputConfig sanitize(StereoOutputConfig candidate) noexcept;

    // One or two channels at a finite rate above 0 and up to
    // kMaximumSampleRate; anything else returns false and keeps an earlier
    // preparation.
    bool prepare(double sampleRate, std::size_t channels) noexcept;

    // Snaps every ramp to the stored settings.
    void reset() noexcept;

    // Touches only the first min(prepared, given) channels; ignores a call
    // without samples, channels or a prepared state, or with a null pointer.
    void process(T* const* io, std::size_t channels, std::size_t samples) noexcept;

    // The settings are neutral and no ramp is moving: the output equals the
    // input bit for bit.
    bool isExactIdentity() const noexcept;
    bool isPrepared() const noexcept { return prepared; }
    const StereoOutputConfig& config() const noexcept { return settings; }

private:
    void retarget() noexcept;
    void snapRamps() noexcept;
    // The settings for one sample: width, the balance factor of each side
    // and the overall gain (output gain times mute).
    struct Factors
    {
        double width, left, right, gain;
    };

    bool rampsAtRest() const noexcept;
    Factors nextFactors() noexcept;
    double gainOf(double gainDb) noexcept;
    void processMono(T* samples, std::size_t count) noexcept;
    void processStereo(T* left, T* right, std::size_t count) noexcept;

    StereoOutputConfig settings {};
    LinearRamp widthRamp;
    LinearRamp balanceRamp;
    LinearRamp gainDbRamp;
    LinearRamp muteRamp; // 1 sounds, 0 is silent
    double sampleRate = 0.0;
    std::size_t channelCount = 0;
    std::size_t rampSamples = 1;
    std::size_t muteRampSamples = 1;
    bool prepared = false;

    // 10^(dB/20) for the last gain seen, so that a resting gain costs no pow.
    double cachedGainDb = 0.0;
    double cachedGain = 1.0;
};

extern template class StereoOutput<float>;
extern template class StereoOutput<double>;

} // namespace tvo::dsp
