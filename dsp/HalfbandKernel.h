#pragma once

// The convolution at the heart of every 2x stage, for a run of consecutive
// outputs. Output j is the sum, from +0 and in ascending tap index, of each
// sparse tap's coefficient times its sample, in double with separate multiply
// and add: odd tap 2q + 1 takes recent[j - q], the centre tap takes centre[j].
// Interpolation passes no centre line: its centre sample is always one of the
// zeros that interpolation inserts, and adding +-0 to a sum that started at
// +0 never changes it, so skipping that product gives the same bits.
//
// The sums are computed several outputs at a time in SIMD lanes, either
// neighbouring outputs side by side or, for longer runs, each lane working
// through its own segment of the run; every lane performs the same operations
// in the same order as the plain loop would, so every variant gives identical
// results and the fastest one the machine supports is used.

#include "dsp/Halfband.h"
#include "dsp/SimdLevel.h"

#include <cstddef>

namespace tvo::dsp
{

// Samples needed before recent[0]: the oldest odd tap reaches recent[-127].
inline constexpr std::size_t kHalfbandRecentHistory = (kHalfbandLength - 1) / 2 - 1;

struct HalfbandRun
{
    const HalfbandTap* taps = nullptr;  // halfbandSparseTaps()
    const double* recent = nullptr;     // readable from recent[-127] to recent[count]
    const double* centre = nullptr;     // null, or readable up to centre[count - 1]
    std::size_t count = 0;
    double* scratch = nullptr;          // halfbandScratchSize(count) values
    double* sums = nullptr;             // count values
};

using HalfbandSumsFunction = void (*)(const HalfbandRun& run) noexcept;

// Working memory a run of `count` outputs may need, in doubles.
std::size_t halfbandScratchSize(std::size_t count) noexcept;

// The variant for one instruction-set level; only call it where supported.
HalfbandSumsFunction halfbandSumsFor(SimdLevel level) noexcept;

} // namespace tvo::dsp
