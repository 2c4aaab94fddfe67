// The command channel between the state owners (message and host threads,
// serialised by stateMutex) and the audio thread.
//
// A publication commits a new comparison store, mirrors it into the host
// parameters and hands both slots' engine settings to the audio thread as one
// command in a 78-slot single-producer single-consumer ring. publishSequence
// works like a sequence lock: odd while a publication is written, then the
// number its command carries. The audio thread hands live host values to the
// engine only while no publication is being written or waiting to be
// executed, and always to the committed selected slot, so the engine never
// sees a mixture of an old slot and new host values.
//
// The parameter listener only counts edits (per slot, for the level match and
// the copy undo) and ignores the processor's own pushes through two
// thread-local variables.

#include "plugin/processor/ComparisonSlotIndex.h"
#include "plugin/processor/PluginProcessor.h"

#include <string_view>

namespace tvo::plugin
{
namespace
{
// parameterChanged compares these two against itself and the changed id to skip the processor's
// own pushes. Being thread-local, they let a push on one thread leave a genuine edit arriving on
// another thread counted.
thread_local const PluginProcessor* parameterPublisher = nullptr;
thread_local std::string_view publishedParameterId {};

// Marks the processor's own push of one parameter for the listener on this thread.
class PublisherScope
{
public:
    // The previous values are kept and restored on destruction, so nested scopes unwind to the
    // outer push.
    PublisherScope(const PluginProcessor* publisher, std::string_view id) noexcept
        : previousPublisher(parameterPublisher), previousId(publishedParameterId)
    {
        parameterPublisher = publisher;
        publishedParameterId = id;
    }
    ~PublisherScope()
    {
        parameterPublisher = previousPublisher;
        publishedParameterId = previousId;
    }
    PublisherScope(const PublisherScope&) = delete;
    PublisherScope& operator=(const PublisherScope&) = delete;

private:
    const PluginProcessor* previousPublisher;
    std::string_view previousId;
};

constexpr auto kMatchTrimRow = state::parameterIndex("match.trim_db");
constexpr auto kMatchEnabledRow = state::parameterIndex("match.enabled");
// The low bit of captureSequence marks a running level-match capture, and every edit adds 2
// without touching it. For example, 5 (running) becomes 7 after one edit.
constexpr std::uint64_t kCaptureRunningBit = 1;
constexpr std::uint64_t kEditStep = 2;

std::string_view viewOf(const juce::String& text) noexcept
{
    // The view points into parameterID's own buffer, so it is valid only while that string lives.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

bool isMatchParameter(std::string_view id) noexcept
{
    return id == "match.trim_db" || id == "match.enabled";
}

bool changesPreparation(std::string_view id) noexcept
{
    return id == "global.quality" || id == "global.calibration_dbfs";
}

} // namespace

// Element 0 is slot A and element 1 is slot B, each resolved from the store against the given
// values.
std::array<dsp::EngineParameters, 2> PluginProcessor::slotSettings(const state::ComparisonStore& store,
                                                                   const state::ParameterValues& values) const noexcept
{
    return { engineParameters(store.valuesFor(0, values)), engineParameters(store.valuesFor(1, values)) };
}

// Reached with stateMutex held. Early refusals or drops return false before publishSequence
// changes. Once the sequence goes odd, every path below stores the even value before returning, so
// an odd sequence never persists.
bool PluginProcessor::publishStateLocked(state::ComparisonStore next, const state::ParameterValues& values,
                                         CommandType type, bool restore, bool cancelMatch,
                                         std::uint8_t matchResetMask, bool matchOnly, WhenQueueFull whenFull)
{
    int ringIndex = -1;
    bool deferred = false;
    if (queueCommands)
    {
        // A deferred restore has to enter the ring before this command, so no slot is reserved
        // while it cannot be flushed.
        if (flushEngineResyncLocked())
            ringIndex = reserveComparisonCommand();
        if (ringIndex < 0)
        {
            if (whenFull == WhenQueueFull::refuse)
                return false;
            deferred = true;
        }
    }

    // Either an edit added kEditStep or a cancel cleared the running bit since the capture began,
    // so the match result no longer belongs to these settings.
    if (matchOnly && captureSequence.load(std::memory_order_acquire) != captureSequenceAtStart)
    {
        cancelCaptureLocked();
        return false;
    }

    const std::array<std::uint64_t, 2> editsAtPublication { settingEdits[0].load(std::memory_order_acquire),
                                                            settingEdits[1].load(std::memory_order_acquire) };
    const auto keptMatchTrim = canonicalParameterValue(kMatchTrimRow);
    const auto keptMatchEnabled = canonicalParameterValue(kMatchEnabledRow);

    // Set before the sequence goes odd, so an edit during this publication is credited to the
    // newly selected slot.
    slotForSequence[1].store(static_cast<std::int32_t>(next.state().selected), std::memory_order_release);
    // If the previous sequence was 4, fetch_add makes it 5 (odd) and this publication's number is
    // 6.
    const auto sequence = publishSequence.fetch_add(1, std::memory_order_acq_rel) + 2;

    ComparisonCommand localCommand;
    // The command is written straight into the reserved ring slot; without one, localCommand is
    // filled in and later dropped.
    auto& command = ringIndex >= 0 ? commandRing[static_cast<std::size_t>(ringIndex)] : localCommand;
    command = ComparisonCommand {};
    command.type = type;
    command.slot = static_cast<std::int32_t>(next.state().selected);
    command.compareEnabled = next.state().enabled;
    command.generation = sequence;
    command.restore = restore;
    command.cancelMatch = cancelMatch;

    if (restore)
        currentAuditionTap.store(static_cast<std::int32_t>(dsp::AuditionTap::fullChain), std::memory_order_relaxed);
    command.parameters = slotSettings(next, values);

    if (cancelMatch)
        cancelCaptureLocked();

    // A match-only publication pushes just the two match rows, SetCompareEnabled pushes none, and
    // every other type pushes all rows. PublisherScope inside pushHostValue keeps these pushes
    // from counting as edits.
    if (matchOnly)
    {
        pushHostValue(kMatchTrimRow, values[kMatchTrimRow]);
        pushHostValue(kMatchEnabledRow, values[kMatchEnabledRow]);
    }
    else if (type != CommandType::SetCompareEnabled)
    {
        for (std::size_t row = 0; row < state::kParameterCount; ++row)
            pushHostValue(row, values[row]);
    }

    if (matchOnly)
    {
        auto expected = captureSequenceAtStart;
        // Success clears the running bit; failure means parameterChanged counted a host edit
        // during the pushes above.
        if (! captureSequence.compare_exchange_strong(expected, captureSequenceAtStart & ~kCaptureRunningBit,
                                                      std::memory_order_acq_rel))
        {
            // A host edit raced the push: the result no longer belongs to the
            // settings. Put the old match values back and publish what is live.
            pushHostValue(kMatchTrimRow, keptMatchTrim);
            pushHostValue(kMatchEnabledRow, keptMatchEnabled);
            next = comparisonStore;
            captureSelectedLocked(next);
            command.cancelMatch = true;
            captureDirty.store(true, std::memory_order_release);
            cancelCaptureLocked();
            matchResetMask = 0;
        }
        // The live values are captured after the pushes, so the committed store and the engine
        // settings match what the host now holds.
        const auto live = canonicalValues();
        next.captureSelected(live);
        command.parameters = slotSettings(next, live);
    }

    comparisonStore = next;
    slotForSequence[0].store(command.slot, std::memory_order_release);
    for (std::size_t slot = 0; slot < 2; ++slot)
        if ((matchResetMask & (1u << slot)) != 0)
            settingEditsAtMatch[slot] = matchOnly ? settingEditsAtMatchStart : editsAtPublication[slot];
    lastPublishWasSlotSelect = type == CommandType::SelectSlot;

    if (ringIndex >= 0)
    {
        // The command is visible before the even sequence. Until it runs and sets appliedSequence,
        // stableEngineParameters sees sequence > applied and keeps live values away from the
        // engine.
        commandFifo.finishedWrite(1);
        publishSequence.store(sequence, std::memory_order_release);
    }
    else if (deferred)
    {
        // Committed and shown to the host; the engine keeps its settings (the
        // live values stay away from it) until the full restore is queued.
        publishSequence.store(sequence, std::memory_order_release);
        engineResyncPending = true;
        engineResyncCancelsMatch = engineResyncCancelsMatch || command.cancelMatch;
        // The timer keeps running while a resync is pending, because stopTimerIfIdleLocked leaves
        // it alone until then.
        startTimerHz(kTimerHz);
        return true;
    }
    else
    {
        // Unprepared: nothing runs the engine; the next preparation installs the store.
        appliedSequence.store(sequence, std::memory_order_release);
        statusSequence.store(sequence, std::memory_order_release);
        publishSequence.store(sequence, std::memory_order_release);
    }
    commandOverflow.store(false, std::memory_order_relaxed);
    return true;
}

int PluginProcessor::reserveComparisonCommand() noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    commandFifo.prepareToWrite(1, start1, size1, start2, size2);
    // With one item requested, the free slot lies in either the first or the wrapped region.
    if (size1 > 0)
        return start1;
    if (size2 > 0)
        return start2;
    commandOverflow.store(true, std::memory_order_relaxed);
    return -1;
}

bool PluginProcessor::enqueueComparisonCommand(const ComparisonCommand& command) noexcept
{
    const auto index = reserveComparisonCommand();
    if (index < 0)
        return false;
    commandRing[static_cast<std::size_t>(index)] = command;
    commandFifo.finishedWrite(1);
    commandOverflow.store(false, std::memory_order_relaxed);
    return true;
}

bool PluginProcessor::flushEngineResyncLocked()
{
    if (! engineResyncPending)
        return true;

    ComparisonCommand command;
    command.type = CommandType::PublishState;
    // Built from the committed store and the live values at flush time, with the current
    // publishSequence as its generation, so executing it brings appliedSequence up to date.
    command.parameters = slotSettings(comparisonStore, canonicalValues());
    command.slot = static_cast<std::int32_t>(comparisonStore.state().selected);
    command.compareEnabled = comparisonStore.state().enabled;
    command.generation = publishSequence.load(std::memory_order_acquire);
    command.restore = true;
    command.cancelMatch = engineResyncCancelsMatch;
    // On failure the pending flags stay set, so a later flush tries again with the cancel still
    // included.
    if (! enqueueComparisonCommand(command))
        return false;

    engineResyncPending = false;
    engineResyncCancelsMatch = false;
    return true;
}

void PluginProcessor::drainComparisonCommands() noexcept
{
    ComparisonCommand pending;
    bool hasPending = false;

    // At most one ring's worth is taken per call, so a producer writing at the same time cannot
    // keep the loop going.
    for (int taken = 0; taken < kCommandSlotCount; ++taken)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        commandFifo.prepareToRead(1, start1, size1, start2, size2);
        if (size1 + size2 == 0)
            break;
        ComparisonCommand command = commandRing[static_cast<std::size_t>(size1 > 0 ? start1 : start2)];
        commandFifo.finishedRead(1);

        // Other command types run in ring order, after any held PublishState, so order across
        // types is preserved.
        if (command.type != CommandType::PublishState)
        {
            if (hasPending)
                executeComparisonCommand(pending);
            hasPending = false;
            executeComparisonCommand(command);
            continue;
        }
        // Only the newest settings matter, but an older restore or cancel still has to happen.
        if (hasPending)
        {
            // For example, a restore followed by a plain publish runs once, with the newer
            // settings and restore set.
            command.restore = command.restore || pending.restore;
            command.cancelMatch = command.cancelMatch || pending.cancelMatch;
        }
        pending = command;
        hasPending = true;
    }
    if (hasPending)
        executeComparisonCommand(pending);
}

void PluginProcessor::executeComparisonCommand(const ComparisonCommand& command) noexcept
{
    // The cancel runs before the switch, so it reaches the engine that was matching before
    // StartLevelMatch replaces it.
    if (command.cancelMatch && matchEngine != nullptr)
        matchEngine->levelMatch().requestCancel();

    switch (command.type)
    {
        case CommandType::PublishState:
        case CommandType::SetCompareEnabled:
        case CommandType::SelectSlot:
        case CommandType::ResetLevelMatch:
            applyPublishedSlots(command);
            break;
        case CommandType::StartLevelMatch:
            if (matchEngine != nullptr)
                matchEngine->levelMatch().requestCancel();
            matchEngine = &comparisonEngine.engineForSlot(toComparisonSlot(command.slot));
            matchEngine->levelMatch().requestStart();
            startedMatchRequest.store(command.matchRequestId, std::memory_order_release);
            break;
        case CommandType::CancelLevelMatch:
            if (matchEngine != nullptr)
                matchEngine->levelMatch().requestCancel();
            break;
    }

    // A command whose generation is 0 leaves appliedSequence unchanged.
    if (command.generation != 0)
        appliedSequence.store(command.generation, std::memory_order_release);
}

void PluginProcessor::applyPublishedSlots(const ComparisonCommand& command) noexcept
{
    const auto slot = toComparisonSlot(command.slot);
    if (command.restore)
    {
        pendingSwitch = false;
        comparisonEngine.restoreState(command.parameters, slot, command.compareEnabled);
        return;
    }

    comparisonEngine.setSlotParameters(dsp::ComparisonSlot::a, command.parameters[0]);
    comparisonEngine.setSlotParameters(dsp::ComparisonSlot::b, command.parameters[1]);
    // Compare-on applies at once. Compare-off is held in pendingSwitch until the engine has landed
    // on the committed slot; otherwise it applies immediately.
    if (command.compareEnabled)
    {
        pendingSwitch = false;
        comparisonEngine.setCompareEnabled(true);
    }
    else if (comparisonEngine.status() == dsp::ComparisonStatus::switching || comparisonEngine.selectedSlot() != slot)
    {
        // Comparison goes off once the engine has landed on the committed slot.
        pendingSwitchSlot = slot;
        pendingSwitch = true;
        requestSlotOrRestore(command);
    }
    else
    {
        pendingSwitch = false;
        comparisonEngine.setCompareEnabled(false);
    }

    if (command.type == CommandType::SelectSlot)
        requestSlotOrRestore(command);
    else if (command.type == CommandType::ResetLevelMatch)
        comparisonEngine.engineForSlot(slot).levelMatch().reset();
}

void PluginProcessor::requestSlotOrRestore(const ComparisonCommand& command) noexcept
{
    const auto slot = toComparisonSlot(command.slot);
    // When requestSlot refuses, the engine may already be on that slot and settled, and then
    // nothing more is needed.
    if (comparisonEngine.requestSlot(slot))
        return;
    if (comparisonEngine.selectedSlot() == slot && comparisonEngine.status() != dsp::ComparisonStatus::switching)
        return;
    // The engine left "ready" between the check on the message thread and
    // this command (a quality or calibration edit restarted the background
    // run). Install the committed selection at once rather than keep playing
    // the other slot while the host values and live edits belong to this one.
    pendingSwitch = false;
    comparisonEngine.restoreState(command.parameters, slot, command.compareEnabled);
}

std::optional<PluginProcessor::StableParameters> PluginProcessor::stableEngineParameters() const noexcept
{
    const auto sequence = publishSequence.load(std::memory_order_acquire);
    // Odd means a publication is being written, and greater than applied means its command has not
    // run yet. For example, published 6 with applied 4 gives nullopt.
    if ((sequence & 1u) != 0 || sequence > appliedSequence.load(std::memory_order_acquire))
        return std::nullopt;

    StableParameters stable;
    stable.preparationChanges = preparationChanges.load(std::memory_order_acquire);
    stable.parameters = engineParameters();
    stable.slot = slotForSequence[0].load(std::memory_order_acquire);

    // The values are read again as in a sequence lock: a publication or a preparation change
    // during the read discards the result.
    if (publishSequence.load(std::memory_order_acquire) != sequence
        || preparationChanges.load(std::memory_order_acquire) != stable.preparationChanges)
        return std::nullopt;
    return stable;
}

void PluginProcessor::applyStableParameters() noexcept
{
    if (const auto stable = stableEngineParameters())
    {
        comparisonEngine.setSlotParameters(toComparisonSlot(stable->slot), stable->parameters);
        // Records which preparation count these settings were taken under.
        appliedPreparationChanges.store(stable->preparationChanges, std::memory_order_release);
    }
}

void PluginProcessor::parameterChanged(const juce::String& parameterID, float)
{
    const auto id = viewOf(parameterID);
    // Only the id currently being pushed by this processor on this thread is skipped; the null
    // check rules out the empty default view.
    if (parameterPublisher == this && publishedParameterId.data() != nullptr && id == publishedParameterId)
        return;

    // Every counted edit advances the capture sequence, and an edit during a running capture marks
    // the capture dirty.
    const auto previous = captureSequence.fetch_add(kEditStep, std::memory_order_acq_rel);
    if ((previous & kCaptureRunningBit) != 0)
        captureDirty.store(true, std::memory_order_release);

    const auto global = ! state::isSnapshotEligible(id);
    const auto sequenceBit = publishSequence.load(std::memory_order_acquire) & 1u;
    // While a publication is open (odd sequence), index 1 credits the edit to the slot being
    // published; otherwise index 0 credits the committed slot.
    const auto slot = toSlotIndex(slotForSequence[sequenceBit].load(std::memory_order_acquire));
    if (! global)
    {
        // slotEdits counts match edits too, for the copy undo; settingEdits leaves them out, so
        // adjusting the match does not make the match stale.
        slotEdits[slot].fetch_add(1, std::memory_order_acq_rel);
        if (! isMatchParameter(id))
            settingEdits[slot].fetch_add(1, std::memory_order_acq_rel);
    }
    if (changesPreparation(id))
        preparationChanges.fetch_add(1, std::memory_order_acq_rel);
}

void PluginProcessor::pushHostValue(std::size_t row, double value)
{
    auto* parameter = hostParameters[row];
    if (parameter == nullptr)
        return;
    const PublisherScope scope(this, state::parameterSpecs()[row].id);
    // The value is narrowed to float and normalised to 0..1 before it reaches the host.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(value)));
}

void PluginProcessor::cancelCaptureLocked()
{
    // Clearing the running bit makes captureSequence differ from captureSequenceAtStart, so a
    // later match-only publication is dropped at 968.
    captureSequence.fetch_and(~kCaptureRunningBit, std::memory_order_acq_rel);
    // The exchange records the cancelled phase only once, even when cancels repeat.
    if (levelMatchActive.exchange(false, std::memory_order_acq_rel))
    {
        matchStatus[matchSlot] = analysis::LevelMatchPhase::cancelled;
        captureDirty.store(true, std::memory_order_release);
    }
    stopTimerIfIdleLocked();
}

void PluginProcessor::stopTimerIfIdleLocked()
{
    if (! levelMatchActive.load(std::memory_order_acquire) && ! engineResyncPending)
        stopTimer();
}

void PluginProcessor::captureSelectedLocked(state::ComparisonStore& store) const noexcept
{
    captureSelectedLocked(store, canonicalValues());
}

void PluginProcessor::captureSelectedLocked(state::ComparisonStore& store,
                                            const state::ParameterValues& values) const noexcept
{
    store.captureSelected(values);
    for (std::size_t slot = 0; slot < 2; ++slot)
    {
        auto match = store.state().slots[slot].match;
        // Only a valid match can be stale, and once stale it stays stale until the metadata is
        // replaced.
        match.stale = match.valid
                      && (match.stale || settingEdits[slot].load(std::memory_order_acquire) != settingEditsAtMatch[slot]);
        store.setMatchMetadata(slot, match);
    }
    // Any edit to the copy target since the copy makes its undo invalid.
    if (slotEdits[copyTargetSlot].load(std::memory_order_acquire) != slotEditsAtCopy)
        store.invalidateUndo();
}

bool PluginProcessor::publicationPending() const noexcept
{
    // True while the status counter lags behind the latest publication number.
    return statusSequence.load(std::memory_order_acquire) != publishSequence.load(std::memory_order_acquire);
}

} // namespace tvo::plugin
