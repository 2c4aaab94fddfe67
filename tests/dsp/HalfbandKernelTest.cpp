/*
 * Checks that each supported instruction-set variant from halfbandSumsFor gives sums bit-identical
 * to a scalar reference, with and without a centre line. The reference adds the sparse taps one at
 * a time in ascending index order. Floating-point addition is not associative, so matching bits
 * means each variant keeps that exact order. Each run also checks that nothing is written past the
 * requested count.
 */
#include "dsp/HalfbandKernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace tvo::dsp
{
namespace
{
// The sums written out the plain way: one output at a time, every sparse tap
// in ascending index order.
double plainSum(const double* recent, const double* centre, std::size_t j)
{
    const HalfbandTap* taps = halfbandSparseTaps();
    double sum = 0.0;
    for (std::size_t t = 0; t < kHalfbandSparseTapCount; ++t)
    {
        if (taps[t].index == kHalfbandCentre)
        {
            if (centre != nullptr)
                sum += taps[t].coefficient * centre[j];
            continue;
        }
        // A tap at index k reads (k - 1) / 2 samples back from output j, so index 1 reads
        // recent[j] and index 3 reads recent[j - 1]; that much history must exist before recent.
        sum += taps[t].coefficient * recent[j - (taps[t].index - 1) / 2];
    }
    return sum;
}

// Every instruction-set variant, every run length that exercises its full
// tiles, its narrower tail tiles and its single-lane tail.
TEST(HalfbandKernel, EveryVariantMatchesThePlainSumBitForBit)
{
    constexpr std::size_t longestRun = 600;
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal;
    std::vector<double> line(kHalfbandRecentHistory + longestRun + 1);
    std::vector<double> centre(longestRun);
    for (auto& x : line)
        x = normal(random);
    for (auto& x : centre)
        x = normal(random);
    // A negative zero inside the run makes the bitwise comparison catch a variant that loses the
    // sign of zero.
    line[kHalfbandRecentHistory + 3] = -0.0;
    const double* recent = line.data() + kHalfbandRecentHistory;

    for (const auto level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
    {
        if (! isSupported(level))
            continue;
        const auto sums = halfbandSumsFor(level);
        // Runs go up by one to 80, then by 37 (80, 117, ... 594), so every short tail length is
        // hit along with a spread of long runs.
        for (const double* centreLine : { static_cast<const double*>(nullptr), static_cast<const double*>(centre.data()) })
            for (std::size_t count = 0; count <= longestRun; count += count < 80 ? 1 : 37)
            {
                // The extra slot is a sentinel that must still hold 42 after the call.
                std::vector<double> out(count + 1, 42.0);
                std::vector<double> scratch(halfbandScratchSize(count));
                sums({ halfbandSparseTaps(), recent, centreLine, count, scratch.data(), out.data() });
                for (std::size_t j = 0; j < count; ++j)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(out[j]),
                              std::bit_cast<std::uint64_t>(plainSum(recent, centreLine, j)))
                        << "level " << static_cast<int>(level) << ", centre " << (centreLine != nullptr)
                        << ", run " << count << ", output " << j;
                EXPECT_EQ(out[count], 42.0) << "wrote past the run";
            }
    }
}
} // namespace
} // namespace tvo::dsp
