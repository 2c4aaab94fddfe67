/*
 * Turns a FilterEqConfig into eight biquad sections and evaluates their combined response.
 * detail::sanitize first caps frequencies for the rate and clamps gains, Q, slopes and shapes.
 * fillCoefficients then resets every slot to the identity and designs only the enabled cut filters
 * and non-zero bands into their fixed slots. filterEqTransfer runs that same fill and multiplies
 * each section's response at one point on the unit circle. validCoefficients separately checks a
 * single section for finite, bounded coefficients and poles inside the unit circle.
 */
#include "dsp/FilterEqDesign.h"

#include "dsp/FiniteOr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tvo::dsp
{
namespace
{
constexpr double kPi = std::numbers::pi;

// Frequencies stay below Nyquist with some room, and never below 20 Hz.
constexpr double kRateCapFraction = 0.475;
constexpr double kLowestCapHz = 20.0;
// The response is evaluated no closer to Nyquist than this.
constexpr double kHighestTransferFraction = 0.499;
// A non-finite frequency is drawn here.
constexpr double kFallbackTransferHz = 1000.0;

// A section whose normalising coefficient is this small (or not finite) is
// replaced by the identity; the same floor marks a vanishing denominator.
constexpr double kNormaliserFloor = 1e-24;
constexpr double kCoefficientLimit = 16.0;

constexpr double kGainLimitDb = 18.0;
constexpr double kLowestQ = 0.25;
constexpr double kHighestQ = 12.0;
constexpr double kLowestShelfSlope = 0.25;
constexpr double kHighestShelfSlope = 1.0;
constexpr double kMusicalQGrowthAtFullGain = 0.75;

constexpr std::uint32_t kCutSlopeCount = 4;

// Default settings, the source of every fallback value in the sanitising below.
const FilterEqConfig kDefaults {};

// Butterworth pole pairs: Q = 1 / (2 sin((2k + 1) pi / (2N))) for order N.
double butterworthQ(int order, int pair) noexcept
{
    // Worked values: order 2 gives Q ≈ 0.7071, order 3 pair 0 gives Q = 1, and order 4 gives pairs
    // ≈ 1.3066 and 0.5412.
    return 1.0 / (2.0 * std::sin((2.0 * pair + 1.0) * kPi / (2.0 * order)));
}

const double kSecondOrderQ = butterworthQ(2, 0);
const double kThirdOrderQ = butterworthQ(3, 0);
const double kFourthOrderFirstQ = butterworthQ(4, 0);
const double kFourthOrderSecondQ = butterworthQ(4, 1);

struct FrequencyRange
{
    double fallback;
    double lowest;
    double highest;
};

// Written so that a NaN rate cannot win against the floor.
double frequencyCap(double sampleRate) noexcept
{
    // Example: at 48 kHz the cap is 22800 Hz. At a 40 Hz rate the product is 19, so the floor of
    // 20 is returned.
    const double scaled = kRateCapFraction * sampleRate;
    return scaled > kLowestCapHz ? scaled : kLowestCapHz;
}

// The fallback is not capped, and the lower bound wins over the cap.
double sanitizeFrequency(double hz, const FrequencyRange& range, double cap) noexcept
{
    // Example at 48 kHz for the low-pass range 2000 .. 20000: NaN gives 18000, 500 gives 2000, and
    // 30000 gives min(22800, 20000) = 20000.
    if (!std::isfinite(hz))
        return range.fallback;
    if (hz < range.lowest)
        return range.lowest;
    return std::min(hz, std::min(cap, range.highest));
}

void sanitizeBand(EqBandConfig& band, const EqBandConfig& defaults, double lowestHz, double highestHz, double cap) noexcept
{
    band.frequencyHz = sanitizeFrequency(band.frequencyHz, { defaults.frequencyHz, lowestHz, highestHz }, cap);
    band.gainDb = std::clamp(finiteOr(band.gainDb, defaults.gainDb), -kGainLimitDb, kGainLimitDb);
    band.q = std::clamp(finiteOr(band.q, defaults.q), kLowestQ, kHighestQ);
    band.shelfSlope = std::clamp(finiteOr(band.shelfSlope, defaults.shelfSlope), kLowestShelfSlope, kHighestShelfSlope);
}

BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // The isfinite test is needed because a NaN a0 fails the < comparison and would otherwise
    // pass. Dividing by a0 scales the section so a0 is 1, which is why only five values are kept.
    if (!std::isfinite(a0) || std::abs(a0) < kNormaliserFloor)
        return kIdentityBiquad;
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

double angularFrequency(double hz, double sampleRate) noexcept
{
    return 2.0 * kPi * hz / sampleRate;
}

// Amplitude of a band: A = 10^(gain / 40).
double bandAmplitude(double gainDb) noexcept
{
    // Example: +6 dB gives A ≈ 1.413, the square root of the linear gain 1.995.
    return std::pow(10.0, gainDb / 40.0);
}

BiquadCoefficients designBell(const EqBandConfig& band, EqMode mode, double sampleRate) noexcept
{
    const double w0 = angularFrequency(band.frequencyHz, sampleRate);
    const double a = bandAmplitude(band.gainDb);
    // Numerator and denominator swap alpha * A and alpha / A. A cut (A < 1) therefore mirrors a
    // boost of the same size.
    const double alpha = std::sin(w0) / (2.0 * effectiveBellQ(band.q, band.gainDb, mode));
    const double c = std::cos(w0);
    return normalised(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
}

BiquadCoefficients designShelf(const EqBandConfig& band, bool highShelf, double sampleRate) noexcept
{
    const double w0 = angularFrequency(band.frequencyHz, sampleRate);
    const double a = bandAmplitude(band.gainDb);
    const double s = band.shelfSlope;
    // With slope 1 the radicand is exactly 2, giving alpha = sin(w0) / sqrt(2). Sanitising keeps
    // the slope in 0.25 .. 1, so the radicand stays positive.
    const double alpha = std::sin(w0) / 2.0 * std::sqrt((a + 1.0 / a) * (1.0 / s - 1.0) + 2.0);
    const double beta = 2.0 * std::sqrt(a) * alpha;
    const double c = std::cos(w0);

    if (highShelf)
        return normalised(a * ((a + 1.0) + (a - 1.0) * c + beta),
                          -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                          a * ((a + 1.0) + (a - 1.0) * c - beta),
                          (a + 1.0) - (a - 1.0) * c + beta,
                          2.0 * ((a - 1.0) - (a + 1.0) * c),
                          (a + 1.0) - (a - 1.0) * c - beta);

    return normalised(a * ((a + 1.0) - (a - 1.0) * c + beta),
                      2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                      a * ((a + 1.0) - (a - 1.0) * c - beta),
                      (a + 1.0) + (a - 1.0) * c + beta,
                      -2.0 * ((a - 1.0) + (a + 1.0) * c),
                      (a + 1.0) + (a - 1.0) * c - beta);
}

// The outer bands may be shelves; sanitising has already made the middle
// bands bells.
BiquadCoefficients designBand(std::size_t index, const EqBandConfig& band, EqMode mode, double sampleRate) noexcept
{
    const bool outerBand = index == 0 || index == kEqBandCount - 1;
    if (outerBand && band.shape == BandShape::shelf)
        return designShelf(band, index != 0, sampleRate);
    return designBell(band, mode, sampleRate);
}

// Bilinear first-order section; no guard is needed, 1 + K > 0 below Nyquist.
BiquadCoefficients designFirstOrder(bool highPass, double sampleRate, double hz) noexcept
{
    // Prewarped corner. At 48 kHz and 40 Hz, K ≈ 0.002618, so a1 = (K - 1) / (K + 1) ≈ -0.9948, a
    // pole just inside the unit circle.
    const double k = std::tan(kPi * hz / sampleRate);
    const double n = 1.0 / (1.0 + k);
    BiquadCoefficients section;
    section.b0 = highPass ? n : k * n;
    section.b1 = highPass ? -n : k * n;
    section.b2 = 0.0;
    section.a1 = (k - 1.0) * n;
    section.a2 = 0.0;
    return section;
}

BiquadCoefficients designSecondOrder(bool highPass, double sampleRate, double hz, double q) noexcept
{
    const double w0 = angularFrequency(hz, sampleRate);
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    if (highPass)
        return normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, a0, -2.0 * c, 1.0 - alpha);
    return normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, a0, -2.0 * c, 1.0 - alpha);
}

CutSlope sanitizeSlope(CutSlope slope) noexcept
{
    // Out-of-range values fall back to 12 dB/oct, including negative ones that the cast wraps to
    // large numbers.
    return static_cast<std::uint32_t>(slope) < kCutSlopeCount ? slope : CutSlope::db12;
}

void placeCut(BiquadBank& bank, std::size_t first, const std::array<BiquadCoefficients, 2>& cut) noexcept
{
    bank[first] = cut[0];
    bank[first + 1] = cut[1];
}
} // namespace

bool FilterEqConfig::isExactIdentity() const noexcept
{
    if (hpEnabled || lpEnabled)
        return false;
    return !eqEnabled || std::all_of(bands.begin(), bands.end(), [](const EqBandConfig& band) { return band.gainDb == 0.0; });
}

bool FilterEqConfig::hasNonZeroGain() const noexcept
{
    return eqEnabled && std::any_of(bands.begin(), bands.end(), [](const EqBandConfig& band) { return band.gainDb != 0.0; });
}

double effectiveBellQ(double q, double gainDb, EqMode mode) noexcept
{
    // Every band shares the same default Q.
    const double setQ = std::clamp(finiteOr(q, kDefaults.bands[1].q), kLowestQ, kHighestQ);
    if (mode != EqMode::musical)
        return setQ;
    // Only the size of the gain narrows the bell, so -12 and +12 dB give the same Q. A non-finite
    // gain counts as 0 dB. Example: Q 0.7 at 12 dB gives 0.7 * (1 + 0.75 * 12 / 18) = 1.05.
    const double gain = std::isfinite(gainDb) ? std::min(std::abs(gainDb), kGainLimitDb) : 0.0;
    return std::clamp(setQ * (1.0 + kMusicalQGrowthAtFullGain * gain / kGainLimitDb), kLowestQ, kHighestQ);
}

int slopeDbPerOctave(CutSlope slope) noexcept
{
    const auto index = static_cast<std::uint32_t>(slope);
    // Indices 0 .. 3 map to 6, 12, 18 and 24 dB/oct. Any other value reports 12, the same fallback
    // sanitizeSlope uses.
    return index < kCutSlopeCount ? 6 * static_cast<int>(index + 1) : 12;
}

std::complex<double> filterEqTransfer(const FilterEqConfig& config, double frequencyHz, double sampleRate) noexcept
{
    const std::complex<double> flat { 1.0, 0.0 };
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0)
        return flat;

    // The model designs from settings it has sanitised already; sanitising
    // here first as well keeps a capped fallback the same in both.
    const FilterEqConfig settings = detail::sanitize(config, sampleRate);
    if (settings.isExactIdentity())
        return flat;

    BiquadBank bank;
    detail::fillCoefficients(settings, sampleRate, bank);

    double hz = kFallbackTransferHz;
    if (std::isfinite(frequencyHz))
        hz = std::min(std::max(frequencyHz, 0.0), kHighestTransferFraction * sampleRate);

    const double omega = angularFrequency(hz, sampleRate);
    // z1 is z^-1 on the unit circle and z2 is z^-2. Each factor is therefore (b0 + b1 z^-1 + b2
    // z^-2) / (1 + a1 z^-1 + a2 z^-2).
    const std::complex<double> z1 { std::cos(omega), -std::sin(omega) };
    const std::complex<double> z2 = z1 * z1;

    std::complex<double> response = flat;
    for (const BiquadCoefficients& section : bank)
    {
        const std::complex<double> denominator = 1.0 + section.a1 * z1 + section.a2 * z2;
        if (std::abs(denominator) < kNormaliserFloor)
            response *= 0.0;
        else
            response *= (section.b0 + section.b1 * z1 + section.b2 * z2) / denominator;
    }
    return response;
}

namespace detail
{
FilterEqConfig sanitize(FilterEqConfig config, double sampleRate) noexcept
{
    const double cap = frequencyCap(sampleRate);
    config.hpHz = sanitizeFrequency(config.hpHz, { kDefaults.hpHz, 20.0, 500.0 }, cap);
    config.lpHz = sanitizeFrequency(config.lpHz, { kDefaults.lpHz, 2000.0, 20000.0 }, cap);
    config.hpSlope = sanitizeSlope(config.hpSlope);
    config.lpSlope = sanitizeSlope(config.lpSlope);
    config.mode = config.mode == EqMode::musical ? EqMode::musical : EqMode::precision;

    // Each band is clamped into its own range (low, low-mid, high-mid, high) and then under the
    // rate cap.
    constexpr std::array<std::array<double, 2>, kEqBandCount> bandRanges {{
        { 20.0, 500.0 },
        { 80.0, 3000.0 },
        { 400.0, 12000.0 },
        { 1500.0, 20000.0 },
    }};
    for (std::size_t i = 0; i < kEqBandCount; ++i)
        sanitizeBand(config.bands[i], kDefaults.bands[i], bandRanges[i][0], bandRanges[i][1], cap);

    // Middle bands become bells whatever shape they held. Outer bands keep shelf and turn any
    // other value, valid or not, into bell.
    for (std::size_t i = 1; i + 1 < kEqBandCount; ++i)
        config.bands[i].shape = BandShape::bell;
    for (const std::size_t outer : { std::size_t { 0 }, kEqBandCount - 1 })
        if (config.bands[outer].shape != BandShape::shelf)
            config.bands[outer].shape = BandShape::bell;
    return config;
}

void fillCoefficients(const FilterEqConfig& config, double sampleRate, BiquadBank& bank) noexcept
{
    // Sanitising again matters for non-finite frequencies. The first pass returns an uncapped
    // fallback and this pass caps it: a NaN low-pass at 8 kHz becomes 18000, then 3800 Hz.
    const FilterEqConfig settings = sanitize(config, sampleRate);
    // Resetting every slot first means disabled cuts, a disabled equaliser and 0 dB bands leave no
    // sections behind from an earlier fill.
    bank.fill(kIdentityBiquad);

    if (settings.hpEnabled)
        placeCut(bank, kHighPassFirstSection, designCut(true, sampleRate, settings.hpHz, settings.hpSlope));
    if (settings.lpEnabled)
        placeCut(bank, kLowPassFirstSection, designCut(false, sampleRate, settings.lpHz, settings.lpSlope));
    if (!settings.eqEnabled)
        return;

    for (std::size_t i = 0; i < kEqBandCount; ++i)
    {
        // Exactly 0 dB is an exact identity, whatever the shape.
        if (settings.bands[i].gainDb != 0.0)
            bank[kFirstBandSection + i] = designBand(i, settings.bands[i], settings.mode, sampleRate);
    }
}

std::array<BiquadCoefficients, 2> designCut(bool highPass, double sampleRate, double cornerHz, CutSlope slope) noexcept
{
    std::array<BiquadCoefficients, 2> sections { kIdentityBiquad, kIdentityBiquad };
    switch (slope)
    {
    case CutSlope::db6:
        sections[0] = designFirstOrder(highPass, sampleRate, cornerHz);
        break;
    case CutSlope::db18:
        // A first-order section followed by a Q = 1 pair together form a third-order Butterworth.
        sections[0] = designFirstOrder(highPass, sampleRate, cornerHz);
        sections[1] = designSecondOrder(highPass, sampleRate, cornerHz, kThirdOrderQ);
        break;
    case CutSlope::db24:
        sections[0] = designSecondOrder(highPass, sampleRate, cornerHz, kFourthOrderFirstQ);
        sections[1] = designSecondOrder(highPass, sampleRate, cornerHz, kFourthOrderSecondQ);
        break;
    // db12, and any value not listed above, uses one Butterworth pair with Q ≈ 0.7071.
    default:
        sections[0] = designSecondOrder(highPass, sampleRate, cornerHz, kSecondOrderQ);
        break;
    }
    return sections;
}

bool validCoefficients(const BiquadCoefficients& c) noexcept
{
    for (const double value : { c.b0, c.b1, c.b2, c.a1, c.a2 })
        if (!std::isfinite(value) || std::abs(value) >= kCoefficientLimit)
            return false;

    // Poles: the roots of z^2 + a1 z + a2.
    const std::complex<double> root = std::sqrt(std::complex<double>(c.a1 * c.a1 - 4.0 * c.a2, 0.0));
    return std::abs((-c.a1 + root) / 2.0) < 1.0 && std::abs((-c.a1 - root) / 2.0) < 1.0;
}
} // namespace detail

} // namespace tvo::dsp
