#include "dsp/FilterEqModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/DoubleLanes.h"

namespace tvo::dsp
{
namespace
{
constexpr double kControlRateHz = 1500.0;
constexpr double kSmoothingTimeSeconds = 0.02;
// setConfig before prepare sanitises for this rate.
constexpr double kUnpreparedRate = 192000.0;
// States below this are flushed to exactly 0, long before they turn denormal.
constexpr double kStateFloor = 1e-25;
// A glide lands on its target once this close (relative for the geometric
// glides: one ulp of a frequency above 8 kHz is already larger than 1e-12).
constexpr double kSnapTolerance = 1e-12;

double flushTiny(double state) noexcept
{
    return std::abs(state) < kStateFloor ? 0.0 : state;
}

void glideGeometric(double& value, double target, double k) noexcept
{
    // exp(log(x)) need not give x back, so a landed value is not stepped.
    if (value == target)
        return;
    value = std::exp(std::log(value) + k * (std::log(target) - std::log(value)));
    if (std::abs(target - value) < kSnapTolerance * std::abs(target))
        value = target;
}

void glideLinear(double& value, double target, double k) noexcept
{
    if (value == target)
        return;
    value += k * (target - value);
    if (std::abs(target - value) < kSnapTolerance)
        value = target;
}
} // namespace

template <typename T>
bool FilterEqModel<T>::prepare(double newSampleRate, std::size_t maxBlock, std::size_t newChannels,
                               std::size_t transitionBase, std::size_t rateFactor) noexcept
{
    const bool validRate = std::isfinite(newSampleRate) && newSampleRate > 0.0;
    if (!validRate || maxBlock == 0 || newChannels == 0 || newChannels > kMaxChannels || rateFactor == 0)
        return false;

    sampleRate = newSampleRate;
    channels = newChannels;
    updateInterval = static_cast<std::size_t>(std::max(1LL, std::llround(sampleRate / kControlRateHz)));
    smoothingCoefficient = 1.0 - std::exp(-static_cast<double>(updateInterval) / (kSmoothingTimeSeconds * sampleRate));
    transitionLength = std::max<std::size_t>(1, transitionBase * rateFactor);
    target = detail::sanitize(target, sampleRate);
    prepared = true;
    reset();
    return true;
}

template <typename T>
void FilterEqModel<T>::reset() noexcept
{
    for (Bank& bank : banks)
        clearStates(bank);
    updateCounter = 0;
    transitionActive = false;
    warmupRemaining = 0;
    fadeRemaining = 0;
    activeBank = 0;
    pendingBank = 1;
    rejectedCount = 0;
    smoothed = target;
    active = target;
    pending = target;
    if (prepared)
        rebuildBank(activeBank, active);
}

template <typename T>
void FilterEqModel<T>::setConfig(const FilterEqConfig& config) noexcept
{
    target = detail::sanitize(config, sampleRate > 0.0 ? sampleRate : kUnpreparedRate);
}

template <typename T>
void FilterEqModel<T>::process(T* const* io, std::size_t channelCount, std::size_t samples) noexcept
{
    if (samples == 0 || channelCount == 0 || io == nullptr || !prepared)
        return;
    const std::size_t used = std::min(channelCount, channels);

    std::size_t index = 0;
    while (index < samples)
    {
        if (updateCounter == 0)
        {
            if (!transitionActive && !sameTopology(active, target))
                beginTopologyTransition();
            updateSmoothedParameters();
        }

        if (transitionActive)
        {
            updateCounter = (updateCounter + 1) % updateInterval;
            processTransitionSample(io, used, index);
            advanceTransition();
            ++index;
            continue;
        }

        // Nothing changes until the next control update.
        const std::size_t run = std::min(samples - index, updateInterval - updateCounter);
        if (used == 2)
            processSteadyStereo(io, index, run);
        else
            processSteady<1>(io, index, run);
        updateCounter = (updateCounter + run) % updateInterval;
        index += run;
    }
}

template <typename T>
bool FilterEqModel<T>::isExactIdentity() const noexcept
{
    return target.isExactIdentity() && withTopology(smoothed, active).isExactIdentity() && !transitionActive;
}

template <typename T>
std::size_t FilterEqModel<T>::rejectedCoefficientCount() const noexcept
{
    return rejectedCount;
}

template <typename T>
void FilterEqModel<T>::rebuildBank(std::size_t bankIndex, const FilterEqConfig& topology) noexcept
{
    BiquadBank designed;
    detail::fillCoefficients(withTopology(smoothed, topology), sampleRate, designed);

    Bank& bank = banks[bankIndex];
    for (std::size_t j = 0; j < kSections; ++j)
    {
        if (detail::validCoefficients(designed[j]))
        {
            bank.sections[j] = designed[j];
        }
        else
        {
            bank.sections[j] = kIdentityBiquad;
            ++rejectedCount;
        }

        // A section that comes back later starts from rest.
        bank.passThrough[j] = bank.sections[j] == kIdentityBiquad;
        if (bank.passThrough[j])
            for (ChannelStates& states : bank.states)
                states[j] = {};
    }
}

template <typename T>
void FilterEqModel<T>::beginTopologyTransition() noexcept
{
    pending = target;
    pendingBank = 1 - activeBank;
    clearStates(banks[pendingBank]);
    rebuildBank(pendingBank, pending);
    warmupRemaining = transitionLength;
    fadeRemaining = transitionLength;
    transitionActive = true;
}

template <typename T>
void FilterEqModel<T>::updateSmoothedParameters() noexcept
{
    const double k = smoothingCoefficient;
    glideGeometric(smoothed.hpHz, target.hpHz, k);
    glideGeometric(smoothed.lpHz, target.lpHz, k);
    for (std::size_t i = 0; i < kEqBandCount; ++i)
    {
        EqBandConfig& band = smoothed.bands[i];
        const EqBandConfig& goal = target.bands[i];
        glideGeometric(band.frequencyHz, goal.frequencyHz, k);
        glideLinear(band.gainDb, goal.gainDb, k);
        glideGeometric(band.q, goal.q, k);
        glideGeometric(band.shelfSlope, goal.shelfSlope, k);
    }

    rebuildBank(activeBank, active);
    if (transitionActive)
        rebuildBank(pendingBank, pending);
}

template <typename T>
double FilterEqModel<T>::tick(double x, const BiquadCoefficients& c, State& state) noexcept
{
    const double y = c.b0 * x + state.s1;
    const double s1 = c.b1 * x - c.a1 * y + state.s2;
    const double s2 = c.b2 * x - c.a2 * y;
    if (!std::isfinite(y) || !std::isfinite(s1) || !std::isfinite(s2))
    {
        state = {};
        return 0.0;
    }
    state.s1 = flushTiny(s1);
    state.s2 = flushTiny(s2);
    return y;
}

template <typename T>
bool FilterEqModel<T>::sameTopology(const FilterEqConfig& a, const FilterEqConfig& b) noexcept
{
    return a.hpEnabled == b.hpEnabled && a.hpSlope == b.hpSlope && a.lpEnabled == b.lpEnabled
        && a.lpSlope == b.lpSlope && a.eqEnabled == b.eqEnabled && a.mode == b.mode
        && a.bands.front().shape == b.bands.front().shape && a.bands.back().shape == b.bands.back().shape;
}

template <typename T>
FilterEqConfig FilterEqModel<T>::withTopology(const FilterEqConfig& values, const FilterEqConfig& topology) noexcept
{
    FilterEqConfig result = values;
    result.hpEnabled = topology.hpEnabled;
    result.hpSlope = topology.hpSlope;
    result.lpEnabled = topology.lpEnabled;
    result.lpSlope = topology.lpSlope;
    result.eqEnabled = topology.eqEnabled;
    result.mode = topology.mode;
    result.bands.front().shape = topology.bands.front().shape;
    result.bands.back().shape = topology.bands.back().shape;
    return result;
}

// An identity section with cleared state computes 1 * x + 0 and stays at
// rest, unless x is not finite, in which case it gives 0: skipping its
// arithmetic keeps the output bit for bit.
template <typename T>
double FilterEqModel<T>::runSection(const Bank& bank, std::size_t section, double x, State& state) noexcept
{
    if (bank.passThrough[section])
        return std::isfinite(x) ? x + 0.0 : 0.0;
    return tick(x, bank.sections[section], state);
}

template <typename T>
template <std::size_t Channels>
void FilterEqModel<T>::processSteady(T* const* io, std::size_t offset, std::size_t samples) noexcept
{
    // Local copies: the compiler cannot tell that writing io leaves the bank
    // alone and would reload it after every sample.
    Bank& bank = banks[activeBank];
    Bank local;
    local.sections = bank.sections;
    local.passThrough = bank.passThrough;
    for (std::size_t c = 0; c < Channels; ++c)
        local.states[c] = bank.states[c];

    std::array<T*, Channels> channelData;
    for (std::size_t c = 0; c < Channels; ++c)
        channelData[c] = io[c] + offset;

    for (std::size_t i = 0; i < samples; ++i)
    {
        std::array<double, Channels> x;
        for (std::size_t c = 0; c < Channels; ++c)
            x[c] = static_cast<double>(channelData[c][i]);
        // Channels advance together through each section: two independent
        // chains for the processor to overlap.
        for (std::size_t j = 0; j < kSections; ++j)
            for (std::size_t c = 0; c < Channels; ++c)
                x[c] = runSection(local, j, x[c], local.states[c][j]);
        for (std::size_t c = 0; c < Channels; ++c)
            channelData[c][i] = static_cast<T>(x[c]);
    }

    for (std::size_t c = 0; c < Channels; ++c)
        bank.states[c] = local.states[c];
}

// Lane c of every vector holds channel c. Each lane performs exactly the
// operations of runSection and tick, in the same order; the finite test and
// the flush become masks. A run of pass-through sections is one step: after
// the first, x + 0.0 and the finite test change nothing more.
template <typename T>
void FilterEqModel<T>::processSteadyStereo(T* const* io, std::size_t offset, std::size_t samples) noexcept
{
#if defined(__SSE2__)
    struct Step
    {
        __m128d b0, b1, b2, a1, a2;
        __m128d s1, s2;
        std::size_t section;
        bool passThrough;
    };

    Bank& bank = banks[activeBank];
    std::array<Step, kSections> steps;
    std::size_t stepCount = 0;
    for (std::size_t j = 0; j < kSections; ++j)
    {
        if (bank.passThrough[j])
        {
            if (stepCount == 0 || !steps[stepCount - 1].passThrough)
                steps[stepCount++] = Step { {}, {}, {}, {}, {}, {}, {}, j, true };
            continue;
        }
        const BiquadCoefficients& c = bank.sections[j];
        const State& left = bank.states[0][j];
        const State& right = bank.states[1][j];
        steps[stepCount++] = Step { _mm_set1_pd(c.b0), _mm_set1_pd(c.b1), _mm_set1_pd(c.b2),
                                    _mm_set1_pd(c.a1), _mm_set1_pd(c.a2), lanes::pair(left.s1, right.s1),
                                    lanes::pair(left.s2, right.s2), j, false };
    }

    const __m128d zero = _mm_setzero_pd();
    const __m128d floor = _mm_set1_pd(kStateFloor);
    const auto tiny = [floor](__m128d v) { return _mm_cmplt_pd(lanes::magnitude(v), floor); };
    // flushTiny, and 0 where the lane is not finite.
    const auto keptState = [&](__m128d v, __m128d finite) { return _mm_and_pd(_mm_andnot_pd(tiny(v), v), finite); };

    T* left = io[0] + offset;
    T* right = io[1] + offset;
    for (std::size_t i = 0; i < samples; ++i)
    {
        __m128d x = lanes::pair(static_cast<double>(left[i]), static_cast<double>(right[i]));
        for (std::size_t k = 0; k < stepCount; ++k)
        {
            Step& step = steps[k];
            if (step.passThrough)
            {
                x = _mm_and_pd(_mm_add_pd(x, zero), lanes::finite(x));
                continue;
            }
            const __m128d y = _mm_add_pd(_mm_mul_pd(step.b0, x), step.s1);
            const __m128d s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(step.b1, x), _mm_mul_pd(step.a1, y)), step.s2);
            const __m128d s2 = _mm_sub_pd(_mm_mul_pd(step.b2, x), _mm_mul_pd(step.a2, y));
            const __m128d finite = lanes::finite(y, s1, s2);
            // Usually nothing is to be cleared or flushed: a branch keeps the
            // masks off the recursion's dependency chain.
            if (_mm_movemask_pd(_mm_andnot_pd(_mm_or_pd(tiny(s1), tiny(s2)), finite)) == 0x3)
            {
                step.s1 = s1;
                step.s2 = s2;
                x = y;
                continue;
            }
            step.s1 = keptState(s1, finite);
            step.s2 = keptState(s2, finite);
            x = _mm_and_pd(y, finite);
        }
        left[i] = static_cast<T>(lanes::low(x));
        right[i] = static_cast<T>(lanes::high(x));
    }

    for (std::size_t k = 0; k < stepCount; ++k)
        if (!steps[k].passThrough)
        {
            const std::size_t j = steps[k].section;
            bank.states[0][j] = { lanes::low(steps[k].s1), lanes::low(steps[k].s2) };
            bank.states[1][j] = { lanes::high(steps[k].s1), lanes::high(steps[k].s2) };
        }
#else
    processSteady<2>(io, offset, samples);
#endif
}

template <typename T>
void FilterEqModel<T>::processTransitionSample(T* const* io, std::size_t channelCount, std::size_t index) noexcept
{
    Bank& audible = banks[activeBank];
    Bank& incoming = banks[pendingBank];
    const bool fading = warmupRemaining == 0;
    const double t = 1.0 - static_cast<double>(fadeRemaining) / static_cast<double>(transitionLength);

    for (std::size_t c = 0; c < channelCount; ++c)
    {
        const double x = static_cast<double>(io[c][index]);
        double y = x;
        double p = x;
        for (std::size_t j = 0; j < kSections; ++j)
        {
            y = runSection(audible, j, y, audible.states[c][j]);
            p = runSection(incoming, j, p, incoming.states[c][j]);
        }
        io[c][index] = static_cast<T>(fading ? y * (1.0 - t) + p * t : y);
    }
}

template <typename T>
void FilterEqModel<T>::advanceTransition() noexcept
{
    if (warmupRemaining > 0)
    {
        --warmupRemaining;
        return;
    }
    if (fadeRemaining > 0)
        --fadeRemaining;
    if (fadeRemaining > 0)
        return;

    active = pending;
    std::swap(activeBank, pendingBank);
    transitionActive = false;
    // The topology moved on during the fade: follow it at once.
    if (!sameTopology(active, target))
        beginTopologyTransition();
}

template <typename T>
void FilterEqModel<T>::clearStates(Bank& bank) noexcept
{
    for (ChannelStates& states : bank.states)
        states.fill({});
}

template class FilterEqModel<float>;
template class FilterEqModel<double>;

} // namespace tvo::dsp
