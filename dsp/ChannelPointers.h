#pragma once

// Argument checks of the in-place stage models: a block is processed only when
// every channel pointer it names is present.

#include <cstddef>

namespace tvo::dsp
{

template <typename T>
bool allChannelsPresent(T* const* channelData, std::size_t channelCount) noexcept
{
    if (channelData == nullptr || channelCount == 0)
        return false;
    for (std::size_t c = 0; c < channelCount; ++c)
        if (channelData[c] == nullptr)
            return false;
    return true;
}

// A sidechain counts only with one or two channels, all present; otherwise the
// model listens to its own input.
template <typename T>
bool sidechainIsUsable(const T* const* sidechain, std::size_t sidechainChannels) noexcept
{
    return (sidechainChannels == 1 || sidechainChannels == 2) && allChannelsPresent(sidechain, sidechainChannels);
}

} // namespace tvo::dsp
