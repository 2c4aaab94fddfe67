#include "dsp/HalfbandKernel.h"

#include <algorithm>
#include <cstdint>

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
// Measured best on the benchmark of this convolution.
constexpr std::size_t kBaselineTile = 6;
constexpr std::size_t kAvx2Tile = 8;
constexpr std::size_t kAvx512Tile = 8;
constexpr std::size_t kSegmentTile = 8;

template <typename V>
constexpr std::size_t lanesOf = sizeof(V) / sizeof(double);

// ---------------------------------------------------------------------------
// Consecutive lanes: lane i of vector r holds output first + r * lanes + i.
// Simple and good for any run length, but its loads start at every sample
// offset, so most wide loads straddle two cache lines.

// Adds one tap to R vectors of outputs: vector r < R - 1 reads its samples
// from first + r * lanes, the last vector from `last`.
template <typename V, std::size_t R>
[[gnu::always_inline]] inline void accumulate(V (&sums)[R], double coefficient, const double* first, const double* last)
{
    constexpr std::size_t lanes = lanesOf<V>;
    // Subtracting +0 is exact for every value; written inline like this, GCC
    // makes it a single broadcast rather than one insert per lane.
    const V c = coefficient - V {};

#pragma GCC unroll 16
    for (std::size_t r = 0; r + 1 < R; ++r)
        sums[r] = sums[r] + c * *reinterpret_cast<const V*>(first + r * lanes);
    sums[R - 1] = sums[R - 1] + c * *reinterpret_cast<const V*>(last);
}

// R vectors of outputs; the last one starts at `last`, which lets a tail
// overlap outputs already computed instead of running a slower narrow loop.
template <typename V, std::size_t R>
[[gnu::always_inline]] inline void sumTile(const HalfbandRun& run, std::size_t first, std::size_t last)
{
    constexpr std::size_t lanes = lanesOf<V>;
    const HalfbandTap* taps = run.taps;
    const double* recent = run.recent;
    V sums[R] {};

    for (std::size_t t = 0; t < kTapsBeforeCentre; ++t)
        accumulate(sums, taps[t].coefficient, recent + first - t, recent + last - t);
    if (run.centre != nullptr)
        accumulate(sums, taps[kTapsBeforeCentre].coefficient, run.centre + first, run.centre + last);
    for (std::size_t t = kTapsBeforeCentre + 1; t < kHalfbandSparseTapCount; ++t)
        accumulate(sums, taps[t].coefficient, recent + first - (t - 1), recent + last - (t - 1));

#pragma GCC unroll 16
    for (std::size_t r = 0; r + 1 < R; ++r)
        *reinterpret_cast<V*>(run.sums + first + r * lanes) = sums[r];
    *reinterpret_cast<V*>(run.sums + last) = sums[R - 1];
}

template <typename V, std::size_t R>
[[gnu::always_inline]] inline void sumPartialTile(std::size_t vectors, const HalfbandRun& run, std::size_t first,
                                                  std::size_t last)
{
    if constexpr (R > 1)
    {
        if (vectors < R)
            return sumPartialTile<V, R - 1>(vectors, run, first, last);
    }
    sumTile<V, R>(run, first, last);
}

// Full tiles of R vectors, then one narrower tile whose last vector ends at
// `count`, then (for runs shorter than one vector) single lanes.
template <typename V, std::size_t R>
[[gnu::always_inline]] inline void sumConsecutive(const HalfbandRun& run)
{
    constexpr std::size_t lanes = lanesOf<V>;
    constexpr std::size_t tile = R * lanes;
    const std::size_t count = run.count;

    std::size_t j = 0;
    for (; j + tile <= count; j += tile)
        sumTile<V, R>(run, j, j + tile - lanes);

    const std::size_t rest = count - j;
    if (rest == 0)
        return;
    if (count >= lanes)
    {
        const std::size_t vectors = (rest + lanes - 1) / lanes;
        sumPartialTile<V, R>(vectors, run, j, count - lanes);
        return;
    }
    sumPartialTile<double, lanes>(rest, run, 0, count - 1);
}

// ---------------------------------------------------------------------------
// Segmented lanes: lane l computes its own segment of the run, outputs
// base[l] .. base[l] + rows - 1. Rows of samples across the lanes are built
// first by transposing square blocks, so every load of the convolution is
// aligned and a row, once loaded, can serve several outputs as the taps move
// along. Each lane needs its own 127 samples of history, so this pays off
// only for longer runs.

// Aligned vectors for the rows, and their shuffle masks.
using Row4 = double __attribute__((vector_size(32)));
using Row8 = double __attribute__((vector_size(64)));
using Mask4 = std::int64_t __attribute__((vector_size(32)));
using Mask8 = std::int64_t __attribute__((vector_size(64)));

// Rows before a segment's first output: the oldest tap reaches back 127, and
// one more keeps the transposed blocks whole.
constexpr std::size_t kHistoryRows = kHalfbandRecentHistory + 1;
constexpr std::size_t kScratchAlignment = 64;

// Each step swaps the off-diagonal halves of ever larger sub-blocks.
[[gnu::always_inline]] inline void transpose(Row4 (&m)[4])
{
    Row4 a[4];
    for (std::size_t k = 0; k < 4; k += 2)
    {
        a[k] = __builtin_shuffle(m[k], m[k + 1], Mask4 { 0, 4, 2, 6 });
        a[k + 1] = __builtin_shuffle(m[k], m[k + 1], Mask4 { 1, 5, 3, 7 });
    }
    for (std::size_t k = 0; k < 2; ++k)
    {
        m[k] = __builtin_shuffle(a[k], a[k + 2], Mask4 { 0, 1, 4, 5 });
        m[k + 2] = __builtin_shuffle(a[k], a[k + 2], Mask4 { 2, 3, 6, 7 });
    }
}

[[gnu::always_inline]] inline void transpose(Row8 (&m)[8])
{
    Row8 a[8];
    for (std::size_t k = 0; k < 8; k += 2)
    {
        a[k] = __builtin_shuffle(m[k], m[k + 1], Mask8 { 0, 8, 2, 10, 4, 12, 6, 14 });
        a[k + 1] = __builtin_shuffle(m[k], m[k + 1], Mask8 { 1, 9, 3, 11, 5, 13, 7, 15 });
    }
    Row8 b[8];
    for (const std::size_t k : { 0, 1, 4, 5 })
    {
        b[k] = __builtin_shuffle(a[k], a[k + 2], Mask8 { 0, 1, 8, 9, 4, 5, 12, 13 });
        b[k + 2] = __builtin_shuffle(a[k], a[k + 2], Mask8 { 2, 3, 10, 11, 6, 7, 14, 15 });
    }
    for (std::size_t k = 0; k < 4; ++k)
    {
        m[k] = __builtin_shuffle(b[k], b[k + 4], Mask8 { 0, 1, 2, 3, 8, 9, 10, 11 });
        m[k + 4] = __builtin_shuffle(b[k], b[k + 4], Mask8 { 4, 5, 6, 7, 12, 13, 14, 15 });
    }
}

template <std::size_t Lanes>
struct VectorsOf;
template <>
struct VectorsOf<4>
{
    using Row = Row4;
    using Unaligned = Quad;
};
template <>
struct VectorsOf<8>
{
    using Row = Row8;
    using Unaligned = Octo;
};

template <std::size_t Lanes, std::size_t Tile>
struct Segmented
{
    static_assert(Tile % Lanes == 0 && kHistoryRows % Lanes == 0);
    using Row = typename VectorsOf<Lanes>::Row;
    using Unaligned = typename VectorsOf<Lanes>::Unaligned;

    static std::size_t rowsFor(std::size_t count) noexcept
    {
        const std::size_t perSegment = (count + Lanes - 1) / Lanes;
        return (perSegment + Tile - 1) / Tile * Tile;
    }

    // History and centre rows, and room to align them.
    static std::size_t scratchSize(std::size_t count) noexcept
    {
        return (kHistoryRows + 2 * rowsFor(count)) * Lanes + kScratchAlignment / sizeof(double);
    }

    // rows[k] lane l = source[base[l] + offset + k], for k < rowCount (a
    // multiple of Lanes).
    [[gnu::always_inline]] static void gather(const double* source, const std::size_t (&base)[Lanes],
                                              std::ptrdiff_t offset, std::size_t rowCount, Row* rows)
    {
        for (std::size_t k = 0; k < rowCount; k += Lanes)
        {
            Row block[Lanes];
            for (std::size_t l = 0; l < Lanes; ++l)
                block[l] = *reinterpret_cast<const Unaligned*>(source + static_cast<std::ptrdiff_t>(base[l] + k) + offset);
            transpose(block);
            for (std::size_t i = 0; i < Lanes; ++i)
                rows[k + i] = block[i];
        }
    }

    [[gnu::always_inline]] static void accumulate(Row (&sums)[Tile], double coefficient, const Row* rows)
    {
        const Row c = coefficient - Row {};
#pragma GCC unroll 16
        for (std::size_t r = 0; r < Tile; ++r)
            sums[r] = sums[r] + c * rows[r];
    }

    [[gnu::always_inline]] static void sum(const HalfbandRun& run)
    {
        const std::size_t rows = rowsFor(run.count);
        std::size_t base[Lanes];
        for (std::size_t l = 0; l < Lanes; ++l)
            base[l] = std::min(l * rows, run.count - rows); // the last segments may overlap

        // Row k of `history` holds the samples at k - 127 from each segment start.
        const auto address = reinterpret_cast<std::uintptr_t>(run.scratch);
        auto* history = reinterpret_cast<Row*>((address + kScratchAlignment - 1) & ~(kScratchAlignment - 1));
        Row* centre = history + kHistoryRows + rows;
        gather(run.recent, base, -static_cast<std::ptrdiff_t>(kHalfbandRecentHistory), kHistoryRows + rows, history);
        if (run.centre != nullptr)
            gather(run.centre, base, 0, rows, centre);

        const HalfbandTap* taps = run.taps;
        for (std::size_t i = 0; i < rows; i += Tile)
        {
            const Row* newest = history + kHalfbandRecentHistory + i;
            Row sums[Tile] {};
#pragma GCC unroll 8
            for (std::size_t t = 0; t < kTapsBeforeCentre; ++t)
                accumulate(sums, taps[t].coefficient, newest - t);
            if (run.centre != nullptr)
                accumulate(sums, taps[kTapsBeforeCentre].coefficient, centre + i);
#pragma GCC unroll 8
            for (std::size_t t = kTapsBeforeCentre + 1; t < kHalfbandSparseTapCount; ++t)
                accumulate(sums, taps[t].coefficient, newest - (t - 1));

            for (std::size_t g = 0; g < Tile; g += Lanes)
            {
                Row block[Lanes];
                for (std::size_t r = 0; r < Lanes; ++r)
                    block[r] = sums[g + r];
                transpose(block);
                for (std::size_t l = 0; l < Lanes; ++l)
                    *reinterpret_cast<Unaligned*>(run.sums + base[l] + i + g) = block[l];
            }
        }
    }
};

// A segment holds at least one tile, so a run needs that many outputs per
// lane before segments can be laid out at all; below about 64 outputs the
// history each lane repeats makes consecutive lanes faster anyway.
constexpr std::size_t kSegmentedMinimumRun = 64;

template <typename V, std::size_t ConsecutiveTile, std::size_t SegmentTile>
[[gnu::always_inline]] inline void sumAnyRun(const HalfbandRun& run)
{
    constexpr std::size_t lanes = lanesOf<V>;
    static_assert(kSegmentedMinimumRun >= lanes * SegmentTile);
    if (run.count >= kSegmentedMinimumRun)
        Segmented<lanes, SegmentTile>::sum(run);
    else
        sumConsecutive<V, ConsecutiveTile>(run);
}

// ---------------------------------------------------------------------------

// Two lanes gain nothing from segments: the rows cost as much as they save.
void halfbandSumsBaseline(const HalfbandRun& run) noexcept
{
    sumConsecutive<Pair, kBaselineTile>(run);
}

__attribute__((target("avx2"))) void halfbandSumsAvx2(const HalfbandRun& run) noexcept
{
    sumAnyRun<Quad, kAvx2Tile, kSegmentTile>(run);
}

__attribute__((target("avx512f"))) void halfbandSumsAvx512(const HalfbandRun& run) noexcept
{
    sumAnyRun<Octo, kAvx512Tile, kSegmentTile>(run);
}
} // namespace

std::size_t halfbandScratchSize(std::size_t count) noexcept
{
    return std::max(Segmented<4, kSegmentTile>::scratchSize(count), Segmented<8, kSegmentTile>::scratchSize(count));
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
