#pragma once

// One 2x conversion stage: interpolation (insert a zero after every sample,
// then low-pass with the halfband filter, gain 2) and decimation (low-pass,
// then keep every other sample, the first one after a reset included).
//
// Each channel keeps its recent samples in straight lines rather than rings:
// a block is appended behind the history the filter needs, so the convolution
// reads contiguous memory with no wrap-around. The window of history and
// block slides along a line with room for more than one block, and the
// history is moved back to the front only when the next block would not fit,
// so that short blocks do not move it every time. Decimation splits its input into the samples at even
// and odd positions, so that consecutive outputs read consecutive samples.
// Lines hold doubles for either sample type: widening a float is exact, and
// it is then done once per sample rather than once per product.

#include "dsp/HalfbandKernel.h"

#include <array>
#include <cstddef>
#include <vector>

namespace tvo::dsp
{

template <typename T>
class HalfbandStage
{
public:
    static constexpr std::size_t maximumChannels = 2;

    HalfbandStage() = default;
    HalfbandStage(const HalfbandStage&) = delete;
    HalfbandStage& operator=(const HalfbandStage&) = delete;
    HalfbandStage(HalfbandStage&&) noexcept = default;
    HalfbandStage& operator=(HalfbandStage&&) noexcept = default;

    // Sizes every buffer for up to blockSize samples per channel at the lower
    // rate (allocates) and clears the history.
    void prepare(std::size_t blockSize, std::size_t channels);
    void reset() noexcept;

    // Writes 2 * samples per channel into the stage's own buffer, whose channel
    // pointers it returns.
    T* const* upsample(const T* const* input, std::size_t channels, std::size_t samples) noexcept;

    // Reads `samples` per channel at the higher rate (an even count) and writes
    // samples / 2 per channel.
    void downsample(const T* const* input, T* const* output, std::size_t channels, std::size_t samples) noexcept;

    // Where decimated samples go when a further stage is below this one.
    T* const* downOutput() noexcept { return downChannels.data(); }

private:
    std::size_t channelCount = 0;
    std::size_t blockSize = 0;
    const HalfbandTap* taps = nullptr;
    HalfbandSumsFunction sumsFunction = nullptr;

    // A line and where its window starts.
    struct Line
    {
        double* base = nullptr;
        std::size_t start = 0;
        double* window() const noexcept { return base + start; }
    };

    std::vector<double> lines;
    std::array<Line, maximumChannels> upLines {};     // lower-rate input
    std::array<Line, maximumChannels> oddLines {};    // higher-rate input at odd positions
    std::array<Line, maximumChannels> centreLines {}; // higher-rate input at even positions
    std::size_t upLength = 0;
    std::size_t oddLength = 0;
    std::size_t centreLength = 0;
    std::vector<double> sums;
    std::vector<double> scratch;

    std::vector<T> upOutput;
    std::vector<T> downOutputSamples;
    std::array<T*, maximumChannels> upChannels {};
    std::array<T*, maximumChannels> downChannels {};
};

} // namespace tvo::dsp
