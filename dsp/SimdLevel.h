#pragma once

// The instruction-set levels that the vector kernels are compiled for, and
// which of them the processor running the code supports. Every kernel gives
// the same bits at every level, so the choice only decides the speed.

namespace tvo::dsp
{

// baseline is SSE2, which every x86-64 processor has; the wider variants are
// compiled for their instruction sets and used only where the processor says
// it supports them.
enum class SimdLevel { baseline, avx2, avx512 };

bool isSupported(SimdLevel level) noexcept;
SimdLevel fastestSupportedSimdLevel() noexcept;

} // namespace tvo::dsp
