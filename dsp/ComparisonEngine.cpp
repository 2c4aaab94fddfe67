/*
 * Holds two StripEngine instances for A/B comparison: one plays the selected slot, and the other
 * runs the background slot on a copy of the same input so that it is settled before it can be
 * heard. Slots reach engines through physicalIndices, and records keep each slot's sanitised
 * parameters with the shared fields copied between them. A background run counts down a
 * preparation time derived from release settings; a requested switch then crossfades over
 * kSlotCrossfadeSamples and flips selected. processImpl cuts each host block wherever a fade,
 * handoff or preparation count ends, so these state changes happen on chunk boundaries.
 */
#include "dsp/ComparisonEngine.h"

#include "dsp/ChannelPointers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tvo::dsp
{
namespace
{
// Time for a release to fall by these ratios: ln 12000 for the compressor's
// envelope, ln 8000 for the gate's.
constexpr double kCompressorSettleLog = 9.392661928770137;
constexpr double kGateSettleLog = 8.987196820661973;
// Release used in place of a setting that is not finite.
constexpr double kDefaultReleaseMs = 150.0;
// Programme release settles at its slowest below this manual release.
constexpr double kProgrammeReleaseLimitMs = 1000.0;
// Bounds on the settle time of a background run, to which the engine's latency is added.
constexpr double kMinimumPreparationSeconds = 2.0;
constexpr double kMaximumPreparationSeconds = 30.0;

// The settings both slots always share.
void copySharedFields(const EngineParameters& from, EngineParameters& to) noexcept
{
    to.bypass = from.bypass;
    to.quality = from.quality;
    to.calibrationDbfs = from.calibrationDbfs;
    to.auditionTap = from.auditionTap;
    to.mute = from.mute;
}

bool validSlot(ComparisonSlot slot) noexcept
{
    // Accepts only slots whose underlying value is 0 or 1; the public setters return early on
    // anything else.
    return static_cast<std::uint8_t>(slot) <= 1;
}

ComparisonStatus preparingStatusFor(ComparisonSlot slot) noexcept
{
    return slot == ComparisonSlot::b ? ComparisonStatus::preparingB : ComparisonStatus::preparingA;
}
} // namespace

ComparisonEngine::ComparisonEngine()
{
    // Slot a starts on engine 0 and slot b on engine 1; restoreState may later swap them.
    physicalIndices[0].store(0, std::memory_order_relaxed);
    physicalIndices[1].store(1, std::memory_order_relaxed);
}

std::size_t ComparisonEngine::slotIndex(ComparisonSlot slot) noexcept
{
    return slot == ComparisonSlot::b ? 1 : 0;
}

ComparisonSlot ComparisonEngine::otherSlot(ComparisonSlot slot) noexcept
{
    return slot == ComparisonSlot::b ? ComparisonSlot::a : ComparisonSlot::b;
}

const StripEngine& ComparisonEngine::engineForSlot(ComparisonSlot slot) const noexcept
{
    // Every access goes through physicalIndices, because a slot may be served by either engine.
    return engines[physicalIndices[slotIndex(slot)].load(std::memory_order_relaxed)];
}

StripEngine& ComparisonEngine::engineForSlot(ComparisonSlot slot) noexcept
{
    return engines[physicalIndices[slotIndex(slot)].load(std::memory_order_relaxed)];
}

const EngineParameters& ComparisonEngine::slotParameters(ComparisonSlot slot) const noexcept
{
    // Records are indexed by slot, not by engine, so they stay with their slot when the engines
    // swap.
    return records[slotIndex(slot)];
}

std::size_t ComparisonEngine::physicalIndex(std::size_t slot) const noexcept
{
    return physicalIndices[slot].load(std::memory_order_relaxed);
}

// ---- background run ----------------------------------------------------------

double ComparisonEngine::preparationSecondsFor(const EngineParameters& parameters) noexcept
{
    // Time for the slowest envelope to settle: release in ms times 0.001 times the settle log. In
    // programme mode, a compressor release under 1000 ms counts as the full settle log. E.g. a 150
    // ms manual release gives about 1.41 s, raised to the 2 s floor; programme mode gives about
    // 9.39 s; a 5000 ms gate release gives about 44.9 s, capped at 30.
    const double compressorRelease
        = std::isfinite(parameters.compressor.releaseMs) ? parameters.compressor.releaseMs : kDefaultReleaseMs;
    const bool programme = parameters.compressor.releaseMode == CompressorReleaseMode::programme;
    const double compressorSeconds = programme && compressorRelease < kProgrammeReleaseLimitMs
                                         ? kCompressorSettleLog
                                         : compressorRelease * 0.001 * kCompressorSettleLog;
    const double gateRelease = std::isfinite(parameters.gate.releaseMs) ? parameters.gate.releaseMs : kDefaultReleaseMs;
    const double gateSeconds = gateRelease * 0.001 * kGateSettleLog;
    return std::min(kMaximumPreparationSeconds,
                    std::max({ kMinimumPreparationSeconds, compressorSeconds, gateSeconds }));
}

double ComparisonEngine::preparationProgress() const noexcept
{
    // Zero outside a run, so progress reads 0 instead of dividing by zero; during a run, 48000
    // remaining of 96000 reads 0.5.
    if (preparationTotal == 0)
        return 0.0;
    return 1.0 - static_cast<double>(preparationRemaining) / static_cast<double>(preparationTotal);
}

void ComparisonEngine::beginPreparation() noexcept
{
    StripEngine& background = backgroundEngine();
    // The background restarts from a reset on its current parameters, so whatever it settled on
    // before does not count.
    background.reset();
    const std::size_t latency = background.latencySamples();
    const double seconds = preparationSecondsFor(records[slotIndex(backgroundSlot())]);
    // The run covers the latency plus the settle time in samples, e.g. latency 64 at 48 kHz with 2
    // s gives 96064. The first latency samples form the handoff, at whose end the gate state is
    // initialised from the heard engine.
    handoffRemaining = latency;
    preparationTotal = latency + static_cast<std::size_t>(std::ceil(seconds * sampleRate));
    preparationRemaining = preparationTotal;
    // This run covers any change that was deferred during a crossfade.
    preparationPending = false;
    // A switch remembered during a crossfade must not fire by itself when
    // this run ends: requests are refused while the background runs.
    requested = selected;
    currentStatus = preparingStatusFor(backgroundSlot());
}

void ComparisonEngine::advancePreparation(std::size_t samples) noexcept
{
    if (handoffRemaining != 0)
    {
        // Clamped so that a longer chunk cannot wrap the unsigned count; processImpl also cuts
        // chunks at the handoff end, so the gate copy happens exactly there.
        handoffRemaining -= std::min(samples, handoffRemaining);
        if (handoffRemaining == 0)
            backgroundEngine().initializeGatePreparationFrom(selectedEngine(), true);
    }
    // Status becomes ready only when the whole count is consumed; until then requestSlot refuses a
    // switch to the other slot.
    if (preparationRemaining <= samples)
    {
        preparationRemaining = 0;
        currentStatus = ComparisonStatus::ready;
    }
    else
    {
        preparationRemaining -= samples;
    }
}

// ---- crossfade ---------------------------------------------------------------

void ComparisonEngine::startCrossfade() noexcept
{
    // crossfadeChunk advances fadePosition by one per sample, up to kSlotCrossfadeSamples.
    fadePosition = 0;
    currentStatus = ComparisonStatus::switching;
}

void ComparisonEngine::finishCrossfade() noexcept
{
    // The slot faded to becomes selected; physicalIndices stay as they are.
    selected = otherSlot(selected);
    // If comparing was turned off during the fade, this was the last switch and the preparation
    // counters are cleared.
    if (!comparing)
    {
        currentStatus = ComparisonStatus::off;
        preparationRemaining = 0;
        preparationTotal = 0;
        return;
    }
    currentStatus = ComparisonStatus::ready;
    // A change deferred during the fade starts a new background run first; otherwise a request
    // made during the fade for the other slot starts the next fade at once.
    if (preparationPending)
        beginPreparation();
    else if (requested != selected)
        startCrossfade();
}

// ---- preparation and settings --------------------------------------------------

void ComparisonEngine::prepare(double newSampleRate, std::size_t newMaximumBlockSize, std::size_t channels)
{
    // Arguments refused outright change nothing: a prepared pair keeps
    // playing with the latency it reports.
    if (newMaximumBlockSize > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))
        throw std::invalid_argument("comparison block limit overflows scratch capacity");
    StripEngine::checkPreparationArguments(newSampleRate, newMaximumBlockSize, channels);

    // Both flags drop and the mapping returns to a on 0 and b on 1 before the selected engine is
    // prepared, so if that prepare throws, reset and processImpl treat the pair as unprepared.
    selectedPrepared = false;
    backgroundPrepared = false;
    physicalIndices[0].store(0, std::memory_order_relaxed);
    physicalIndices[1].store(1, std::memory_order_relaxed);
    currentStatus = ComparisonStatus::unavailable;

    const std::size_t selectedIndex = slotIndex(selected);
    const std::size_t backgroundIndex = slotIndex(backgroundSlot());
    // The background record takes the heard slot's shared fields before either engine is set up.
    copySharedFields(records[selectedIndex], records[backgroundIndex]);

    StripEngine& audibleEngine = selectedEngine();
    audibleEngine.setParameters(records[selectedIndex]);
    // Prepared outside the try, so a failure here reaches the caller; only the scratch buffers and
    // the background engine may fail quietly.
    audibleEngine.prepare(newSampleRate, newMaximumBlockSize, channels);

    selectedPrepared = true;
    sampleRate = newSampleRate;
    maximumBlockSize = newMaximumBlockSize;
    channelCount = channels;

    try
    {
        floatScratch.resize(PlanarBuffer<float>::kMaximumChannels, maximumBlockSize);
        doubleScratch.resize(PlanarBuffer<double>::kMaximumChannels, maximumBlockSize);
        StripEngine& background = backgroundEngine();
        background.setParameters(records[backgroundIndex]);
        background.prepare(newSampleRate, newMaximumBlockSize, channels);
        backgroundPrepared = true;
    }
    catch (...)
    {
        // The selected slot keeps playing; only the comparison is lost.
        comparing = false;
    }
    // reset then reports unavailable if the background did not prepare, or starts a background run
    // if comparing is still on.
    reset();
}

void ComparisonEngine::reset() noexcept
{
    if (selectedPrepared)
        selectedEngine().reset();
    if (backgroundPrepared)
        backgroundEngine().reset();
    preparationPending = false;
    // Diagnostics and every counter are cleared, and fadePosition is set to its end, which ends
    // any crossfade; requests fall back onto the selected slot.
    audible = {};
    comparisonDiagnostics = {};
    preparationRemaining = 0;
    preparationTotal = 0;
    handoffRemaining = 0;
    fadePosition = kSlotCrossfadeSamples;
    requested = selected;

    if (!bothPrepared())
        currentStatus = ComparisonStatus::unavailable;
    else if (comparing)
        beginPreparation();
    else
        currentStatus = ComparisonStatus::off;
}

void ComparisonEngine::storeSlotRecord(ComparisonSlot slot, const EngineParameters& parameters) noexcept
{
    StripEngine& engine = engineForSlot(slot);
    engine.setParameters(parameters);
    records[slotIndex(slot)] = engine.parameters();
}

void ComparisonEngine::restoreState(const SlotRecords& slots, ComparisonSlot newSelected, bool enabled) noexcept
{
    if (!validSlot(newSelected))
        return;
    if (selectedPrepared && !backgroundPrepared && newSelected != selected)
    {
        // The one prepared engine goes on serving whichever slot is heard.
        const std::size_t a = physicalIndices[0].load(std::memory_order_relaxed);
        const std::size_t b = physicalIndices[1].load(std::memory_order_relaxed);
        physicalIndices[0].store(b, std::memory_order_relaxed);
        physicalIndices[1].store(a, std::memory_order_relaxed);
    }
    selected = newSelected;
    SlotRecords restored = slots;
    // Shared fields come from the restored selected slot, and each record is then stored through
    // its engine, so what is kept is the sanitised copy.
    copySharedFields(restored[slotIndex(selected)], restored[slotIndex(backgroundSlot())]);
    storeSlotRecord(ComparisonSlot::a, restored[0]);
    storeSlotRecord(ComparisonSlot::b, restored[1]);
    comparing = enabled;
    // reset applies the restored comparison state, starting a background run if comparing is on
    // and both engines are prepared.
    reset();
}

void ComparisonEngine::setSlotParameters(ComparisonSlot slot, const EngineParameters& parameters) noexcept
{
    if (!validSlot(slot))
        return;
    StripEngine& engine = engineForSlot(slot);
    engine.setParameters(parameters);
    const EngineParameters& sanitised = engine.parameters();

    EngineParameters& stored = records[slotIndex(slot)];
    // Compared after sanitising, so a setting that clamps to what is already stored does not
    // restart the background run.
    const bool unchanged = stored == sanitised;
    const EngineParameters& heard = records[slotIndex(selected)];
    // Calibration and quality apply to both slots, so a change to either restarts preparation even
    // when the slot written is the heard one.
    const bool globalChange
        = !(sanitised.calibrationDbfs == heard.calibrationDbfs) || sanitised.quality != heard.quality;

    stored = sanitised;
    // The other slot receives the shared fields and is stored through its own engine.
    EngineParameters other = records[slotIndex(otherSlot(slot))];
    copySharedFields(stored, other);
    storeSlotRecord(otherSlot(slot), other);

    const bool backgroundChanged = slot == backgroundSlot() && !unchanged;
    // A change during a crossfade is deferred to finishCrossfade through preparationPending.
    if (comparing && bothPrepared() && (backgroundChanged || globalChange))
    {
        if (crossfadeRunning())
            preparationPending = true;
        else
            beginPreparation();
    }
}

void ComparisonEngine::setCompareEnabled(bool enabled) noexcept
{
    // Comparison cannot turn on without both engines prepared.
    if (!bothPrepared())
    {
        currentStatus = ComparisonStatus::unavailable;
        comparing = false;
        return;
    }
    if (enabled == comparing)
        return;
    comparing = enabled;
    if (crossfadeRunning())
    {
        // Let the running crossfade finish where it leads, with no switch back.
        if (!enabled)
            requested = otherSlot(selected);
        return;
    }
    if (enabled)
    {
        beginPreparation();
        return;
    }
    // Turning off outside a fade clears the counters and points requests at the selected slot;
    // processImpl then stops running the background engine.
    currentStatus = ComparisonStatus::off;
    preparationTotal = 0;
    preparationRemaining = 0;
    handoffRemaining = 0;
    requested = selected;
}

bool ComparisonEngine::requestSlot(ComparisonSlot slot) noexcept
{
    // While switching, a request only records where the next fade should go, and finishCrossfade
    // starts it; asking for the selected slot cancels a pending switch back. A switch to the other
    // slot starts only from ready, so it is refused while the background is still preparing.
    if (!validSlot(slot) || !comparing || !backgroundPrepared)
        return false;
    if (currentStatus == ComparisonStatus::switching || slot == selected)
    {
        requested = slot;
        return true;
    }
    if (currentStatus == ComparisonStatus::ready)
    {
        requested = slot;
        startCrossfade();
        return true;
    }
    return false;
}

// ---- processing --------------------------------------------------------------

template <>
PlanarBuffer<float>& ComparisonEngine::scratchFor<float>() noexcept
{
    return floatScratch;
}

template <>
PlanarBuffer<double>& ComparisonEngine::scratchFor<double>() noexcept
{
    return doubleScratch;
}

void ComparisonEngine::process(float* const* io, std::size_t channels, std::size_t samples,
                               const float* const* sidechain, std::size_t sidechainChannels) noexcept
{
    processImpl(io, channels, samples, sidechain, sidechainChannels);
}

void ComparisonEngine::process(double* const* io, std::size_t channels, std::size_t samples,
                               const double* const* sidechain, std::size_t sidechainChannels) noexcept
{
    processImpl(io, channels, samples, sidechain, sidechainChannels);
}

template <typename T>
void ComparisonEngine::crossfadeChunk(T* const* io, const PlanarBuffer<T>& background, std::size_t channels,
                                      std::size_t offset, std::size_t samples) noexcept
{
    for (std::size_t i = 0; i < samples; ++i)
    {
        // The position advances before use, so the first faded sample already has t = 1/N and the
        // last has exactly 1, where the output equals the background sample.
        fadePosition = std::min(fadePosition + 1, kSlotCrossfadeSamples);
        const double t = static_cast<double>(fadePosition) / static_cast<double>(kSlotCrossfadeSamples);
        for (std::size_t c = 0; c < channels; ++c)
        {
            T& out = io[c][offset + i];
            const T a = out;
            const T b = background.channel(c)[i];
            // Equal samples stay bit-identical; NaN never compares equal.
            if (a != b)
                out = static_cast<T>(static_cast<double>(b) * t + static_cast<double>(a) * (1.0 - t));
        }
    }
}

template <typename T>
void ComparisonEngine::processImpl(T* const* io, std::size_t channels, std::size_t samples,
                                   const T* const* sidechain, std::size_t sidechainChannels) noexcept
{
    // Peaks and the slot count are cleared before the checks, so a refused block reports zeros.
    audible.peakCompressorGainReductionDb = 0.0;
    audible.outputPeak = 0.0;
    comparisonDiagnostics.slotsProcessed = 0;

    if (channels == 0 || samples == 0 || !selectedPrepared || channels > channelCount
        || !channelPointersValid<T>(io, nullptr, channels))
        return;
    // An unusable sidechain is dropped, not the block.
    if (!sidechainIsUsable<T>(sidechain, sidechainChannels))
    {
        sidechain = nullptr;
        sidechainChannels = 0;
    }

    PlanarBuffer<T>& scratch = scratchFor<T>();
    double peakReduction = 0.0;
    double peakOutput = 0.0;
    std::array<bool, kSlotCount> slotRan {};
    std::array<T*, PlanarBuffer<T>::kMaximumChannels> chunkIo {};
    std::array<const T*, PlanarBuffer<T>::kMaximumChannels> chunkSidechain {};

    for (std::size_t offset = 0; offset < samples;)
    {
        const bool fading = crossfadeRunning();
        const bool backgroundRuns = backgroundPrepared && (fading || comparing);
        // Each chunk is cut at the block limit and at the end of whichever count is running (fade,
        // handoff or preparation), so finishCrossfade, the gate handoff and the ready status all
        // land on chunk boundaries; e.g. with 40 handoff samples left in a 512-sample block, the
        // first chunk is 40 long.
        std::size_t length = std::min(samples - offset, maximumBlockSize);
        if (fading)
            length = std::min(length, kSlotCrossfadeSamples - fadePosition);
        else if (backgroundPrepared && comparing && handoffRemaining != 0)
            length = std::min(length, handoffRemaining);
        else if (backgroundPrepared && comparing && preparationRemaining != 0)
            length = std::min(length, preparationRemaining);

        for (std::size_t c = 0; c < channels; ++c)
            chunkIo[c] = io[c] + offset;
        for (std::size_t c = 0; c < sidechainChannels; ++c)
            chunkSidechain[c] = sidechain[c] + offset;
        const T* const* chunkSide = sidechain != nullptr ? chunkSidechain.data() : nullptr;

        if (backgroundRuns)
        {
            // The background engine processes a scratch copy, so the heard engine still receives
            // the untouched input in io.
            for (std::size_t c = 0; c < channels; ++c)
                std::copy_n(chunkIo[c], length, scratch.channel(c));
            StripEngine& background = backgroundEngine();
            background.process(scratch.data(), channels, length, chunkSide, sidechainChannels);
            comparisonDiagnostics.backgroundSamples += length;
            slotRan[slotIndex(backgroundSlot())] = true;
            // Background levels count toward the reported peaks only during a fade, when it is
            // partly audible.
            if (fading)
            {
                peakReduction = std::max(peakReduction, background.diagnostics().peakCompressorGainReductionDb);
                peakOutput = std::max(peakOutput, background.diagnostics().outputPeak);
            }
        }

        StripEngine& heard = selectedEngine();
        heard.process(chunkIo.data(), channels, length, chunkSide, sidechainChannels);
        comparisonDiagnostics.audibleSamples += length;
        slotRan[slotIndex(selected)] = true;
        peakReduction = std::max(peakReduction, heard.diagnostics().peakCompressorGainReductionDb);
        peakOutput = std::max(peakOutput, heard.diagnostics().outputPeak);

        if (fading)
        {
            // io now holds the heard engine's output, which is mixed with the background output
            // left in scratch.
            crossfadeChunk(io, scratch, channels, offset, length);
            if (!crossfadeRunning())
                finishCrossfade();
        }
        else if (backgroundRuns && preparationRemaining != 0)
        {
            // Preparation advances only outside a fade.
            advancePreparation(length);
        }

        // Takes the heard engine's latest diagnostics; its peaks are replaced after the loop by
        // the maxima over all chunks.
        audible = selectedEngine().diagnostics();
        offset += length;
    }

    audible.peakCompressorGainReductionDb = peakReduction;
    audible.outputPeak = peakOutput;
    // 1 when only the heard engine ran this block, 2 when the background engine ran too.
    comparisonDiagnostics.slotsProcessed = static_cast<std::uint64_t>(slotRan[0]) + static_cast<std::uint64_t>(slotRan[1]);
}

} // namespace tvo::dsp
