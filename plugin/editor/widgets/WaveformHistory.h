#pragma once

// The response display's distortion waveform: the newest telemetry columns,
// oldest first, kept in a telemetry snapshot record. A default-constructed
// record is the empty history.

#include "dsp/DistortionTelemetry.h"

#include <cstddef>

namespace tvo::plugin
{

using WaveformHistory = dsp::DistortionTelemetrySnapshot;

// As many columns as one telemetry read can deliver: 750 ms at 1 ms each.
inline constexpr std::size_t waveformColumnCount = dsp::DistortionTelemetrySnapshot::kCapacity;

// Appends a snapshot's columns, dropping the oldest beyond the capacity, and
// takes over its residue status (held to -90 .. 0 dB). An inconsistent
// snapshot, or one that arrives while the input colour is off, empties the
// history instead.
void mergeIntoWaveformHistory(WaveformHistory& history, const dsp::DistortionTelemetrySnapshot& snapshot,
                              bool inputColourOn) noexcept;

} // namespace tvo::plugin
