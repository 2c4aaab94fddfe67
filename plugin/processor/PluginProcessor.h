#pragma once

// The host-facing processor. Concerns live in separate sources:
//   PluginProcessor.cpp       identity, buses, preparation, the audio callback, readouts
//   ProcessorParameters.cpp   host parameters, canonical values, engine settings
//   CommandChannel.cpp        commands to the audio thread, publication, edit counters
//   ComparisonOperations.cpp  A/B and level-match operations, the view state
//   ProgramsAndState.cpp      factory programs and the saved state
//
// Threads. The comparison store and every publication belong to whoever holds
// stateMutex (message thread, host threads). The audio callback never locks:
// it takes commands from a single-producer single-consumer ring, and live
// parameter values reach the engine only while no publication is in flight.
// Preparation, reset and release hold the mutex and run while no audio
// callback does, so they may drive the engine themselves.

#include "dsp/ComparisonEngine.h"
#include "dsp/DistortionTelemetry.h"
#include "dsp/EngineParameters.h"
#include "plugin/processor/ComparisonViewState.h"
#include "state/ComparisonStore.h"
#include "state/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tvo::plugin
{
namespace test
{
struct ProcessorProbe;
}

class PluginProcessor final : public juce::AudioProcessor,
                              private juce::Timer,
                              private juce::AudioProcessorValueTreeState::Listener
{
public:
    enum class CommandType : std::uint8_t
    {
        PublishState = 0,      // new settings for both slots; consecutive ones coalesce
        SetCompareEnabled = 1, // comparison on or off; host values are not pushed
        SelectSlot = 2,        // switch the audible slot
        StartLevelMatch = 3,
        CancelLevelMatch = 4,
        ResetLevelMatch = 5,   // new settings, then clear the slot's level-match analyser
    };

    // One message to the audio thread, copied by value.
    struct ComparisonCommand
    {
        CommandType type = CommandType::PublishState;
        std::array<dsp::EngineParameters, 2> parameters {}; // slot A, slot B
        std::int32_t slot = 0;            // 0 A, any other value B
        bool compareEnabled = false;
        std::uint64_t generation = 0;     // the publication this completes; 0 for none
        std::uint64_t matchRequestId = 0; // StartLevelMatch only
        bool restore = false;             // install both slots, selection and flag at once
        bool cancelMatch = false;         // cancel the running level match first
    };

    static constexpr int kCommandSlotCount = 78;
    static constexpr int kProgramCount = 9;

    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    // "global.bypass", which the VST3 client offers the host as its bypass switch.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return kProgramCount; }
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int size) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // One host parameter per table row, in table order.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Live host values as exact canonical doubles; lock-free and allocation-free,
    // so the audio thread may call them. The row index must be below 70.
    double canonicalParameterValue(std::size_t row) const noexcept;
    state::ParameterValues canonicalValues() const noexcept;

    // Engine settings from 70 values plus the current audition tap.
    dsp::EngineParameters engineParameters(const state::ParameterValues& values) const noexcept;
    dsp::EngineParameters engineParameters() const noexcept;
    dsp::FilterEqConfig currentFilterEqConfig() const noexcept;
    dsp::CompressorConfig currentCompressorConfig() const noexcept;

    // Editor readouts, lock-free. The meters are taken and zeroed in one
    // exchange, so each peak is shown once; channels other than 0 and 1 read 0.
    float consumeInputPeak(std::size_t channel) noexcept;
    float consumeOutputPeak(std::size_t channel) noexcept;
    float consumeGainReductionDb() noexcept;

    // The listen tap chosen in the editor: processor state, not a parameter.
    dsp::AuditionTap auditionTap() const noexcept;
    void setAuditionTap(dsp::AuditionTap tap) noexcept;

    // The waveform feed of the audible slot. The cursor's generation carries
    // the slot in bit 0, so a change of the audible slot starts afresh.
    dsp::DistortionTelemetryCursor distortionTelemetryCursor() const noexcept;
    dsp::DistortionTelemetrySnapshot readDistortionTelemetryAfter(dsp::DistortionTelemetryCursor& cursor) const noexcept;

    // The common rate of the current quality at the host rate (48 kHz before
    // the host has set one).
    double currentInternalSampleRate() const noexcept;

    // A/B and level-match operations for the comparison panel (message
    // thread). Refusals are silent; a full command queue sets the overflow flag.
    void setCompareEnabled(bool enabled);
    bool selectComparisonSlot(std::int32_t slot);
    bool copySelectedComparisonSlot();
    bool undoComparisonCopy();
    void startLevelMatch();
    void cancelLevelMatch();
    void resetLevelMatch();
    ComparisonViewState comparisonViewState() const;

private:
    friend struct test::ProcessorProbe;

    // The live-value settings the audio thread may hand to the engine.
    struct StableParameters
    {
        dsp::EngineParameters parameters {};
        std::int32_t slot = 0;
        std::uint64_t preparationChanges = 0;
    };

    // What a publication does when the command queue is full: a comparison
    // operation is refused; a state load or program change, which the host
    // cannot be told failed, is committed and reaches the engine later.
    enum class WhenQueueFull : std::uint8_t { refuse, defer };

    template <typename Sample>
    void process(juce::AudioBuffer<Sample>& buffer) noexcept;

    void bindParameters();
    void publishAudioStatus() noexcept;
    // Captures the live values and installs both slots, the selection and the
    // comparison flag into the engine, which then matches the committed store.
    std::array<dsp::EngineParameters, 2> restoreEngineFromStoreLocked();
    // Both slots' engine settings: each slot's values over the given live values.
    std::array<dsp::EngineParameters, 2> slotSettings(const state::ComparisonStore& store,
                                                      const state::ParameterValues& values) const noexcept;
    void notifyNonParameterStateChanged();
    // Installs a factory program into the selected slot; false when refused.
    bool installProgram(int index);

    // Command channel.
    bool publishStateLocked(state::ComparisonStore next, const state::ParameterValues& values, CommandType type,
                            bool restore, bool cancelMatch, std::uint8_t matchResetMask, bool matchOnly,
                            WhenQueueFull whenFull = WhenQueueFull::refuse);
    int reserveComparisonCommand() noexcept;
    bool enqueueComparisonCommand(const ComparisonCommand& command) noexcept;
    bool flushEngineResyncLocked();
    void drainComparisonCommands() noexcept;
    void executeComparisonCommand(const ComparisonCommand& command) noexcept;
    void applyPublishedSlots(const ComparisonCommand& command) noexcept;
    void requestSlotOrRestore(const ComparisonCommand& command) noexcept;
    std::optional<StableParameters> stableEngineParameters() const noexcept;
    void applyStableParameters() noexcept;
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void pushHostValue(std::size_t row, double value);
    void cancelCaptureLocked();
    void stopTimerIfIdleLocked();
    void captureSelectedLocked(state::ComparisonStore& store) const noexcept;
    void captureSelectedLocked(state::ComparisonStore& store, const state::ParameterValues& values) const noexcept;
    bool publicationPending() const noexcept;

    // Comparison operations.
    void timerCallback() override;
    bool selectionAllowedLocked() const noexcept;
    bool levelMatchAllowedLocked(std::size_t slot) const noexcept;
    // One tick of a running level match; true when a result was published.
    bool pollLevelMatchLocked();

    static constexpr int kTimerHz = 10;

    dsp::ComparisonEngine comparisonEngine;
    state::ComparisonStore comparisonStore;
    std::array<ComparisonCommand, kCommandSlotCount> commandRing {};
    juce::AbstractFifo commandFifo { kCommandSlotCount };
    mutable std::mutex stateMutex;

    // Command channel counters and flags. Atomics are shared with the audio
    // thread or the parameter listener; plain members are touched only with
    // stateMutex held, or by the audio thread alone where noted.
    std::atomic<std::uint64_t> publishSequence { 0 }; // odd while a publication is written
    std::atomic<std::uint64_t> appliedSequence { 0 };
    std::array<std::atomic<std::int32_t>, 2> slotForSequence {}; // [0] committed, [1] being published
    std::array<std::atomic<std::uint64_t>, 2> settingEdits {};
    std::array<std::atomic<std::uint64_t>, 2> slotEdits {};
    std::array<std::uint64_t, 2> settingEditsAtMatch {};
    std::atomic<std::uint64_t> captureSequence { 0 }; // bit 0: a capture runs; +2 per counted edit
    std::uint64_t captureSequenceAtStart = 0;
    std::uint64_t settingEditsAtMatchStart = 0;
    std::atomic<bool> levelMatchActive { false };
    std::atomic<bool> captureDirty { false };
    std::size_t matchSlot = 0;
    std::array<analysis::LevelMatchPhase, 2> matchStatus {};
    std::atomic<bool> commandOverflow { false };
    std::atomic<std::uint64_t> startedMatchRequest { 0 };
    dsp::StripEngine* matchEngine = nullptr; // audio thread (or a locked drain)
    bool pendingSwitch = false;              // audio thread (or a locked drain)
    dsp::ComparisonSlot pendingSwitchSlot = dsp::ComparisonSlot::a;
    std::atomic<std::uint64_t> preparationChanges { 0 };
    std::atomic<std::uint64_t> appliedPreparationChanges { 0 };
    bool lastPublishWasSlotSelect = false;
    // A committed publication that found the queue full and still has to reach
    // the engine; it goes as one full restore built from the committed store.
    bool engineResyncPending = false;
    bool engineResyncCancelsMatch = false;

    // Status published by the audio side.
    std::atomic<std::uint8_t> audioStatus { static_cast<std::uint8_t>(dsp::ComparisonStatus::unavailable) };
    std::atomic<double> publishedProgress { 0.0 };
    std::atomic<std::int32_t> audibleSlot { 0 };
    std::atomic<std::uint64_t> statusSequence { 0 };
    std::atomic<std::uint64_t> readyPreparationChanges { 0 };
    std::atomic<std::uint64_t> readySequence { 0 };
    std::atomic<std::uint64_t> acknowledgedMatchRequest { 0 };
    std::size_t copyTargetSlot = 1;
    std::uint64_t slotEditsAtCopy = 0;
    std::uint64_t issuedMatchRequest = 0;

public:
    // The host parameters; the editor binds its controls to them.
    juce::AudioProcessorValueTreeState valueTreeState;

private:
    std::array<std::atomic<float>*, state::kParameterCount> rawParameterValues {};
    std::array<juce::RangedAudioParameter*, state::kParameterCount> hostParameters {};
    std::array<std::atomic<float>, 2> inputPeaks {};
    std::array<std::atomic<float>, 2> outputPeaks {};
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<std::int32_t> currentAuditionTap { 0 };
    std::atomic<std::int32_t> currentProgram { 0 };
    bool queueCommands = false;
    std::atomic<bool> prepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};

} // namespace tvo::plugin
