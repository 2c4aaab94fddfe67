/*
 * Runs the second half of the warm model's stereo path in four double lanes. For each sample it
 * packs the shaped and linear pairs, runs them through the shared post-emphasis biquad if it is
 * enabled, applies the output scale and the DC blocker if it is enabled, then blends them with the
 * dry input by that sample's amount. Filter states are loaded from the WarmTailState at the start
 * of a run and stored back at its end, so consecutive runs continue without a seam. warmTailFor
 * picks between two compiled copies of the same inline body.
 */
#include "dsp/WarmTailLanes.h"

#include "dsp/DoubleVector.h"

namespace tvo::dsp
{
namespace
{
using Quad = simd::DoubleVector<4>;
using simd::load;
using simd::splat;
using simd::store;

template <typename T>
[[gnu::always_inline]] inline void runTail(const WarmTailRun<T>& run)
{
    WarmTailState& state = *run.state;
    Quad s1 = load<Quad>(state.s1.data());
    Quad s2 = load<Quad>(state.s2.data());
    Quad dcInput = load<Quad>(state.dcInput.data());
    Quad dcOutput = load<Quad>(state.dcOutput.data());
    const BiquadCoefficients& c = run.postEmphasis;
    const Quad b0 = splat<Quad>(c.b0), b1 = splat<Quad>(c.b1), b2 = splat<Quad>(c.b2);
    const Quad a1 = splat<Quad>(c.a1), a2 = splat<Quad>(c.a2);
    const Quad pole = splat<Quad>(run.pole);

    for (std::size_t j = 0; j < run.samples; ++j)
    {
        const std::size_t i = run.first + j;
        // Lanes 0 and 1 carry the shaped left and right samples; lanes 2 and 3 carry the linear
        // reference.
        Quad y = { run.shaped[2 * j], run.shaped[2 * j + 1], run.linear[2 * j], run.linear[2 * j + 1] };
        // When emphasis is off, s1 and s2 are left untouched rather than advanced.
        if (run.emphasised)
        {
            const Quad x = y;
            y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
        }
        // The output scale comes after post-emphasis and before the DC blocker, matching the
        // scalar order.
        y = y * run.outputScales[j];
        if (run.dcBlocker)
        {
            // First-order high-pass: out = pole * previousOut + (y - previousIn).
            dcOutput = pole * dcOutput + (y - dcInput);
            dcInput = y;
            y = dcOutput;
        }

        // At amount 0 the input stays as it is, bit for bit.
        const double m = run.amounts[j];
        // The dry input is read before the mix overwrites io in place.
        const double x0 = static_cast<double>(run.io[0][i]);
        const double x1 = static_cast<double>(run.io[1][i]);
        // The filters above have already advanced at amount 0, so their state stays continuous
        // when the amount later rises.
        if (m != 0.0)
        {
            const Quad x = { x0, x1, x0, x1 };
            // Lanes 2 and 3 are blended with the same dry input. Example: m = 0.25, x = 1, y = 0.6
            // gives 1 + 0.25 * (0.6 - 1) = 0.9.
            const Quad mixed = x + m * (y - x);
            run.io[0][i] = static_cast<T>(mixed[0]);
            run.io[1][i] = static_cast<T>(mixed[1]);
            if (run.reference != nullptr)
            {
                run.reference[0][i] = static_cast<T>(mixed[2]);
                run.reference[1][i] = static_cast<T>(mixed[3]);
            }
        }
        else if (run.reference != nullptr)
        {
            run.reference[0][i] = static_cast<T>(x0);
            run.reference[1][i] = static_cast<T>(x1);
        }
    }

    store(state.s1.data(), s1);
    store(state.s2.data(), s2);
    store(state.dcInput.data(), dcInput);
    store(state.dcOutput.data(), dcOutput);
}

// SSE2, which every x86-64 processor has: the compiler splits the four lanes
// into two pairs.
template <typename T>
void warmTailBaseline(const WarmTailRun<T>& run) noexcept
{
    runTail(run);
}

template <typename T>
__attribute__((target("avx2"))) void warmTailAvx2(const WarmTailRun<T>& run) noexcept
{
    runTail(run);
}
} // namespace

template <typename T>
WarmTailFunction<T> warmTailFor(SimdLevel level) noexcept
{
    // Every level other than baseline gets the AVX2 copy.
    return level == SimdLevel::baseline ? warmTailBaseline<T> : warmTailAvx2<T>;
}

template WarmTailFunction<float> warmTailFor<float>(SimdLevel) noexcept;
template WarmTailFunction<double> warmTailFor<double>(SimdLevel) noexcept;

} // namespace tvo::dsp
