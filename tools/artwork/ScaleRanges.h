#pragma once

// Ranges of the parameters whose knobs the interface artwork paints scales
// for, as the parameter table defines them (minimum, maximum, logarithmic).
// Kept here until the generator can read the table itself.

#include "tools/artwork/KnobScale.h"

namespace tvo::artwork::ranges
{
inline constexpr ScaleRange inputTrimDb { -24.0, 24.0, false };
inline constexpr ScaleRange outputGainDb { -60.0, 12.0, false };
inline constexpr ScaleRange eqGainDb { -18.0, 18.0, false };
inline constexpr ScaleRange highFrequencyHz { 1500.0, 20000.0, true };
inline constexpr ScaleRange highMidFrequencyHz { 400.0, 12000.0, true };
inline constexpr ScaleRange lowMidFrequencyHz { 80.0, 3000.0, true };
inline constexpr ScaleRange lowFrequencyHz { 20.0, 500.0, true };
inline constexpr ScaleRange highPassFrequencyHz { 20.0, 500.0, true };
inline constexpr ScaleRange compressorThresholdDbfs { -60.0, 0.0, false };
inline constexpr ScaleRange compressorMakeupDb { -12.0, 24.0, false };
inline constexpr ScaleRange inputDriveDb { 0.0, 18.0, false };
inline constexpr ScaleRange inputAmountPercent { 0.0, 100.0, false };
} // namespace tvo::artwork::ranges
