/*
 * Drives the processor's comparison features end to end: enabling comparison, copying and undoing
 * a slot, selecting slots, and starting, cancelling and resetting a level match. ComparisonTest
 * prepares at a low rate so the background preparation of the other slot finishes within a few
 * blocks. Each operation is accepted or refused on the message thread, which updates the store,
 * host values and view state at once; the engine follows only when blocks run. StateChangeCounter
 * counts non-parameter changes announced to the host, and one test runs a real audio thread to
 * carry a level match to its result.
 */
#include "tests/plugin/ProcessorFixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tvo::plugin::test
{
namespace
{
using Phase = analysis::LevelMatchPhase;
using Status = dsp::ComparisonStatus;

constexpr double kRate = 8000.0; // the background run's two seconds pass quickly
constexpr int kBlock = 256;

class ComparisonTest : public ProcessorTest
{
protected:
    // Comparison on, B a copy of A with its own input trim, engine ready.
    void readyWithTwoSlots()
    {
        prepare(processor, kRate, kBlock);
        processor.setCompareEnabled(true);
        // The copy is published explicitly, and runUntilReady then waits out the background run
        // that prepares B.
        ASSERT_TRUE(processor.copySelectedComparisonSlot());
        ASSERT_TRUE(ProcessorProbe::publish(processor));
        runUntilReady(processor, kBlock);
    }

    // Read-only access to the engine, for checks on the audible slot and its settings.
    const dsp::ComparisonEngine& engine() const { return ProcessorProbe::engine(processor); }
};

// Notes every non-parameter state change the processor announces to the host.
struct StateChangeCounter final : juce::AudioProcessorListener
{
    // Parameter changes are ignored; only the other callback counts.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Counts a notification only when it flags a non-parameter state change.
        changes += details.nonParameterStateChanged ? 1 : 0;
    }
    int changes = 0;
};

TEST_F(ComparisonTest, SlotSelectionFollowsTheEngineState)
{
    // Refused before prepare, with comparison still off.
    EXPECT_FALSE(processor.selectComparisonSlot(1)) << "comparison off";
    prepare(processor, kRate, kBlock);
    processor.setCompareEnabled(true);
    runBlocks(processor, 1, kBlock);
    // Only 0 and 1 name a slot, so 2 and -1 are refused even with comparison on.
    EXPECT_FALSE(processor.selectComparisonSlot(2));
    EXPECT_FALSE(processor.selectComparisonSlot(-1));
    // One block is not enough for the background run, so the other slot is not ready yet.
    EXPECT_FALSE(processor.selectComparisonSlot(1)) << "background still preparing";
    EXPECT_FALSE(processor.comparisonViewState().otherSlotReady);

    runUntilReady(processor, kBlock);
    EXPECT_TRUE(processor.comparisonViewState().otherSlotReady);
    const auto sequence = ProcessorProbe::publishSequence(processor);
    // Selecting the slot already selected succeeds but publishes nothing.
    EXPECT_TRUE(processor.selectComparisonSlot(0)) << "already selected";
    EXPECT_EQ(ProcessorProbe::publishSequence(processor), sequence) << "nothing published";

    // A quality or calibration change restarts the background run: refused
    // until the engine reports ready for it.
    setParameter(processor, "global.calibration_dbfs", -15.0);
    EXPECT_FALSE(processor.comparisonViewState().otherSlotReady);
    EXPECT_FALSE(processor.selectComparisonSlot(1));
    // Still refused after one block of the restarted run.
    runBlocks(processor, 1, kBlock);
    EXPECT_FALSE(processor.selectComparisonSlot(1));
    runUntilReady(processor, kBlock);

    // A second selection before the first was taken over, and one during the
    // crossfade, are accepted.
    EXPECT_TRUE(processor.selectComparisonSlot(1));
    EXPECT_TRUE(processor.comparisonViewState().switching);
    // Both are accepted while the first switch is still pending; the audible engine changes only
    // when the audio thread takes them.
    EXPECT_TRUE(processor.selectComparisonSlot(0));
    EXPECT_TRUE(processor.selectComparisonSlot(1));
    runBlocks(processor, 1, 16);
    // After 16 samples the audio side reports switching.
    EXPECT_EQ(ProcessorProbe::audioStatus(processor), static_cast<std::uint8_t>(Status::switching));
    EXPECT_TRUE(processor.selectComparisonSlot(0));
    // Four blocks finish the crossfade, and the last selection, slot 0, is the one left audible.
    runBlocks(processor, 4, kBlock);
    EXPECT_EQ(engine().selectedSlot(), dsp::ComparisonSlot::a);
    EXPECT_FALSE(processor.comparisonViewState().switching);
}

TEST_F(ComparisonTest, SwitchingSlotsMovesTheHostValuesAndThenTheAudibleEngine)
{
    // Set before readyWithTwoSlots, so the copy that B is made from carries 3 dB.
    setParameter(processor, "input.trim_db", 3.0);
    readyWithTwoSlots();
    setParameter(processor, "input.trim_db", -2.5); // slot A's value
    runBlocks(processor, 1, kBlock);
    {
        // Slot B holds the copy with 3 dB; A now -2.5 dB.
        ASSERT_TRUE(processor.selectComparisonSlot(1));
        EXPECT_EQ(parameterValue(processor, "input.trim_db"), 3.0);
        const auto view = processor.comparisonViewState();
        EXPECT_EQ(view.selectedSlot, 1);
        EXPECT_TRUE(view.switching);
        EXPECT_FALSE(view.otherSlotReady);
        EXPECT_EQ(engine().selectedSlot(), dsp::ComparisonSlot::a) << "not before the audio thread";
    }
    // After 32 samples the engine still plays A; after 64 more (96 in all) it plays B. At 8 kHz
    // the crossfade therefore ends between those counts.
    runBlocks(processor, 1, 32);
    EXPECT_EQ(engine().selectedSlot(), dsp::ComparisonSlot::a) << "halfway through the crossfade";
    runBlocks(processor, 1, 64);
    EXPECT_EQ(engine().selectedSlot(), dsp::ComparisonSlot::b);
    const auto view = processor.comparisonViewState();
    EXPECT_FALSE(view.switching);
    EXPECT_TRUE(view.otherSlotReady);
    // The store kept A's -2.5 dB when the host values moved to B.
    EXPECT_EQ(ProcessorProbe::store(processor).slots[0].values[rowOf("input.trim_db")], -2.5);

    // Live edits now reach slot B.
    setParameter(processor, "input.trim_db", 1.0);
    // The edit reaches B, the audible slot, and leaves A's engine at the stored -2.5 dB.
    runBlocks(processor, 1, kBlock);
    EXPECT_EQ(engine().slotParameters(dsp::ComparisonSlot::b).inputTrimDb, 1.0);
    EXPECT_EQ(engine().slotParameters(dsp::ComparisonSlot::a).inputTrimDb, -2.5);
}

// The engine can leave "ready" between the check and the audio thread taking
// the selection: a calibration edit whose value is already live while its
// notification has not yet arrived. The store and the engine must still agree.
TEST_F(ComparisonTest, ASelectionTheEngineRefusesIsInstalledRatherThanLost)
{
    readyWithTwoSlots();
    bool selected = false;
    const ParameterHook hook(processor, "global.calibration_dbfs",
                             [&]
                             {
                                 // selected makes the hook select only on the first write of the
                                 // calibration row, while that edit is still under way.
                                 if (! selected)
                                     selected = processor.selectComparisonSlot(1);
                             });
    setParameter(processor, "global.calibration_dbfs", -20.0);
    ASSERT_TRUE(selected);

    // After four blocks the store and the engine agree on B, and the calibration edit reached it
    // as well.
    runBlocks(processor, 4, kBlock);
    EXPECT_EQ(ProcessorProbe::store(processor).selected, 1u);
    EXPECT_EQ(engine().selectedSlot(), dsp::ComparisonSlot::b);
    setParameter(processor, "output.gain_db", -3.0);
    runBlocks(processor, 1, kBlock);
    EXPECT_EQ(engine().selectedEngine().parameters().outputGainDb, -3.0) << "live edits reach the audible slot";
    EXPECT_EQ(engine().selectedEngine().parameters().calibrationDbfs, -20.0);
}

TEST_F(ComparisonTest, CopyAndUndoRestoreTheOtherSlotExactly)
{
    readyWithTwoSlots();
    // Make B distinct: select it, give it its own values, go back to A.
    ASSERT_TRUE(processor.selectComparisonSlot(1));
    runBlocks(processor, 2, kBlock);
    setParameter(processor, "eq.high.gain_db", -4.2);
    setParameter(processor, "comp.ratio", 3.33);
    runUntilReady(processor, kBlock);
    ASSERT_TRUE(processor.selectComparisonSlot(0));
    runBlocks(processor, 2, kBlock);
    // A's trim now differs from B's, so a copy visibly overwrites B's row.
    setParameter(processor, "input.trim_db", 7.0);
    // Snapshot of B's whole slot, for an exact comparison after the undo.
    const auto slotBBefore = ProcessorProbe::store(processor).slots[1];

    StateChangeCounter announced;
    processor.addListener(&announced);
    ASSERT_TRUE(processor.copySelectedComparisonSlot());
    EXPECT_EQ(ProcessorProbe::store(processor).slots[1].values[rowOf("input.trim_db")], 7.0);
    EXPECT_TRUE(processor.comparisonViewState().copyUndoAvailable);
    // Undo puts B back equal to the snapshot, including its EQ and ratio edits, and works only
    // once.
    ASSERT_TRUE(processor.undoComparisonCopy());
    EXPECT_EQ(ProcessorProbe::store(processor).slots[1], slotBBefore);
    EXPECT_FALSE(processor.comparisonViewState().copyUndoAvailable);
    EXPECT_FALSE(processor.undoComparisonCopy());
    // One announcement for the copy and one for the undo; the refused second undo adds none.
    EXPECT_EQ(announced.changes, 2);

    // An edit of the copy's target drops the undo at once.
    ASSERT_TRUE(processor.copySelectedComparisonSlot());
    runUntilReady(processor, kBlock);
    ASSERT_TRUE(processor.selectComparisonSlot(1));
    runBlocks(processor, 2, kBlock);
    setParameter(processor, "match.trim_db", 0.5);
    EXPECT_FALSE(processor.comparisonViewState().copyUndoAvailable);
    EXPECT_FALSE(processor.undoComparisonCopy());
    processor.removeListener(&announced);
}

TEST_F(ComparisonTest, ComparisonChangesAreAnnouncedToTheHost)
{
    prepare(processor, kRate, kBlock);
    StateChangeCounter announced;
    processor.addListener(&announced);
    // Turning comparison on is announced once; repeating the same value and a refused selection
    // add nothing.
    processor.setCompareEnabled(true);
    EXPECT_EQ(announced.changes, 1);
    processor.setCompareEnabled(true);
    EXPECT_EQ(announced.changes, 1) << "no change";
    EXPECT_FALSE(processor.selectComparisonSlot(1));
    EXPECT_EQ(announced.changes, 1) << "refused";
    // Resetting the match is announced, and so is turning comparison off: three in all.
    processor.resetLevelMatch();
    EXPECT_EQ(announced.changes, 2);
    processor.setCompareEnabled(false);
    EXPECT_EQ(announced.changes, 3);
    processor.removeListener(&announced);
}

TEST_F(ComparisonTest, LevelMatchIsRefusedQuietly)
{
    struct Case
    {
        const char* name;
        std::function<void(PluginProcessor&)> arrange;
        bool overflow;
    };
    // Fills the queue to its usable capacity, one below kCommandSlotCount, so the start finds no
    // slot and raises the overflow flag.
    const auto fillQueue = [](PluginProcessor& p)
    {
        while (ProcessorProbe::queued(p) < PluginProcessor::kCommandSlotCount - 1)
            ProcessorProbe::publish(p);
    };
    // Some cases set the engine status and audible slot directly through the probe, others reach
    // the refusing state through the processor's own calls.
    const Case cases[] {
        { "bypass", [](PluginProcessor& p) { setParameter(p, "global.bypass", 1.0); }, false },
        { "mute", [](PluginProcessor& p) { setParameter(p, "output.mute", 1.0); }, false },
        { "switching", [](PluginProcessor& p) { ProcessorProbe::publishStatus(p, Status::switching, 0); }, false },
        { "unprepared", [](PluginProcessor& p) { p.releaseResources(); }, false },
        { "unavailable", [](PluginProcessor& p) { ProcessorProbe::publishStatus(p, Status::unavailable, 0); }, false },
        { "audible slot differs", [](PluginProcessor& p) { ProcessorProbe::publishStatus(p, Status::ready, 1); }, false },
        { "selection on its way",
          [](PluginProcessor& p)
          {
              // Selecting B and then A again leaves the store on A, while the selection is still
              // queued for the audio thread.
              p.setCompareEnabled(true);
              runUntilReady(p, kBlock);
              ASSERT_TRUE(p.selectComparisonSlot(1));
              ASSERT_TRUE(p.selectComparisonSlot(0));
          },
          false },
        { "full queue", fillQueue, true },
        { "nothing in the way", [](PluginProcessor&) {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds its own processor under its own JUCE initialiser, so no state carries
        // over from one case to the next.
        const juce::ScopedJuceInitialiser_GUI juce;
        PluginProcessor p;
        prepare(p, kRate, kBlock);
        runBlocks(p, 1, kBlock);
        c.arrange(p);
        const auto queued = ProcessorProbe::queued(p);
        // Every case but the last must refuse.
        const auto refused = std::string_view(c.name) != "nothing in the way";

        p.startLevelMatch();
        // A refusal leaves no match active, the phase idle, the queue as it was and the timer
        // stopped; only the full queue also sets overflow.
        EXPECT_EQ(ProcessorProbe::levelMatchActive(p), ! refused);
        EXPECT_EQ(ProcessorProbe::matchStatus(p, 0), refused ? Phase::idle : Phase::measuring);
        EXPECT_EQ(ProcessorProbe::queued(p), refused ? queued : queued + 1);
        EXPECT_EQ(ProcessorProbe::overflow(p), c.overflow);
        EXPECT_EQ(ProcessorProbe::timerRunning(p), ! refused);
    }
}

TEST_F(ComparisonTest, AnEditCancelsARunningMatch)
{
    prepare(processor, kRate, kBlock);
    runBlocks(processor, 1, kBlock);
    processor.startLevelMatch();
    auto view = processor.comparisonViewState();
    EXPECT_EQ(view.levelMatch.phase, Phase::measuring);
    // Nothing is captured yet, since no block has run since the start.
    EXPECT_EQ(view.levelMatch.capturedSeconds, 0.0);

    // An edit of a processing setting cancels the match, and the view shows it before any timer
    // tick.
    setParameter(processor, "colour.input.drive_db", 4.0);
    EXPECT_EQ(processor.comparisonViewState().levelMatch.phase, Phase::cancelled) << "shown at once";
    // The tick finishes the cancel: the match goes inactive, the slot's status reads cancelled and
    // the timer stops.
    ProcessorProbe::tick(processor);
    EXPECT_FALSE(ProcessorProbe::levelMatchActive(processor));
    EXPECT_EQ(ProcessorProbe::matchStatus(processor, 0), Phase::cancelled);
    EXPECT_FALSE(ProcessorProbe::timerRunning(processor));
    EXPECT_EQ(processor.comparisonViewState().levelMatch.phase, Phase::cancelled);
}

// The whole road with a real audio thread: the output is 6 dB down, the match
// measures it, writes the trim and switches it on, and the engine applies it.
TEST_F(ComparisonTest, ALevelMatchRunsToItsResultAndGoesStaleAfterAnEdit)
{
    // Output is set 6 dB down before prepare, so the match should settle on a trim near +6 dB.
    setParameter(processor, "output.gain_db", -6.0);
    prepare(processor, kRate, kBlock);
    StateChangeCounter announced;
    processor.addListener(&announced);
    {
        std::atomic<bool> stop { false };
        // Runs blocks until stopped, alongside the timer ticks on this thread.
        std::thread audio([&]
                          {
                              while (! stop.load())
                                  runBlocks(processor, 1, kBlock, 0.2);
                          });
        processor.startLevelMatch();
        EXPECT_EQ(processor.comparisonViewState().levelMatch.phase, Phase::measuring);
        // The tick loop ends when the match goes inactive or after 60 seconds, so a stuck match
        // fails the checks below instead of looping on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ProcessorProbe::levelMatchActive(processor) && std::chrono::steady_clock::now() < deadline)
        {
            ProcessorProbe::tick(processor);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Let the engine take the result over.
        const auto applied = ProcessorProbe::publishSequence(processor);
        while (ProcessorProbe::appliedSequence(processor) < applied)
            std::this_thread::yield();
        // A little more audio runs after the applied number catches up; then the thread is stopped
        // and joined.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.store(true);
        audio.join();
    }
    processor.removeListener(&announced);

    EXPECT_FALSE(ProcessorProbe::timerRunning(processor));
    // Within 0.1 dB of 6, plus a small margin for the double comparison.
    EXPECT_NEAR(parameterValue(processor, "match.trim_db"), 6.0, 0.1 + 1e-9);
    EXPECT_EQ(parameterValue(processor, "match.enabled"), 1.0);
    // The result is announced to the host once.
    EXPECT_EQ(announced.changes, 1);
    const auto store = ProcessorProbe::store(processor);
    EXPECT_EQ(store.slots[0].values[rowOf("match.trim_db")], parameterValue(processor, "match.trim_db"));
    EXPECT_EQ(store.slots[0].match, (state::MatchMetadata { true, false, false }));
    const auto& applied = engine().selectedEngine().parameters();
    EXPECT_TRUE(applied.matchEnabled);
    EXPECT_EQ(applied.matchTrimDb, parameterValue(processor, "match.trim_db"));

    auto view = processor.comparisonViewState();
    EXPECT_EQ(view.levelMatch.phase, Phase::matched);
    EXPECT_TRUE(view.levelMatch.valid);
    EXPECT_FALSE(view.levelMatch.stale);

    setParameter(processor, "match.trim_db", 5.0);
    EXPECT_EQ(processor.comparisonViewState().levelMatch.phase, Phase::matched) << "the trim alone is no edit";
    // An edit of any other setting marks the result stale without clearing it.
    setParameter(processor, "eq.low.gain_db", 1.0);
    view = processor.comparisonViewState();
    EXPECT_EQ(view.levelMatch.phase, Phase::stale);
    EXPECT_TRUE(view.levelMatch.stale);

    // Reset clears the result and returns both trim and enable to 0 on the host.
    processor.resetLevelMatch();
    view = processor.comparisonViewState();
    EXPECT_EQ(view.levelMatch.phase, Phase::idle);
    EXPECT_FALSE(view.levelMatch.valid);
    EXPECT_EQ(parameterValue(processor, "match.trim_db"), 0.0);
    EXPECT_EQ(parameterValue(processor, "match.enabled"), 0.0);
}
} // namespace
} // namespace tvo::plugin::test
