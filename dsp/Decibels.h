#pragma once

// The one conversion from decibels to a linear amplitude gain that every
// stage uses for its settings, so equal settings always give bit-equal gains.
// The gains the compressor and the gate compute per sample come from
// VectorMath::exp10 of decibels / 20 instead, within 2 ULP of this.

#include <cmath>

namespace tvo::dsp
{

inline double decibelsToGain(double decibels) noexcept
{
    return std::pow(10.0, decibels / 20.0);
}

} // namespace tvo::dsp
