#include "dsp/CommonRateProcessor.h"

#include "dsp/ChannelPointers.h"
#include "dsp/Halfband.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace tvo::dsp
{
namespace
{
// A hand-made profile whose factor, rate or latency disagree with its stage
// count would size the stages for one factor and convert with another.
bool isSelfConsistent(const QualityProfile& profile) noexcept
{
    const std::size_t factor = std::size_t { 1 } << profile.stages;
    return profile.factor == factor && profile.latency == conversionLatency(profile.stages)
        && profile.commonRate == profile.hostRate * static_cast<double>(factor);
}

// The largest stage holds 2 * 8 * blockSize samples per channel in a few
// buffers; refuse sizes whose byte counts would not fit in a size_t.
constexpr std::size_t kLargestBlockSize =
    std::numeric_limits<std::size_t>::max() / (64 * CommonRateProcessor<double>::maximumChannels * sizeof(double));
} // namespace

template <typename T>
bool CommonRateProcessor<T>::prepare(const QualityProfile& profile, std::size_t newMaximumBlockSize,
                                     std::size_t newChannels)
{
    prepared = false;
    if (newChannels < 1 || newChannels > maximumChannels || newMaximumBlockSize == 0
        || newMaximumBlockSize > kLargestBlockSize || ! profile.valid || profile.stages > maximumStages
        || ! isSelfConsistent(profile))
        return false;

    // Built here so that no audio-thread call ever builds it.
    halfbandSparseTaps();

    storedProfile = profile;
    maximumBlockSize = newMaximumBlockSize;
    channels = newChannels;
    try
    {
        for (std::size_t k = 0; k < profile.stages; ++k)
            stages[k].prepare(maximumBlockSize << k, channels);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    catch (const std::length_error&)
    {
        return false;
    }

    reset();
    prepared = true;
    return true;
}

template <typename T>
void CommonRateProcessor<T>::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
}

// A channel pointer may be null only when there is nothing to read or write:
// an empty buffer has no storage.
template <typename T>
bool CommonRateProcessor<T>::accepts(T* const* input, T* const* output, std::size_t channelsInCall,
                                     std::size_t samples) const noexcept
{
    return prepared && input != nullptr && output != nullptr && channelsInCall > 0 && channelsInCall <= channels
        && samples <= maximumBlockSize && (samples == 0 || channelPointersValid<T>(input, output, channelsInCall));
}

template <typename T>
CommonRateBlock<T> CommonRateProcessor<T>::upsample(T* const* input, std::size_t channelsInCall,
                                                    std::size_t samples) noexcept
{
    if (! accepts(input, input, channelsInCall, samples))
        return {};
    if (storedProfile.stages == 0)
        return { input, channelsInCall, samples };

    const T* const* current = input;
    std::size_t count = samples;
    T* const* upsampled = nullptr;
    for (std::size_t k = 0; k < storedProfile.stages; ++k)
    {
        upsampled = stages[k].upsample(current, channelsInCall, count);
        current = upsampled;
        count *= 2;
    }
    return { upsampled, channelsInCall, count };
}

template <typename T>
void CommonRateProcessor<T>::downsample(T* const* input, T* const* output, std::size_t channelsInCall,
                                        std::size_t hostSamples) noexcept
{
    if (! accepts(input, output, channelsInCall, hostSamples))
        return;

    if (storedProfile.stages == 0)
    {
        for (std::size_t c = 0; c < channelsInCall; ++c)
            if (input[c] != output[c])
                std::copy_n(input[c], hostSamples, output[c]);
        return;
    }

    const T* const* current = input;
    std::size_t count = hostSamples * storedProfile.factor;
    for (std::size_t k = storedProfile.stages - 1; k > 0; --k)
    {
        stages[k].downsample(current, stages[k].downOutput(), channelsInCall, count);
        current = stages[k].downOutput();
        count /= 2;
    }
    stages[0].downsample(current, output, channelsInCall, count);
}

template class CommonRateProcessor<float>;
template class CommonRateProcessor<double>;

} // namespace tvo::dsp
