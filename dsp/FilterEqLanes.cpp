#include "dsp/FilterEqLanes.h"

#include "dsp/DoubleVector.h"

#include <algorithm>
#include <limits>

namespace tvo::dsp
{
namespace
{
using Pair = simd::DoubleVector<2>;
using Quad = simd::DoubleVector<4>;

// States below this are flushed to exactly 0, long before they turn denormal.
constexpr double kStateFloor = 1e-25;
constexpr double kLargest = std::numeric_limits<double>::max();

template <typename V>
struct Section
{
    V b0, b1, b2, a1, a2;
    V s1, s2;
};

// A chain as it runs: the sections that compute, and whether identity
// sections at rest come before or after them. Identity sections between two
// computing ones change nothing: they only ever receive a finite value, and
// turning -0 into +0 there changes no later result, since the states a
// section adds are never -0.
template <typename V>
struct Chain
{
    Section<V> sections[kFilterEqSectionCount];
    std::size_t count = 0;
    bool passFirst = false;
    bool passLast = false;
};

// Masks are vectors of the same type, all bits set in the lanes where they
// hold. The two-lane forms are spelt with the SSE2 builtins, which keep them
// in vector registers; the four-lane forms only ever run with AVX2.
template <typename V>
using BitsOf = simd::MaskOf<V>;

[[gnu::always_inline]] inline Pair bitAnd(Pair a, Pair b)
{
    return __builtin_ia32_andpd(a, b);
}

[[gnu::always_inline]] inline Quad bitAnd(Quad a, Quad b)
{
    return __builtin_bit_cast(Quad, __builtin_bit_cast(BitsOf<Quad>, a) & __builtin_bit_cast(BitsOf<Quad>, b));
}

// a <= b, false where either is NaN.
[[gnu::always_inline]] inline Pair atMost(Pair a, Pair b)
{
    return __builtin_ia32_cmplepd(a, b);
}

[[gnu::always_inline]] inline Quad atMost(Quad a, Quad b)
{
    return __builtin_bit_cast(Quad, a <= b);
}

// |v|, by clearing the sign bit.
template <typename V>
[[gnu::always_inline]] inline V magnitude(V v)
{
    return bitAnd(v, __builtin_bit_cast(V, BitsOf<V> {} + 0x7fffffffffffffffLL));
}

// An identity section at rest: a non-finite input becomes 0, and x + 0 turns
// -0 into +0. x * 0 is NaN exactly where x is not finite.
template <typename V>
[[gnu::always_inline]] inline V passOn(V x)
{
    const V probe = x * V {};
    return bitAnd(x + V {}, atMost(probe, probe));
}

// One section, lane by lane, without a branch: whether a lane clears (y, s1
// or s2 not finite; y is finite whenever s1 is) and whether a state is
// flushed become masks.
template <typename V>
[[gnu::always_inline]] inline V tick(Section<V>& section, V x)
{
    const V y = section.b0 * x + section.s1;
    const V s1 = section.b1 * x - section.a1 * y + section.s2;
    const V s2 = section.b2 * x - section.a2 * y;
    const V m1 = magnitude(s1);
    const V m2 = magnitude(s2);
    const V largest = simd::splat<V>(kLargest);
    const V floor = simd::splat<V>(kStateFloor);
    const V finite = bitAnd(atMost(m1, largest), atMost(m2, largest));
    section.s1 = bitAnd(s1, bitAnd(finite, atMost(floor, m1)));
    section.s2 = bitAnd(s2, bitAnd(finite, atMost(floor, m2)));
    return bitAnd(y, finite);
}

template <typename V>
[[gnu::always_inline]] inline V throughChain(Chain<V>& chain, V x)
{
    if (chain.passFirst)
        x = passOn(x);
    for (std::size_t k = 0; k < chain.count; ++k)
        x = tick(chain.sections[k], x);
    return chain.passLast ? passOn(x) : x;
}

// Vector lane l takes lane source[l] of the run.
template <std::size_t Width>
using LaneSources = std::array<std::size_t, Width>;

template <typename V>
[[gnu::always_inline]] inline V gather(const FilterEqSectionLanes::Lanes& values, const LaneSources<simd::lanesOf<V>>& source)
{
    V v;
    for (std::size_t l = 0; l < simd::lanesOf<V>; ++l)
        v[l] = values[source[l]];
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void load(const FilterEqSectionChain& steps, const LaneSources<simd::lanesOf<V>>& source,
                                        Chain<V>& chain)
{
    chain.count = 0;
    chain.passFirst = steps.count > 0 && steps.steps[0].passThrough;
    chain.passLast = steps.count > 1 && steps.steps[steps.count - 1].passThrough;
    for (std::size_t k = 0; k < steps.count; ++k)
    {
        const FilterEqSectionLanes& s = steps.steps[k];
        if (!s.passThrough)
            chain.sections[chain.count++] = { gather<V>(s.b0, source), gather<V>(s.b1, source),
                                              gather<V>(s.b2, source), gather<V>(s.a1, source),
                                              gather<V>(s.a2, source), gather<V>(s.s1, source),
                                              gather<V>(s.s2, source) };
    }
}

template <typename V>
[[gnu::always_inline]] inline void store(const Chain<V>& chain, std::size_t first, std::size_t written,
                                         FilterEqSectionChain& steps)
{
    std::size_t k = 0;
    for (FilterEqSectionLanes& s : steps.steps)
    {
        if (&s == steps.steps.data() + steps.count)
            break;
        if (s.passThrough)
            continue;
        for (std::size_t l = 0; l < written; ++l)
        {
            s.s1[first + l] = chain.sections[k].s1[l];
            s.s2[first + l] = chain.sections[k].s2[l];
        }
        ++k;
    }
}

// The lanes' sample i as a vector, and back.
template <typename V, typename T>
[[gnu::always_inline]] inline V read(const std::array<T*, simd::lanesOf<V>>& io, std::size_t i)
{
    V x;
    for (std::size_t l = 0; l < simd::lanesOf<V>; ++l)
        x[l] = static_cast<double>(io[l][i]);
    return x;
}

template <typename V, typename T>
[[gnu::always_inline]] inline void write(const std::array<T*, simd::lanesOf<V>>& io, std::size_t written, std::size_t i, V y)
{
    for (std::size_t l = 0; l < written; ++l)
        io[l][i] = static_cast<T>(y[l]);
}

template <typename V, typename T>
[[gnu::always_inline]] inline V chainInput(const Chain<V>& chain, const std::array<T*, simd::lanesOf<V>>& io, std::size_t i)
{
    return chain.passFirst ? passOn(read<V>(io, i)) : read<V>(io, i);
}

template <typename V, typename T>
[[gnu::always_inline]] inline void chainOutput(const Chain<V>& chain, const std::array<T*, simd::lanesOf<V>>& io,
                                               std::size_t written, std::size_t i, V y)
{
    write(io, written, i, chain.passLast ? passOn(y) : y);
}

// A steady run, as a wavefront: in step t, section k works on sample t - k,
// so the sections of one step are independent of each other and the
// processor can overlap them; each section still sees its samples in order.
// The number of sections is a constant here, so that states and the values
// between sections can stay in registers.
template <std::size_t Sections, typename V, typename T>
[[gnu::always_inline]] inline void runWavefront(Chain<V>& chain, const std::array<T*, simd::lanesOf<V>>& io,
                                                std::size_t written, std::size_t samples)
{
    Section<V> sections[Sections];
    for (std::size_t k = 0; k < Sections; ++k)
        sections[k] = chain.sections[k];

    // inputs[k]: what section k takes in the next step.
    V inputs[Sections + 1];
    std::size_t t = 0;
    // Filling: sections 0 .. t only.
    for (; t < Sections - 1 && t < samples; ++t)
    {
        inputs[0] = chainInput(chain, io, t);
        for (std::size_t k = t + 1; k-- > 0;)
            inputs[k + 1] = tick(sections[k], inputs[k]);
    }
    // Every section busy.
    for (; t < samples; ++t)
    {
        inputs[0] = chainInput(chain, io, t);
        for (std::size_t k = Sections; k-- > 0;)
            inputs[k + 1] = tick(sections[k], inputs[k]);
        chainOutput(chain, io, written, t + 1 - Sections, inputs[Sections]);
    }
    // Draining: sections t - samples + 1 .. t (a run shorter than the chain
    // drains before it has filled).
    for (; t < samples + Sections - 1; ++t)
    {
        for (std::size_t k = std::min(t + 1, Sections); k-- > t - samples + 1;)
            inputs[k + 1] = tick(sections[k], inputs[k]);
        if (t + 1 >= Sections)
            chainOutput(chain, io, written, t + 1 - Sections, inputs[Sections]);
    }
    for (std::size_t k = 0; k < Sections; ++k)
        chain.sections[k] = sections[k];
}

template <typename V, typename T>
[[gnu::always_inline]] inline void runSteady(Chain<V>& chain, const std::array<T*, simd::lanesOf<V>>& io,
                                             std::size_t written, std::size_t samples)
{
    switch (chain.count)
    {
    case 0:
        for (std::size_t i = 0; i < samples; ++i)
            write(io, written, i, chain.passFirst || chain.passLast ? passOn(read<V>(io, i)) : read<V>(io, i));
        return;
    case 1: return runWavefront<1>(chain, io, written, samples);
    case 2: return runWavefront<2>(chain, io, written, samples);
    case 3: return runWavefront<3>(chain, io, written, samples);
    case 4: return runWavefront<4>(chain, io, written, samples);
    case 5: return runWavefront<5>(chain, io, written, samples);
    case 6: return runWavefront<6>(chain, io, written, samples);
    case 7: return runWavefront<7>(chain, io, written, samples);
    default: return runWavefront<8>(chain, io, written, samples);
    }
}

// A run during a topology transition, sample by sample: both chains on the
// same input, the incoming one unheard during the warm-up, then faded in.
template <typename V, typename T>
[[gnu::always_inline]] inline void runTransition(Chain<V>& audible, Chain<V>& incoming, const FilterEqLaneRun<T>& run,
                                                 const std::array<T*, simd::lanesOf<V>>& io, std::size_t written)
{
    std::size_t warmup = run.warmupRemaining;
    std::size_t fade = run.fadeRemaining;
    const double length = static_cast<double>(run.transitionLength);
    for (std::size_t i = 0; i < run.samples; ++i)
    {
        const V x = read<V>(io, i);
        V y = throughChain(audible, x);
        const V p = throughChain(incoming, x);
        if (warmup > 0)
        {
            --warmup;
        }
        else
        {
            const double t = 1.0 - static_cast<double>(fade) / length;
            y = y * simd::splat<V>(1.0 - t) + p * simd::splat<V>(t);
            fade -= fade > 0 ? 1 : 0;
        }
        write(io, written, i, y);
    }
}

// Lanes first .. first + width - 1 of the run; those past the run's lanes
// repeat `first` and are neither written nor stored.
template <typename V, typename T>
[[gnu::always_inline]] inline void runLanes(FilterEqLaneRun<T>& run, std::size_t first)
{
    constexpr std::size_t width = simd::lanesOf<V>;
    LaneSources<width> source;
    std::array<T*, width> io;
    for (std::size_t l = 0; l < width; ++l)
    {
        source[l] = first + l < run.lanes ? first + l : first;
        io[l] = run.io[source[l]];
    }
    const std::size_t written = std::min(width, run.lanes - first);

    Chain<V> audible;
    load(*run.audible, source, audible);
    if (run.incoming == nullptr)
    {
        runSteady(audible, io, written, run.samples);
        store(audible, first, written, *run.audible);
        return;
    }
    Chain<V> incoming;
    load(*run.incoming, source, incoming);
    runTransition(audible, incoming, run, io, written);
    store(audible, first, written, *run.audible);
    store(incoming, first, written, *run.incoming);
}

// SSE2, which every x86-64 processor has: two lanes at a time.
template <typename T>
void filterEqLanesBaseline(FilterEqLaneRun<T>& run) noexcept
{
    for (std::size_t first = 0; first < run.lanes; first += simd::lanesOf<Pair>)
        runLanes<Pair>(run, first);
}

template <typename T>
__attribute__((target("avx2"))) void filterEqLanesAvx2(FilterEqLaneRun<T>& run) noexcept
{
    if (run.lanes <= simd::lanesOf<Pair>)
        runLanes<Pair>(run, 0);
    else
        runLanes<Quad>(run, 0);
}
} // namespace

template <typename T>
FilterEqLanesFunction<T> filterEqLanesFor(SimdLevel level) noexcept
{
    return level == SimdLevel::baseline ? filterEqLanesBaseline<T> : filterEqLanesAvx2<T>;
}

template FilterEqLanesFunction<float> filterEqLanesFor<float>(SimdLevel) noexcept;
template FilterEqLanesFunction<double> filterEqLanesFor<double>(SimdLevel) noexcept;

} // namespace tvo::dsp
