#pragma once

#include <cstddef>

namespace tvo::dsp
{

// True when io, and reference if one is given, hold a non-null pointer for
// each of the first `channels` channels: a process call checks this before it
// touches anything, so that it either runs whole or not at all.
template <typename T>
bool channelPointersValid(T* const* io, T* const* reference, std::size_t channels) noexcept
{
    if (io == nullptr)
        return false;
    for (std::size_t channel = 0; channel < channels; ++channel)
        if (io[channel] == nullptr || (reference != nullptr && reference[channel] == nullptr))
            return false;
    return true;
}

// A sidechain counts only with one or two channels, all present; otherwise a
// dynamics model listens to its own input.
template <typename T>
bool sidechainIsUsable(const T* const* sidechain, std::size_t sidechainChannels) noexcept
{
    return (sidechainChannels == 1 || sidechainChannels == 2)
           && channelPointersValid<const T>(sidechain, nullptr, sidechainChannels);
}

} // namespace tvo::dsp
