#pragma once

// The one conversion from decibels to a linear amplitude gain that every
// stage uses, so equal settings always give bit-equal gains.

#include <cmath>

namespace tvo::dsp
{

inline double decibelsToGain(double decibels) noexcept
{
    return std::pow(10.0, decibels / 20.0);
}

} // namespace tvo::dsp
