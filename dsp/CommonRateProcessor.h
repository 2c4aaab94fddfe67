#pragma once

// Carries mono or stereo host blocks up to the common rate and back down
// through up to three cascaded 2x halfband stages. Call prepare (again
// whenever the profile, block size or channel count changes), then any number
// of upsample/downsample pairs; reset at any time between blocks. Nothing
// but prepare allocates.

#include "dsp/CommonRateBlock.h"
#include "dsp/HalfbandStage.h"
#include "dsp/QualityProfile.h"

#include <array>
#include <cstddef>

namespace tvo::dsp
{

template <typename T>
class CommonRateProcessor
{
public:
    using Stage = HalfbandStage<T>;

    static constexpr std::size_t maximumChannels = Stage::maximumChannels;
    static constexpr std::size_t maximumStages = 3;

    // False (and unprepared) unless channels is 1 or 2, the block size is
    // positive and the profile is valid, with at most three stages and a
    // factor, common rate and latency that agree with its stage count.
    bool prepare(const QualityProfile& profile, std::size_t maximumBlockSize, std::size_t channels);
    void reset() noexcept;

    // samples * factor common-rate samples per channel, valid until the next
    // upsample or prepare. With no stages the view is the caller's own
    // buffers. An invalid call (no or too many channels, a null pointer, more
    // samples than prepared for, not prepared) returns the empty view.
    CommonRateBlock<T> upsample(T* const* input, std::size_t channels, std::size_t samples) noexcept;

    // Reads hostSamples * factor samples per channel and writes hostSamples.
    // With no stages this is a copy, skipped where input and output are the
    // same buffer. An invalid call leaves the output untouched.
    void downsample(T* const* input, T* const* output, std::size_t channels, std::size_t hostSamples) noexcept;

    const QualityProfile& profile() const noexcept { return storedProfile; }
    bool isPrepared() const noexcept { return prepared; }

private:
    bool accepts(T* const* input, T* const* output, std::size_t channelsInCall, std::size_t samples) const noexcept;

    QualityProfile storedProfile {};
    std::size_t maximumBlockSize = 0;
    std::size_t channels = 0;
    bool prepared = false;
    std::array<Stage, maximumStages> stages {};
};

} // namespace tvo::dsp
