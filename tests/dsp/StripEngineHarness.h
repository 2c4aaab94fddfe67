/*
 * Provides per-channel test signals and the helpers that push them through a StripEngine. Silence,
 * impulse, sine and noise build the signals. runSpan hands a range of samples to process in blocks
 * whose lengths a callback chooses, using pointer arrays for at most two channels. run applies
 * runSpan to a whole signal in blocks of one fixed length, and everyStageOn supplies a shared
 * parameter set.
 */
#pragma once

// Runs a strip engine over whole signals held per channel, in blocks of a
// chosen size, and builds the settings the strip engine tests share.

#include "dsp/StripEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <numbers>
#include <vector>

namespace tvo::test
{

// The outer index is the channel and the inner index is the sample. run takes its length from the
// first channel, so every channel is expected to be that long.
template <typename T>
using Signal = std::vector<std::vector<T>>;

template <typename T>
Signal<T> silence(std::size_t channels, std::size_t samples)
{
    return Signal<T>(channels, std::vector<T>(samples, T {}));
}

// at must be below samples. The impulse is placed at the same index in every channel.
template <typename T>
Signal<T> impulse(std::size_t channels, std::size_t samples, std::size_t at, double height)
{
    Signal<T> signal = silence<T>(channels, samples);
    for (auto& channel : signal)
        channel[at] = static_cast<T>(height);
    return signal;
}

// Each channel is shifted by 0.7 rad times its index, so stereo channels differ in phase but keep
// the same frequency and amplitude.
template <typename T>
Signal<T> sine(std::size_t channels, std::size_t samples, double frequency, double rate, double amplitude)
{
    Signal<T> signal = silence<T>(channels, samples);
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < samples; ++i)
            signal[c][i] = static_cast<T>(amplitude
                                          * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate
                                                     + 0.7 * static_cast<double>(c)));
    return signal;
}

// Deterministic noise in [-amplitude, amplitude], different per channel.
template <typename T>
Signal<T> noise(std::size_t channels, std::size_t samples, double amplitude, std::uint32_t seed = 1)
{
    Signal<T> signal = silence<T>(channels, samples);
    // The generator state carries on from one channel to the next, which is what makes the
    // channels differ. The same seed always reproduces the same signal.
    std::uint32_t state = seed;
    for (auto& channel : signal)
        for (auto& sample : channel)
        {
            state = state * 1664525u + 1013904223u;
            // state>>8 lies in 0..16777215, and dividing by 8388608 maps it to [0, 2). After
            // subtracting 1 the range is [-1, 1), so 8388608 gives exactly 0.
            sample = static_cast<T>(amplitude * (static_cast<double>(state >> 8) / 8388608.0 - 1.0));
        }
    return signal;
}

// Processes samples [begin, end) of the signal in place, in blocks whose
// lengths come from blockLength(i) for the i-th block. Allocates nothing, so
// it may run inside an allocation scope.
template <typename T, typename BlockLength>
void runSpan(dsp::StripEngine& engine, Signal<T>& signal, std::size_t begin, std::size_t end,
             BlockLength&& blockLength, const Signal<T>* sidechain = nullptr)
{
    // Fixed two-slot arrays avoid allocation. Signal or sidechain channels beyond the second are
    // never passed.
    std::array<T*, 2> pointers {};
    std::array<const T*, 2> sidePointers {};
    const std::size_t channels = std::min<std::size_t>(signal.size(), 2);
    const std::size_t sideChannels = sidechain != nullptr ? std::min<std::size_t>(sidechain->size(), 2) : 0;
    std::size_t block = 0;
    for (std::size_t offset = begin; offset < end;)
    {
        // Lengths are clamped to at least 1, so a callback that returns 0 still makes progress.
        // They are also clamped to at most the samples left, so the last block never runs past
        // end.
        const std::size_t length = std::min(std::max<std::size_t>(1, blockLength(block++)), end - offset);
        for (std::size_t c = 0; c < channels; ++c)
            pointers[c] = signal[c].data() + offset;
        for (std::size_t c = 0; c < sideChannels; ++c)
            sidePointers[c] = (*sidechain)[c].data() + offset;
        // The sidechain overload is used whenever a sidechain signal is given, even one with zero
        // channels.
        if (sidechain != nullptr)
            engine.process(pointers.data(), channels, length, sidePointers.data(), sideChannels);
        else
            engine.process(pointers.data(), channels, length);
        offset += length;
    }
}

template <typename T>
void run(dsp::StripEngine& engine, Signal<T>& signal, std::size_t blockLength)
{
    // The signal must have at least one channel, because front() supplies the length.
    runSpan<T>(engine, signal, 0, signal.front().size(), [blockLength](std::size_t) { return blockLength; });
}

// A strip with every stage doing something audible.
inline dsp::EngineParameters everyStageOn()
{
    // Every value is chosen to make its stage audible: polarity inverted, both colour stages, 24
    // dB cuts, all four bands, RMS programme-release compression, expansion, width, balance,
    // output gain and match trim.
    dsp::EngineParameters p;
    p.inputTrimDb = 3.0;
    p.polarityInverted = true;
    p.inputColourEnabled = true;
    p.inputDriveDb = 9.0;
    p.inputAmount = 0.6;
    p.outputColourEnabled = true;
    p.outputDriveDb = 6.0;
    p.outputAmount = 0.5;
    p.filters.hpEnabled = true;
    p.filters.hpHz = 80.0;
    p.filters.hpSlope = dsp::CutSlope::db24;
    p.filters.lpEnabled = true;
    p.filters.lpHz = 16000.0;
    p.filters.lpSlope = dsp::CutSlope::db24;
    p.filters.bands[0].gainDb = 4.0;
    p.filters.bands[1].gainDb = -3.0;
    p.filters.bands[2].gainDb = 5.0;
    p.filters.bands[3].gainDb = -6.0;
    p.compressor.enabled = true;
    p.compressor.thresholdDbfs = -30.0;
    p.compressor.ratio = 4.0;
    p.compressor.detector = dsp::CompressorDetector::rms;
    p.compressor.releaseMode = dsp::CompressorReleaseMode::programme;
    p.compressor.sidechainHighPassEnabled = true;
    p.gate.enabled = true;
    p.gate.mode = dsp::GateMode::expand;
    p.gate.thresholdDbfs = -40.0;
    p.width = 1.2;
    p.balance = 0.1;
    p.outputGainDb = -2.0;
    p.matchEnabled = true;
    p.matchTrimDb = -1.5;
    return p;
}

} // namespace tvo::test
