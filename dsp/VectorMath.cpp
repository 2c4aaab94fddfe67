#include "dsp/VectorMath.h"

#include "dsp/DoubleVector.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

// Each function is written once over a vector type of 1, 2, 4 or 8 lanes and
// compiled for each instruction-set level. Only plain IEEE additions,
// subtractions, multiplications and divisions, comparisons, selections and
// bit operations occur, each lane on its own, so every width and level
// rounds exactly alike. Where all lanes of a vector agree, work that none of
// them would select is skipped; that changes no lane's result.
//
// log10(x): x = 2^k m with m in [sqrt(1/2), sqrt(2)), f = m - 1 (exact),
// s = f / (2 + f), and log(1 + f) = f - f^2/2 + s (f^2/2 + R(s^2)), where R
// is the odd series of log((1 + s) / (1 - s)) beyond 2s, divided by s. The
// sum is split into a high part with 21 significant bits and a low part, so
// that the high part times 1/ln 10 and k times log10(2) can be formed exactly
// and added with their rounding errors carried.
//
// 10^x: k = round(x log2(10)), r = x - k log10(2) with log10(2) in two parts
// (the first product and difference are exact), 10^r = 1 + r ln 10 + r^2 P(r)
// on |r| <= log10(2)/2 with the leading term split off exactly, then scaled
// by 2^k in two steps so that subnormal results round only once.
//
// tanh(x): for |x| < 0.625 the odd series |x| + |x|^3 T(x^2); above it
// 1 - 2 / (e^(2|x|) + 1), with e^(2|x|) = 2^k (1 + s), the denominator
// formed exactly as (2^k + 1) + 2^k s in two parts and the first-order
// effect of its low part and of the last subtraction's rounding carried; the
// sign is put back last. |x| is held at 20, where tanh rounds to 1.
//
// The polynomial coefficients and split constants are printed by
// tools/vector-math/fit-coefficients.py.

namespace tvo::dsp
{
namespace
{
// (log((1 + s) / (1 - s)) - 2 s) / s^3 in z = s^2, for z <= 0.02944.
constexpr double kLogSeries[] {
    0x1.5555555555558p-1, 0x1.99999999952e2p-2, 0x1.2492492df14bcp-2, 0x1.c71c62e57c3c4p-3,
    0x1.7462b4ac441afp-3, 0x1.39fe604146b74p-3, 0x1.2b584c6b42d60p-3,
};
// (e^r - 1 - r) / r^2 for |r| <= ln(2)/2.
constexpr double kExpSeries[] {
    0x1.0000000000000p-1, 0x1.5555555555557p-3, 0x1.5555555555556p-5,  0x1.11111111100dfp-7,
    0x1.6c16c16c162d6p-10, 0x1.a01a01abe6323p-13, 0x1.a01a01a6d7831p-16, 0x1.71de0237484cdp-19,
    0x1.27e4db67ac2b0p-22, 0x1.af4ddda1c08cdp-26, 0x1.1f72fc83bcbc7p-29,
};
// (10^r - 1 - r ln 10) / r^2 for |r| <= log10(2)/2.
constexpr double kExp10Series[] {
    0x1.53524c73cea69p+1, 0x1.0470591de2ca6p+1, 0x1.2bd7609fd98c5p+0, 0x1.1429ffd1d3d15p-1,
    0x1.a7ed70847bdf0p-3, 0x1.16e4dfcb1bf45p-4, 0x1.4116b0650e266p-6, 0x1.489792829e4d9p-8,
    0x1.2ea50a61f7ec4p-10, 0x1.fbe2d4023aa1cp-13, 0x1.85b2f6b8e2e8cp-15,
};
// (tanh(a) - a) / a^3 in z = a^2, for a < kTanhSeriesLimit.
constexpr double kTanhSeries[] {
    -0x1.5555555555555p-2, 0x1.11111111110a8p-3,  -0x1.ba1ba1ba0f126p-5, 0x1.664f487e0a749p-6,
    -0x1.226e3473dce5cp-7, 0x1.d6d39ae3905e2p-9,  -0x1.7d9f6f23e8682p-10, 0x1.3526e9ed54da1p-11,
    -0x1.f243823c8c981p-13, 0x1.8445870f6fe41p-14, -0x1.05bbdae896297p-15, 0x1.b33642a122cddp-18,
};

// High parts with trailing zeros: 32 significant bits for 1/ln 10 (times a
// high part of 21 bits), 40 for log10(2) and ln 2 (times exponents of at
// most 11 bits), 27 for ln 10 (times a high part of 26 bits).
constexpr double kInverseLn10High = 0x1.bcb7b15200000p-2;
constexpr double kInverseLn10Low = 0x1.b9438ca9aadd5p-36;
constexpr double kLog10Of2High = 0x1.34413509f8000p-2;
constexpr double kLog10Of2Low = -0x1.80433b83b532ap-44;
constexpr double kLn2High = 0x1.62e42fefa4000p-1;
constexpr double kLn2Low = -0x1.8432a1b0e2634p-43;
constexpr double kLn10High = 0x1.26bb1bc000000p+1;
constexpr double kLn10Low = -0x1.2aaba9f48ad49p-29;
constexpr double kLn10 = 0x1.26bb1bbb55516p+1;
constexpr double kLog2Of10 = 0x1.a934f0979a371p+1;
constexpr double kInverseLn2 = 0x1.71547652b82fep+0;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kSmallestNormal = 0x1p-1022;
constexpr double kSubnormalScale = 0x1p54;
constexpr double kSubnormalExponent = 54.0;

// Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51
// to the nearest integer, whose two's complement then sits in the low bits.
constexpr double kRoundingShift = 0x1.8p52;
constexpr std::uint64_t kExponentBias = 1023;
constexpr int kMantissaBits = 52;
// Subtracted from the bits of x, carries into the exponent exactly when the
// mantissa is at least sqrt(2): the bits of sqrt(1/2).
constexpr std::uint64_t kSqrtHalfBits = 0x3fe6a09e667f3bcd;
constexpr std::uint64_t kOneBits = kExponentBias << kMantissaBits;
// Keep 21 and 26 significant bits of a double.
constexpr std::uint64_t kHighPartMask = ~std::uint64_t { 0xffffffff };
constexpr std::uint64_t kHalfPartMask = ~std::uint64_t { 0x7ffffff };

// 10^x underflows to 0 below -323.4 and overflows above 308.3; inside these
// limits k stays within +-1163, so both halves of 2^k are normal.
constexpr double kExp10Lowest = -350.0;
constexpr double kExp10Highest = 310.0;
constexpr double kTanhSeriesLimit = 0.625;
constexpr double kTanhSaturation = 20.0;

using simd::bitsOf;
using simd::BitsOf;
using simd::DoubleVector;
using simd::fromBits;
using simd::splat;

// c[0] + c[1] x + ... in two Horner chains over x^2, even and odd
// coefficients, joined at the end: half the dependency chain of one.
template <typename D, std::size_t N>
[[gnu::always_inline]] inline D polynomial(D x, const double (&c)[N])
{
    static_assert(N >= 2);
    const D x2 = x * x;
    constexpr std::size_t lastEven = (N - 1) / 2 * 2;
    constexpr std::size_t lastOdd = N % 2 == 0 ? N - 1 : N - 2;
    D even = splat<D>(c[lastEven]);
    D odd = splat<D>(c[lastOdd]);
#pragma GCC unroll 8
    for (std::size_t i = lastEven; i >= 2; i -= 2)
        even = even * x2 + c[i - 2];
#pragma GCC unroll 8
    for (std::size_t i = lastOdd; i >= 3; i -= 2)
        odd = odd * x2 + c[i - 2];
    return even + x * odd;
}

// 2^k for a double holding an integer k with a normal result.
template <typename D>
[[gnu::always_inline]] inline D powerOfTwo(D k)
{
    return fromBits<D>((bitsOf(k + (kRoundingShift + static_cast<double>(kExponentBias)))
                        - std::bit_cast<std::uint64_t>(kRoundingShift))
                       << kMantissaBits);
}

template <typename D>
[[gnu::always_inline]] inline D nearestInteger(D x)
{
    return (x + kRoundingShift) - kRoundingShift;
}

using simd::allOf;

// log10 of 2^-exponentOffset times a positive normal finite value.
template <typename D>
[[gnu::always_inline]] inline D log10OfNormal(D scaled, D exponentOffset)
{
    using U = BitsOf<D>;
    const U bits = bitsOf(scaled);
    const U biasedExponent = (bits + (kOneBits - kSqrtHalfBits)) >> kMantissaBits;
    const D m = fromBits<D>(bits - (biasedExponent << kMantissaBits) + kOneBits);
    const D twoTo52 = splat<D>(0x1p52);
    const D k = (fromBits<D>(biasedExponent | bitsOf(twoTo52)) - (0x1p52 + static_cast<double>(kExponentBias)))
                - exponentOffset;

    const D f = m - 1.0;
    const D halfSquare = 0.5 * f * f;
    const D s = f / (2.0 + f);
    const D z = s * s;
    const D series = s * (halfSquare + z * polynomial(z, kLogSeries));

    // log(1 + f) = f - halfSquare + series = high + low
    const D high = fromBits<D>(bitsOf(f - halfSquare) & kHighPartMask);
    const D low = ((f - high) - halfSquare) + series;

    const D highTimes = high * kInverseLn10High;
    const D exponentTimes = k * kLog10Of2High;
    D lowTimes = k * kLog10Of2Low + (low + high) * kInverseLn10Low + low * kInverseLn10High;
    const D sum = exponentTimes + highTimes;
    lowTimes = lowTimes + ((exponentTimes - sum) + highTimes);
    return lowTimes + sum;
}

template <typename D>
[[gnu::always_inline]] inline D log10Of(D x)
{
    // Where every lane is positive, normal and finite (as the models' levels
    // always are), the subnormal scaling and the special values, which would
    // change nothing, are skipped.
    if (allOf((x >= kSmallestNormal) & (x < kInfinity)))
        return log10OfNormal(x, D {});

    const auto subnormal = x < kSmallestNormal;
    D result = log10OfNormal(subnormal ? x * kSubnormalScale : x, subnormal ? splat<D>(kSubnormalExponent) : D {});
    result = x == kInfinity ? x : result;
    result = x == 0.0 ? splat<D>(-kInfinity) : result;
    result = x < 0.0 ? splat<D>(std::numeric_limits<double>::quiet_NaN()) : result;
    return x != x ? x : result;
}

template <typename D>
[[gnu::always_inline]] inline D exp10Of(D x)
{
    D clamped = x < kExp10Lowest ? splat<D>(kExp10Lowest) : x;
    clamped = clamped > kExp10Highest ? splat<D>(kExp10Highest) : clamped;

    const D k = nearestInteger(clamped * kLog2Of10);
    const D exact = clamped - k * kLog10Of2High;
    const D correction = k * kLog10Of2Low;
    const D r = exact - correction;

    // 1 + r ln 10 + r^2 P(r), with the leading product exact and the sum's
    // rounding error carried into the small terms.
    const D exactHigh = fromBits<D>(bitsOf(exact) & kHalfPartMask);
    const D leading = exactHigh * kLn10High;
    const D small = (((exact - exactHigh) * kLn10High + exact * kLn10Low) - correction * kLn10)
                    + (r * r) * polynomial(r, kExp10Series);
    const D sum = 1.0 + leading;
    const D p = sum + (((1.0 - sum) + leading) + small);

    const D firstHalf = nearestInteger(k * 0.5);
    const D result = (p * powerOfTwo(firstHalf)) * powerOfTwo(k - firstHalf);
    return x != x ? x : result;
}

// tanh(a) for 0 <= a < kTanhSeriesLimit.
template <typename D>
[[gnu::always_inline]] inline D tanhBySeries(D a)
{
    const D z = a * a;
    return a + (a * z) * polynomial(z, kTanhSeries);
}

// tanh(a) for a >= kTanhSeriesLimit: 1 - 2 / (e^(2a) + 1).
template <typename D>
[[gnu::always_inline]] inline D tanhByExponential(D a)
{
    const D twice = 2.0 * (a < kTanhSaturation ? a : splat<D>(kTanhSaturation));
    const D k = nearestInteger(twice * kInverseLn2);
    const D r = (twice - k * kLn2High) - k * kLn2Low;
    const D s = r + (r * r) * polynomial(r, kExpSeries);
    // 2 / (2^k (1 + s) + 1) with the denominator in two parts, and 1 minus
    // it with the rounding of both carried to the last addition.
    const D twoToK = powerOfTwo(k);
    const D onePlus = twoToK + 1.0;
    const D scaled = twoToK * s;
    const D denominator = onePlus + scaled;
    const D denominatorError = (onePlus - denominator) + scaled;
    const D quotient = 2.0 / denominator;
    const D quotientError = (quotient * denominatorError) * (-0.5 * quotient);
    const D difference = 1.0 - quotient;
    return difference + (((1.0 - difference) - quotient) - quotientError);
}

template <typename D>
[[gnu::always_inline]] inline D tanhOf(D x)
{
    const auto signBit = bitsOf(splat<D>(-0.0));
    const D a = fromBits<D>(bitsOf(x) & ~signBit);

    // Each form is computed only where some lane needs it; a lane's result
    // does not depend on its neighbours either way.
    const auto bySeries = a < kTanhSeriesLimit;
    D magnitude;
    if (allOf(bySeries))
        magnitude = tanhBySeries(a);
    else if (allOf(a >= kTanhSeriesLimit))
        magnitude = tanhByExponential(a);
    else
        magnitude = bySeries ? tanhBySeries(a) : tanhByExponential(a);

    const D result = fromBits<D>(bitsOf(magnitude) | (bitsOf(x) & signBit));
    return x != x ? x : result;
}

enum class Kind { log10, exp10, tanh };

template <Kind kind, typename D>
[[gnu::always_inline]] inline D evaluate(D x)
{
    if constexpr (kind == Kind::log10)
        return log10Of(x);
    else if constexpr (kind == Kind::exp10)
        return exp10Of(x);
    else
        return tanhOf(x);
}

// Whole vectors of Lanes values, then the rest one at a time, so that any
// value gives the same bits wherever it sits in a run.
template <Kind kind, std::size_t Lanes>
[[gnu::always_inline]] inline void run(const double* in, double* out, std::size_t count)
{
    using D = DoubleVector<Lanes>;
    std::size_t i = 0;
    for (; i + Lanes <= count; i += Lanes)
    {
        simd::store(out + i, evaluate<kind>(simd::load<D>(in + i)));
    }
    for (; i < count; ++i)
        out[i] = evaluate<kind>(DoubleVector<1> { in[i] })[0];
}

constexpr std::size_t kBaselineLanes = 2;
constexpr std::size_t kAvx2Lanes = 4;
constexpr std::size_t kAvx512Lanes = 8;

template <Kind kind>
void runBaseline(const double* in, double* out, std::size_t count) noexcept
{
    run<kind, kBaselineLanes>(in, out, count);
}

template <Kind kind>
__attribute__((target("avx2"))) void runAvx2(const double* in, double* out, std::size_t count) noexcept
{
    run<kind, kAvx2Lanes>(in, out, count);
}

template <Kind kind>
__attribute__((target("avx512f"))) void runAvx512(const double* in, double* out, std::size_t count) noexcept
{
    run<kind, kAvx512Lanes>(in, out, count);
}

void log10Standard(const double* in, double* out, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::log10(in[i]);
}

void exp10Standard(const double* in, double* out, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::pow(10.0, in[i]);
}

void tanhStandard(const double* in, double* out, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::tanh(in[i]);
}

constexpr VectorMath::Kernels kBaseline { runBaseline<Kind::log10>, runBaseline<Kind::exp10>, runBaseline<Kind::tanh> };
constexpr VectorMath::Kernels kAvx2 { runAvx2<Kind::log10>, runAvx2<Kind::exp10>, runAvx2<Kind::tanh> };
constexpr VectorMath::Kernels kAvx512 { runAvx512<Kind::log10>, runAvx512<Kind::exp10>, runAvx512<Kind::tanh> };
constexpr VectorMath::Kernels kStandardLibrary { log10Standard, exp10Standard, tanhStandard };
} // namespace

VectorMath VectorMath::forLevel(SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::baseline: return VectorMath(kBaseline);
        case SimdLevel::avx2: return VectorMath(kAvx2);
        case SimdLevel::avx512: return VectorMath(kAvx512);
    }
    return VectorMath(kBaseline);
}

VectorMath VectorMath::fastest() noexcept
{
    return forLevel(fastestSupportedSimdLevel());
}

VectorMath VectorMath::standardLibrary() noexcept
{
    return VectorMath(kStandardLibrary);
}

} // namespace tvo::dsp
