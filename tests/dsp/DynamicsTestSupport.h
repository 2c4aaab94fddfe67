#pragma once

// Small fixtures shared by the compressor and gate/expander tests.

#include "dsp/CompressorModel.h"
#include "dsp/GateExpanderModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tvo::dsp::test
{

inline double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// A block of one or two channels, each filled with a constant, that hands
// out the channel pointer array the models take.
template <typename T>
class ChannelBlock
{
public:
    ChannelBlock(std::vector<double> channelValues, std::size_t samples)
    {
        for (double value : channelValues)
            data.emplace_back(samples, static_cast<T>(value));
        refreshPointers();
    }

    ChannelBlock(const ChannelBlock& other) : data(other.data) { refreshPointers(); }
    ChannelBlock& operator=(const ChannelBlock& other)
    {
        data = other.data;
        refreshPointers();
        return *this;
    }

    T* const* io() { return pointers.data(); }
    const T* const* in() const { return pointers.data(); }
    std::size_t channels() const { return data.size(); }
    std::size_t samples() const { return data.empty() ? 0 : data.front().size(); }
    std::vector<T>& channel(std::size_t c) { return data[c]; }
    const std::vector<T>& channel(std::size_t c) const { return data[c]; }
    T& at(std::size_t c, std::size_t i) { return data[c][i]; }

private:
    void refreshPointers()
    {
        pointers.clear();
        for (auto& channelData : data)
            pointers.push_back(channelData.data());
    }

    std::vector<std::vector<T>> data;
    std::vector<T*> pointers;
};

template <typename Model>
struct SampleTypeOf;
template <typename T>
struct SampleTypeOf<CompressorModel<T>>
{
    using type = T;
};
template <typename T>
struct SampleTypeOf<GateExpanderModel<T>>
{
    using type = T;
};

// Runs `samples` samples of constant input (one value per channel) through a
// model in blocks and returns the last block, as processed.
template <typename Model, typename T = typename SampleTypeOf<Model>::type>
ChannelBlock<T> runConstant(Model& model, const std::vector<double>& channelValues, std::size_t samples,
                            std::size_t blockSize = 512)
{
    for (; samples > blockSize; samples -= blockSize)
    {
        ChannelBlock<T> block(channelValues, blockSize);
        model.process(block.io(), block.channels(), blockSize);
    }
    ChannelBlock<T> last(channelValues, samples);
    model.process(last.io(), last.channels(), samples);
    return last;
}

} // namespace tvo::dsp::test
