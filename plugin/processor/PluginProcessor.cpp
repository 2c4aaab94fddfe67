/*
 * Runs the audio-facing half of the processor: bus setup, preparing and releasing the comparison
 * engine, the per-block callback and lock-free readouts for the editor. Preparation, reset and
 * release hold stateMutex and rebuild the engine from the committed comparison store through
 * restoreEngineFromStoreLocked, which marks every publication so far as applied. The callback
 * never locks: it drains queued commands, applies stable live parameters, runs the engine, then
 * publishes status atomics and raises peak meters that the editor takes by exchanging them with
 * zero. Telemetry cursors fold the audible slot into their generation, so a slot change makes an
 * old cursor start afresh.
 */
#include "plugin/processor/PluginProcessor.h"

#include "plugin/processor/ComparisonSlotIndex.h"

#include "dsp/QualityProfile.h"
#include "state/StateSnapshot.h"

#include <algorithm>
#include <cmath>

namespace tvo::plugin
{
namespace
{
// Only two channels are metered; consumePeak returns 0 for channel 2 and above, and wider buffers
// have their extra channels ignored.
constexpr std::size_t kMeteredChannels = 2;

// Lock-free and bounded: the editor may exchange the value with 0 at any time,
// so after one failed exchange the audio thread tries once more and gives up.
void raisePeak(std::atomic<float>& stored, float value) noexcept
{
    auto current = stored.load(std::memory_order_relaxed);
    // The negated test also returns for a NaN value, because every comparison with NaN is false.
    if (! (value > current))
        return;
    // On failure compare_exchange_strong writes the value it found into current, so the recheck
    // below uses the fresh value; after the editor reset it to 0, a peak of 0.3 is stored on the
    // second try.
    if (stored.compare_exchange_strong(current, value, std::memory_order_relaxed))
        return;
    if (value > current)
        stored.compare_exchange_strong(current, value, std::memory_order_relaxed);
}

// The highest absolute sample, measured in single precision; a NaN never raises it.
template <typename Sample>
float blockPeak(const Sample* samples, int count) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // Samples are converted to float before the absolute value, so double buffers are measured
        // in single precision too.
        const auto magnitude = std::abs(static_cast<float>(samples[i]));
        if (magnitude > peak)
            peak = magnitude;
    }
    return peak;
}

template <typename Sample>
void raiseChannelPeaks(std::array<std::atomic<float>, kMeteredChannels>& peaks, const juce::AudioBuffer<Sample>& buffer,
                       int channels, int samples) noexcept
{
    // The loop stops at the smaller of the given channel count and the two meters.
    for (int channel = 0; channel < std::min(channels, static_cast<int>(kMeteredChannels)); ++channel)
        raisePeak(peaks[static_cast<std::size_t>(channel)], blockPeak(buffer.getReadPointer(channel), samples));
}

float consumePeak(std::array<std::atomic<float>, kMeteredChannels>& peaks, std::size_t channel) noexcept
{
    // Reading and zeroing in one exchange means a peak raised between a separate load and store
    // can be neither lost nor shown twice.
    return channel < kMeteredChannels ? peaks[channel].exchange(0.0f, std::memory_order_relaxed) : 0.0f;
}

std::uint64_t slotBit(std::int32_t audible) noexcept
{
    // Any nonzero value maps to bit 1, matching audibleSlot, which holds 1 only for slot B.
    return audible != 0 ? 1u : 0u;
}
} // namespace

// Main input and output are stereo and enabled by default; the stereo sidechain starts disabled
// until the host turns it on.
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), false)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      comparisonStore(state::defaultState().values),
      valueTreeState(*this, nullptr, "RerizEtripState", createParameterLayout())
{
    // Runs after valueTreeState has built its parameters, so the raw value pointers it caches
    // exist.
    bindParameters();
}

PluginProcessor::~PluginProcessor()
{
    // The timer stops before the listeners go, so no timer callback runs during destruction.
    stopTimer();
    for (const auto& spec : state::parameterSpecs())
        valueTreeState.removeParameterListener(juce::String::fromUTF8(spec.id.data(), static_cast<int>(spec.id.size())),
                                               this);
}

const juce::String PluginProcessor::getName() const
{
    return "Tarvo's Zuzuz";
}

void PluginProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Stays 0 when the quality profile is invalid for this rate or when preparation throws.
    int latency = 0;
    {
        const std::lock_guard lock(stateMutex);
        // Nothing may be queued while the engine is rebuilt; queueing resumes only if preparation
        // succeeds.
        queueCommands = false;
        prepared.store(false, std::memory_order_release);
        cancelCaptureLocked();
        // Commands still in the ring are taken out first; the restore that follows installs the
        // committed store over whatever they did.
        drainComparisonCommands();
        const auto settings = restoreEngineFromStoreLocked();
        gainReductionDb.store(0.0f, std::memory_order_relaxed);

        const auto* mainInput = getBus(true, 0);
        const auto busChannels = mainInput != nullptr ? mainInput->getNumberOfChannels() : 0;
        // A missing bus or any other count is forced into 1..2, so a bus reporting 0 channels
        // prepares mono.
        const auto channels = static_cast<std::size_t>(std::clamp(busChannels, 1, 2));
        // Quality is read from slot A's settings, where 1 selects high.
        const auto quality = settings[0].quality == 1 ? dsp::Quality::high : dsp::Quality::standard;

        if (dsp::selectQualityProfile(sampleRate, quality).valid)
        {
            try
            {
                // A host maximum of 0 or less is raised to 1.
                const auto blockLimit = static_cast<std::size_t>(std::max(maximumExpectedSamplesPerBlock, 1));
                comparisonEngine.prepare(sampleRate, blockLimit, channels);
                latency = static_cast<int>(comparisonEngine.latencySamples());
                prepared.store(true, std::memory_order_release);
            }
            catch (...)
            {
                // Any exception leaves the engine reset, prepared false and latency 0.
                comparisonEngine.reset();
                latency = 0;
            }
        }
        queueCommands = prepared.load(std::memory_order_relaxed);
        publishAudioStatus();
    }
    // Reported once, after the lock: every change makes a VST3 host restart
    // the component, which may prepare this processor again on this thread.
    setLatencySamples(latency);
}

void PluginProcessor::releaseResources()
{
    const std::lock_guard lock(stateMutex);
    drainComparisonCommands();
    queueCommands = false;
    prepared.store(false, std::memory_order_release);
    // Unprepared, the store alone counts; the next preparation installs it.
    engineResyncPending = false;
    engineResyncCancelsMatch = false;
    // Applied is set equal to published, so no publication counts as in flight while unprepared.
    appliedSequence.store(publishSequence.load(std::memory_order_acquire), std::memory_order_release);
    cancelCaptureLocked();
    comparisonEngine.reset();
    publishAudioStatus();
}

void PluginProcessor::reset()
{
    // Unlike release, reset keeps the preparation; it rebuilds the engine from the store and
    // zeroes all meters.
    const std::lock_guard lock(stateMutex);
    cancelCaptureLocked();
    drainComparisonCommands();
    restoreEngineFromStoreLocked();
    publishAudioStatus();
    gainReductionDb.store(0.0f, std::memory_order_relaxed);
    for (auto& peak : inputPeaks)
        peak.store(0.0f, std::memory_order_relaxed);
    for (auto& peak : outputPeaks)
        peak.store(0.0f, std::memory_order_relaxed);
}

std::array<dsp::EngineParameters, 2> PluginProcessor::restoreEngineFromStoreLocked()
{
    const auto live = canonicalValues();
    // Live host values are captured into the selected slot first, so the restore includes edits
    // not yet captured.
    captureSelectedLocked(comparisonStore, live);
    const auto& committed = comparisonStore.state();
    const auto settings = slotSettings(comparisonStore, live);
    // The restore installs the selection directly, so a switch awaited by the callback no longer
    // applies.
    pendingSwitch = false;
    comparisonEngine.restoreState(settings, toComparisonSlot(static_cast<std::int64_t>(committed.selected)), committed.enabled);

    // The engine now holds exactly the committed store, including any
    // publication that is still waiting for room in the queue.
    engineResyncPending = false;
    engineResyncCancelsMatch = false;
    appliedSequence.store(publishSequence.load(std::memory_order_acquire), std::memory_order_release);
    return settings;
}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Both precisions share the templated process.
    process(buffer);
}

void PluginProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    process(buffer);
}

template <typename Sample>
void PluginProcessor::process(juce::AudioBuffer<Sample>& buffer) noexcept
{
    // Silence after signal must cost no more than the signal itself.
    const juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();
    // Bus counts are bounded by the buffer, which may carry fewer channels than the buses declare.
    const auto mainInputs = std::min(getMainBusNumInputChannels(), bufferChannels);
    const auto mainOutputs = std::min(getMainBusNumOutputChannels(), bufferChannels);
    const auto* sidechainBus = getBusCount(true) > 1 ? getBus(true, 1) : nullptr;
    // Sidechain channels are those after the main inputs: a 4-channel buffer with 2 main inputs
    // and an enabled stereo sidechain gives 2; a disabled or absent bus gives 0.
    const auto sidechainChannels = sidechainBus != nullptr && sidechainBus->isEnabled()
                                       ? std::clamp(bufferChannels - mainInputs, 0, sidechainBus->getNumberOfChannels())
                                       : 0;

    // Input is metered before the engine overwrites the buffer in place.
    raiseChannelPeaks(inputPeaks, buffer, mainInputs, samples);
    // Commands are drained every block, prepared or not, so the ring keeps moving.
    drainComparisonCommands();

    // A capture made dirty by a live edit cancels the level match running on matchEngine.
    if (captureDirty.load(std::memory_order_acquire) && matchEngine != nullptr)
        matchEngine->levelMatch().requestCancel();

    const auto isPrepared = prepared.load(std::memory_order_acquire);
    if (isPrepared)
    {
        // Live values are applied before processing, so this block already hears them.
        applyStableParameters();
        auto* const* io = buffer.getArrayOfWritePointers();
        // The sidechain pointers start right after the main input pointers in the same array.
        const Sample* const* sidechain = sidechainChannels > 0 ? buffer.getArrayOfReadPointers() + mainInputs : nullptr;
        comparisonEngine.process(io, static_cast<std::size_t>(mainInputs), static_cast<std::size_t>(samples), sidechain,
                                 static_cast<std::size_t>(sidechainChannels));
    }

    // Once the engine shows the awaited slot and has finished switching, comparison is turned off
    // and the wait ends.
    if (pendingSwitch && comparisonEngine.selectedSlot() == pendingSwitchSlot
        && comparisonEngine.status() != dsp::ComparisonStatus::switching)
    {
        comparisonEngine.setCompareEnabled(false);
        pendingSwitch = false;
    }

    publishAudioStatus();
    // A match request counts as acknowledged only after a prepared block with samples has run.
    if (isPrepared && samples > 0)
        acknowledgedMatchRequest.store(startedMatchRequest.load(std::memory_order_relaxed), std::memory_order_release);

    raiseChannelPeaks(outputPeaks, buffer, mainOutputs, samples);
    // Unprepared blocks report zero reduction.
    const auto reduction = isPrepared ? comparisonEngine.audibleDiagnostics().peakCompressorGainReductionDb : 0.0;
    raisePeak(gainReductionDb, static_cast<float>(reduction));

    // Output channels above the main input count are cleared, so they do not pass on what the
    // buffer held there, such as sidechain input.
    for (auto channel = mainInputs; channel < mainOutputs; ++channel)
        buffer.clear(channel, 0, samples);
}

void PluginProcessor::publishAudioStatus() noexcept
{
    const auto isPrepared = prepared.load(std::memory_order_relaxed);
    publishedProgress.store(isPrepared ? comparisonEngine.preparationProgress() : 0.0, std::memory_order_relaxed);
    // Stores 1 only for slot B.
    audibleSlot.store(comparisonEngine.selectedSlot() == dsp::ComparisonSlot::b ? 1 : 0, std::memory_order_release);

    const auto applied = appliedSequence.load(std::memory_order_relaxed);
    if (! isPrepared)
    {
        audioStatus.store(static_cast<std::uint8_t>(dsp::ComparisonStatus::unavailable), std::memory_order_relaxed);
        // Even when unprepared the status sequence advances, so readers still see which
        // publication the status belongs to.
        statusSequence.store(applied, std::memory_order_release);
        return;
    }

    const auto status = comparisonEngine.status();
    audioStatus.store(static_cast<std::uint8_t>(status), std::memory_order_relaxed);
    // The ready snapshots move only on ready status, recording the last publication and
    // preparation change at which the engine was ready.
    if (status == dsp::ComparisonStatus::ready)
    {
        readyPreparationChanges.store(appliedPreparationChanges.load(std::memory_order_relaxed),
                                      std::memory_order_relaxed);
        readySequence.store(applied, std::memory_order_relaxed);
    }
    // Stored last with release, so a reader that acquires it also sees the status fields written
    // above.
    statusSequence.store(applied, std::memory_order_release);
}

bool PluginProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto inputBuses = layouts.inputBuses.size();
    // One or two input buses and exactly one output bus.
    if (inputBuses < 1 || inputBuses > 2 || layouts.outputBuses.size() != 1)
        return false;

    const auto monoOrStereo = [](const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    const auto mainIn = layouts.getMainInputChannelSet();
    // Main input must equal main output and be mono or stereo.
    if (mainIn != layouts.getMainOutputChannelSet() || ! monoOrStereo(mainIn))
        return false;

    if (inputBuses == 1)
        return true;
    const auto sidechain = layouts.getChannelSet(true, 1);
    // The optional sidechain may be disabled, or mono or stereo.
    return sidechain.isDisabled() || monoOrStereo(sidechain);
}

float PluginProcessor::consumeInputPeak(std::size_t channel) noexcept
{
    return consumePeak(inputPeaks, channel);
}

float PluginProcessor::consumeOutputPeak(std::size_t channel) noexcept
{
    return consumePeak(outputPeaks, channel);
}

float PluginProcessor::consumeGainReductionDb() noexcept
{
    return gainReductionDb.exchange(0.0f, std::memory_order_relaxed);
}

dsp::DistortionTelemetryCursor PluginProcessor::distortionTelemetryCursor() const noexcept
{
    const auto bit = slotBit(audibleSlot.load(std::memory_order_acquire));
    auto cursor = comparisonEngine.engineForSlot(toComparisonSlot(static_cast<std::int64_t>(bit))).distortionTelemetry().cursor();
    // The engine generation is doubled and the slot bit added: generation 5 on slot B gives 11.
    cursor.generation = cursor.generation * 2 + bit;
    return cursor;
}

dsp::DistortionTelemetrySnapshot
PluginProcessor::readDistortionTelemetryAfter(dsp::DistortionTelemetryCursor& cursor) const noexcept
{
    const auto audible = audibleSlot.load(std::memory_order_acquire);
    const auto bit = slotBit(audible);
    // A cursor whose bit 0 names the other slot is replaced by an empty one, so reading starts
    // afresh; 11 on slot B unpacks to generation 5.
    auto engineCursor = (cursor.generation & 1u) == bit
                            ? dsp::DistortionTelemetryCursor { cursor.generation / 2, cursor.index }
                            : dsp::DistortionTelemetryCursor {};

    auto snapshot = comparisonEngine.engineForSlot(toComparisonSlot(static_cast<std::int64_t>(bit)))
                        .distortionTelemetry()
                        .readAfter(engineCursor);
    // If the audible slot changed during the read, the snapshot is marked inconsistent and the
    // cursor is left as it was.
    if (audibleSlot.load(std::memory_order_acquire) != audible)
        snapshot.consistent = false;
    else if (snapshot.consistent)
        cursor = { engineCursor.generation * 2 + bit, engineCursor.index };
    return snapshot;
}

double PluginProcessor::currentInternalSampleRate() const noexcept
{
    constexpr double kRateBeforePreparation = 48000.0;
    const auto hostRate = getSampleRate();
    const auto rate = hostRate > 0.0 ? hostRate : kRateBeforePreparation;
    // A quality value of 0.5 or more selects high.
    const auto quality = canonicalParameterValue(state::parameterIndex("global.quality")) >= 0.5 ? dsp::Quality::high
                                                                                                 : dsp::Quality::standard;
    const auto profile = dsp::selectQualityProfile(rate, quality);
    // Without a valid profile the host rate itself is reported.
    return profile.valid ? profile.commonRate : rate;
}

void PluginProcessor::notifyNonParameterStateChanged()
{
    updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
}

} // namespace tvo::plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller owns the returned processor.
    return new tvo::plugin::PluginProcessor();
}
