#pragma once

// The second-order sections of the filter and EQ model for up to four
// independent signals at once: each lane carries one channel of one model
// (both channels of one model, or both channels of two models whose settings
// move in step). Lanes never mix; every lane performs exactly the operations
// of one section after the other in transposed direct form II, in the same
// order as a single channel would, so the result does not depend on which
// signals share a run or on how wide the vectors are.
//
// Per section and lane: y = b0 x + s1, s1' = b1 x - a1 y + s2,
// s2' = b2 x - a2 y. A lane in which y, s1' or s2' is not finite clears both
// states and passes 0 on; states below 1e-25 in magnitude become exactly 0. A
// step may stand for a run of identity sections at rest, which only turn a
// non-finite input into 0.
//
// While a topology transition runs, a second chain of sections (the incoming
// bank) runs on the same input: unheard for the rest of its warm-up, then
// mixed in as y (1 - t) + p t with t = 1 - fadeRemaining / transitionLength.

#include "dsp/FilterEqDesign.h"
#include "dsp/SimdLevel.h"

#include <array>
#include <cstddef>

namespace tvo::dsp
{

inline constexpr std::size_t kFilterEqMaxLanes = 4;

// One section across the lanes, with the states it starts from (written back
// at the end of the run). Built afresh for every run, so nothing is cleared
// in advance: only the lanes of the run are read.
struct FilterEqSectionLanes
{
    using Lanes = std::array<double, kFilterEqMaxLanes>;

    Lanes b0;
    Lanes b1;
    Lanes b2;
    Lanes a1;
    Lanes a2;
    Lanes s1;
    Lanes s2;
    // Identity sections with cleared state in every lane (one step for a run
    // of them).
    bool passThrough = false;
    // Which section of its bank the step is, for the caller.
    std::size_t section = 0;
};

// The first `count` steps are the chain.
struct FilterEqSectionChain
{
    std::array<FilterEqSectionLanes, kFilterEqSectionCount> steps;
    std::size_t count = 0;
};

template <typename T>
struct FilterEqLaneRun
{
    // In place: lane l reads and writes io[l][0 .. samples - 1]. Lanes from
    // `lanes` up to the vector width repeat lane 0 and are not written.
    std::array<T*, kFilterEqMaxLanes> io {};
    std::size_t lanes = 0; // 1 to 4
    std::size_t samples = 0;
    FilterEqSectionChain* audible = nullptr;
    // Non-null while a topology transition runs; the schedule counts down in
    // the run exactly as the model counts it.
    FilterEqSectionChain* incoming = nullptr;
    std::size_t warmupRemaining = 0;
    std::size_t fadeRemaining = 0;
    std::size_t transitionLength = 1;
};

template <typename T>
using FilterEqLanesFunction = void (*)(FilterEqLaneRun<T>& run) noexcept;

// The variant for one instruction-set level (AVX-512 runs the AVX2 variant:
// four lanes fill 256 bits); only call it where the level is supported.
template <typename T>
FilterEqLanesFunction<T> filterEqLanesFor(SimdLevel level) noexcept;

} // namespace tvo::dsp
