// The comparison panel's operations: comparison on/off, slot selection, copy
// and undo, the weighted level match, and the state the panel polls.
//
// Every operation holds stateMutex for its whole run. Those that change the
// comparison state work on a copy of the committed store (live values
// captured into its selected slot first) and publish it; a refused
// publication leaves the committed store untouched. Comparison state is saved
// with the project without being a parameter, so a change of it is announced
// to the host once the mutex is released.

#include "plugin/processor/ComparisonSlotIndex.h"
#include "plugin/processor/PluginProcessor.h"

namespace tvo::plugin
{
namespace
{
// Rows of the canonical value array that this file reads or overwrites. Bypass and mute block a
// level match, and the trim and enabled rows are where a finished match writes its result and a
// reset clears it.
constexpr auto kBypassRow = state::parameterIndex("global.bypass");
constexpr auto kMuteRow = state::parameterIndex("output.mute");
constexpr auto kMatchTrimRow = state::parameterIndex("match.trim_db");
constexpr auto kMatchEnabledRow = state::parameterIndex("match.enabled");

using Phase = analysis::LevelMatchPhase;
using Status = dsp::ComparisonStatus;

// Switch parameters are stored as doubles, and 0.5 or above counts as on: 0.49 is off and 0.5 is
// on.
bool isOn(double canonicalValue) noexcept
{
    return canonicalValue >= 0.5;
}
} // namespace

void PluginProcessor::setCompareEnabled(bool enabled)
{
    bool changed = false;
    {
        const std::lock_guard lock(stateMutex);
        const auto wasEnabled = comparisonStore.state().enabled;
        // The live values go into the selected slot of the copy before the flag changes, so edits
        // made since the last capture stay with that slot.
        const auto live = canonicalValues();
        auto next = comparisonStore;
        captureSelectedLocked(next, live);
        next.setEnabled(enabled);
        // The host is told only when the publication was accepted and the flag really flipped.
        // Turning comparison on while it is already on still publishes, but nothing is announced.
        changed = publishStateLocked(next, live, CommandType::SetCompareEnabled, false, false, 0, false)
                  && enabled != wasEnabled;
    }
    if (changed)
        notifyNonParameterStateChanged();
}

bool PluginProcessor::selectionAllowedLocked() const noexcept
{
    // A selection still on its way may be changed again; anything else must
    // have been taken over, and the engine must be ready for the current
    // settings (or already switching).
    if (publicationPending())
        return lastPublishWasSlotSelect;
    // With nothing pending, a switch that is already under way is allowed. Otherwise the engine
    // must be ready, its count of preparation changes must have caught up, and the ready sequence
    // must equal the last published sequence.
    const auto status = static_cast<Status>(audioStatus.load(std::memory_order_acquire));
    if (status == Status::switching)
        return true;
    return status == Status::ready
           && preparationChanges.load(std::memory_order_acquire)
                  == readyPreparationChanges.load(std::memory_order_acquire)
           && readySequence.load(std::memory_order_acquire) == publishSequence.load(std::memory_order_acquire);
}

bool PluginProcessor::selectComparisonSlot(std::int32_t slot)
{
    // Only slots 0 and 1 are accepted. Any other number is refused before the lock is taken.
    if (slot != 0 && slot != 1)
        return false;

    bool published = false;
    {
        const std::lock_guard lock(stateMutex);
        const auto& committed = comparisonStore.state();
        // Selection needs comparison to be on. Picking the slot that is already selected reports
        // success without publishing or announcing anything.
        if (! committed.enabled)
            return false;
        const auto index = static_cast<std::size_t>(slot);
        if (committed.selected == index)
            return true;
        if (! selectionAllowedLocked())
            return false;

        const auto live = canonicalValues();
        auto next = comparisonStore;
        captureSelectedLocked(next, live);
        next.select(index);
        // The publication carries the values of the slot being selected, not the live values, so
        // the parameters move to the other slot's settings.
        published = publishStateLocked(next, next.valuesFor(index, live), CommandType::SelectSlot, false, true, 0, false);
    }
    if (published)
        notifyNonParameterStateChanged();
    return published;
}

bool PluginProcessor::copySelectedComparisonSlot()
{
    {
        const std::lock_guard lock(stateMutex);
        const auto live = canonicalValues();
        auto next = comparisonStore;
        captureSelectedLocked(next, live);
        next.copySelectedToOther();
        // The selected slot is 0 or 1, so 1 - selected names the slot just overwritten. With A
        // selected, the target is 1 (B) and its mask bit is 2.
        const auto target = 1 - next.state().selected;
        if (! publishStateLocked(next, live, CommandType::PublishState, false, false, slotMaskBit(target), false))
            return false;
        // These are kept only after an accepted publication. comparisonViewState withdraws the
        // undo offer once the target slot's edit count moves away from this snapshot.
        copyTargetSlot = target;
        slotEditsAtCopy = slotEdits[target].load(std::memory_order_acquire);
    }
    notifyNonParameterStateChanged();
    return true;
}

bool PluginProcessor::undoComparisonCopy()
{
    bool published = false;
    {
        const std::lock_guard lock(stateMutex);
        const auto live = canonicalValues();
        auto next = comparisonStore;
        captureSelectedLocked(next, live);
        if (! next.undoCopy())
            return false;
        // This records whether a running match belongs to the slot the undo restores. It is passed
        // to the publication together with that slot's mask bit.
        const auto matchOnRestoredSlot = levelMatchActive.load(std::memory_order_acquire) && matchSlot == copyTargetSlot;
        published = publishStateLocked(next, next.valuesFor(next.state().selected, live), CommandType::PublishState,
                                       false, matchOnRestoredSlot, slotMaskBit(copyTargetSlot), false);
    }
    if (published)
        notifyNonParameterStateChanged();
    return published;
}

bool PluginProcessor::levelMatchAllowedLocked(std::size_t slot) const noexcept
{
    // A match is allowed only when bypass and mute are off, the engine is neither switching nor
    // unavailable, the slot is the one now audible, and no slot selection is still waiting to be
    // taken over.
    if (isOn(canonicalParameterValue(kBypassRow)) || isOn(canonicalParameterValue(kMuteRow)))
        return false;
    const auto status = static_cast<Status>(audioStatus.load(std::memory_order_acquire));
    if (status == Status::switching || status == Status::unavailable)
        return false;
    if (toSlotIndex(audibleSlot.load(std::memory_order_acquire)) != slot)
        return false;
    return ! (lastPublishWasSlotSelect && publicationPending());
}

void PluginProcessor::startLevelMatch()
{
    const std::lock_guard lock(stateMutex);
    const auto slot = comparisonStore.state().selected;
    // The resync flush and the command reservation both come before any match state is touched. A
    // refusal at either step therefore leaves everything as it was.
    if (! levelMatchAllowedLocked(slot) || ! flushEngineResyncLocked())
        return;
    const auto index = reserveComparisonCommand();
    if (index < 0)
        return;

    // The request id lets the poll ignore engine results until the audio side acknowledges this
    // request. The cleared dirty flag and the edit-count snapshot let later edits cancel the
    // capture.
    matchSlot = slot;
    ++issuedMatchRequest;
    captureDirty.store(false, std::memory_order_release);
    // Bit 0 of captureSequence marks a capture in progress, and the poll clears it when the match
    // ends. For example, 4 becomes 5, and 5 is recorded as the start value.
    captureSequenceAtStart = captureSequence.fetch_or(1, std::memory_order_acq_rel) | 1;
    levelMatchActive.store(true, std::memory_order_release);
    settingEditsAtMatchStart = settingEdits[slot].load(std::memory_order_acquire);
    matchStatus[slot] = Phase::measuring;

    auto& command = commandRing[static_cast<std::size_t>(index)];
    // The ring entry is reset to defaults so fields from an earlier command cannot carry over. The
    // entry becomes visible to the reader only after finishedWrite, once every field is set.
    command = ComparisonCommand {};
    command.type = CommandType::StartLevelMatch;
    command.slot = static_cast<std::int32_t>(slot);
    command.matchRequestId = issuedMatchRequest;
    commandFifo.finishedWrite(1);
    commandOverflow.store(false, std::memory_order_relaxed);

    // The timer drives pollLevelMatchLocked, and timerCallback stops it once nothing is left to
    // poll.
    startTimerHz(kTimerHz);
}

void PluginProcessor::cancelLevelMatch()
{
    const std::lock_guard lock(stateMutex);
    ComparisonCommand command;
    command.type = CommandType::CancelLevelMatch;
    // The capture is cancelled only after the cancel command is queued. If the flush or the
    // enqueue fails, the running match is left alone.
    if (! flushEngineResyncLocked() || ! enqueueComparisonCommand(command))
        return;
    cancelCaptureLocked();
}

void PluginProcessor::resetLevelMatch()
{
    bool published = false;
    {
        const std::lock_guard lock(stateMutex);
        auto values = canonicalValues();
        auto next = comparisonStore;
        captureSelectedLocked(next, values);
        // The trim and enabled rows are zeroed both in the published values and in the selected
        // slot, and the slot's match metadata is cleared. The status returns to idle only if the
        // publication is accepted.
        values[kMatchTrimRow] = 0.0;
        values[kMatchEnabledRow] = 0.0;
        const auto selected = next.state().selected;
        next.captureSelected(values);
        next.setMatchMetadata(selected, {});
        published = publishStateLocked(next, values, CommandType::ResetLevelMatch, false, true, slotMaskBit(selected),
                                       false);
        if (published)
            matchStatus[selected] = Phase::idle;
    }
    if (published)
        notifyNonParameterStateChanged();
}

void PluginProcessor::timerCallback()
{
    bool published = false;
    {
        const std::lock_guard lock(stateMutex);
        // Each tick flushes any pending resync first, then polls the match, then stops the timer
        // if it is idle.
        flushEngineResyncLocked();
        published = pollLevelMatchLocked();
        stopTimerIfIdleLocked();
    }
    if (published)
        notifyNonParameterStateChanged();
}

bool PluginProcessor::pollLevelMatchLocked()
{
    if (! levelMatchActive.load(std::memory_order_acquire))
        return false;

    const auto slot = matchSlot;
    // The capture is abandoned if it was dirtied, if the slot's settings were edited since the
    // start, or if another slot was selected.
    if (captureDirty.load(std::memory_order_acquire)
        || settingEdits[slot].load(std::memory_order_acquire) != settingEditsAtMatchStart
        || comparisonStore.state().selected != slot)
    {
        cancelCaptureLocked();
        return false;
    }
    // Until the audio side acknowledges this request id, the engine's snapshot is not taken as
    // this request's result.
    if (acknowledgedMatchRequest.load(std::memory_order_acquire) != issuedMatchRequest)
        return false;

    const auto result = comparisonEngine.engineForSlot(toComparisonSlot(static_cast<std::int64_t>(slot)))
                            .levelMatch()
                            .snapshot();
    // Phases ordered before matched mean the measurement is still running, so polling goes on at
    // the next tick.
    if (result.phase < Phase::matched)
        return false;

    bool published = false;
    // Only a matched result writes the gain into the slot. Any later phase ends the match without
    // publishing.
    if (result.phase == Phase::matched)
    {
        auto values = canonicalValues();
        auto next = comparisonStore;
        captureSelectedLocked(next, values);
        values[kMatchTrimRow] = result.gainDb;
        values[kMatchEnabledRow] = 1.0;
        next.captureSelected(values);
        next.setMatchMetadata(slot, { true, false, result.clamped });
        // Refused: a full queue is tried again at the next tick; an edit that
        // raced the result has already ended the capture.
        if (! publishStateLocked(next, values, CommandType::PublishState, false, false, slotMaskBit(slot), true))
            return false;
        published = true;
    }

    // If an edit dirtied the capture during this tick, the status reads cancelled even when a gain
    // was published. Clearing bit 0 and the active flag ends the capture.
    matchStatus[slot] = captureDirty.load(std::memory_order_acquire) ? Phase::cancelled : result.phase;
    captureSequence.fetch_and(~std::uint64_t { 1 }, std::memory_order_acq_rel);
    levelMatchActive.store(false, std::memory_order_release);
    return published;
}

ComparisonViewState PluginProcessor::comparisonViewState() const
{
    const std::lock_guard lock(stateMutex);
    const auto& committed = comparisonStore.state();
    const auto slot = committed.selected;
    const auto& match = committed.slots[slot].match;
    const auto status = static_cast<Status>(audioStatus.load(std::memory_order_acquire));
    const auto pending = publicationPending();
    const auto live = canonicalValues();

    ComparisonViewState view;
    view.selectedSlot = static_cast<std::int32_t>(slot);
    view.compareEnabled = committed.enabled;
    view.available = status != Status::unavailable;
    view.commandOverflow = commandOverflow.load(std::memory_order_relaxed);
    // Same readiness test as selectionAllowedLocked, but a switch already in progress does not
    // count, and comparison must be on.
    view.otherSlotReady = committed.enabled && ! pending
                          && preparationChanges.load(std::memory_order_acquire)
                                 == readyPreparationChanges.load(std::memory_order_acquire)
                          && readySequence.load(std::memory_order_acquire)
                                 == publishSequence.load(std::memory_order_acquire)
                          && status == Status::ready;
    // This is also true while a published selection is waiting for the audio thread to take it
    // over.
    view.switching = status == Status::switching || (pending && lastPublishWasSlotSelect);
    // While a publication is pending, progress reads 0 rather than the last published value.
    view.preparationProgress = pending ? 0.0 : publishedProgress.load(std::memory_order_relaxed);
    // The estimate comes from the other slot's settings: with A selected (0), slot 1 - 0 = 1 is
    // used.
    view.preparationSeconds =
        dsp::ComparisonEngine::preparationSecondsFor(engineParameters(comparisonStore.valuesFor(1 - slot, live)));
    // Undo is offered only while the copied-to slot is unedited since the copy.
    view.copyUndoAvailable = comparisonStore.copyUndoAvailable()
                             && slotEdits[copyTargetSlot].load(std::memory_order_acquire) == slotEditsAtCopy;

    auto& levelMatch = view.levelMatch;
    levelMatch.valid = match.valid;
    levelMatch.clamped = match.clamped;
    // A valid match is stale when its metadata says so, or when the slot's settings have been
    // edited since the match was recorded.
    levelMatch.stale = match.valid
                       && (match.stale || settingEdits[slot].load(std::memory_order_acquire) != settingEditsAtMatch[slot]);
    // The gain shown is the live trim row, so a manual trim edit is reflected here.
    levelMatch.gainDb = live[kMatchTrimRow];
    levelMatch.phase = matchStatus[slot];

    // While this slot is being matched, the engine snapshot replaces the stored view once the
    // request is acknowledged. Before that, the phase reads measuring, and a dirty capture
    // overrides either with cancelled.
    if (levelMatchActive.load(std::memory_order_acquire) && matchSlot == slot)
    {
        if (acknowledgedMatchRequest.load(std::memory_order_acquire) == issuedMatchRequest)
            levelMatch = comparisonEngine.engineForSlot(toComparisonSlot(static_cast<std::int64_t>(slot)))
                             .levelMatch()
                             .snapshot();
        else
            levelMatch.phase = Phase::measuring;
        if (captureDirty.load(std::memory_order_acquire))
            levelMatch.phase = Phase::cancelled;
    }
    else if (levelMatch.phase != Phase::insufficientSignal && levelMatch.phase != Phase::cancelled && levelMatch.valid)
    {
        levelMatch.phase = levelMatch.stale ? Phase::stale : Phase::matched;
    }
    return view;
}

} // namespace tvo::plugin
