#pragma once

// Planar test buffers with the channel-pointer view the models process, and a
// deterministic programme-like signal that continues across blocks.

#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <vector>

namespace tvo::test
{

template <typename T>
class ChannelBuffers
{
public:
    ChannelBuffers(std::size_t channels, std::size_t samples) : data(channels, std::vector<T>(samples))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }

    T* const* get() noexcept { return pointers.data(); }
    std::vector<T>& operator[](std::size_t channel) noexcept { return data[channel]; }
    const std::vector<T>& operator[](std::size_t channel) const noexcept { return data[channel]; }
    std::size_t channels() const noexcept { return data.size(); }
    std::size_t samples() const noexcept { return data.empty() ? 0 : data.front().size(); }

    // Bit for bit: -0 differs from +0 here.
    bool operator==(const ChannelBuffers& other) const
    {
        if (channels() != other.channels() || samples() != other.samples())
            return false;
        for (std::size_t channel = 0; channel < channels(); ++channel)
            if (std::memcmp(data[channel].data(), other.data[channel].data(), samples() * sizeof(T)) != 0)
                return false;
        return true;
    }

private:
    std::vector<std::vector<T>> data;
    std::vector<T*> pointers;
};

// The arguments of one process call, for tables of calls to be refused.
template <typename T>
struct ProcessCall
{
    T* const* io;
    T* const* reference;
    std::size_t channels;
    std::size_t samples;
};

// Two tones near full scale, a different mix per channel; firstSample lets
// consecutive blocks join without a seam.
template <typename T>
void fillProgramme(ChannelBuffers<T>& buffers, std::size_t firstSample, double sampleRate, double scale = 1.0)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    for (std::size_t channel = 0; channel < buffers.channels(); ++channel)
        for (std::size_t i = 0; i < buffers.samples(); ++i)
        {
            const double t = static_cast<double>(firstSample + i) / sampleRate;
            const double value = 0.45 * std::sin(twoPi * 110.0 * t + 0.3 * static_cast<double>(channel))
                                 + 0.3 * std::sin(twoPi * 2700.0 * t * (1.0 + 0.1 * static_cast<double>(channel)));
            buffers[channel][i] = static_cast<T>(scale * value);
        }
}

} // namespace tvo::test
