#pragma once

// The response display's curves, computed with the engine's own designs so
// that the picture is what the strip does: the filter and EQ response from
// the same transfer function the model's sections come from, and the
// compressor's static curve from the function the model compresses with.

#include "dsp/EngineParameters.h"

namespace tvo::plugin
{

// Magnitude in dB of the filter and EQ bank at a frequency, floored at 1e-15
// (-300 dB) before the logarithm.
double filterEqResponseDb(const dsp::FilterEqConfig& config, double frequencyHz, double sampleRate) noexcept;

// Output level of the static compressor curve for an input level, with
// makeup and the wet/dry mix: the input itself while the compressor is off or
// fully dry, -240 dB for an input that is not finite.
double compressorCurveOutputDb(const dsp::CompressorConfig& config, double inputDb) noexcept;

} // namespace tvo::plugin
