#pragma once

#include <cstddef>

namespace tvo::dsp
{

// A view of mono or stereo audio at the common rate, as an upsampling returns
// it. It does not own the samples; the caller may process them in place.
template <typename T>
struct CommonRateBlock
{
    T* const* data = nullptr;
    std::size_t channelCount = 0;
    std::size_t sampleCount = 0;
};

} // namespace tvo::dsp
