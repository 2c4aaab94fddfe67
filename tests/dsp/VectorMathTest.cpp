/*
 * Checks the vector log10, exp10 and tanh kernels in four ways: accuracy in units in the last
 * place against long double references over sampled input ranges, bit-exact results on special
 * values, bit agreement between every supported instruction-set level and the baseline, and exact
 * agreement of the standard-library selection with the standard functions. sweep draws the inputs
 * of a range, ulpsFrom scores each output, and apply turns a Function value into the matching
 * VectorMath call so each test can loop over the three kernels as data. Results are compared as
 * raw bit patterns wherever signed zeros, subnormals or NaNs must count.
 */
#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tvo::dsp
{
namespace
{
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();
constexpr double kSmallestNormal = std::numeric_limits<double>::min();
constexpr double kLargest = std::numeric_limits<double>::max();
// Bound on the worst error in any one range, in ulps of the exact result; long double so the
// comparison with ulpsFrom's result adds no rounding of its own.
constexpr long double kAllowedUlps = 2.0L;

using Reference = long double (*)(long double);

// Names a kernel as data, so the case tables and loops can hold a function alongside its inputs.
enum class Function { log10, exp10, tanh };

void apply(const VectorMath& math, Function function, const double* in, double* out, std::size_t count)
{
    // Every enumerator has a case that returns, and each call writes count results to out, which
    // may be the same buffer as in.
    switch (function)
    {
        case Function::log10: math.log10(in, out, count); return;
        case Function::exp10: math.exp10(in, out, count); return;
        case Function::tanh: math.tanh(in, out, count); return;
    }
}

// The error of y in units in the last place of the exact value, whose
// precision is that of the double nearest to it (subnormals included).
long double ulpsFrom(double y, long double exact)
{
    // A NaN reference accepts any NaN output as exact, and any other output is infinitely wrong.
    if (std::isnan(exact))
        return std::isnan(y) ? 0.0L : kInfinity;
    // Infinities must match exactly, sign included, so +inf against -inf, or an infinite output
    // against a finite reference, scores infinity.
    if (std::isinf(exact) || std::isinf(y))
        return static_cast<long double>(y) == exact ? 0.0L : kInfinity;
    // frexp writes exact as m times 2^exponent with m in [0.5, 1), so doubles near exact are
    // 2^(exponent - 53) apart; for exact = 1.0 the exponent is 1 and the ulp is 2^-52, the spacing
    // in [1, 2).
    int exponent = 0;
    std::frexp(exact, &exponent);
    // The floor of -1074 holds the ulp at the subnormal spacing 2^-1074 once exponent - 53 falls
    // below it, as it does for any exact under 2^-1021.
    const long double ulp = std::ldexp(1.0L, std::max(exponent - 53, -1074));
    return std::fabs(static_cast<long double>(y) - exact) / ulp;
}

// A closed interval of inputs; sweep always includes both ends among its samples.
struct Range
{
    const char* name;
    double lowest;
    double highest;
    bool logarithmic; // spread evenly over the exponent rather than the value
};

// Returns the two ends followed by uniform draws up to count values; a fixed seed makes every run
// draw the same inputs, so a failure reproduces.
std::vector<double> sweep(const Range& range, std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values { range.lowest, range.highest };
    // Logarithmic ranges draw uniformly in the natural log, so 1e-24 .. 1e300 spans about -55.3 ..
    // 690.8 and every decade gets a similar share; this needs a positive lowest, which every
    // logarithmic range in the table has.
    const double low = range.logarithmic ? std::log(range.lowest) : range.lowest;
    const double high = range.logarithmic ? std::log(range.highest) : range.highest;
    while (values.size() < count)
    {
        const double t = low + (high - low) * unit(random);
        // The clamp catches exp(log(x)) rounding to just outside the interval, which would
        // otherwise test inputs the range does not name.
        values.push_back(std::clamp(range.logarithmic ? std::exp(t) : t, range.lowest, range.highest));
    }
    return values;
}

// Pairs a kernel with its long double reference and the ranges on which it must stay within
// kAllowedUlps.
struct Accuracy
{
    Function function;
    // A plain function pointer; the table's captureless lambdas convert to it.
    Reference reference;
    std::vector<Range> ranges;
};

// Every range a caller can reach, and the edges of the rest: the detector
// floors of the compressor (magnitudes from 1e-12) and the gate (powers from
// 1e-24), the gains of both (10^(dB/20) down to the deepest reduction), the
// warm curve's whole argument range, subnormals, the largest values and the
// neighbourhoods where each approximation changes form.
const std::vector<Accuracy>& accuracyCases()
{
    // Function-local static, so the table is built on first use and then shared.
    static const std::vector<Accuracy> cases {
        { Function::log10, [](long double x) { return std::log10(x); },
          {
              { "subnormal", kSmallestSubnormal, kSmallestNormal, true },
              { "below the detector floors", kSmallestNormal, 1e-24, true },
              { "gate power, 1e-24 .. 1e300", 1e-24, 1e300, true },
              { "compressor magnitude, 1e-12 .. 1e150", 1e-12, 1e150, true },
              { "near 1", 0.9, 1.1, false },
              { "within 1e-9 of 1", 1.0 - 1e-9, 1.0 + 1e-9, false },
              { "one octave each side of 1", 0.5, 2.0, false },
              { "up to the largest double", 1e300, kLargest, true },
          } },
        { Function::exp10, [](long double x) { return exp10l(x); },
          {
              { "gate gains, -4 .. 0", -4.0, 0.0, false },
              { "compressor gains, -310 .. 1.2", -310.0, 1.2, false },
              { "near 0", -1e-6, 1e-6, false },
              { "tiny magnitudes", 1e-300, 1e-10, true },
              { "subnormal results", -323.6, -307.6, false },
              { "largest results", 300.0, 308.25, false },
          } },
        { Function::tanh, [](long double x) { return std::tanh(x); },
          {
              { "series, |x| < 0.625", -0.625, 0.625, false },
              { "where the form changes", 0.6, 0.65, false },
              { "curve, |x| .. 20", -20.0, 20.0, false },
              { "tiny magnitudes", 1e-300, 1e-6, true },
              { "subnormal", kSmallestSubnormal, kSmallestNormal, true },
              { "saturated", 19.0, 1e300, true },
          } },
    };
    return cases;
}

// Each range gets 40000 inputs from seed 3, and only the worst error and the input that produced
// it are reported, so a failure names one input to retry.
TEST(VectorMath, StaysWithinTwoUlpOfTheExactResultOverEveryRange)
{
    constexpr std::size_t kPerRange = 40000;
    const VectorMath math = VectorMath::fastest();
    for (const auto& accuracy : accuracyCases())
        for (const Range& range : accuracy.ranges)
        {
            SCOPED_TRACE(range.name);
            const std::vector<double> x = sweep(range, kPerRange, 3);
            std::vector<double> y(x.size());
            apply(math, accuracy.function, x.data(), y.data(), x.size());

            // Starting at zero means a range whose outputs are all exact passes with a worst error
            // of zero.
            long double worst = 0.0L;
            double worstAt = 0.0;
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                const long double error = ulpsFrom(y[i], accuracy.reference(x[i]));
                if (error > worst)
                {
                    worst = error;
                    worstAt = x[i];
                }
            }
            EXPECT_LE(worst, kAllowedUlps) << "function " << static_cast<int>(accuracy.function) << " at "
                                           << worstAt;
        }
}

TEST(VectorMath, SpecialValuesFollowTheStandardFunctions)
{
    struct Case
    {
        Function function;
        double x;
        double expected;
    };
    // The expectations include the overflow of exp10 at 308.5 to +inf, its underflow at -324 to
    // +0, tanh returning the smallest subnormal unchanged, and signed zeros passing through tanh.
    const Case cases[] {
        { Function::log10, 1.0, 0.0 },
        { Function::log10, 10.0, 1.0 },
        { Function::log10, 1e-12, -12.0 },
        { Function::log10, 0.0, -kInfinity },
        { Function::log10, -0.0, -kInfinity },
        { Function::log10, -1.0, kNaN },
        { Function::log10, -kSmallestSubnormal, kNaN },
        { Function::log10, -kInfinity, kNaN },
        { Function::log10, kInfinity, kInfinity },
        { Function::log10, kNaN, kNaN },
        { Function::exp10, 0.0, 1.0 },
        { Function::exp10, -0.0, 1.0 },
        { Function::exp10, 1.0, 10.0 },
        { Function::exp10, 2.0, 100.0 },
        { Function::exp10, 308.5, kInfinity },
        { Function::exp10, 1e300, kInfinity },
        { Function::exp10, kInfinity, kInfinity },
        { Function::exp10, -324.0, 0.0 },
        { Function::exp10, -1e300, 0.0 },
        { Function::exp10, -kInfinity, 0.0 },
        { Function::exp10, kNaN, kNaN },
        { Function::tanh, 0.0, 0.0 },
        { Function::tanh, -0.0, -0.0 },
        { Function::tanh, kSmallestSubnormal, kSmallestSubnormal },
        { Function::tanh, 20.0, 1.0 },
        { Function::tanh, -1e300, -1.0 },
        { Function::tanh, kInfinity, 1.0 },
        { Function::tanh, -kInfinity, -1.0 },
        { Function::tanh, kNaN, kNaN },
    };
    const VectorMath math = VectorMath::fastest();
    for (const Case& c : cases)
    {
        double y = 0.0;
        // Each case runs as a vector of one element through the same kernel entry as the sweeps.
        apply(math, c.function, &c.x, &y, 1);
        const std::string where = "function " + std::to_string(static_cast<int>(c.function)) + " at "
                                  + std::to_string(c.x);
        // A NaN need only be some NaN; every other result must have the exact bits, so -0.0 and
        // +0.0 differ.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(y)) << where;
        else
            EXPECT_EQ(std::bit_cast<std::uint64_t>(y), std::bit_cast<std::uint64_t>(c.expected)) << where;
    }
}

// Values of every kind, each of them at every position of a vector.
std::vector<double> mixedValues()
{
    // Twenty hand-picked edge values, then 3000 draws alternating a normal(0, 3) value and 10^u
    // for u in [-320, 300), which reaches from subnormals to near the largest doubles; seed 11
    // fixes the sequence.
    std::vector<double> values { 0.0,  -0.0, 1.0,       -1.0, kInfinity, -kInfinity, kNaN, kSmallestSubnormal,
                                 -kSmallestSubnormal, kSmallestNormal, kLargest, 0.625, -0.625, 1e-12, 1e-24,
                                 -350.0, 310.0, 20.0, 1e300, -1e300 };
    std::mt19937_64 random(11);
    std::normal_distribution<double> normal(0.0, 3.0);
    std::uniform_real_distribution<double> exponent(-320.0, 300.0);
    for (std::size_t i = 0; i < 3000; ++i)
        values.push_back(i % 2 == 0 ? normal(random) : std::pow(10.0, exponent(random)));
    return values;
}

// Bit patterns let EXPECT_EQ compare NaNs, signed zeros and subnormals exactly, which double
// comparison would not.
std::vector<std::uint64_t> bitsOf(const std::vector<double>& values)
{
    std::vector<std::uint64_t> bits(values.size());
    std::transform(values.begin(), values.end(), bits.begin(),
                   [](double v) { return std::bit_cast<std::uint64_t>(v); });
    return bits;
}

// Every level the processor supports against the baseline, over runs of
// every length up to a few vectors at every offset (whole vectors and tails),
// in place and apart, and one value at a time.
TEST(VectorMath, EveryLevelGivesTheBitsOfTheBaseline)
{
    const std::vector<double> x = mixedValues();
    // The baseline's output over the whole vector is the expected bits for every level and every
    // way of calling.
    const VectorMath baseline = VectorMath::forLevel(SimdLevel::baseline);
    for (const Function function : { Function::log10, Function::exp10, Function::tanh })
    {
        std::vector<double> expected(x.size());
        apply(baseline, function, x.data(), expected.data(), x.size());
        const std::vector<std::uint64_t> expectedBits = bitsOf(expected);

        // The baseline is checked too, so its own piecewise and one-value calls must match its
        // whole-vector run.
        for (const SimdLevel level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
        {
            // Levels this processor lacks are skipped rather than failed.
            if (!isSupported(level))
                continue;
            SCOPED_TRACE("level " + std::to_string(static_cast<int>(level)) + ", function "
                         + std::to_string(static_cast<int>(function)));
            const VectorMath math = VectorMath::forLevel(level);

            std::vector<double> whole(x.size());
            apply(math, function, x.data(), whole.data(), x.size());
            EXPECT_EQ(bitsOf(whole), expectedBits) << "one run";

            std::vector<double> inPlace = x;
            // In and out alias here, so a kernel that reads an input after writing its output
            // would change the bits.
            apply(math, function, inPlace.data(), inPlace.data(), inPlace.size());
            EXPECT_EQ(bitsOf(inPlace), expectedBits) << "in place";

            std::vector<double> pieces(x.size());
            // Lengths cycle 1, 2, ..., 19, 1, ... and starts advance by the previous length (0, 1,
            // 3, 6, ...), so each length meets many alignments; the last run is cut to what
            // remains of the 3020 values.
            for (std::size_t start = 0, length = 1; start < x.size(); start += length, length = length % 19 + 1)
                apply(math, function, x.data() + start, pieces.data() + start, std::min(length, x.size() - start));
            EXPECT_EQ(bitsOf(pieces), expectedBits) << "runs of 1 to 19";

            std::vector<double> single(x.size());
            // The scalar overloads must give the same bits as the vector paths.
            for (std::size_t i = 0; i < x.size(); ++i)
                single[i] = function == Function::log10   ? math.log10(x[i])
                            : function == Function::exp10 ? math.exp10(x[i])
                                                          : math.tanh(x[i]);
            EXPECT_EQ(bitsOf(single), expectedBits) << "one value at a time";
        }
    }
}

TEST(VectorMath, TheStandardLibrarySelectionCallsTheStandardFunctions)
{
    const VectorMath standard = VectorMath::standardLibrary();
    // The standard selection must equal std::log10, std::pow(10, -x) and std::tanh exactly, for
    // small, mid and large arguments.
    for (const double x : { 1e-12, 0.3, 2.5, 777.0 })
    {
        EXPECT_EQ(standard.log10(x), std::log10(x));
        EXPECT_EQ(standard.exp10(-x), std::pow(10.0, -x));
        EXPECT_EQ(standard.tanh(x), std::tanh(x));
    }
}

} // namespace
} // namespace tvo::dsp
