#pragma once

// Two complete strip engines, one per comparison slot. The engine of the
// selected slot processes the host buffer in place and is heard. With
// comparison on, the other (background) engine processes a copy of the same
// input, so its filters, envelopes and delay lines follow the signal unheard;
// after comparison is switched on or its settings change it first runs for its
// latency plus 2 to 30 seconds, and only then may the slots be switched. A
// switch is a 64-sample linear crossfade from one engine's output to the
// other's; the selected slot changes when the crossfade ends.
//
// Both engines always share bypass, quality, calibration, listen tap and mute.
//
// One thread drives the engine at a time: prepare, reset and the setters never
// overlap process. The message thread may read engineForSlot (for telemetry
// and level match) and call preparationSecondsFor.

#include "dsp/EngineParameters.h"
#include "dsp/PlanarBuffer.h"
#include "dsp/StripEngine.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tvo::dsp
{

enum class ComparisonStatus : std::uint8_t
{
    off = 0,         // comparison switched off; only the selected engine runs
    preparingA = 1,  // slot A's engine runs unheard in the background
    preparingB = 2,  // slot B's engine runs unheard in the background
    ready = 3,       // both engines in step; a switch may start
    switching = 4,   // the A/B crossfade is running
    unavailable = 5, // the background engine (or the whole engine) is not prepared
};

struct ComparisonDiagnostics
{
    std::uint64_t slotsProcessed = 0;    // slots whose engine ran in the last block, 0 to 2
    std::uint64_t audibleSamples = 0;    // host samples through the selected slot's engine since reset
    std::uint64_t backgroundSamples = 0; // host samples through the other slot's engine since reset
};

// Length of the A/B switch crossfade, in host samples.
inline constexpr std::size_t kSlotCrossfadeSamples = 64;

class ComparisonEngine
{
public:
    using SlotRecords = std::array<EngineParameters, 2>;

    ComparisonEngine();

    // Throws std::invalid_argument for a block limit beyond the scratch
    // capacity and passes on every exception of the selected engine's
    // preparation. A failure of the background engine is absorbed: comparison
    // is then switched off and unavailable until a later prepare succeeds.
    void prepare(double sampleRate, std::size_t maximumBlockSize, std::size_t channels);
    void reset() noexcept;

    // Slot values above 1 are ignored by these three.
    void restoreState(const SlotRecords& slots, ComparisonSlot selected, bool compareEnabled) noexcept;
    void setSlotParameters(ComparisonSlot slot, const EngineParameters& parameters) noexcept;
    void setCompareEnabled(bool enabled) noexcept;
    // Accepted only with comparison on and the background engine prepared:
    // while ready it starts a crossfade; during a crossfade it is remembered
    // and carried out when the crossfade ends. Refused during a background run.
    bool requestSlot(ComparisonSlot slot) noexcept;

    // In place; an invalid sidechain is dropped, invalid calls leave io untouched.
    void process(float* const* io, std::size_t channels, std::size_t samples,
                 const float* const* sidechain = nullptr, std::size_t sidechainChannels = 0) noexcept;
    void process(double* const* io, std::size_t channels, std::size_t samples,
                 const double* const* sidechain = nullptr, std::size_t sidechainChannels = 0) noexcept;

    // Seconds a background engine with these settings runs before a switch:
    // long enough for the slowest compressor or gate release to settle, from
    // 2 to 30. Reads nothing but its argument.
    static double preparationSecondsFor(const EngineParameters& parameters) noexcept;
    // 0 with no background run, else the part of it done; stays at 1 after a
    // finished run until the next reset, switch-off or restart.
    double preparationProgress() const noexcept;

    // The slot that is heard (during a crossfade, the one being faded out).
    ComparisonSlot selectedSlot() const noexcept { return selected; }
    ComparisonStatus status() const noexcept { return currentStatus; }
    // The comparison flag as last restored or set; while the status is
    // unavailable it has no effect until a preparation succeeds.
    bool compareEnabled() const noexcept { return comparing; }
    std::size_t latencySamples() const noexcept { return selectedEngine().latencySamples(); }

    // Any slot value other than 1 means A.
    const StripEngine& engineForSlot(ComparisonSlot slot) const noexcept;
    StripEngine& engineForSlot(ComparisonSlot slot) noexcept;
    const StripEngine& selectedEngine() const noexcept { return engineForSlot(selected); }
    StripEngine& selectedEngine() noexcept { return engineForSlot(selected); }
    // The stored, sanitised settings of a slot (any value other than 1 means A).
    const EngineParameters& slotParameters(ComparisonSlot slot) const noexcept;

    // The audible engine's record; its two per-call peaks cover the whole last
    // block, including the engine faded in during a crossfade.
    const EngineDiagnostics& audibleDiagnostics() const noexcept { return audible; }
    const ComparisonDiagnostics& diagnostics() const noexcept { return comparisonDiagnostics; }
    // The engine index serving slot A (0) or B (1); unchecked.
    std::size_t physicalIndex(std::size_t slot) const noexcept;

private:
    static constexpr std::size_t kSlotCount = 2;

    static std::size_t slotIndex(ComparisonSlot slot) noexcept;
    static ComparisonSlot otherSlot(ComparisonSlot slot) noexcept;

    ComparisonSlot backgroundSlot() const noexcept { return otherSlot(selected); }
    StripEngine& backgroundEngine() noexcept { return engineForSlot(backgroundSlot()); }
    bool crossfadeRunning() const noexcept { return fadePosition < kSlotCrossfadeSamples; }
    bool bothPrepared() const noexcept { return selectedPrepared && backgroundPrepared; }

    // Restarts the background run of the slot that is not heard.
    void beginPreparation() noexcept;
    void startCrossfade() noexcept;
    void finishCrossfade() noexcept;
    void advancePreparation(std::size_t samples) noexcept;
    // Gives a slot's engine its record and stores the record as sanitised.
    void storeSlotRecord(ComparisonSlot slot, const EngineParameters& parameters) noexcept;

    template <typename T>
    PlanarBuffer<T>& scratchFor() noexcept;
    template <typename T>
    void processImpl(T* const* io, std::size_t channels, std::size_t samples, const T* const* sidechain,
                     std::size_t sidechainChannels) noexcept;
    template <typename T>
    void crossfadeChunk(T* const* io, const PlanarBuffer<T>& background, std::size_t channels,
                        std::size_t offset, std::size_t samples) noexcept;

    std::array<StripEngine, kSlotCount> engines;
    // Read by the message thread (engineForSlot) while a restore may swap the
    // entries on the audio thread: relaxed atomics keep that free of a race.
    std::array<std::atomic<std::size_t>, kSlotCount> physicalIndices;
    SlotRecords records {};
    PlanarBuffer<float> floatScratch;
    PlanarBuffer<double> doubleScratch;
    EngineDiagnostics audible {};
    ComparisonDiagnostics comparisonDiagnostics {};
    double sampleRate = 0.0;
    std::size_t maximumBlockSize = 0;
    std::size_t channelCount = 0;
    std::size_t preparationRemaining = 0;
    std::size_t preparationTotal = 0;
    std::size_t handoffRemaining = 0;
    std::size_t fadePosition = kSlotCrossfadeSamples;
    ComparisonSlot selected = ComparisonSlot::a;
    ComparisonSlot requested = ComparisonSlot::a;
    ComparisonStatus currentStatus = ComparisonStatus::off;
    bool comparing = false;
    bool selectedPrepared = false;
    bool backgroundPrepared = false;
    bool preparationPending = false;
};

} // namespace tvo::dsp
