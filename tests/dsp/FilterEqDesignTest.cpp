/*
 * Checks the filter and EQ design layer. The tests cover sanitising per sample rate, the effective
 * bell Q, and the validity test that sections must pass. They also check that every legal setting
 * designs only valid sections. The frequency response must match independent analogue prototypes
 * taken through bilinear prewarping: bells, low and high shelves, and Butterworth cuts of orders 1
 * to 4. Further checks cover how the response handles bad rates and frequencies, the identity
 * predicates, and that designing and evaluating allocate nothing.
 */
#include "dsp/FilterEqDesign.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tvo::dsp
{
namespace
{
using Complex = std::complex<double>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pi = std::numbers::pi;

// The rates the common-rate chain can run at, from 8 kHz x 4 to 384 kHz x 2.
const std::vector<double> commonRates { 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 352800.0, 384000.0, 768000.0 };

// EQ enabled with default bands; the neutral-transfer test expects this to give a response of
// exactly 1.
FilterEqConfig flatConfig()
{
    FilterEqConfig config;
    config.eqEnabled = true;
    return config;
}

// --- Independent references: the analogue prototypes behind the designs,
// evaluated through the bilinear frequency warping, prewarped at f0.

Complex warpedJw(double hz, double f0, double rate)
{
    // Bilinear prewarping maps a frequency to tan(pi·hz/rate)/tan(pi·f0/rate) on the prototype's
    // normalised axis, so hz equal to f0 lands exactly on s = j.
    return { 0.0, std::tan(pi * hz / rate) / std::tan(pi * f0 / rate) };
}

Complex analogueBell(Complex s, double gainDb, double q)
{
    // With a = 10^(gain/40), at s = j the numerator reduces to j·a/q and the denominator to
    // j/(a·q), so |H| = a², exactly the gain in dB. For example, 18 dB gives a² = 10^0.9.
    const double a = std::pow(10.0, gainDb / 40.0);
    return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
}

Complex analogueShelf(Complex s, double gainDb, double slope, bool high)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    // Equals sqrt(a)/Q with 1/Q taken from the shelf slope; at slope 1 the root is sqrt(2). At s =
    // j both the low and high forms reduce to magnitude a, half the shelf gain in dB, which the
    // corner check relies on.
    const double sqrtAOverQ = std::sqrt(a) * std::sqrt((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
    if (high)
        return a * (a * s * s + sqrtAOverQ * s + 1.0) / (s * s + sqrtAOverQ * s + a);
    return a * (s * s + sqrtAOverQ * s + a) / (a * s * s + sqrtAOverQ * s + 1.0);
}

// |H|^2 of a bilinear Butterworth filter of the given order.
double butterworthMagnitude(bool highPass, int order, double hz, double corner, double rate)
{
    // The warped frequency ratio, inverted for a high-pass, gives 1/sqrt(1 + ratio^(2·order)).
    // That is sqrt(0.5) at the corner for every order, and 1/sqrt(257) at ratio 2 with order 4.
    double ratio = std::tan(pi * hz / rate) / std::tan(pi * corner / rate);
    if (highPass)
        ratio = 1.0 / ratio;
    return 1.0 / std::sqrt(1.0 + std::pow(ratio, 2.0 * order));
}

double toDb(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

double capped(double hz, double rate)
{
    // The tests expect designs to be capped at 0.475 of the rate. At 32 kHz that is 15200 Hz,
    // below the 18000 Hz fallback and the 20 kHz band bound; at 44.1 kHz it is 20947.5 Hz, above
    // both.
    return std::min(hz, 0.475 * rate);
}

// Evaluation points around f0, kept inside the range the transfer reports.
std::vector<double> probesAround(double f0, double rate)
{
    std::vector<double> probes;
    // Factors 0.1 to 10 of f0, dropping any at or above 0.499 of the rate. For f0 = 20000 Hz at
    // 44.1 kHz this keeps 2000, 10000 and 20000 Hz and drops 40000 and 200000 Hz.
    for (const double factor : { 0.1, 0.5, 1.0, 2.0, 10.0 })
        if (factor * f0 < 0.499 * rate)
            probes.push_back(factor * f0);
    return probes;
}

// Direct-form coefficients lose some precision when f0 is a tiny fraction of
// the rate (20 Hz at 768 kHz); 1e-6 is still far below any design mistake.
constexpr double relativeTolerance = 1e-6;

void expectClose(Complex actual, Complex expected, const std::string& where)
{
    // The 1e-12 floor matters where the expected value is near zero, such as deep in a cut
    // filter's stop band, where a purely relative bound would demand exact agreement.
    EXPECT_LE(std::abs(actual - expected), relativeTolerance * std::abs(expected) + 1e-12)
        << where << " got " << actual << " expected " << expected;
}

struct BandRange
{
    std::size_t index;
    double lowest;
    double highest;
};

// Bands 0 and 3 are the outer bands that may be shelves; bands 1 and 2 stay bells, as the shape
// tests expect. The lower ends of 20 and 80 Hz and the upper end of 20000 Hz match the clamps the
// sanitising test expects.
const std::vector<BandRange> bandRanges { { 0, 20.0, 500.0 }, { 1, 80.0, 3000.0 }, { 2, 400.0, 12000.0 }, { 3, 1500.0, 20000.0 } };

TEST(FilterEqDesign, SanitisingFallsBackClampsAndCapsPerRate)
{
    // Each case edits one field of a default config, sanitises it at one rate and reads back one
    // field.
    struct Case
    {
        const char* what;
        double rate;
        std::function<void(FilterEqConfig&)> edit;
        std::function<double(const FilterEqConfig&)> field;
        double expected;
    };
    const auto hp = [](const FilterEqConfig& c) { return c.hpHz; };
    const auto lp = [](const FilterEqConfig& c) { return c.lpHz; };
    const auto highBand = [](const FilterEqConfig& c) { return c.bands[3].frequencyHz; };
    // Caps: 18000 Hz at 32 kHz exceeds 0.475 × 32000 = 15200 and is cut to it. At 44.1 kHz a 20000
    // Hz band keeps its bound. Non-finite fallbacks are 40 Hz for the high-pass, 0 dB gain, Q 0.7
    // and slope 0.7. Clamps are 20 to 500 Hz for the high-pass, -18 dB gain, Q 0.25 and slope 1 at
    // the ends tested.
    const std::vector<Case> cases {
        { "lp capped at 32 kHz", 32000.0, [](auto& c) { c.lpHz = 18000.0; }, lp, 15200.0 },
        { "high band capped at 32 kHz", 32000.0, [](auto& c) { c.bands[3].frequencyHz = 20000.0; }, highBand, 15200.0 },
        { "high band keeps its bound at 44.1 kHz", 44100.0, [](auto& c) { c.bands[3].frequencyHz = 20000.0; }, highBand, 20000.0 },
        { "NaN lp takes the uncapped fallback", 32000.0, [](auto& c) { c.lpHz = nan; }, lp, 18000.0 },
        { "NaN hp falls back", 48000.0, [](auto& c) { c.hpHz = nan; }, hp, 40.0 },
        { "hp below its range", 48000.0, [](auto& c) { c.hpHz = 10.0; }, hp, 20.0 },
        { "hp above its range", 48000.0, [](auto& c) { c.hpHz = 800.0; }, hp, 500.0 },
        { "low-mid below its range", 48000.0, [](auto& c) { c.bands[1].frequencyHz = 50.0; }, [](const auto& c) { return c.bands[1].frequencyHz; }, 80.0 },
        { "infinite gain falls back to 0", 48000.0, [](auto& c) { c.bands[2].gainDb = inf; }, [](const auto& c) { return c.bands[2].gainDb; }, 0.0 },
        { "gain clamped", 48000.0, [](auto& c) { c.bands[0].gainDb = -40.0; }, [](const auto& c) { return c.bands[0].gainDb; }, -18.0 },
        { "NaN Q falls back", 48000.0, [](auto& c) { c.bands[1].q = nan; }, [](const auto& c) { return c.bands[1].q; }, 0.7 },
        { "Q clamped", 48000.0, [](auto& c) { c.bands[1].q = 0.01; }, [](const auto& c) { return c.bands[1].q; }, 0.25 },
        { "shelf slope clamped", 48000.0, [](auto& c) { c.bands[3].shelfSlope = 3.0; }, [](const auto& c) { return c.bands[3].shelfSlope; }, 1.0 },
        { "NaN shelf slope falls back", 48000.0, [](auto& c) { c.bands[0].shelfSlope = -nan; }, [](const auto& c) { return c.bands[0].shelfSlope; }, 0.7 },
        // The 20 Hz floor of the cap must hold for a NaN rate too.
        { "NaN rate caps at 20 Hz", nan, [](auto& c) { c.lpHz = 18000.0; }, lp, 20.0 },
        { "NaN rate caps hp at 20 Hz", nan, [](auto& c) { c.hpHz = 300.0; }, hp, 20.0 },
    };
    for (const Case& c : cases)
    {
        FilterEqConfig config;
        c.edit(config);
        // Fields are compared exactly, so a clamp or fallback must land on the bound itself.
        EXPECT_EQ(c.field(detail::sanitize(config, c.rate)), c.expected) << c.what;
    }

    // One pass leaves a NaN low-pass at its uncapped 18000 Hz fallback; sanitising that result
    // again at 32 kHz applies the 15200 Hz cap.
    FilterEqConfig fallback;
    fallback.lpHz = nan;
    EXPECT_EQ(detail::sanitize(detail::sanitize(fallback, 32000.0), 32000.0).lpHz, 15200.0) << "second pass caps the fallback";
}

TEST(FilterEqDesign, SanitisingFixesEnumerations)
{
    // Out-of-range enum values fall back: both slopes to 12 dB, the mode to precision and the
    // shapes to bell. A shelf asked for on a middle band also becomes a bell, while band 3 keeps
    // its shelf.
    FilterEqConfig config;
    config.hpSlope = static_cast<CutSlope>(7);
    config.lpSlope = static_cast<CutSlope>(-1);
    config.mode = static_cast<EqMode>(2);
    config.bands[0].shape = static_cast<BandShape>(5);
    config.bands[1].shape = BandShape::shelf;
    config.bands[2].shape = static_cast<BandShape>(-3);
    config.bands[3].shape = BandShape::shelf;

    const FilterEqConfig s = detail::sanitize(config, 48000.0);
    EXPECT_EQ(s.hpSlope, CutSlope::db12);
    EXPECT_EQ(s.lpSlope, CutSlope::db12);
    EXPECT_EQ(s.mode, EqMode::precision);
    EXPECT_EQ(s.bands[0].shape, BandShape::bell);
    EXPECT_EQ(s.bands[1].shape, BandShape::bell);
    EXPECT_EQ(s.bands[2].shape, BandShape::bell);
    EXPECT_EQ(s.bands[3].shape, BandShape::shelf);

    // A valid musical mode survives, so the precision result above comes from the fallback and not
    // from ignoring the field.
    config.mode = EqMode::musical;
    EXPECT_EQ(detail::sanitize(config, 48000.0).mode, EqMode::musical);
}

TEST(FilterEqDesign, EffectiveBellQAndSlopes)
{
    struct Case
    {
        double q;
        double gainDb;
        EqMode mode;
        double expected;
    };
    // Musical mode scales Q by 1 + 0.75·|gain|/18: gain 18 gives 1.75 and gain -9 gives 1.375.
    // Gain -30 also gives 1.75, so the gain is limited to 18. Q 8 at 18 dB would be 14 and is
    // capped at 12. A NaN gain leaves Q unchanged, and precision only clamps it (20 to 12, NaN to
    // 0.7). Q 0.1 under an unknown mode ends at the 0.25 floor.
    const std::vector<Case> cases {
        { 1.0, 18.0, EqMode::musical, 1.75 },
        { 1.0, -30.0, EqMode::musical, 1.75 },
        { 8.0, 18.0, EqMode::musical, 12.0 },
        { 0.7, -9.0, EqMode::musical, 0.7 * 1.375 },
        { 2.0, nan, EqMode::musical, 2.0 },
        { 20.0, 6.0, EqMode::precision, 12.0 },
        { nan, 0.0, EqMode::precision, 0.7 },
        { 0.1, 18.0, static_cast<EqMode>(2), 0.25 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(effectiveBellQ(c.q, c.gainDb, c.mode), c.expected) << c.q << " " << c.gainDb;

    // Each order adds 6 dB per octave, and unknown enum values read as 12.
    EXPECT_EQ(slopeDbPerOctave(CutSlope::db6), 6);
    EXPECT_EQ(slopeDbPerOctave(CutSlope::db18), 18);
    EXPECT_EQ(slopeDbPerOctave(CutSlope::db24), 24);
    EXPECT_EQ(slopeDbPerOctave(static_cast<CutSlope>(9)), 12);
    EXPECT_EQ(slopeDbPerOctave(static_cast<CutSlope>(-1)), 12);
}

TEST(FilterEqDesign, ValidityRejectsUnstableHugeAndNonFiniteSections)
{
    // Every coefficient must be finite and below 16 in magnitude, and poles on or outside the unit
    // circle are rejected. a2 = 1 puts a complex pair on the circle, and a1 = -2, a2 = 1 gives a
    // double pole at 1. a1 = 0.5, a2 = -1.2 gives real poles near 0.874 and -1.374.
    const std::vector<BiquadCoefficients> rejected {
        { 1.0, 0.0, 0.0, 0.0, 1.0 },  // poles on the unit circle
        { 16.0, 0.0, 0.0, 0.0, 0.0 }, // coefficient too large
        { 1.0, -16.0, 0.0, 0.0, 0.0 },
        { nan, 0.0, 0.0, 0.0, 0.0 },
        { 1.0, 0.0, 0.0, inf, 0.0 },
        { 1.0, 0.0, 0.0, -2.0, 1.0 },  // double pole at z = 1
        { 1.0, 0.0, 0.0, -1.0, 0.0 },  // real pole at z = 1
        { 1.0, 0.0, 0.0, 0.5, -1.2 },  // real pole outside
        { 1.0, 0.0, 0.0, 0.0, 1.0001 }, // complex pair outside
    };
    for (const BiquadCoefficients& c : rejected)
        EXPECT_FALSE(detail::validCoefficients(c)) << c.b0 << " " << c.b1 << " " << c.a1 << " " << c.a2;

    // Accepted limits: coefficients of 15.99, a pole pair just inside the circle near z = 1 from
    // a2 = 0.99995, and real poles at ±0.99995 from a2 = -0.9999.
    const std::vector<BiquadCoefficients> accepted {
        kIdentityBiquad,
        { 15.99, -15.99, 0.0, 0.0, 0.0 },
        { 1.0, 0.0, 0.0, -1.9999, 0.99995 },
        { 1.0, 0.0, 0.0, 0.0, -0.9999 },
    };
    for (const BiquadCoefficients& c : accepted)
        EXPECT_TRUE(detail::validCoefficients(c)) << c.b0 << " " << c.a1 << " " << c.a2;
}

// What the editor draws must be what the model runs: the model drops sections
// that fail validity, so no legal setting may produce one.
TEST(FilterEqDesign, EveryLegalDesignIsValid)
{
    // The sweep crosses every rate with range ends, extreme and tiny gains, Q, slope, shape, mode
    // and cut order, 3072 configs in all, and checks every section of each bank.
    std::size_t designs = 0;
    for (const double rate : commonRates)
        for (const int corner : { 0, 1 })
            for (const double gain : { -18.0, 1e-9, 18.0 })
                for (const double q : { 0.25, 12.0 })
                    for (const double slope : { 0.25, 1.0 })
                        for (const BandShape shape : { BandShape::shelf, BandShape::bell })
                            for (const EqMode mode : { EqMode::precision, EqMode::musical })
                                for (const CutSlope cut : { CutSlope::db6, CutSlope::db12, CutSlope::db18, CutSlope::db24 })
                                {
                                    FilterEqConfig config;
                                    config.hpEnabled = config.lpEnabled = config.eqEnabled = true;
                                    // Corner 0 puts every frequency at the bottom of its range and
                                    // the low-pass at 2000 Hz; corner 1 puts them all at the top.
                                    config.hpHz = corner == 0 ? 20.0 : 500.0;
                                    config.lpHz = corner == 0 ? 2000.0 : 20000.0;
                                    config.hpSlope = config.lpSlope = cut;
                                    config.mode = mode;
                                    for (const BandRange& range : bandRanges)
                                        config.bands[range.index] = { corner == 0 ? range.lowest : range.highest, gain, q, slope, shape };

                                    BiquadBank bank;
                                    detail::fillCoefficients(config, rate, bank);
                                    for (std::size_t j = 0; j < bank.size(); ++j)
                                    {
                                        ++designs;
                                        EXPECT_TRUE(detail::validCoefficients(bank[j]))
                                            << "rate " << rate << " section " << j << " corner " << corner << " gain " << gain
                                            << " q " << q << " slope " << slope;
                                    }
                                }
    // The count shows the loops ran and the banks were not empty.
    EXPECT_GT(designs, 10000u);
}

TEST(FilterEqDesign, BellsMatchTheAnaloguePrototype)
{
    for (const double rate : commonRates)
        for (const BandRange& range : bandRanges)
            for (const double f0 : { range.lowest, std::sqrt(range.lowest * range.highest), range.highest })
                for (const double gain : { -18.0, -6.5, 0.5, 18.0 })
                    for (const double q : { 0.25, 0.7, 12.0 })
                        for (const EqMode mode : { EqMode::precision, EqMode::musical })
                        {
                            FilterEqConfig config = flatConfig();
                            config.mode = mode;
                            config.bands[range.index] = { f0, gain, q, 0.7, BandShape::bell };

                            // Mirrors the musical-mode Q that effectiveBellQ is expected to give.
                            // For example, Q 0.7 at -6.5 dB becomes 0.7 × (1 + 0.75 × 6.5/18) ≈
                            // 0.8896.
                            const double designedQ = mode == EqMode::musical
                                ? std::min(12.0, q * (1.0 + 0.75 * std::abs(gain) / 18.0))
                                : q;
                            // The prototype is prewarped at the capped centre, since a 20 kHz band
                            // at 32 kHz is designed at 15200 Hz.
                            const double centre = capped(f0, rate);
                            for (const double hz : probesAround(centre, rate))
                                expectClose(filterEqTransfer(config, hz, rate),
                                            analogueBell(warpedJw(hz, centre, rate), gain, designedQ),
                                            "bell " + std::to_string(rate) + " " + std::to_string(hz));

                            // At its centre a bell has exactly its gain.
                            EXPECT_NEAR(toDb(std::abs(filterEqTransfer(config, centre, rate))), gain, 1e-7);
                        }
}

TEST(FilterEqDesign, ShelvesMatchTheAnaloguePrototype)
{
    for (const double rate : commonRates)
        for (const BandRange& range : { bandRanges.front(), bandRanges.back() })
            for (const double f0 : { range.lowest, std::sqrt(range.lowest * range.highest), range.highest })
                for (const double gain : { -18.0, -3.0, 0.5, 18.0 })
                    for (const double slope : { 0.25, 0.7, 1.0 })
                    {
                        // The last band is the high shelf and the first the low shelf; Q 4 is set
                        // only to show that shelves ignore Q.
                        const bool high = range.index == 3;
                        FilterEqConfig config = flatConfig();
                        config.mode = EqMode::musical; // must not matter for shelves
                        config.bands[range.index] = { f0, gain, 4.0, slope, BandShape::shelf };

                        const double corner = capped(f0, rate);
                        for (const double hz : probesAround(corner, rate))
                            expectClose(filterEqTransfer(config, hz, rate),
                                        analogueShelf(warpedJw(hz, corner, rate), gain, slope, high),
                                        "shelf " + std::to_string(rate) + " " + std::to_string(hz));

                        // At its corner a shelf has half its gain in dB.
                        EXPECT_NEAR(toDb(std::abs(filterEqTransfer(config, corner, rate))), gain / 2.0, 1e-7);
                    }
}

TEST(FilterEqDesign, CutFiltersAreButterworthPrewarpedAtTheCorner)
{
    struct Cut
    {
        bool highPass;
        double cornerHz;
    };
    const std::vector<Cut> cuts { { true, 20.0 }, { true, 120.0 }, { true, 500.0 }, { false, 2000.0 }, { false, 9000.0 }, { false, 20000.0 } };
    // toDb(sqrt(0.5)) ≈ -3.0103 dB, the Butterworth corner level for every order.
    const double cornerDb = toDb(std::sqrt(0.5));

    for (const double rate : commonRates)
        for (const Cut& cut : cuts)
            for (const CutSlope slope : { CutSlope::db6, CutSlope::db12, CutSlope::db18, CutSlope::db24 })
            {
                FilterEqConfig config;
                // With the EQ off, only the chosen cut filter shapes the response.
                config.eqEnabled = false;
                (cut.highPass ? config.hpEnabled : config.lpEnabled) = true;
                (cut.highPass ? config.hpHz : config.lpHz) = cut.cornerHz;
                (cut.highPass ? config.hpSlope : config.lpSlope) = slope;

                // The enum's value plus one is taken as the order, so db6 to db24 are orders 1 to
                // 4, in line with 6 dB per octave per order.
                const int order = static_cast<int>(slope) + 1;
                const double corner = capped(cut.cornerHz, rate);
                EXPECT_NEAR(toDb(std::abs(filterEqTransfer(config, corner, rate))), cornerDb, 1e-7)
                    << "rate " << rate << " corner " << corner << " order " << order;
                for (const double hz : probesAround(corner, rate))
                {
                    const double expected = butterworthMagnitude(cut.highPass, order, hz, corner, rate);
                    EXPECT_NEAR(std::abs(filterEqTransfer(config, hz, rate)), expected, relativeTolerance * expected + 1e-12)
                        << "rate " << rate << " corner " << corner << " order " << order << " at " << hz;
                }
            }

    // A first-order high-pass must give exactly zero at DC, and a negative frequency reads as 0
    // Hz.
    FilterEqConfig firstOrderHighPass;
    firstOrderHighPass.hpEnabled = true;
    firstOrderHighPass.hpSlope = CutSlope::db6;
    EXPECT_EQ(std::abs(filterEqTransfer(firstOrderHighPass, 0.0, 48000.0)), 0.0);
    EXPECT_EQ(std::abs(filterEqTransfer(firstOrderHighPass, -5.0, 48000.0)), 0.0);
}

TEST(FilterEqDesign, TransferOfNeutralSettingsAndBadArgumentsIsFlatOrHeld)
{
    FilterEqConfig neutral = flatConfig();
    neutral.mode = EqMode::musical;
    neutral.bands[1].q = 12.0;
    neutral.hpHz = nan; // off, so it does not matter
    // Must be exactly 1 + 0j even with a narrow musical Q on a zero-gain band, so zero gain has to
    // design identity sections rather than near-identity ones.
    EXPECT_EQ(filterEqTransfer(neutral, 1234.0, 48000.0), Complex(1.0, 0.0));

    FilterEqConfig boosted = flatConfig();
    boosted.bands[2].gainDb = 6.0;
    boosted.lpEnabled = true;
    // Zero, negative, NaN and infinite rates give a flat response instead of a failure.
    for (const double rate : { 0.0, -48000.0, nan, inf })
        EXPECT_EQ(filterEqTransfer(boosted, 1000.0, rate), Complex(1.0, 0.0)) << rate;

    // Non-finite frequencies read as 1000 Hz and negative ones as 0 Hz. Anything above 0.499 of
    // the rate reads as that limit, so 30000 Hz at 48 kHz reads as 23952 Hz.
    EXPECT_EQ(filterEqTransfer(boosted, nan, 48000.0), filterEqTransfer(boosted, 1000.0, 48000.0));
    EXPECT_EQ(filterEqTransfer(boosted, -inf, 48000.0), filterEqTransfer(boosted, 1000.0, 48000.0));
    EXPECT_EQ(filterEqTransfer(boosted, -20.0, 48000.0), filterEqTransfer(boosted, 0.0, 48000.0));
    EXPECT_EQ(filterEqTransfer(boosted, 30000.0, 48000.0), filterEqTransfer(boosted, 0.499 * 48000.0, 48000.0));

    // A fallback is capped before it is designed, as the model does.
    FilterEqConfig fallback;
    // At 32 kHz a NaN low-pass must design exactly like a 15200 Hz one.
    fallback.lpEnabled = true;
    fallback.lpHz = nan;
    FilterEqConfig atCap = fallback;
    atCap.lpHz = 15200.0;
    EXPECT_EQ(filterEqTransfer(fallback, 9000.0, 32000.0), filterEqTransfer(atCap, 9000.0, 32000.0));
}

TEST(FilterEqDesign, ShapesAndModesFallBackAsDesigned)
{
    const double rate = 48000.0;
    // The responses are compared with exact equality at five frequencies, so two configs match
    // only when their responses agree bit for bit.
    const auto sameCurve = [rate](const FilterEqConfig& a, const FilterEqConfig& b) {
        for (const double hz : { 30.0, 200.0, 1000.0, 5000.0, 15000.0 })
            if (filterEqTransfer(a, hz, rate) != filterEqTransfer(b, hz, rate))
                return false;
        return true;
    };

    FilterEqConfig bell = flatConfig();
    bell.bands[1] = { 600.0, 5.0, 2.0, 0.7, BandShape::bell };
    FilterEqConfig shelfAsked = bell;
    shelfAsked.bands[1].shape = BandShape::shelf;
    EXPECT_TRUE(sameCurve(bell, shelfAsked)) << "a middle band is always a bell";

    FilterEqConfig lowBell = flatConfig();
    lowBell.bands[0] = { 200.0, -4.0, 1.5, 0.7, BandShape::bell };
    FilterEqConfig oddShape = lowBell;
    oddShape.bands[0].shape = static_cast<BandShape>(5);
    EXPECT_TRUE(sameCurve(lowBell, oddShape));
    FilterEqConfig lowShelf = lowBell;
    lowShelf.bands[0].shape = BandShape::shelf;
    EXPECT_FALSE(sameCurve(lowBell, lowShelf));

    FilterEqConfig oddMode = bell;
    oddMode.bands[1].gainDb = 12.0;
    FilterEqConfig precision = oddMode;
    // An unknown mode designs like precision; at 12 dB musical mode would have raised Q, so the
    // match rules out the musical path.
    oddMode.mode = static_cast<EqMode>(2);
    EXPECT_TRUE(sameCurve(oddMode, precision));

    FilterEqConfig oddSlope;
    oddSlope.hpEnabled = true;
    oddSlope.hpSlope = static_cast<CutSlope>(7);
    FilterEqConfig twelve = oddSlope;
    twelve.hpSlope = CutSlope::db12;
    EXPECT_TRUE(sameCurve(oddSlope, twelve));
}

TEST(FilterEqDesign, ZeroGainIsAnExactIdentitySectionAndATinyGainIsNot)
{
    // Both signs of zero must give the exact identity section for each band, while 1e-9 dB must
    // give a real section, so the zero test is exact and not a tolerance. The check starts at
    // kFirstBandSection, skipping the sections ahead of the bands.
    for (const BandShape shape : { BandShape::shelf, BandShape::bell })
        for (const EqMode mode : { EqMode::precision, EqMode::musical })
            for (const double gain : { 0.0, -0.0, 1e-9 })
            {
                FilterEqConfig config = flatConfig();
                config.mode = mode;
                for (auto& band : config.bands)
                    band = { band.frequencyHz, gain, 9.0, 0.3, shape };
                BiquadBank bank;
                detail::fillCoefficients(config, 48000.0, bank);
                for (std::size_t j = kFirstBandSection; j < bank.size(); ++j)
                    EXPECT_EQ(bank[j] == kIdentityBiquad, gain == 0.0) << "section " << j << " gain " << gain;
            }
}

TEST(FilterEqDesign, IdentityPredicatesOfAConfig)
{
    struct Case
    {
        const char* what;
        std::function<void(FilterEqConfig&)> edit;
        bool identity;
        bool nonZeroGain;
    };
    // Any enabled cut breaks exact identity, even with a NaN frequency. A NaN gain counts as a
    // non-zero gain, and with the EQ off the band gains count for neither predicate.
    const std::vector<Case> cases {
        { "defaults", [](auto&) {}, true, false },
        { "all gains 0, Musical, narrow Q", [](auto& c) { c.mode = EqMode::musical; c.bands[2].q = 12.0; }, true, false },
        { "high-pass on", [](auto& c) { c.hpEnabled = true; c.hpHz = nan; }, false, false },
        { "low-pass on", [](auto& c) { c.lpEnabled = true; }, false, false },
        { "a gain", [](auto& c) { c.bands[3].gainDb = -0.5; }, false, true },
        { "a NaN gain", [](auto& c) { c.bands[0].gainDb = nan; }, false, true },
        { "a gain with the EQ off", [](auto& c) { c.bands[1].gainDb = 3.0; c.eqEnabled = false; }, true, false },
        { "a gain and a cut", [](auto& c) { c.bands[1].gainDb = 3.0; c.lpEnabled = true; }, false, true },
    };
    for (const Case& c : cases)
    {
        FilterEqConfig config;
        c.edit(config);
        EXPECT_EQ(config.isExactIdentity(), c.identity) << c.what;
        EXPECT_EQ(config.hasNonZeroGain(), c.nonZeroGain) << c.what;
    }
}

TEST(FilterEqDesign, DesignsAndTransfersAllocateNothing)
{
    FilterEqConfig config;
    config.hpEnabled = config.lpEnabled = true;
    config.hpSlope = CutSlope::db18;
    for (auto& band : config.bands)
        band.gainDb = 4.0;

    BiquadBank bank;
    // Everything from here to the checks is counted: filling the coefficients at 384 kHz and one
    // transfer must make no heap allocation and take no lock.
    tvo::test::AllocationScope scope;
    detail::fillCoefficients(config, 384000.0, bank);
    const Complex response = filterEqTransfer(config, 1000.0, 384000.0);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
    EXPECT_TRUE(std::isfinite(response.real()));
}
} // namespace
} // namespace tvo::dsp
