/*
 * Runs the detector and gain stages of one or two compressors with equal settings, each detector
 * in its own lane of a double vector. compressorLanesFor hands out the SSE2 or AVX2 entry point,
 * and both call runModels. runModels copies every model's filter, mean-square, reduction and
 * programme state into lanes and works through the run one 64-sample stretch at a time. Each
 * stretch goes through the detector levels, then the curve, then the smoothing, then the gain
 * applied in place to the model's io. The intermediate values sit in StretchBuffers, and the state
 * goes back to each model's CompressorLaneState only at the end of the run.
 */
#include "dsp/CompressorLanes.h"

#include "dsp/DoubleVector.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace tvo::dsp
{
namespace
{
// The per-sample code's constants, which every lane repeats.
constexpr double kDetectorInputLimit = 1e150;
// Floor for the logarithm's argument, so silence gives log10 of 1e-12 (-240 dB, the floor) instead
// of minus infinity.
constexpr double kSilentMagnitude = 1e-12;
constexpr double kLevelFloorDb = -240.0;
constexpr double kLevelCeilingDb = 6400.0;
// With programme release, a lane's own reduction never falls below 0.3 of its programme level.
constexpr double kProgrammeHoldShare = 0.3;
// Below this, a smoothed value whose target is exactly 0 snaps to 0 instead of decaying forever.
constexpr double kSettledDb = 1e-12;
constexpr double kLargestFloat = std::numeric_limits<float>::max();
constexpr double kLargestDouble = std::numeric_limits<double>::max();

// Samples per stretch; StretchBuffers is sized for this length times the widest lane count.
constexpr std::size_t kStretch = 64;

using simd::anyOf;
using simd::lanesOf;
using simd::load;
using simd::MaskOf;
using simd::select;
using simd::splat;
using simd::store;

template <std::size_t Lanes>
using Vector = simd::DoubleVector<Lanes>;

// v where it is finite, else 0 (v * 0 is NaN exactly where v is not finite).
template <typename V>
[[gnu::always_inline]] inline V finiteOrZero(V v)
{
    const V probe = v * V {};
    return select(probe == probe, v, V {});
}

template <typename V>
[[gnu::always_inline]] inline V magnitude(V v)
{
    // Clears the sign bit of each lane, so -2.5 gives 2.5 and -0.0 gives 0.0. The broadcast mask
    // keeps every other bit.
    return std::bit_cast<V>(std::bit_cast<MaskOf<V>>(v) & (MaskOf<V> {} + 0x7fffffffffffffffLL));
}

// std::max(a, b) and std::min(a, b), lane by lane.
template <typename V>
[[gnu::always_inline]] inline V maxOf(V a, V b)
{
    // Same operand order as std::max: a comparison with NaN is false, so a NaN in a is returned
    // and a NaN in b yields a.
    return select(a < b, b, a);
}

template <typename V>
[[gnu::always_inline]] inline V minOf(V a, V b)
{
    // Mirrors std::min in the same way: a is returned unless b is strictly smaller.
    return select(b < a, b, a);
}

template <typename V>
[[gnu::always_inline]] inline V squareRoot(V v)
{
    // One lane uses the scalar root and two lanes the SSE2 packed root; four lanes are split into
    // two pairs, each taken through the two-lane form, then joined.
    if constexpr (lanesOf<V> == 1)
        return V { __builtin_sqrt(v[0]) };
    else if constexpr (lanesOf<V> == 2)
        return __builtin_ia32_sqrtpd(v);
    else
        return __builtin_shufflevector(squareRoot(__builtin_shufflevector(v, v, 0, 1)),
                                       squareRoot(__builtin_shufflevector(v, v, 2, 3)), 0, 1, 2, 3);
}

// The channel lanes' pairs, one lane each: std::max(channel 0, channel 1).
template <typename V>
[[gnu::always_inline]] inline auto louderOfPairs(V v)
{
    // Four lanes [c0, c1, d0, d1] give [max(c0, c1), max(d0, d1)]; two lanes give a single lane.
    if constexpr (lanesOf<V> == 2)
        return maxOf(Vector<1> { v[0] }, Vector<1> { v[1] });
    else
        return maxOf(__builtin_shufflevector(v, v, 0, 2), __builtin_shufflevector(v, v, 1, 3));
}

// Each linked lane for both channel lanes of its compressor.
template <typename V, typename H>
[[gnu::always_inline]] inline V forBothChannels(H linked)
{
    // Linked lane m fills channel lanes 2m and 2m + 1, so [p, q] becomes [p, p, q, q].
    if constexpr (lanesOf<V> == 2)
        return splat<V>(linked[0]);
    else
        return __builtin_shufflevector(linked, linked, 0, 0, 1, 1);
}

// dynamics::smoothTowardsDb, lane by lane.
template <typename V>
[[gnu::always_inline]] inline V smoothTowards(V state, V target, V coefficient)
{
    // One-pole step: with coefficient 0.9, state 1 and target 0, next is 0.9. The snap to 0
    // happens only when the target is exactly 0.
    const V next = coefficient * state + (1.0 - coefficient) * target;
    return select((next < kSettledDb) & (target == 0.0), V {}, next);
}

// Whole vectors of V, then the rest one lane at a time.
template <typename V, typename Step>
[[gnu::always_inline]] inline void forEachVector(std::size_t count, Step&& step)
{
    // With four lanes and a count of 6, index 0 runs as one vector, and indices 4 and 5 run as
    // single lanes.
    std::size_t i = 0;
    for (; i + lanesOf<V> <= count; i += lanesOf<V>)
        step.template operator()<V>(i);
    for (; i < count; ++i)
        step.template operator()<Vector<1>>(i);
}

// The static curve of a level whose log10 is known, or 0 for a level
// certainly below the knee: CompressorCurve::attenuationDbInRange after
// levelDbOf, without a branch. A knee of 0 needs no form of its own: its
// half-width is 0, and the outer two forms give the same values.
template <typename V>
[[gnu::always_inline]] inline V curveTarget(V level, V log10Level, const CompressorLaneSettings& s)
{
    V levelDb = 20.0 * log10Level;
    // A non-finite level in dB, from an infinite or NaN level, becomes the floor before clamping.
    levelDb = select((levelDb * V {}) == (levelDb * V {}), levelDb, splat<V>(kLevelFloorDb));
    levelDb = select(levelDb < kLevelFloorDb, splat<V>(kLevelFloorDb), levelDb);
    levelDb = select(kLevelCeilingDb < levelDb, splat<V>(kLevelCeilingDb), levelDb);

    // Example with threshold -20, knee 6, slope 0.5: a level of -20 dB is 0 dB over and gets
    // 0.5·9/12 = 0.375 dB. At 3 dB over, both the knee form and the line give 1.5.
    const V over = levelDb - s.thresholdDb;
    const double halfKnee = s.kneeDb / 2.0;
    const V inKnee = s.slope * (over + halfKnee) * (over + halfKnee) / (2.0 * s.kneeDb);
    const V curve = select(over <= -halfKnee, V {}, select(over >= halfKnee, s.slope * over, inKnee));
    // This matches the stretch shortcut: where the logarithms are skipped, every target would be 0
    // here anyway.
    return select(level < s.certainlyBelowLevel, V {}, curve);
}

// Makeup may push a sample past the largest finite value of the output type;
// it is held there with its sign instead.
template <typename T, typename V>
[[gnu::always_inline]] inline V scaledWithinRange(V x, V factor)
{
    // When no lane's factor exceeds 1, a finite sample cannot leave the range, so the check is
    // skipped.
    constexpr double largest = std::is_same_v<T, float> ? kLargestFloat : kLargestDouble;
    const auto boosted = factor > 1.0;
    if (!anyOf(boosted))
        return x * factor;
    // Takes the sign bit of x and ORs in the bits of the largest value, giving ±largest.
    const V held = std::bit_cast<V>((std::bit_cast<MaskOf<V>>(x) & (MaskOf<V> {} + std::numeric_limits<std::int64_t>::min()))
                                    | std::bit_cast<MaskOf<V>>(splat<V>(largest)));
    // Float example: x = 3e38 with factor 2 is over 3.4e38 / 2, so it is held at the largest float
    // with its own sign.
    return select(boosted & (magnitude(x) > largest / factor), held, x * factor);
}

// The per-stretch values, sample after sample: lane l of sample j at
// j * width + l, the linked lanes after all channel lanes.
struct StretchBuffers
{
    // The channel arrays hold up to 4 lanes per sample. levels and logarithms also hold up to 2
    // linked lanes, so they need 6.
    std::array<double, kStretch * 4> input;
    std::array<double, kStretch * 6> levels;
    std::array<double, kStretch * 6> logarithms;
    std::array<double, kStretch * 4> reductions;
    std::array<double, kStretch * 4> gains;
};

// The models first .. first + V's width / 2 - 1 of a run.
template <typename V, typename T>
[[gnu::always_inline]] inline void runModels(CompressorLaneRun<T>& run, std::size_t first, const VectorMath& math)
{
    constexpr std::size_t width = lanesOf<V>;
    constexpr std::size_t models = width / 2;
    using H = Vector<models>;
    const CompressorLaneSettings& s = run.settings;

    std::array<T*, width> io;
    std::array<const T*, width> detector;
    // Stays true only when every detector pointer equals its io pointer; the separate detector
    // read is then skipped.
    bool internal = true;
    V highPass, meanSquare, reduction, programme;
    H linkedMeanSquare, linkedReduction, linkedProgramme;
    for (std::size_t m = 0; m < models; ++m)
    {
        CompressorLaneModel<T>& model = run.models[first + m];
        for (std::size_t c = 0; c < 2; ++c)
        {
            const std::size_t l = 2 * m + c;
            io[l] = model.io[c];
            detector[l] = model.detector[c];
            internal = internal && detector[l] == io[l];
            highPass[l] = model.state->highPass[c];
            meanSquare[l] = model.state->meanSquare[c];
            reduction[l] = model.state->reductionDb[c];
            programme[l] = model.state->programmeDb[c];
        }
        linkedMeanSquare[m] = model.state->meanSquare[2];
        linkedReduction[m] = model.state->reductionDb[2];
        linkedProgramme[m] = model.state->programmeDb[2];
        // Reset here, and set from the run's largest reduction at the end.
        model.largestReductionDb = 0.0;
    }

    const V limit = splat<V>(kDetectorInputLimit);
    // At exactly 1 the blend is skipped, so e is the high-passed value without the rounding that d
    // + 1·(hp - d) could add.
    const bool highPassFull = s.highPassEnabled == 1.0;
    const double rmsComplement = 1.0 - s.rmsCoefficient;
    V largest {};
    // Left uninitialised; each pass reads only the first entries that the earlier pass wrote for
    // this stretch.
    StretchBuffers b;

    for (std::size_t start = 0; start < run.samples; start += kStretch)
    {
        const std::size_t length = std::min(kStretch, run.samples - start);
        // The linked lanes start after all channel lanes of the stretch, at 256 for a full stretch
        // with four lanes.
        const std::size_t linkedAt = length * width;

        // highPassedMagnitude and detectorLevel for every detector.
        for (std::size_t j = 0; j < length; ++j)
        {
            V x;
            for (std::size_t l = 0; l < width; ++l)
                x[l] = static_cast<double>(io[l][start + j]);
            // The stored input is what gets written back, so a non-finite sample leaves the run as
            // 0.
            x = finiteOrZero(x);
            store(b.input.data() + j * width, x);
            V in = x;
            if (!internal)
                for (std::size_t l = 0; l < width; ++l)
                    in[l] = static_cast<double>(detector[l][start + j]);

            const V probe = in * V {};
            // NaN becomes 0, and the rest is clamped to ±1e150, so the square in the mean square
            // (at most 1e300) stays finite.
            const V d = select(probe == probe, minOf(maxOf(in, -limit), limit), V {});
            // Trapezoidal one-pole low-pass whose state advances by 2v; the high-passed signal is
            // the input minus the low-passed value.
            const V v = (d - highPass) * s.highPassCoefficient;
            const V lowPassed = highPass + v;
            highPass = lowPassed + v;
            const V highPassed = d - lowPassed;
            const V e = highPassFull ? highPassed : d + s.highPassEnabled * (highPassed - d);
            const V channelMagnitude = minOf(magnitude(e), limit);
            const H linkedMagnitude = louderOfPairs(channelMagnitude);

            // The mean squares advance for every sample, even when the detector uses peaks, so
            // switching to RMS later finds a running state.
            meanSquare = s.rmsCoefficient * meanSquare + rmsComplement * channelMagnitude * channelMagnitude;
            linkedMeanSquare
                = s.rmsCoefficient * linkedMeanSquare + rmsComplement * linkedMagnitude * linkedMagnitude;
            // Stores mean squares here; their roots are taken in the vectorised pass that follows.
            store(b.levels.data() + j * width, s.rmsDetector ? meanSquare : channelMagnitude);
            store(b.levels.data() + linkedAt + j * models, s.rmsDetector ? linkedMeanSquare : linkedMagnitude);
        }

        // The curve, with the logarithms of levels no lower than the silent
        // magnitude; a stretch whose levels all lie below the knee needs none.
        const std::size_t levelCount = linkedAt + length * models;
        bool curveReached = false;
        forEachVector<V>(levelCount, [&]<typename U>(std::size_t i) {
            U level = load<U>(b.levels.data() + i);
            if (s.rmsDetector)
                level = squareRoot(level);
            store(b.levels.data() + i, level);
            store(b.logarithms.data() + i, maxOf(level, splat<U>(kSilentMagnitude)));
            // Any lane at or above the certain-below level means the curve must be evaluated for
            // the whole stretch.
            curveReached = curveReached || anyOf(~(level < s.certainlyBelowLevel));
        });
        if (curveReached)
        {
            // A single call turns every floored level of the stretch into its log10, in place.
            math.log10(b.logarithms.data(), b.logarithms.data(), levelCount);
            forEachVector<V>(levelCount, [&]<typename U>(std::size_t i) {
                store(b.logarithms.data() + i,
                      curveTarget(load<U>(b.levels.data() + i), load<U>(b.logarithms.data() + i), s));
            });
        }
        else
        {
            // Every level is certainly below the knee, so every target is 0, as curveTarget would
            // give.
            std::fill_n(b.logarithms.data(), levelCount, 0.0);
        }
        // The logarithms buffer now holds the curve targets.
        const double* targets = b.logarithms.data();

        // smoothReduction, appliedAttenuation and the channels' reductions.
        for (std::size_t j = 0; j < length; ++j)
        {
            const V target = load<V>(targets + j * width);
            const H linkedTarget = load<H>(targets + linkedAt + j * models);
            reduction = smoothTowards(reduction, target,
                                      select(target > reduction, splat<V>(s.attackCoefficient),
                                             splat<V>(s.releaseCoefficient)));
            programme = smoothTowards(programme, reduction,
                                      select(reduction > programme, splat<V>(s.programmeRiseCoefficient),
                                             splat<V>(s.programmeFallCoefficient)));
            linkedReduction = smoothTowards(linkedReduction, linkedTarget,
                                            select(linkedTarget > linkedReduction, splat<H>(s.attackCoefficient),
                                                   splat<H>(s.releaseCoefficient)));
            linkedProgramme = smoothTowards(linkedProgramme, linkedReduction,
                                            select(linkedReduction > linkedProgramme,
                                                   splat<H>(s.programmeRiseCoefficient),
                                                   splat<H>(s.programmeFallCoefficient)));

            // Example: own reduction 2 dB with programme 10 dB gives max(2, 3) = 3 dB.
            const V own = s.programmeRelease ? maxOf(reduction, kProgrammeHoldShare * programme) : reduction;
            const H linked = s.programmeRelease ? maxOf(linkedReduction, kProgrammeHoldShare * linkedProgramme)
                                                : linkedReduction;
            const V linkedForChannels = forBothChannels<V>(linked);
            // Own 4 dB, linked 6 dB and link 0.5 give 5 dB; link 0 keeps the own reduction, and
            // link 1 takes the linked one.
            const V channelReduction = s.linkedOnly ? linkedForChannels : (linkedForChannels - own) * s.link + own;
            store(b.reductions.data() + j * width, channelReduction);
            // Linked-only needs one gain per model, which halves the exp10 work; forBothChannels
            // spreads it over the lanes later.
            if (s.linkedOnly)
                store(b.gains.data() + j * models, (s.makeupDb - linked) / 20.0);
            else
                store(b.gains.data() + j * width, (s.makeupDb - channelReduction) / 20.0);
        }

        // The gains: ten to (makeup - reduction) / 20 where a reduction or
        // makeup is heard, mixed with the dry signal by the wet share.
        const bool gained = s.wet != 0.0 && (s.makeupDb != 0.0 || [&] {
            for (std::size_t i = 0; i < length * width; ++i)
                if (b.reductions[i] != 0.0)
                    return true;
            return false;
        }());
        if (gained)
            math.exp10(b.gains.data(), b.gains.data(), length * (s.linkedOnly ? models : width));
        for (std::size_t j = 0; j < length; ++j)
        {
            const V channelReduction = load<V>(b.reductions.data() + j * width);
            largest = maxOf(largest, channelReduction);
            V y = load<V>(b.input.data() + j * width);
            if (gained)
            {
                const V gain = s.linkedOnly ? forBothChannels<V>(load<H>(b.gains.data() + j * models))
                                            : load<V>(b.gains.data() + j * width);
                // Lanes with no reduction and no makeup keep their sample bit for bit. Elsewhere,
                // gain 0.5 with wet 0.5 gives a factor of 0.75.
                const auto applies = (channelReduction != 0.0) | (splat<V>(s.makeupDb) != 0.0);
                y = select(applies, scaledWithinRange<T>(y, gain * s.wet + (1.0 - s.wet)), y);
            }
            // A mono model's second lane repeats its first, to the bit.
            for (std::size_t l = 0; l < width; ++l)
                io[l][start + j] = static_cast<T>(y[l]);
        }
        // Overwritten by each stretch, so after the final one it holds the run's last sample.
        const V last = load<V>(b.reductions.data() + (length - 1) * width);
        for (std::size_t m = 0; m < models; ++m)
            run.models[first + m].lastReductionDb = { last[2 * m], last[2 * m + 1] };
    }

    // State goes back to the models only here, so their CompressorLaneState must not be read
    // during the run.
    for (std::size_t m = 0; m < models; ++m)
    {
        CompressorLaneModel<T>& model = run.models[first + m];
        for (std::size_t c = 0; c < 2; ++c)
        {
            const std::size_t l = 2 * m + c;
            model.state->highPass[c] = highPass[l];
            model.state->meanSquare[c] = meanSquare[l];
            model.state->reductionDb[c] = reduction[l];
            model.state->programmeDb[c] = programme[l];
        }
        model.state->meanSquare[2] = linkedMeanSquare[m];
        model.state->reductionDb[2] = linkedReduction[m];
        model.state->programmeDb[2] = linkedProgramme[m];
        // largest starts at 0, so this is never negative.
        model.largestReductionDb = std::max(largest[2 * m], largest[2 * m + 1]);
    }
}

// SSE2, which every x86-64 processor has: one compressor at a time.
template <typename T>
void compressorLanesBaseline(CompressorLaneRun<T>& run, const VectorMath& math) noexcept
{
    // Two lanes per model, with no shared four-lane pass.
    for (std::size_t m = 0; m < run.modelCount; ++m)
        runModels<Vector<2>>(run, m, math);
}

template <typename T>
__attribute__((target("avx2"))) void compressorLanesAvx2(CompressorLaneRun<T>& run, const VectorMath& math) noexcept
{
    // Four lanes are filled only when two models share the run.
    if (run.modelCount == 1)
        runModels<Vector<2>>(run, 0, math);
    else
        runModels<Vector<4>>(run, 0, math);
}
} // namespace

template <typename T>
CompressorLanesFunction<T> compressorLanesFor(SimdLevel level) noexcept
{
    // Any level other than baseline gets the AVX2 variant.
    return level == SimdLevel::baseline ? compressorLanesBaseline<T> : compressorLanesAvx2<T>;
}

// Float and double are the only sample types instantiated.
template CompressorLanesFunction<float> compressorLanesFor<float>(SimdLevel) noexcept;
template CompressorLanesFunction<double> compressorLanesFor<double>(SimdLevel) noexcept;

} // namespace tvo::dsp
