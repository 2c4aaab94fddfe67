/*
 * Asks the processor at run time which of the vector instruction-set levels it supports, and picks
 * the widest level that it supports.
 */
#include "dsp/SimdLevel.h"

namespace tvo::dsp
{

bool isSupported(SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::baseline: return true;
        case SimdLevel::avx2: return __builtin_cpu_supports("avx2") != 0;
        case SimdLevel::avx512: return __builtin_cpu_supports("avx512f") != 0;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

SimdLevel fastestSupportedSimdLevel() noexcept
{
    if (isSupported(SimdLevel::avx512))
        return SimdLevel::avx512;
    return isSupported(SimdLevel::avx2) ? SimdLevel::avx2 : SimdLevel::baseline;
}

} // namespace tvo::dsp
