#include "dsp/HalfbandKernel.h"

namespace tvo::dsp
{
namespace
{
// Unaligned vectors that may alias the double arrays they are read from.
using Pair = double __attribute__((vector_size(16), aligned(8), may_alias));
using Quad = double __attribute__((vector_size(32), aligned(8), may_alias));
using Octo = double __attribute__((vector_size(64), aligned(8), may_alias));

constexpr std::size_t kTapsBeforeCentre = (kHalfbandSparseTapCount - 1) / 2;

// Vectors of outputs summed side by side: enough independent additions to
// hide their latency, few enough to stay in registers (16 xmm or ymm, 32 zmm).
constexpr std::size_t kBaselineTile = 6;
constexpr std::size_t kAvx2Tile = 8;
constexpr std::size_t kAvx512Tile = 8;

template <typename V>
constexpr std::size_t lanesOf = sizeof(V) / sizeof(double);

// Adds one tap to R vectors of outputs: vector r < R - 1 reads its samples
// from first + r * lanes, the last vector from `last`.
template <typename V, std::size_t R>
[[gnu::always_inline]] inline void accumulate(V (&sums)[R], double coefficient, const double* first, const double* last)
{
    constexpr std::size_t lanes = lanesOf<V>;
    // Subtracting +0 is exact for every value; it is how GCC is coaxed into a
    // single broadcast instead of one insert per lane.
    const V c = coefficient - V {};

#pragma GCC unroll 16
    for (std::size_t r = 0; r + 1 < R; ++r)
        sums[r] = sums[r] + c * *reinterpret_cast<const V*>(first + r * lanes);
    sums[R - 1] = sums[R - 1] + c * *reinterpret_cast<const V*>(last);
}

// R vectors of outputs; the last one starts at `last`, which lets a tail
// overlap outputs already computed instead of running a slower narrow loop.
template <typename V, std::size_t R>
[[gnu::always_inline]] inline void sumTile(const HalfbandTap* taps, const double* recent, const double* centre,
                                           std::size_t first, std::size_t last, double* out)
{
    constexpr std::size_t lanes = lanesOf<V>;
    V sums[R] {};

    for (std::size_t t = 0; t < kTapsBeforeCentre; ++t)
        accumulate(sums, taps[t].coefficient, recent + first - t, recent + last - t);
    if (centre != nullptr)
        accumulate(sums, taps[kTapsBeforeCentre].coefficient, centre + first, centre + last);
    for (std::size_t t = kTapsBeforeCentre + 1; t < kHalfbandSparseTapCount; ++t)
        accumulate(sums, taps[t].coefficient, recent + first - (t - 1), recent + last - (t - 1));

#pragma GCC unroll 16
    for (std::size_t r = 0; r + 1 < R; ++r)
        *reinterpret_cast<V*>(out + first + r * lanes) = sums[r];
    *reinterpret_cast<V*>(out + last) = sums[R - 1];
}

template <typename V, std::size_t R>
[[gnu::always_inline]] inline void sumPartialTile(std::size_t vectors, const HalfbandTap* taps, const double* recent,
                                                  const double* centre, std::size_t first, std::size_t last,
                                                  double* out)
{
    if constexpr (R > 1)
    {
        if (vectors < R)
            return sumPartialTile<V, R - 1>(vectors, taps, recent, centre, first, last, out);
    }
    sumTile<V, R>(taps, recent, centre, first, last, out);
}

// Full tiles of R vectors, then one narrower tile whose last vector ends at
// `count`, then (for runs shorter than one vector) single lanes.
template <typename V, std::size_t R>
[[gnu::always_inline]] inline void sumRun(const HalfbandTap* taps, const double* recent, const double* centre,
                                          std::size_t count, double* out)
{
    constexpr std::size_t lanes = lanesOf<V>;
    constexpr std::size_t tile = R * lanes;

    std::size_t j = 0;
    for (; j + tile <= count; j += tile)
        sumTile<V, R>(taps, recent, centre, j, j + tile - lanes, out);

    const std::size_t rest = count - j;
    if (rest == 0)
        return;
    if (count >= lanes)
    {
        const std::size_t vectors = (rest + lanes - 1) / lanes;
        sumPartialTile<V, R>(vectors, taps, recent, centre, j, count - lanes, out);
        return;
    }
    sumPartialTile<double, lanes>(rest, taps, recent, centre, 0, count - 1, out);
}

void halfbandSumsBaseline(const HalfbandTap* taps, const double* recent, const double* centre, std::size_t count,
                          double* sums) noexcept
{
    sumRun<Pair, kBaselineTile>(taps, recent, centre, count, sums);
}

__attribute__((target("avx2"))) void halfbandSumsAvx2(const HalfbandTap* taps, const double* recent,
                                                      const double* centre, std::size_t count,
                                                      double* sums) noexcept
{
    sumRun<Quad, kAvx2Tile>(taps, recent, centre, count, sums);
}

__attribute__((target("avx512f"))) void halfbandSumsAvx512(const HalfbandTap* taps, const double* recent,
                                                          const double* centre, std::size_t count,
                                                          double* sums) noexcept
{
    sumRun<Octo, kAvx512Tile>(taps, recent, centre, count, sums);
}
} // namespace

bool isSupported(SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::baseline: return true;
        case SimdLevel::avx2: return __builtin_cpu_supports("avx2") != 0;
        case SimdLevel::avx512: return __builtin_cpu_supports("avx512f") != 0;
    }
    return false;
}

SimdLevel fastestSupportedSimdLevel() noexcept
{
    if (isSupported(SimdLevel::avx512))
        return SimdLevel::avx512;
    return isSupported(SimdLevel::avx2) ? SimdLevel::avx2 : SimdLevel::baseline;
}

HalfbandSumsFunction halfbandSumsFor(SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::baseline: return halfbandSumsBaseline;
        case SimdLevel::avx2: return halfbandSumsAvx2;
        case SimdLevel::avx512: return halfbandSumsAvx512;
    }
    return halfbandSumsBaseline;
}

} // namespace tvo::dsp
