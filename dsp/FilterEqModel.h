#pragma once

// Runs the eight sections of a FilterEqConfig in place on one or two
// channels, changing settings without clicks:
//
// - frequencies, Q and shelf slopes glide geometrically and gains linearly
//   toward their targets, with a 20 ms time constant, at a control rate of
//   about 1500 updates per second; the audible sections are redesigned at
//   every update;
// - a change of topology (a cut filter on or off, a cut slope, the EQ switch,
//   the EQ mode, the shape of an outer band) is built on a second bank that
//   runs unheard for L samples and is then crossfaded in over L samples.
//
// Sections run in transposed direct form II in double whatever T is. A
// section that turns non-finite clears its state and passes 0 on, so one bad
// sample cannot poison the stream; tiny states are flushed to exactly 0.
// Channels run side by side in vector lanes (FilterEqLanes), and so do two
// models whose settings move in step (processPair), with the same bits as
// each channel alone.
//
// Audio thread only; nothing allocates after construction.

#include "dsp/BiquadCoefficients.h"
#include "dsp/EngineParameters.h"
#include "dsp/FilterEqDesign.h"
#include "dsp/FilterEqLanes.h"

#include <array>
#include <cstddef>

namespace tvo::dsp
{

template <typename T>
class FilterEqModel
{
public:
    // The two delay values of one section.
    struct State
    {
        double s1 = 0.0;
        double s2 = 0.0;
    };

    // False (and nothing changes) unless the rate is finite and positive,
    // maxBlock and rateFactor are positive and channels is 1 or 2. A topology
    // change takes transitionBase * rateFactor samples unheard plus as many
    // of fade.
    bool prepare(double sampleRate, std::size_t maxBlock, std::size_t channels, std::size_t transitionBase,
                 std::size_t rateFactor) noexcept;
    // Clears every state and snaps all settings to the target.
    void reset() noexcept;
    // Never rejects; takes effect at the next control update inside process.
    void setConfig(const FilterEqConfig& config) noexcept;
    // In place; channels beyond the prepared count are left untouched.
    void process(T* const* io, std::size_t channels, std::size_t samples) noexcept;
    // first.process(firstIo, ...) and second.process(secondIo, ...), with the
    // same results. Two models prepared alike and given the same settings at
    // the same times run in step, and then both run in one set of lanes.
    static void processPair(FilterEqModel& first, T* const* firstIo, FilterEqModel& second, T* const* secondIo,
                            std::size_t channels, std::size_t samples) noexcept;

    // True when the output equals the input bit for bit: the target and the
    // settings in force are neutral and no crossfade runs. The caller may
    // then skip process.
    bool isExactIdentity() const noexcept;
    // Samples that process before isExactIdentity can change: the next
    // control update or the end of a transition comes in the sample at this
    // index from now.
    std::size_t samplesBeforeIdentityCanChange() const noexcept;
    // Designed sections refused as unstable or out of range since the last
    // reset, counted once per rebuild of their bank.
    std::size_t rejectedCoefficientCount() const noexcept;

private:
    static constexpr std::size_t kMaxChannels = 2;
    static constexpr std::size_t kSections = kFilterEqSectionCount;

    using ChannelStates = std::array<State, kSections>;

    struct Bank
    {
        BiquadBank sections {};
        // Identity sections with cleared state: they can only turn a
        // non-finite input into 0, which is all process does for them.
        std::array<bool, kSections> passThrough { true, true, true, true, true, true, true, true };
        std::array<ChannelStates, kMaxChannels> states {};
        // What the sections were last designed from, and how many of them
        // that design refused: a redesign from the same values would give
        // the same sections, so it is skipped (and counted alike).
        FilterEqConfig designedFrom {};
        std::size_t designRejections = 0;
        bool designKnown = false;
    };

    void rebuildBank(std::size_t bank, const FilterEqConfig& topology) noexcept;
    void beginTopologyTransition() noexcept;
    void updateSmoothedParameters() noexcept;
    static bool sameTopology(const FilterEqConfig& a, const FilterEqConfig& b) noexcept;
    static FilterEqConfig withTopology(const FilterEqConfig& values, const FilterEqConfig& topology) noexcept;

    // The work of one control update: a pending topology change starts its
    // transition, then the glides step and the banks are redesigned.
    void updateControl() noexcept;
    // The transition's countdown over `samples` samples, none of them past
    // its completion.
    void advanceTransition(std::size_t samples) noexcept;
    void clearStates(Bank& bank) noexcept;

    static bool inStep(const FilterEqModel& a, const FilterEqModel& b) noexcept;
    // The models' channels, lane m * channels + c for channel c of model m,
    // in runs that end at each control update and at each transition's
    // completion. The models must be in step.
    template <std::size_t Count>
    static void processLanes(const std::array<FilterEqModel*, Count>& models, const std::array<T* const*, Count>& io,
                             std::size_t channels, std::size_t samples) noexcept;
    template <std::size_t Count>
    static void gatherChain(const std::array<FilterEqModel*, Count>& models, bool incoming, std::size_t channels,
                            FilterEqSectionChain& chain) noexcept;
    template <std::size_t Count>
    static void scatterChain(const std::array<FilterEqModel*, Count>& models, bool incoming, std::size_t channels,
                             const FilterEqSectionChain& chain) noexcept;
    Bank& bankFor(bool incoming) noexcept { return banks[incoming ? pendingBank : activeBank]; }

    FilterEqConfig target {};
    FilterEqConfig smoothed {};
    FilterEqConfig active {};
    FilterEqConfig pending {};
    std::array<Bank, 2> banks {};
    double sampleRate = 0.0;
    double smoothingCoefficient = 1.0;
    std::size_t channels = 0;
    std::size_t updateInterval = 1;
    std::size_t updateCounter = 0;
    std::size_t transitionLength = 1;
    std::size_t warmupRemaining = 0;
    std::size_t fadeRemaining = 0;
    std::size_t activeBank = 0;
    std::size_t pendingBank = 1;
    std::size_t rejectedCount = 0;
    bool prepared = false;
    bool transitionActive = false;
    FilterEqLanesFunction<T> lanesFunction = nullptr;
};

extern template class FilterEqModel<float>;
extern template class FilterEqModel<double>;

} // namespace tvo::dsp
