#pragma once

// One or two channels of samples in one allocation, channel after channel,
// with the channel-pointer view that the models process. Sized (and zeroed)
// on the preparing thread; the audio thread only reads, writes and clears.

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace tvo::dsp
{

template <typename T>
class PlanarBuffer
{
public:
    static constexpr std::size_t kMaximumChannels = 2;

    // The caller has checked that channels * samplesPerChannel does not overflow.
    void resize(std::size_t channels, std::size_t samplesPerChannel)
    {
        channelCount = std::min(channels, kMaximumChannels);
        length = samplesPerChannel;
        storage.assign(channelCount * length, T {});
        pointers = {};
        for (std::size_t channel = 0; channel < channelCount; ++channel)
            pointers[channel] = storage.data() + channel * length;
    }

    void clear() noexcept { std::fill(storage.begin(), storage.end(), T {}); }

    T* channel(std::size_t index) noexcept { return pointers[index]; }
    const T* channel(std::size_t index) const noexcept { return pointers[index]; }
    T* const* data() noexcept { return pointers.data(); }
    std::size_t channels() const noexcept { return channelCount; }
    std::size_t samplesPerChannel() const noexcept { return length; }

private:
    std::vector<T> storage;
    std::array<T*, kMaximumChannels> pointers {};
    std::size_t channelCount = 0;
    std::size_t length = 0;
};

} // namespace tvo::dsp
