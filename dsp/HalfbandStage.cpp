#include "dsp/HalfbandStage.h"

#include <algorithm>
#include <cstring>

namespace tvo::dsp
{
namespace
{
// The centre tap delays by 64 samples at the lower rate.
constexpr std::size_t kCentreDelay = kHalfbandCentre / 2;
constexpr std::size_t kCentreTap = (kHalfbandSparseTapCount - 1) / 2;

// History kept in front of each line. The newest odd-position sample an
// output sees during decimation is the one just before it, hence one more.
constexpr std::size_t kUpHistory = kHalfbandRecentHistory;
constexpr std::size_t kOddHistory = kHalfbandRecentHistory + 1;
constexpr std::size_t kCentreHistory = kCentreDelay;

// Room for this many samples beyond one block and its history.
constexpr std::size_t kLineSlack = 256;

// After a block of `appended` samples, slides the window past them; moves its
// last `history` samples to the front of the line when fewer than `room`
// would remain from there to the line's end.
template <typename Line>
void keepHistory(Line& line, std::size_t appended, std::size_t history, std::size_t room, std::size_t length) noexcept
{
    line.start += appended;
    if (line.start + room > length)
    {
        std::memmove(line.base, line.window(), history * sizeof(double));
        line.start = 0;
    }
}
} // namespace

template <typename T>
void HalfbandStage<T>::prepare(std::size_t newBlockSize, std::size_t channels)
{
    channelCount = channels;
    blockSize = newBlockSize;
    taps = halfbandSparseTaps();
    sumsFunction = halfbandSumsFor(fastestSupportedSimdLevel());

    // The convolution may read one sample past the newest.
    upLength = kUpHistory + blockSize + 1 + kLineSlack;
    oddLength = kOddHistory + blockSize + kLineSlack;
    centreLength = kCentreHistory + blockSize + kLineSlack;
    lines.assign(channels * (upLength + oddLength + centreLength), 0.0);
    sums.assign(blockSize, 0.0);
    scratch.assign(halfbandScratchSize(blockSize), 0.0);
    upOutput.assign(2 * blockSize * channels, T {});
    downOutputSamples.assign(blockSize * channels, T {});

    upLines = oddLines = centreLines = {};
    upChannels = downChannels = {};
    for (std::size_t c = 0; c < channels; ++c)
    {
        double* channelLines = lines.data() + c * (upLength + oddLength + centreLength);
        upLines[c] = { channelLines, 0 };
        oddLines[c] = { channelLines + upLength, 0 };
        centreLines[c] = { channelLines + upLength + oddLength, 0 };
        upChannels[c] = upOutput.data() + c * 2 * blockSize;
        downChannels[c] = downOutputSamples.data() + c * blockSize;
    }
}

template <typename T>
void HalfbandStage<T>::reset() noexcept
{
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        for (auto* line : { &upLines[c], &oddLines[c], &centreLines[c] })
            line->start = 0;
        std::fill_n(upLines[c].base, kUpHistory, 0.0);
        std::fill_n(oddLines[c].base, kOddHistory, 0.0);
        std::fill_n(centreLines[c].base, kCentreHistory, 0.0);
    }
}

template <typename T>
T* const* HalfbandStage<T>::upsample(const T* const* input, std::size_t channels, std::size_t samples) noexcept
{
    const double centreCoefficient = taps[kCentreTap].coefficient;
    for (std::size_t c = 0; c < channels; ++c)
    {
        double* recent = upLines[c].window() + kUpHistory;
        std::copy_n(input[c], samples, recent);
        sumsFunction({ taps, recent, nullptr, samples, scratch.data(), sums.data() });

        // At even outputs only the centre tap meets a real sample; the factor
        // 2 restores the gain lost to the inserted zeros.
        const double* centre = recent - kCentreDelay;
        T* out = upChannels[c];
        for (std::size_t i = 0; i < samples; ++i)
        {
            const double evenSum = 0.0 + centreCoefficient * centre[i];
            out[2 * i] = T { 2 } * static_cast<T>(evenSum);
            out[2 * i + 1] = T { 2 } * static_cast<T>(sums[i]);
        }
        keepHistory(upLines[c], samples, kUpHistory, kUpHistory + blockSize + 1, upLength);
    }
    return upChannels.data();
}

template <typename T>
void HalfbandStage<T>::downsample(const T* const* input, T* const* output, std::size_t channels,
                                  std::size_t samples) noexcept
{
    const std::size_t outputs = samples / 2;
    for (std::size_t c = 0; c < channels; ++c)
    {
        double* odd = oddLines[c].window();
        double* centre = centreLines[c].window();
        const T* in = input[c];
        for (std::size_t j = 0; j < outputs; ++j)
        {
            centre[kCentreHistory + j] = in[2 * j];
            odd[kOddHistory + j] = in[2 * j + 1];
        }
        sumsFunction({ taps, odd + kOddHistory - 1, centre, outputs, scratch.data(), sums.data() });

        T* out = output[c];
        for (std::size_t j = 0; j < outputs; ++j)
            out[j] = static_cast<T>(sums[j]);
        keepHistory(oddLines[c], outputs, kOddHistory, kOddHistory + blockSize, oddLength);
        keepHistory(centreLines[c], outputs, kCentreHistory, kCentreHistory + blockSize, centreLength);
    }
}

template class HalfbandStage<float>;
template class HalfbandStage<double>;

} // namespace tvo::dsp
