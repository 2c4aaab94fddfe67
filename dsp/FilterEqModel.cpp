/*
 * Runs the filter and EQ model through the vector lanes and schedules its control work. prepare
 * derives the control interval, the smoothing coefficient and the transition length, and picks the
 * lane function for the fastest supported SIMD level. process and processPair both go through
 * processLanes. It cuts a block into runs that end at each control update and at each transition's
 * completion, gathers each bank's coefficients and states into lane arrays, runs them, then writes
 * the states back and advances the counters. Control updates step the glides and redesign the
 * banks. A topology change builds the other bank and swaps activeBank and pendingBank when its
 * fade ends.
 */
#include "dsp/FilterEqModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace tvo::dsp
{
namespace
{
// prepare sets updateInterval to llround(rate / 1500): 48000 Hz gives 32 samples, 44100 Hz gives
// 29.4, rounded to 29.
constexpr double kControlRateHz = 1500.0;
// Per update the glide moves 1 - exp(-interval / (0.02 * rate)) of the way: at 48000 Hz that is 1
// - exp(-32 / 960), about 0.0328.
constexpr double kSmoothingTimeSeconds = 0.02;
// setConfig before prepare sanitises for this rate.
constexpr double kUnpreparedRate = 192000.0;
// A glide lands on its target once this close (relative for the geometric
// glides: one ulp of a frequency above 8 kHz is already larger than 1e-12).
constexpr double kSnapTolerance = 1e-12;

// The step is taken on logarithms: with k = 0.5, a value of 100 gliding to 400 becomes 200, not
// 250.
void glideGeometric(double& value, double target, double k) noexcept
{
    // exp(log(x)) need not give x back, so a landed value is not stepped.
    if (value == target)
        return;
    value = std::exp(std::log(value) + k * (std::log(target) - std::log(value)));
    // The snap is relative to target, so it works at any frequency scale.
    if (std::abs(target - value) < kSnapTolerance * std::abs(target))
        value = target;
}

// Field by field, doubles by their bits: -0 and +0 may design differently.
bool sameBits(const FilterEqConfig& a, const FilterEqConfig& b) noexcept
{
    // Comparing bits tells apart values that compare equal but differ in bits, such as -0 and +0.
    const auto same = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); };
    if (!(a == b) || !same(a.hpHz, b.hpHz) || !same(a.lpHz, b.lpHz))
        return false;
    // Every band's four doubles must match by bits as well.
    for (std::size_t i = 0; i < kEqBandCount; ++i)
    {
        const EqBandConfig& x = a.bands[i];
        const EqBandConfig& y = b.bands[i];
        if (!same(x.frequencyHz, y.frequencyHz) || !same(x.gainDb, y.gainDb) || !same(x.q, y.q)
            || !same(x.shelfSlope, y.shelfSlope))
            return false;
    }
    return true;
}

// Gains can sit at or cross 0 dB, so the snap is absolute: with k = 0.5, 0 gliding to 6 becomes 3.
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
    // Everything is checked before any field is written, so a refused call leaves the model as it
    // was.
    const bool validRate = std::isfinite(newSampleRate) && newSampleRate > 0.0;
    if (!validRate || maxBlock == 0 || newChannels == 0 || newChannels > kMaxChannels || rateFactor == 0)
        return false;

    sampleRate = newSampleRate;
    channels = newChannels;
    updateInterval = static_cast<std::size_t>(std::max(1LL, std::llround(sampleRate / kControlRateHz)));
    smoothingCoefficient = 1.0 - std::exp(-static_cast<double>(updateInterval) / (kSmoothingTimeSeconds * sampleRate));
    // Never 0, since the crossfade divides by it: a base of 256 with a rate factor of 2 gives 512
    // samples each of warm-up and fade.
    transitionLength = std::max<std::size_t>(1, transitionBase * rateFactor);
    // sanitize takes the rate, so a target taken at another rate is sanitised again.
    target = detail::sanitize(target, sampleRate);
    lanesFunction = filterEqLanesFor<T>(fastestSupportedSimdLevel());
    // Without this, sameBits could match the old values and keep sections designed for the old
    // rate.
    for (Bank& bank : banks)
        bank.designKnown = false; // designed for another rate
    prepared = true;
    reset();
    return true;
}

template <typename T>
void FilterEqModel<T>::reset() noexcept
{
    for (Bank& bank : banks)
        clearStates(bank);
    // A counter of 0 makes the first sample of the next process run a control update.
    updateCounter = 0;
    transitionActive = false;
    warmupRemaining = 0;
    fadeRemaining = 0;
    activeBank = 0;
    pendingBank = 1;
    rejectedCount = 0;
    // Smoothed, active and pending all equal the target, so nothing glides and no transition is
    // due.
    smoothed = target;
    active = target;
    pending = target;
    if (prepared)
        rebuildBank(activeBank, active);
}

template <typename T>
void FilterEqModel<T>::setConfig(const FilterEqConfig& config) noexcept
{
    // Before prepare, sampleRate is 0; prepare sanitises the target again for the real rate.
    target = detail::sanitize(config, sampleRate > 0.0 ? sampleRate : kUnpreparedRate);
}

template <typename T>
void FilterEqModel<T>::process(T* const* io, std::size_t channelCount, std::size_t samples) noexcept
{
    if (samples == 0 || channelCount == 0 || io == nullptr || !prepared)
        return;
    // Channels beyond the prepared count are never handed to the lanes.
    processLanes<1>({ this }, { io }, std::min(channelCount, channels), samples);
}

template <typename T>
void FilterEqModel<T>::processPair(FilterEqModel& first, T* const* firstIo, FilterEqModel& second,
                                   T* const* secondIo, std::size_t channelCount, std::size_t samples) noexcept
{
    // The same model twice would be advanced twice per sample. Models out of step would need
    // different runs, so either case falls back to two separate calls.
    const bool together = samples != 0 && channelCount != 0 && firstIo != nullptr && secondIo != nullptr
                          && &first != &second && inStep(first, second);
    if (!together)
    {
        first.process(firstIo, channelCount, samples);
        second.process(secondIo, channelCount, samples);
        return;
    }
    // Two models of up to two channels each fill at most the four lanes.
    processLanes<2>({ &first, &second }, { firstIo, secondIo }, std::min(channelCount, first.channels), samples);
}

template <typename T>
bool FilterEqModel<T>::isExactIdentity() const noexcept
{
    // The settings in force are the gliding values under the active topology.
    return target.isExactIdentity() && withTopology(smoothed, active).isExactIdentity() && !transitionActive;
}

template <typename T>
std::size_t FilterEqModel<T>::samplesBeforeIdentityCanChange() const noexcept
{
    // At 0 the update falls on the next sample. Otherwise, with an interval of 32 and a counter of
    // 10, it falls 22 samples from now.
    const std::size_t update = updateCounter == 0 ? 0 : updateInterval - updateCounter;
    if (!transitionActive)
        return update;
    const std::size_t transition = warmupRemaining + fadeRemaining;
    // The transition completes within its last sample: warm-up 0 and fade 5 give index 4.
    return std::min(update, transition == 0 ? 0 : transition - 1);
}

template <typename T>
std::size_t FilterEqModel<T>::rejectedCoefficientCount() const noexcept
{
    return rejectedCount;
}

template <typename T>
void FilterEqModel<T>::rebuildBank(std::size_t bankIndex, const FilterEqConfig& topology) noexcept
{
    const FilterEqConfig values = withTopology(smoothed, topology);
    Bank& bank = banks[bankIndex];
    // The same values would give the same sections; their earlier rejections are counted again, so
    // the count stays one per rebuild.
    if (bank.designKnown && sameBits(bank.designedFrom, values))
    {
        rejectedCount += bank.designRejections;
        return;
    }

    BiquadBank designed;
    detail::fillCoefficients(values, sampleRate, designed);
    bank.designedFrom = values;
    bank.designRejections = 0;
    bank.designKnown = true;
    for (std::size_t j = 0; j < kSections; ++j)
    {
        if (detail::validCoefficients(designed[j]))
        {
            bank.sections[j] = designed[j];
        }
        else
        {
            // A refused section becomes the identity instead of running unstable coefficients.
            bank.sections[j] = kIdentityBiquad;
            ++rejectedCount;
            ++bank.designRejections;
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
    // The whole target is taken, so glide values as well as topology are fixed for this
    // transition.
    pending = target;
    pendingBank = 1 - activeBank;
    // The incoming bank warms up from rest, not from states left by the bank it last replaced.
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

    // Both banks are redesigned from the same smoothed values, each under its own topology.
    rebuildBank(activeBank, active);
    if (transitionActive)
        rebuildBank(pendingBank, pending);
}

template <typename T>
bool FilterEqModel<T>::sameTopology(const FilterEqConfig& a, const FilterEqConfig& b) noexcept
{
    // Only the first and last bands' shapes count as topology; inner band shapes are compared
    // nowhere here.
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

template <typename T>
void FilterEqModel<T>::updateControl() noexcept
{
    // While a transition runs, a further topology change waits until advanceTransition completes
    // it.
    if (!transitionActive && !sameTopology(active, target))
        beginTopologyTransition();
    updateSmoothedParameters();
}

template <typename T>
void FilterEqModel<T>::advanceTransition(std::size_t samples) noexcept
{
    // Warm-up is consumed before fade. With warm-up 3, fade 10 and 5 samples, warm-up becomes 0
    // and fade 8.
    const std::size_t warming = std::min(samples, warmupRemaining);
    warmupRemaining -= warming;
    // Also taken for 0 samples.
    if (warming == samples)
        return;
    fadeRemaining -= std::min(samples - warming, fadeRemaining);
    if (fadeRemaining > 0)
        return;

    // The incoming bank becomes audible; the old bank keeps its states until the next transition
    // clears them.
    active = pending;
    std::swap(activeBank, pendingBank);
    transitionActive = false;
    // The topology moved on during the fade: follow it at once.
    if (!sameTopology(active, target))
        beginTopologyTransition();
}

// In step, two models take the same decisions at the same samples: the same
// control updates, transitions that begin and complete together. Only then
// can one schedule of runs serve both.
template <typename T>
bool FilterEqModel<T>::inStep(const FilterEqModel& a, const FilterEqModel& b) noexcept
{
    // Only counters and topologies are compared; the gliding values may differ, since each model's
    // lanes carry its own coefficients.
    return a.prepared && b.prepared && a.channels == b.channels && a.updateInterval == b.updateInterval
           && a.updateCounter == b.updateCounter && a.transitionLength == b.transitionLength
           && a.transitionActive == b.transitionActive && a.warmupRemaining == b.warmupRemaining
           && a.fadeRemaining == b.fadeRemaining && sameTopology(a.active, b.active)
           && sameTopology(a.target, b.target) && (!a.transitionActive || sameTopology(a.pending, b.pending));
}

template <typename T>
template <std::size_t Count>
void FilterEqModel<T>::processLanes(const std::array<FilterEqModel*, Count>& models,
                                    const std::array<T* const*, Count>& io, std::size_t channelCount,
                                    std::size_t samples) noexcept
{
    // The lead's counters set every run's length; each model's own counters are then advanced by
    // that same length.
    FilterEqModel& lead = *models[0];
    FilterEqSectionChain audible;
    FilterEqSectionChain incoming;
    FilterEqLaneRun<T> run;
    run.lanes = Count * channelCount;
    run.audible = &audible;
    run.transitionLength = lead.transitionLength;

    std::size_t index = 0;
    while (index < samples)
    {
        if (lead.updateCounter == 0)
            for (FilterEqModel* model : models)
                model->updateControl();

        // Nothing changes until the next control update or the end of the
        // transition.
        std::size_t length = std::min(samples - index, lead.updateInterval - lead.updateCounter);
        // With an interval of 32, a counter of 10, 100 samples left, warm-up 0 and fade 5, the run
        // is 5 samples long.
        if (lead.transitionActive)
            length = std::min(length, lead.warmupRemaining + lead.fadeRemaining);

        for (std::size_t m = 0; m < Count; ++m)
            for (std::size_t c = 0; c < channelCount; ++c)
                run.io[m * channelCount + c] = io[m][c] + index;
        run.samples = length;
        // Gathered again for each run, since a control update may have changed coefficients and
        // states.
        gatherChain(models, false, channelCount, audible);
        run.incoming = nullptr;
        if (lead.transitionActive)
        {
            gatherChain(models, true, channelCount, incoming);
            run.incoming = &incoming;
            // The lane function gets copies of the countdown; the models' own counters move only
            // through advanceTransition below.
            run.warmupRemaining = lead.warmupRemaining;
            run.fadeRemaining = lead.fadeRemaining;
        }

        lead.lanesFunction(run);

        // Pass-through steps hold no state, so scatterChain skips them.
        scatterChain(models, false, channelCount, audible);
        if (run.incoming != nullptr)
            scatterChain(models, true, channelCount, incoming);
        for (FilterEqModel* model : models)
        {
            // Wrapping to 0 at the end of an interval triggers the next control update.
            model->updateCounter = (model->updateCounter + length) % model->updateInterval;
            if (model->transitionActive)
                model->advanceTransition(length);
        }
        index += length;
    }
}

// A run of identity sections at rest is one step: after the first, passing a
// value on changes nothing more. A section that is the identity in one lane
// but not in another runs as a section in every lane; an identity section at
// rest computes x + 0 and keeps its states at 0, exactly what passing on does.
template <typename T>
template <std::size_t Count>
void FilterEqModel<T>::gatherChain(const std::array<FilterEqModel*, Count>& models, bool incoming,
                                   std::size_t channelCount, FilterEqSectionChain& chain) noexcept
{
    chain.count = 0;
    for (std::size_t j = 0; j < kSections; ++j)
    {
        const bool passThrough = std::all_of(models.begin(), models.end(), [&](FilterEqModel* model) {
            return model->bankFor(incoming).passThrough[j];
        });
        // Consecutive identity sections at rest merge into one step, which keeps the first
        // section's index.
        if (passThrough && chain.count > 0 && chain.steps[chain.count - 1].passThrough)
            continue;

        FilterEqSectionLanes& step = chain.steps[chain.count++];
        step.passThrough = passThrough;
        step.section = j;
        if (passThrough)
            continue;
        // Lane m * channelCount + c matches the io layout set up in processLanes.
        for (std::size_t m = 0; m < Count; ++m)
        {
            const Bank& bank = models[m]->bankFor(incoming);
            const BiquadCoefficients& section = bank.sections[j];
            for (std::size_t c = 0; c < channelCount; ++c)
            {
                const std::size_t lane = m * channelCount + c;
                step.b0[lane] = section.b0;
                step.b1[lane] = section.b1;
                step.b2[lane] = section.b2;
                step.a1[lane] = section.a1;
                step.a2[lane] = section.a2;
                step.s1[lane] = bank.states[c][j].s1;
                step.s2[lane] = bank.states[c][j].s2;
            }
        }
    }
}

template <typename T>
template <std::size_t Count>
void FilterEqModel<T>::scatterChain(const std::array<FilterEqModel*, Count>& models, bool incoming,
                                    std::size_t channelCount, const FilterEqSectionChain& chain) noexcept
{
    for (std::size_t k = 0; k < chain.count; ++k)
    {
        const FilterEqSectionLanes& step = chain.steps[k];
        if (step.passThrough)
            continue;
        for (std::size_t m = 0; m < Count; ++m)
        {
            Bank& bank = models[m]->bankFor(incoming);
            for (std::size_t c = 0; c < channelCount; ++c)
            {
                const std::size_t lane = m * channelCount + c;
                // Written back to the section the step was gathered from.
                bank.states[c][step.section] = { step.s1[lane], step.s2[lane] };
            }
        }
    }
}

template <typename T>
void FilterEqModel<T>::clearStates(Bank& bank) noexcept
{
    for (ChannelStates& states : bank.states)
        states.fill({});
}

// These instantiate the two types the header declares extern.
template class FilterEqModel<float>;
template class FilterEqModel<double>;

} // namespace tvo::dsp
