#pragma once

// The detectors and gains of one or two compressors whose settings are equal
// and at rest, side by side in vector lanes: one lane for each channel
// detector (first compressor's channels 0 and 1, then the second's), and one
// for each linked detector. Every lane performs exactly the steps of the
// compressor's per-sample code in the same order, with its comparisons as
// masks, so the bits do not depend on how many compressors share a run or on
// the vector width; two compressors fill four lanes where AVX2 is present,
// otherwise each runs in SSE2 pairs.
//
// A run is cut into stretches of 64 samples that pass through the steps one
// after another: the detector levels (the sequential filter and mean-square
// states), the static curve (the logarithms of the whole stretch in one call,
// none while every level lies below the knee), the smoothing of the
// reductions (sequential), then the gains (their powers of ten in one call).

#include "dsp/SimdLevel.h"
#include "dsp/VectorMath.h"

#include <array>
#include <cstddef>

namespace tvo::dsp
{

inline constexpr std::size_t kCompressorLaneModels = 2;

// What every lane of a run shares: the settings at rest and their coefficients.
struct CompressorLaneSettings
{
    double highPassCoefficient = 0.0;
    double highPassEnabled = 0.0;
    double rmsCoefficient = 0.0;
    double attackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
    double programmeRiseCoefficient = 0.0;
    double programmeFallCoefficient = 0.0;
    double thresholdDb = 0.0;
    double slope = 0.0;
    double kneeDb = 0.0;
    // Levels below this are certainly under the knee: their target is 0.
    double certainlyBelowLevel = 0.0;
    double makeupDb = 0.0;
    double wet = 0.0;
    double link = 0.0;
    bool rmsDetector = false;
    bool programmeRelease = false;
    // Every channel takes the linked detector's reduction.
    bool linkedOnly = false;

    bool operator==(const CompressorLaneSettings&) const = default;
};

// One compressor's detectors: channel 0, channel 1, linked.
struct CompressorLaneState
{
    std::array<double, 2> highPass {};
    std::array<double, 3> meanSquare {};
    std::array<double, 3> reductionDb {};
    std::array<double, 3> programmeDb {};
};

template <typename T>
struct CompressorLaneModel
{
    // In place; channel 1 may be channel 0 (mono: both lanes then compute
    // the same values).
    std::array<T*, 2> io {};
    // What the two channel detectors hear.
    std::array<const T*, 2> detector {};
    CompressorLaneState* state = nullptr;

    // Written by the run: the reductions of the last sample, and the largest
    // of the run (over the written channels).
    std::array<double, 2> lastReductionDb {};
    double largestReductionDb = 0.0;
};

template <typename T>
struct CompressorLaneRun
{
    std::array<CompressorLaneModel<T>, kCompressorLaneModels> models {};
    std::size_t modelCount = 1; // 1 or 2
    std::size_t samples = 0;
    CompressorLaneSettings settings;
};

template <typename T>
using CompressorLanesFunction = void (*)(CompressorLaneRun<T>& run, const VectorMath& math) noexcept;

// The variant for one instruction-set level (AVX-512 runs the AVX2 one); only
// call it where the level is supported.
template <typename T>
CompressorLanesFunction<T> compressorLanesFor(SimdLevel level) noexcept;

} // namespace tvo::dsp
