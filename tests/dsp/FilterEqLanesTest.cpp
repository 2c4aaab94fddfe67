/*
 * Checks each instruction-set variant of the lane-parallel filter kernel against a scalar
 * reference written here. Each lane runs a chain of biquad steps, some of them pass-through.
 * During a transition a second chain runs on the same input and is crossfaded in after a warm-up.
 * Chains come from real designs with random starting states, and the inputs carry infinities, NaN,
 * -0, a tiny value and silence. Both the output samples and the states left behind must match the
 * reference bit for bit.
 */
#include "dsp/FilterEqLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tvo::dsp
{
namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One section or one identity at rest, lane by lane, written the plain way.
double plainStep(const FilterEqSectionLanes& step, std::size_t lane, double x, double& s1, double& s2)
{
    // A pass-through step turns non-finite input into 0 and adds 0.0 so that -0 leaves as +0; its
    // states are not touched.
    if (step.passThrough)
        return std::isfinite(x) ? x + 0.0 : 0.0;
    // Transposed direct form II: y uses the first state, then both states are advanced from the
    // same x and y.
    const double y = step.b0[lane] * x + s1;
    const double n1 = step.b1[lane] * x - step.a1[lane] * y + s2;
    const double n2 = step.b2[lane] * x - step.a2[lane] * y;
    // A non-finite output or state clears both states and outputs 0, so one NaN or infinity cannot
    // persist in the section.
    if (!std::isfinite(y) || !std::isfinite(n1) || !std::isfinite(n2))
    {
        s1 = s2 = 0.0;
        return 0.0;
    }
    // States below 1e-25 in magnitude are flushed to zero, which the silent stretch of input
    // drives them towards.
    s1 = std::abs(n1) < 1e-25 ? 0.0 : n1;
    s2 = std::abs(n2) < 1e-25 ? 0.0 : n2;
    return y;
}

// The run written out the plain way, one lane and one sample at a time.
template <typename T>
void plainRun(FilterEqLaneRun<T>& run)
{
    for (std::size_t lane = 0; lane < run.lanes; ++lane)
    {
        // The counters are copied per lane, so every lane walks the same warm-up and fade, and the
        // run's own counters are left unchanged.
        std::size_t warmup = run.warmupRemaining;
        std::size_t fade = run.fadeRemaining;
        for (std::size_t i = 0; i < run.samples; ++i)
        {
            const double x = static_cast<double>(run.io[lane][i]);
            double y = x;
            for (std::size_t k = 0; k < run.audible->count; ++k)
            {
                auto& step = run.audible->steps[k];
                y = plainStep(step, lane, y, step.s1[lane], step.s2[lane]);
            }
            if (run.incoming != nullptr)
            {
                // The incoming chain filters the original input, not the audible output.
                double p = x;
                for (std::size_t k = 0; k < run.incoming->count; ++k)
                {
                    auto& step = run.incoming->steps[k];
                    p = plainStep(step, lane, p, step.s1[lane], step.s2[lane]);
                }
                // During warm-up the incoming chain only settles its states, and the output stays
                // fully audible.
                if (warmup > 0)
                {
                    --warmup;
                }
                else
                {
                    // t rises as fade counts down. With transitionLength 13 and fade 4, t = 1 -
                    // 4/13 = 9/13; fade 0 would give t = 1, the incoming chain alone.
                    const double t = 1.0 - static_cast<double>(fade) / static_cast<double>(run.transitionLength);
                    y = y * (1.0 - t) + p * t;
                    --fade;
                }
            }
            // The work is done in double, and the result is rounded to T once per sample.
            run.io[lane][i] = static_cast<T>(y);
        }
    }
}

// Real designs, a different one in each lane, with identity steps at the
// start, in the middle and at the end; `shift` moves the pattern.
FilterEqSectionChain chainOf(std::size_t shift, std::mt19937& random)
{
    FilterEqConfig config;
    config.hpEnabled = true;
    config.hpSlope = CutSlope::db18;
    config.lpEnabled = true;
    config.lpSlope = CutSlope::db24;
    config.bands[1].gainDb = 6.0;
    config.bands[3].gainDb = -9.0;
    std::uniform_real_distribution<double> state(-0.3, 0.3);

    std::array<BiquadBank, kFilterEqMaxLanes> banks;
    for (std::size_t lane = 0; lane < kFilterEqMaxLanes; ++lane)
    {
        // The lanes differ in coefficients: lane 0 gets a 40 Hz high-pass and a 300 Hz band 1,
        // lane 1 gets 70 Hz and 500 Hz, and so on, so coefficients read from the wrong lane would
        // show in the output.
        config.hpHz = 40.0 + 30.0 * static_cast<double>(lane);
        config.bands[1].frequencyHz = 300.0 + 200.0 * static_cast<double>(lane);
        detail::fillCoefficients(config, 96000.0, banks[lane]);
    }
    // Shift s reads the pattern from position s, giving 7 - s steps. Step k takes section k of
    // each bank, so the section at a pass-through position goes unused.
    const std::array<bool, 7> pattern { true, false, false, true, false, false, true };
    FilterEqSectionChain chain {};
    for (std::size_t k = 0; k + shift < pattern.size(); ++k)
    {
        FilterEqSectionLanes& step = chain.steps[chain.count++];
        step.passThrough = pattern[k + shift];
        if (step.passThrough)
            continue;
        for (std::size_t lane = 0; lane < kFilterEqMaxLanes; ++lane)
        {
            const BiquadCoefficients& s = banks[lane][k];
            step.b0[lane] = s.b0;
            step.b1[lane] = s.b1;
            step.b2[lane] = s.b2;
            step.a1[lane] = s.a1;
            step.a2[lane] = s.a2;
            // Non-zero starting states in ±0.3 make the carried state shape the first outputs, so
            // a kernel that ignored or reset it would differ.
            step.s1[lane] = state(random);
            step.s2[lane] = state(random);
        }
    }
    return chain;
}

// Noise with the awkward values in it: both infinities, NaN, -0, a value too
// small to keep, a stretch of silence long enough for the states to flush.
std::vector<double> awkwardInput(std::size_t length, std::mt19937& random)
{
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> signal(length);
    for (double& x : signal)
        x = uniform(random);
    const std::array<double, 5> awkward { inf, -inf, nan, -0.0, 1e-300 };
    // Awkward values go to samples 5, 42, 79, 116 and 153 when the signal is long enough.
    for (std::size_t i = 0; i < awkward.size() && 37 * i + 5 < length; ++i)
        signal[37 * i + 5] = awkward[i];
    // Up to 1500 zeros from the middle; in 2500 samples these are samples 1250 to 2499.
    for (std::size_t i = length / 2; i < length && i < length / 2 + 1500; ++i)
        signal[i] = 0.0;
    return signal;
}

template <typename T>
void expectVariantsMatchPlainRuns()
{
    // Lengths run from empty through small odd remainders up to 2500, which is long enough for the
    // states to flush.
    const std::size_t lengths[] { 0, 1, 2, 3, 5, 6, 40, 2500 };
    // A fixed seed makes every run draw the same chains and signals.
    std::mt19937 random(5);
    for (const auto level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
    {
        // Variants the processor cannot run are skipped.
        if (!isSupported(level))
            continue;
        const FilterEqLanesFunction<T> lanesFunction = filterEqLanesFor<T>(level);
        for (std::size_t lanes = 1; lanes <= kFilterEqMaxLanes; ++lanes)
            for (const std::size_t length : lengths)
                for (const bool transition : { false, true })
                    for (std::size_t shift = 0; shift < 3; ++shift)
                    {
                        SCOPED_TRACE("level " + std::to_string(static_cast<int>(level)) + ", lanes "
                                     + std::to_string(lanes) + ", length " + std::to_string(length)
                                     + (transition ? ", transition" : "") + ", shift " + std::to_string(shift));
                        FilterEqSectionChain audible = chainOf(shift, random);
                        // Shifts s and 2 - s give chains of 7 - s and 5 + s steps, so the two
                        // chains differ in length except at s = 1.
                        FilterEqSectionChain incoming = chainOf(2 - shift, random);
                        // Separate copies are needed, since both runs advance the states they are
                        // given.
                        FilterEqSectionChain plainAudible = audible;
                        FilterEqSectionChain plainIncoming = incoming;

                        // One spare sample per lane shows that nothing is written past the run.
                        std::vector<std::vector<T>> signals(lanes), plainSignals(lanes);
                        for (std::size_t lane = 0; lane < lanes; ++lane)
                        {
                            for (const double x : awkwardInput(length + 1, random))
                                signals[lane].push_back(static_cast<T>(x));
                            plainSignals[lane] = signals[lane];
                        }
                        FilterEqLaneRun<T> run;
                        FilterEqLaneRun<T> plain;
                        for (std::size_t lane = 0; lane < lanes; ++lane)
                        {
                            run.io[lane] = signals[lane].data();
                            plain.io[lane] = plainSignals[lane].data();
                        }
                        for (FilterEqLaneRun<T>* r : { &run, &plain })
                        {
                            r->lanes = lanes;
                            r->samples = length;
                            // A third of the run is warm-up and the rest fades. transitionLength
                            // exceeds the run by 7, so the fade is still partial at the last
                            // sample.
                            r->warmupRemaining = length / 3;
                            r->fadeRemaining = length - length / 3;
                            r->transitionLength = length + 7;
                        }
                        run.audible = &audible;
                        plain.audible = &plainAudible;
                        run.incoming = transition ? &incoming : nullptr;
                        plain.incoming = transition ? &plainIncoming : nullptr;

                        lanesFunction(run);
                        plainRun(plain);

                        // Comparing bit patterns tells -0 from +0 and catches any rounding
                        // difference. i reaches length to check that the spare sample was left
                        // unchanged.
                        for (std::size_t lane = 0; lane < lanes; ++lane)
                            for (std::size_t i = 0; i <= length; ++i)
                                ASSERT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(signals[lane][i])),
                                          std::bit_cast<std::uint64_t>(static_cast<double>(plainSignals[lane][i])))
                                    << "lane " << lane << ", sample " << i;
                        // States are compared too, including the incoming chain's when no
                        // transition ran; in that case both copies must be left as they started.
                        for (const auto& [chain, plainChain] : { std::pair { &audible, &plainAudible },
                                                                 std::pair { &incoming, &plainIncoming } })
                            for (std::size_t k = 0; k < chain->count; ++k)
                                for (std::size_t lane = 0; lane < lanes; ++lane)
                                {
                                    EXPECT_EQ(std::bit_cast<std::uint64_t>(chain->steps[k].s1[lane]),
                                              std::bit_cast<std::uint64_t>(plainChain->steps[k].s1[lane]));
                                    EXPECT_EQ(std::bit_cast<std::uint64_t>(chain->steps[k].s2[lane]),
                                              std::bit_cast<std::uint64_t>(plainChain->steps[k].s2[lane]));
                                }
                    }
    }
}

// Every instruction-set variant, one to four lanes, runs shorter and longer
// than the chain, steady and during a transition: outputs and the states left
// behind equal the plain sections bit for bit.
TEST(FilterEqLanes, EveryVariantMatchesThePlainSectionsBitForBit)
{
    expectVariantsMatchPlainRuns<double>();
    expectVariantsMatchPlainRuns<float>();
}
} // namespace
} // namespace tvo::dsp
