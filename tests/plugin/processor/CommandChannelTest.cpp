/*
 * Exercises the command queue that carries comparison publications and level-match requests from
 * the message thread to the audio thread. ProcessorProbe fills the queue and drains it as the
 * audio thread would. It also reads the publish, applied and status sequence numbers. The tests
 * check that a full queue refuses without side effects and raises the overflow flag, and that a
 * drain coalesces consecutive publications while keeping restores and cancels. They also check
 * that an unprepared processor applies a publication at once, and that the processor's own
 * parameter pushes neither count as host edits nor reach the engine before their command runs.
 */
#include "tests/plugin/ProcessorFixture.h"


namespace tvo::plugin::test
{
namespace
{
using CommandType = PluginProcessor::CommandType;
using Command = PluginProcessor::ComparisonCommand;
using Status = dsp::ComparisonStatus;

// A store whose slot B differs from the live values, and the values a
// publication selecting it would show.
std::pair<state::ComparisonStore, state::ParameterValues> storeWithSlotB(const PluginProcessor& p, double trimDb)
{
    // Copies the selected slot into the other before selecting slot 1. B therefore begins as A,
    // and the captured values differ from the live ones only in the input trim.
    auto next = ProcessorProbe::committedStore(p);
    next.copySelectedToOther();
    next.select(1);
    auto values = p.canonicalValues();
    values[rowOf("input.trim_db")] = trimDb;
    next.captureSelected(values);
    return { next, values };
}

TEST_F(ProcessorTest, AFullQueueRefusesAPublicationAndChangesNothing)
{
    prepare(processor, 48000.0, 64);
    // Fills every usable slot: the queue holds one command fewer than kCommandSlotCount, so with
    // the 77 checked below the next publication is the one refused.
    for (int i = 0; i < PluginProcessor::kCommandSlotCount - 1; ++i)
        ASSERT_TRUE(ProcessorProbe::publish(processor)) << i;
    EXPECT_EQ(ProcessorProbe::queued(processor), 77);
    EXPECT_FALSE(ProcessorProbe::overflow(processor));

    const auto storeBefore = ProcessorProbe::store(processor);
    const auto sequenceBefore = ProcessorProbe::publishSequence(processor);
    const auto [next, values] = storeWithSlotB(processor, 5.0);
    // The refused publication leaves store, sequence, host value and queue as they were; only the
    // overflow flag changes, and the view state reports it too.
    EXPECT_FALSE(ProcessorProbe::publishStore(processor, next, values));
    EXPECT_TRUE(ProcessorProbe::overflow(processor));
    EXPECT_TRUE(processor.comparisonViewState().commandOverflow);
    EXPECT_EQ(ProcessorProbe::store(processor), storeBefore);
    EXPECT_EQ(ProcessorProbe::publishSequence(processor), sequenceBefore);
    EXPECT_EQ(parameterValue(processor, "input.trim_db"), 0.0);
    EXPECT_EQ(ProcessorProbe::queued(processor), 77);

    // The audio thread takes all 77 in one drain; the last one's number is applied.
    ProcessorProbe::drain(processor);
    EXPECT_EQ(ProcessorProbe::queued(processor), 0);
    // applied equals sequenceBefore because the refused publication never took a number; the last
    // of the 77 queued ones carries it.
    EXPECT_EQ(ProcessorProbe::appliedSequence(processor), sequenceBefore);

    // With room again the same publication succeeds, clears the flag and puts slot B's 5 dB trim
    // on the host parameter.
    EXPECT_TRUE(ProcessorProbe::publishStore(processor, next, values));
    EXPECT_FALSE(ProcessorProbe::overflow(processor));
    EXPECT_EQ(ProcessorProbe::store(processor).selected, 1u);
    EXPECT_EQ(parameterValue(processor, "input.trim_db"), 5.0);
}

TEST_F(ProcessorTest, ALevelMatchCommandClearsTheOverflowFlag)
{
    prepare(processor, 48000.0, 64);
    runBlocks(processor, 1, 64);
    // kCommandSlotCount publications is one more than fits, so the last of them sets the overflow
    // flag without being queued.
    for (int i = 0; i < PluginProcessor::kCommandSlotCount; ++i)
        ProcessorProbe::publish(processor);
    ASSERT_TRUE(ProcessorProbe::overflow(processor));
    // Starting a match also needs a queue slot; with none free it is refused and the flag stays
    // set.
    processor.startLevelMatch();
    EXPECT_FALSE(ProcessorProbe::levelMatchActive(processor)) << "no room: nothing started";

    ProcessorProbe::drain(processor);
    // After the drain the start finds room, and queueing it clears the flag just as a publication
    // does.
    processor.startLevelMatch();
    EXPECT_TRUE(ProcessorProbe::levelMatchActive(processor));
    EXPECT_FALSE(ProcessorProbe::overflow(processor));
}

TEST_F(ProcessorTest, ConsecutivePublicationsCoalesceButKeepRestoreAndCancel)
{
    prepare(processor, 8000.0, 256);
    processor.setCompareEnabled(true);
    runUntilReady(processor, 256);
    // The match must already be measuring before the commands are queued, so the cancel case has
    // something to cancel.
    processor.startLevelMatch();
    runBlocks(processor, 1, 256);
    const auto& engine = ProcessorProbe::engine(processor);
    ASSERT_EQ(engine.selectedEngine().levelMatch().snapshot().phase, analysis::LevelMatchPhase::measuring);

    // Base command: comparison on, with both slots holding the live engine settings; the three
    // copies below differ only in restore, cancel, number and one gain.
    Command current;
    current.compareEnabled = true;
    current.parameters = { processor.engineParameters(), processor.engineParameters() };

    struct Case
    {
        const char* name;
        bool firstRestores, firstCancels;
        Status statusAfter;
        analysis::LevelMatchPhase phaseAfter;
    };
    // A restore resets both engines (and so their analysers), which restarts the background run.
    const Case cases[] {
        { "cancel", false, true, Status::ready, analysis::LevelMatchPhase::cancelled },
        { "restore", true, false, Status::preparingB, analysis::LevelMatchPhase::idle },
    };
    // Numbers continue from the applied sequence and grow by two per command, so each is newer
    // than anything applied and the third is the highest.
    std::uint64_t generation = ProcessorProbe::appliedSequence(processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto first = current;
        first.restore = c.firstRestores;
        first.cancelMatch = c.firstCancels;
        first.generation = generation += 2;
        auto second = current;
        second.generation = generation += 2;
        auto third = current;
        // The gain differs between the two cases, so the slot A check cannot pass on the value
        // left by the previous iteration.
        third.parameters[0].outputGainDb = c.firstRestores ? -6.0 : -3.0;
        third.generation = generation += 2;
        for (const auto& command : { first, second, third })
            ASSERT_TRUE(ProcessorProbe::enqueue(processor, command));

        ProcessorProbe::drain(processor);
        // Only the third command's number and gain show after the drain, yet the first command's
        // restore or cancel still took effect, as status and phase show.
        EXPECT_EQ(ProcessorProbe::appliedSequence(processor), third.generation);
        EXPECT_EQ(engine.slotParameters(dsp::ComparisonSlot::a).outputGainDb, third.parameters[0].outputGainDb);
        // Cancel leaves the engine ready; restore resets both engines, so it goes back to
        // preparing B.
        EXPECT_EQ(engine.status(), c.statusAfter);
        // The analyser takes its request at its next block.
        runBlocks(processor, 1, 16);
        EXPECT_EQ(engine.selectedEngine().levelMatch().snapshot().phase, c.phaseAfter);
    }
}

TEST_F(ProcessorTest, APublicationOtherThanPublishStateFlushesThePendingOne)
{
    prepare(processor, 8000.0, 256);
    runBlocks(processor, 1, 256);
    const auto& engine = ProcessorProbe::engine(processor);

    // Publish (comparison on), compare off, publish (comparison on): run in
    // order, comparison ends on; coalescing the two publications past the
    // switch-off would leave it off with the first command's settings lost.
    Command on;
    on.compareEnabled = true;
    on.parameters = { processor.engineParameters(), processor.engineParameters() };
    on.generation = 100;
    // Starts as a copy of the publication, so it differs only in type, flag and number.
    Command off = on;
    off.type = CommandType::SetCompareEnabled;
    off.compareEnabled = false;
    off.generation = 102;
    Command onAgain = on;
    onAgain.parameters[1].inputTrimDb = 2.0;
    onAgain.generation = 104;
    for (const auto& command : { on, off, onAgain })
        ASSERT_TRUE(ProcessorProbe::enqueue(processor, command));

    ProcessorProbe::drain(processor);
    EXPECT_TRUE(engine.compareEnabled());
    EXPECT_EQ(engine.slotParameters(dsp::ComparisonSlot::b).inputTrimDb, 2.0);
    // 104 is onAgain's number: the SetCompareEnabled command between the two publications did not
    // keep the last one from being applied.
    EXPECT_EQ(ProcessorProbe::appliedSequence(processor), 104u);

    // A level-match command carries no publication number.
    Command cancel;
    cancel.type = CommandType::CancelLevelMatch;
    // Only the type is set; whatever its default generation holds, the applied number stays at
    // 104.
    ASSERT_TRUE(ProcessorProbe::enqueue(processor, cancel));
    ProcessorProbe::drain(processor);
    EXPECT_EQ(ProcessorProbe::appliedSequence(processor), 104u);
}

TEST_F(ProcessorTest, UnpreparedPublicationsCountAsAppliedAtOnce)
{
    // No prepare call, so there is no audio thread to drain a queue and the publication is taken
    // at once.
    const auto [next, values] = storeWithSlotB(processor, -4.0);
    ASSERT_TRUE(ProcessorProbe::publishStore(processor, next, values));
    EXPECT_EQ(ProcessorProbe::queued(processor), 0);
    // Publish, applied and status numbers all read 2 straight away, whereas a prepared processor
    // moves the applied one only on a drain.
    EXPECT_EQ(ProcessorProbe::publishSequence(processor), 2u);
    EXPECT_EQ(ProcessorProbe::appliedSequence(processor), 2u);
    EXPECT_EQ(ProcessorProbe::statusSequence(processor), 2u);
    EXPECT_EQ(ProcessorProbe::store(processor).selected, 1u);
    EXPECT_EQ(parameterValue(processor, "input.trim_db"), -4.0);

    // The next preparation installs the committed store.
    prepare(processor, 48000.0, 64);
    // prepare builds the engine from the committed store, so slot B with its -4 dB trim is audible
    // without any queued command.
    EXPECT_EQ(ProcessorProbe::engine(processor).selectedSlot(), dsp::ComparisonSlot::b);
    EXPECT_EQ(ProcessorProbe::engine(processor).slotParameters(dsp::ComparisonSlot::b).inputTrimDb, -4.0);
}

TEST_F(ProcessorTest, TheListenerCountsHostEditsButNotTheProcessorsOwnPushes)
{
    // Snapshot of the six counters the probe exposes; the defaulted == lets a whole difference be
    // compared in one EXPECT_EQ.
    struct Counters
    {
        std::uint64_t capture, settingA, settingB, slotA, slotB, preparation;
        bool operator==(const Counters&) const = default;
    };
    // Reads all six at one moment, so before and after can be subtracted field by field.
    const auto read = [this]
    {
        return Counters { ProcessorProbe::captureSequence(processor), ProcessorProbe::settingEdits(processor, 0),
                          ProcessorProbe::settingEdits(processor, 1), ProcessorProbe::slotEdits(processor, 0),
                          ProcessorProbe::slotEdits(processor, 1), ProcessorProbe::preparationChanges(processor) };
    };

    struct Case
    {
        const char* id;
        double value;
        Counters added;
    };
    // Each host edit raises the capture sequence by 2. The compressor threshold also counts as a
    // setting edit and a slot edit for A. Mute counts as neither. The match trim is a slot edit
    // but no setting edit. Quality and calibration count only as preparation changes.
    const Case cases[] {
        { "comp.threshold_dbfs", -20.0, { 2, 1, 0, 1, 0, 0 } },
        { "output.mute", 1.0, { 2, 0, 0, 0, 0, 0 } },
        { "match.trim_db", 1.5, { 2, 0, 0, 1, 0, 0 } },
        { "global.quality", 1.0, { 2, 0, 0, 0, 0, 1 } },
        { "global.calibration_dbfs", -14.0, { 2, 0, 0, 0, 0, 1 } },
    };
    for (const auto& c : cases)
    {
        const auto before = read();
        setParameter(processor, c.id, c.value);
        const auto after = read();
        EXPECT_EQ((Counters { after.capture - before.capture, after.settingA - before.settingA,
                              after.settingB - before.settingB, after.slotA - before.slotA,
                              after.slotB - before.slotB, after.preparation - before.preparation }),
                  c.added)
            << c.id;
    }

    // The processor's own push of all 70 values changes no counter, while an
    // edit of another parameter during the push is counted for the slot being
    // published (B), not the committed one (A).
    bool pushed = false;
    // The hook runs when eq.low.gain_db is written during the publication's push. pushed limits it
    // to one nested edit of gate.enabled.
    const ParameterHook hook(processor, "eq.low.gain_db",
                             [&]
                             {
                                 if (pushed)
                                     return;
                                 pushed = true;
                                 setParameter(processor, "gate.enabled", 1.0);
                             });
    const auto before = read();
    const auto [next, values] = storeWithSlotB(processor, 2.0);
    auto shown = values;
    // A new value for this row makes the push write it, which is where the hook runs;
    // ASSERT_TRUE(pushed) confirms it did.
    shown[rowOf("eq.low.gain_db")] = 4.0;
    ASSERT_TRUE(ProcessorProbe::publishStore(processor, next, shown));
    ASSERT_TRUE(pushed);
    const auto after = read();
    // The 2 is the gate edit's own capture step; the push of the published values adds nothing to
    // it.
    EXPECT_EQ(after.capture - before.capture, 2u);
    EXPECT_EQ(after.settingA, before.settingA);
    // The nested gate edit is charged to B, the slot being published, and A's setting counter
    // stays put.
    EXPECT_EQ(after.settingB - before.settingB, 1u);
    EXPECT_EQ(after.slotB - before.slotB, 1u);
}

TEST_F(ProcessorTest, LiveValuesReachOnlyTheCommittedSlotAndNeverDuringAPublication)
{
    prepare(processor, 48000.0, 64);
    runBlocks(processor, 1, 64);
    const auto& engine = ProcessorProbe::engine(processor);

    // While the publication is being written (inside its push) and while its
    // command waits in the queue, the gate gives nothing.
    bool openDuringPush = true;
    const ParameterHook hook(processor, "output.gain_db",
                             [&] { openDuringPush = ProcessorProbe::stable(processor).has_value(); });
    const auto [next, values] = storeWithSlotB(processor, 1.0);
    auto shown = values;
    // A new output gain makes the push write that row, so the hook samples the gate in the middle
    // of the push.
    shown[rowOf("output.gain_db")] = -6.0;
    ASSERT_TRUE(ProcessorProbe::publishStore(processor, next, shown));
    EXPECT_FALSE(openDuringPush);
    // Still closed after the push returns, because the command is only queued.
    EXPECT_FALSE(ProcessorProbe::stable(processor).has_value());

    // Executed: the gate opens, for slot B, with the live values.
    ProcessorProbe::drain(processor);
    const auto stable = ProcessorProbe::stable(processor);
    ASSERT_TRUE(stable.has_value());
    // Slot 1 is B, the slot the publication selected, carrying the -6 dB gain that was shown.
    EXPECT_EQ(stable->slot, 1);
    EXPECT_EQ(stable->parameters.outputGainDb, -6.0);

    // A later host edit passes the gate to the committed slot B on the next block, while A keeps
    // its 0 dB.
    setParameter(processor, "output.gain_db", -9.0);
    runBlocks(processor, 1, 64);
    EXPECT_EQ(engine.slotParameters(dsp::ComparisonSlot::b).outputGainDb, -9.0);
    EXPECT_EQ(engine.slotParameters(dsp::ComparisonSlot::a).outputGainDb, 0.0);
}
} // namespace
} // namespace tvo::plugin::test
