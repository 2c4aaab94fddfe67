/*
 * Covers the nine factory programs and the saved state. A program replaces only the selected
 * comparison slot, resets its match metadata and keeps the four shared parameters; it is announced
 * to the host only from the message thread, and it cancels a level match. Save and load go through
 * getStateInformation and setStateInformation: a load restores values, slots, selection and the
 * program.current line without reinstalling the program, and text that does not decode changes
 * nothing. With the command queue full, loads and programs are committed at once and reach the
 * engine later, through the timer or through a preparation.
 */
#include "state/StateText.h"
#include "tests/plugin/ProcessorFixture.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace tvo::plugin::test
{
namespace
{
using Phase = analysis::LevelMatchPhase;

// 8 kHz lies inside the supported bands, so the engine processes here.
constexpr double kRate = 8000.0;
constexpr int kBlock = 256;

// What each factory program sets; everything else is the table default.
const std::map<std::string, double> kProgramSettings[9] {
    {},
    {},
    { { "colour.input.enabled", 1 }, { "colour.input.drive_db", 3 }, { "colour.input.amount", 20 },
      { "colour.input.emphasis", 1 } },
    { { "colour.input.enabled", 1 }, { "colour.input.drive_db", 2 }, { "colour.input.amount", 15 },
      { "colour.input.emphasis", 1 }, { "filter.hp.enabled", 1 }, { "filter.hp.frequency_hz", 80 },
      { "eq.low_mid.frequency_hz", 220 }, { "eq.low_mid.gain_db", 1.5 }, { "eq.low_mid.q", 0.8 },
      { "eq.high_mid.frequency_hz", 3000 }, { "eq.high_mid.gain_db", 1 }, { "comp.enabled", 1 },
      { "comp.threshold_dbfs", -18 }, { "comp.ratio", 2 }, { "comp.attack_ms", 25 }, { "comp.release_ms", 150 },
      { "comp.mix", 75 } },
    { { "colour.input.enabled", 1 }, { "colour.input.drive_db", 2 }, { "colour.input.amount", 12 },
      { "colour.input.emphasis", 0 }, { "filter.hp.enabled", 1 }, { "filter.hp.frequency_hz", 30 },
      { "eq.low.frequency_hz", 80 }, { "eq.low.gain_db", 1 }, { "eq.low_mid.frequency_hz", 300 },
      { "eq.low_mid.gain_db", -1 }, { "eq.low_mid.q", 1 }, { "comp.enabled", 1 }, { "comp.threshold_dbfs", -18 },
      { "comp.ratio", 2.5 }, { "comp.knee_db", 4 }, { "comp.attack_ms", 35 }, { "comp.release_ms", 180 },
      { "comp.mix", 80 } },
    { { "colour.input.enabled", 1 }, { "colour.input.drive_db", 4 }, { "colour.input.amount", 25 },
      { "colour.input.emphasis", 0 }, { "eq.low.frequency_hz", 90 }, { "eq.low.gain_db", 1.5 },
      { "eq.high_mid.frequency_hz", 4000 }, { "eq.high_mid.gain_db", 1 }, { "comp.enabled", 1 },
      { "comp.threshold_dbfs", -16 }, { "comp.ratio", 4 }, { "comp.knee_db", 3 }, { "comp.attack_ms", 30 },
      { "comp.release_ms", 100 }, { "comp.mix", 70 }, { "colour.output.enabled", 1 },
      { "colour.output.drive_db", 1 }, { "colour.output.amount", 10 } },
    { { "colour.input.enabled", 1 }, { "colour.input.drive_db", 1.5 }, { "colour.input.amount", 10 },
      { "colour.input.emphasis", 2 }, { "filter.hp.enabled", 1 }, { "filter.hp.frequency_hz", 60 },
      { "eq.high.frequency_hz", 10000 }, { "eq.high.gain_db", 1.5 }, { "comp.enabled", 1 },
      { "comp.threshold_dbfs", -18 }, { "comp.ratio", 1.8 }, { "comp.attack_ms", 25 }, { "comp.release_ms", 180 },
      { "comp.mix", 70 } },
    { { "colour.input.enabled", 1 }, { "colour.input.drive_db", 1.5 }, { "colour.input.amount", 10 },
      { "colour.input.emphasis", 0 }, { "comp.enabled", 1 }, { "comp.threshold_dbfs", -12 }, { "comp.ratio", 1.5 },
      { "comp.attack_ms", 30 }, { "comp.release_ms", 300 }, { "colour.output.enabled", 1 },
      { "colour.output.drive_db", 0.5 }, { "colour.output.amount", 8 } },
    { { "colour.input.enabled", 1 }, { "colour.input.drive_db", 2 }, { "colour.input.amount", 15 },
      { "colour.input.emphasis", 0 }, { "filter.hp.enabled", 1 }, { "filter.hp.frequency_hz", 30 },
      { "eq.low_mid.frequency_hz", 300 }, { "eq.low_mid.gain_db", -1.5 }, { "eq.low_mid.q", 0.8 },
      { "eq.high_mid.frequency_hz", 3000 }, { "eq.high_mid.gain_db", 1 }, { "eq.high.frequency_hz", 10000 },
      { "eq.high.gain_db", 0.5 }, { "comp.enabled", 1 }, { "comp.threshold_dbfs", -16 }, { "comp.ratio", 2 },
      { "comp.knee_db", 8 }, { "comp.attack_ms", 30 }, { "comp.release_ms", 250 }, { "comp.mix", 85 },
      { "comp.release_mode", 1 }, { "colour.output.enabled", 1 }, { "colour.output.drive_db", 1 },
      { "colour.output.amount", 10 }, { "output.width", 95 } },
};

// The four shared parameters, set away from their defaults: a program keeps them.
const std::map<std::string, double> kGlobals { { "global.bypass", 1 }, { "global.quality", 1 },
                                               { "global.calibration_dbfs", -14 }, { "output.mute", 1 } };

// Adds the setup and helpers shared by the state tests: a two-slot comparison, state text as a
// string, loading from text and copying the live values.
class StateTest : public ProcessorTest
{
protected:
    // Comparison on with slot B selected and each slot holding its own values.
    void twoDistinctSlots()
    {
        prepare(processor, kRate, kBlock);
        // Set before the copy, so both slots start with a trim of 2.5.
        setParameter(processor, "input.trim_db", 2.5);
        processor.setCompareEnabled(true);
        ASSERT_TRUE(processor.copySelectedComparisonSlot());
        runUntilReady(processor, kBlock);
        ASSERT_TRUE(processor.selectComparisonSlot(1));
        runBlocks(processor, 2, kBlock);
        // These edits land on B only, so A keeps trim 2.5 with the compressor off, and B gets −6,
        // the compressor on and 4.5 dB on eq.high.
        setParameter(processor, "input.trim_db", -6.0);
        setParameter(processor, "comp.enabled", 1.0);
        setParameter(processor, "eq.high.gain_db", 4.5);
        runBlocks(processor, 1, kBlock);
    }

    std::string savedText()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        // The state is text, so the tests below search and edit it as lines.
        return block.toString().toStdString();
    }

    // The size is passed explicitly, so text with embedded NULs reaches the decoder whole.
    void load(std::string_view text) { processor.setStateInformation(text.data(), static_cast<int>(text.size())); }

    std::vector<double> liveValues() const
    {
        const auto values = processor.canonicalValues();
        // Copied into a vector, so == compares every value.
        return { values.begin(), values.end() };
    }
};

TEST_F(StateTest, NineNamedPrograms)
{
    const char* const names[] { "Default",         "Neutral",        "Subtle Warmth",   "Vocal Body",
                                "Bass Definition", "Drum Weight",    "Acoustic Detail", "Mix Bus Warmth",
                                "Dense AI-Generated Mix" };
    EXPECT_EQ(processor.getNumPrograms(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(processor.getProgramName(i), names[i]);
    // Indexes outside 0..8 give an empty name.
    EXPECT_EQ(processor.getProgramName(9), "");
    EXPECT_EQ(processor.getProgramName(-1), "");
}

TEST_F(StateTest, AProgramReplacesTheSelectedSlotOnlyAndKeepsTheSharedParameters)
{
    twoDistinctSlots();
    for (const auto& [id, value] : kGlobals)
        setParameter(processor, id, value);
    setParameter(processor, "global.bypass", 0.0); // bypass would only hide what the test listens to
    // Slot A as it was before any program, used to prove below that programs leave it alone.
    const auto slotA = ProcessorProbe::store(processor).slots[0];

    for (int program = 0; program < 9; ++program)
    {
        SCOPED_TRACE(program);
        // Set again before each program so that each one is seen to clear slot B's match metadata
        // and put these back to their defaults.
        setParameter(processor, "match.trim_db", 3.0);
        setParameter(processor, "match.enabled", 1.0);
        processor.setCurrentProgram(program);
        EXPECT_EQ(processor.getCurrentProgram(), program);

        for (const auto& spec : state::parameterSpecs())
        {
            const std::string id(spec.id);
            auto expected = spec.defaultValue;
            if (const auto set = kProgramSettings[program].find(id); set != kProgramSettings[program].end())
                expected = set->second;
            // The shared parameters keep the values set above; bypass is expected at 0 because it
            // was turned off again afterwards.
            if (const auto global = kGlobals.find(id); global != kGlobals.end())
                expected = id == "global.bypass" ? 0.0 : global->second;
            EXPECT_NEAR(parameterValue(processor, spec.id), expected, 1e-12) << id;
        }
        const auto store = ProcessorProbe::store(processor);
        EXPECT_EQ(store.slots[0], slotA);
        EXPECT_EQ(store.selected, 1u);
        EXPECT_TRUE(store.enabled);
        EXPECT_EQ(store.slots[1].match, state::MatchMetadata {});
        runBlocks(processor, 1, kBlock);
    }

    const auto before = liveValues();
    // Out-of-range programs are ignored: the values stay as they were and 8, the last one set in
    // the loop, stays current.
    processor.setCurrentProgram(9);
    processor.setCurrentProgram(-1);
    EXPECT_EQ(liveValues(), before);
    EXPECT_EQ(processor.getCurrentProgram(), 8);
}

// Notes every program change the processor announces to the host.
struct ProgramChangeCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        changes += details.programChanged ? 1 : 0;
    }
    // Atomic because a program change made from another thread may reach the listener there.
    std::atomic<int> changes { 0 };
};

// A program chosen in the editor (on the message thread) is announced, so
// that the host's program parameter follows; one the host chose through that
// parameter, on a thread of its own, is not echoed back to it.
TEST_F(StateTest, AProgramChosenOnTheMessageThreadIsAnnouncedToTheHost)
{
    ProgramChangeCounter announced;
    processor.addListener(&announced);
    processor.setCurrentProgram(4);
    EXPECT_EQ(announced.changes, 1);
    // 12 is not a program, so nothing is announced.
    processor.setCurrentProgram(12);
    EXPECT_EQ(announced.changes, 1);

    // The host's change takes effect, but the count stays at 1.
    std::thread host([this] { processor.setCurrentProgram(6); });
    host.join();
    EXPECT_EQ(processor.getCurrentProgram(), 6);
    EXPECT_EQ(announced.changes, 1);
    processor.removeListener(&announced);
}

TEST_F(StateTest, AProgramCancelsARunningLevelMatch)
{
    prepare(processor, kRate, kBlock);
    runBlocks(processor, 1, kBlock);
    processor.startLevelMatch();
    ASSERT_TRUE(ProcessorProbe::levelMatchActive(processor));
    processor.setCurrentProgram(4);
    EXPECT_FALSE(ProcessorProbe::levelMatchActive(processor));
    EXPECT_EQ(ProcessorProbe::matchStatus(processor, 0), Phase::idle) << "the program's slot starts afresh";
    // Cancelling also stops the timer.
    EXPECT_FALSE(ProcessorProbe::timerRunning(processor));
}

TEST_F(StateTest, SavingAndLoadingGivesBackValuesSlotsSelectionAndComparison)
{
    twoDistinctSlots();
    // With B selected, program 2 goes to slot B, so B gains input colour and A does not.
    processor.setCurrentProgram(2);
    const auto text = savedText();
    const auto decoded = state::decodeState(text);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const auto values = liveValues();
    const auto store = ProcessorProbe::store(processor);
    // The decoded text holds exactly the committed comparison store.
    EXPECT_EQ(decoded.snapshot.comparison, store);

    // Change everything the state holds.
    processor.setCurrentProgram(6);
    processor.setCompareEnabled(false);
    setParameter(processor, "input.trim_db", 9.0);
    setParameter(processor, "global.quality", 0.0);
    ASSERT_TRUE(processor.copySelectedComparisonSlot());
    processor.setAuditionTap(dsp::AuditionTap::afterCompressor);
    runBlocks(processor, 2, kBlock);

    load(text);
    EXPECT_EQ(liveValues(), values);
    EXPECT_EQ(ProcessorProbe::store(processor), store);
    EXPECT_EQ(processor.getCurrentProgram(), 2);
    // The audition tap is not taken from the text: after the load it is fullChain, not the
    // afterCompressor set before.
    EXPECT_EQ(processor.auditionTap(), dsp::AuditionTap::fullChain);
    EXPECT_FALSE(processor.comparisonViewState().copyUndoAvailable);
    // Saving again reproduces the loaded text exactly.
    EXPECT_EQ(savedText(), text);

    // Installed in the engine at once, both slots and the selection.
    runBlocks(processor, 1, kBlock);
    const auto& engine = ProcessorProbe::engine(processor);
    EXPECT_EQ(engine.selectedSlot(), dsp::ComparisonSlot::b);
    EXPECT_TRUE(engine.compareEnabled());
    EXPECT_EQ(engine.slotParameters(dsp::ComparisonSlot::a).inputTrimDb, 2.5);
    EXPECT_FALSE(engine.slotParameters(dsp::ComparisonSlot::a).inputColourEnabled);
    EXPECT_TRUE(engine.slotParameters(dsp::ComparisonSlot::b).inputColourEnabled) << "program 2 on slot B";
}

// Hosts choose the program they last chose again after restoring a state;
// the restored program is current already, so they find nothing to change.
TEST_F(StateTest, ALoadMakesTheSavedProgramCurrentWithoutInstallingIt)
{
    prepare(processor, kRate, kBlock);
    processor.setCurrentProgram(3);
    setParameter(processor, "output.gain_db", -6.0);
    setParameter(processor, "comp.threshold_dbfs", -30.0);
    setParameter(processor, "output.width", 75.0);
    const auto text = savedText();
    const auto values = liveValues();
    // The key is written on a line of its own, between newlines.
    EXPECT_NE(text.find("\nprogram.current=3\n"), std::string::npos);

    PluginProcessor fresh;
    // Starting from program 5 shows that the load itself makes 3 current. The −30 threshold shows
    // that program 3's values were not reinstalled over the saved edits.
    fresh.setCurrentProgram(5);
    fresh.setStateInformation(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(fresh.getCurrentProgram(), 3);
    const auto restored = fresh.canonicalValues();
    EXPECT_EQ(std::vector<double>(restored.begin(), restored.end()), values);
    EXPECT_EQ(parameterValue(fresh, "comp.threshold_dbfs"), -30.0);

    // A text without the line (an older version's, or one saved at program 0),
    // and one naming a program this version does not offer, leave program 0.
    const auto withoutLine = text.substr(0, text.find("program.current="));
    for (const auto& other : { withoutLine, withoutLine + "program.current=9\n" })
    {
        fresh.setCurrentProgram(5);
        fresh.setStateInformation(other.data(), static_cast<int>(other.size()));
        EXPECT_EQ(fresh.getCurrentProgram(), 0);
        EXPECT_EQ(parameterValue(fresh, "output.width"), 75.0);
    }
    processor.setCurrentProgram(0);
    EXPECT_EQ(savedText().find("program.current"), std::string::npos) << "program 0 writes the text as it always was";
}

TEST_F(StateTest, AStateThatDoesNotDecodeChangesNothing)
{
    twoDistinctSlots();
    processor.setCurrentProgram(5);
    const auto text = savedText();
    // The live "input.trim_db" line with a value beyond its range.
    auto badValue = text;
    // Points at the start of the live trim line; its value is then replaced with 99.
    const auto line = badValue.find("\ninput.trim_db=") + 1;
    const auto valueStart = badValue.find('=', line) + 1;
    badValue.replace(valueStart, badValue.find('\n', line) - valueStart, "99");
    auto badHeader = text;
    // Changing the first character breaks the header.
    badHeader[0] = 'x';
    // Five failures: a bad value, a bad header, a text cut in half, 70000 characters of 'a', and
    // three NUL bytes.
    const std::string cases[] { badValue, badHeader, text.substr(0, text.size() / 2), std::string(70000, 'a'),
                                std::string("\0\0\0", 3) };
    const auto values = liveValues();
    for (const auto& bad : cases)
    {
        load(bad);
        EXPECT_EQ(liveValues(), values);
        EXPECT_EQ(processor.getCurrentProgram(), 5);
        EXPECT_EQ(savedText(), text);
    }
    // Null data and zero or negative sizes are also ignored.
    processor.setStateInformation(nullptr, 10);
    processor.setStateInformation(text.data(), 0);
    processor.setStateInformation(text.data(), -5);
    EXPECT_EQ(savedText(), text);
}

// The host cannot be told that a load or a program change failed; with the
// command queue full they are committed at once and reach the engine when
// there is room again.
TEST_F(StateTest, LoadsAndProgramsFindingTheQueueFullAreNotLost)
{
    twoDistinctSlots();
    const auto text = savedText();
    // Changed after saving, so the load below has something to restore.
    processor.setCompareEnabled(false);
    setParameter(processor, "input.trim_db", 11.0);
    runBlocks(processor, 2, kBlock);

    // Publishes until kCommandSlotCount − 1 commands are queued, which this test treats as a full
    // queue.
    while (ProcessorProbe::queued(processor) < PluginProcessor::kCommandSlotCount - 1)
        ProcessorProbe::publish(processor);
    load(text);
    // The host parameter shows slot B's loaded trim of −6 at once, although the engine has not
    // received it.
    EXPECT_EQ(parameterValue(processor, "input.trim_db"), -6.0);
    EXPECT_EQ(savedText(), text) << "what the host saves next is what it loaded";
    EXPECT_TRUE(ProcessorProbe::engineResyncPending(processor));
    EXPECT_TRUE(ProcessorProbe::timerRunning(processor));
    EXPECT_TRUE(ProcessorProbe::stable(processor) == std::nullopt) << "live values kept from the engine meanwhile";

    processor.setCurrentProgram(3);
    EXPECT_EQ(processor.getCurrentProgram(), 3);
    // A program during the same backlog is also committed at once: comp.mix reads program 3's 75.
    EXPECT_EQ(parameterValue(processor, "comp.mix"), 75.0);

    // The audio thread comes back: the timer sends the whole committed state.
    runBlocks(processor, 1, kBlock);
    // Runs one timer tick by hand, which sends the whole committed state and stops the timer.
    ProcessorProbe::tick(processor);
    EXPECT_FALSE(ProcessorProbe::engineResyncPending(processor));
    EXPECT_FALSE(ProcessorProbe::timerRunning(processor));
    EXPECT_FALSE(ProcessorProbe::overflow(processor));
    runBlocks(processor, 1, kBlock);
    const auto& engine = ProcessorProbe::engine(processor);
    EXPECT_EQ(engine.selectedSlot(), dsp::ComparisonSlot::b);
    EXPECT_TRUE(engine.compareEnabled());
    // The engine takes the mix as a fraction, so program 3's 75 becomes 0.75 on B, while A keeps
    // the loaded trim of 2.5.
    EXPECT_EQ(engine.slotParameters(dsp::ComparisonSlot::b).compressor.mix, 0.75);
    EXPECT_EQ(engine.slotParameters(dsp::ComparisonSlot::a).inputTrimDb, 2.5);
    EXPECT_EQ(ProcessorProbe::appliedSequence(processor), ProcessorProbe::publishSequence(processor));
}

TEST_F(StateTest, APreparationInstallsAStateStillWaitingForRoom)
{
    twoDistinctSlots();
    const auto text = savedText();
    processor.setCompareEnabled(false);
    runBlocks(processor, 2, kBlock);
    while (ProcessorProbe::queued(processor) < PluginProcessor::kCommandSlotCount - 1)
        ProcessorProbe::publish(processor);
    load(text);
    ASSERT_TRUE(ProcessorProbe::engineResyncPending(processor));

    prepare(processor, kRate, kBlock);
    // The preparation installs the pending state itself and clears the resync flag, without any
    // timer tick.
    EXPECT_FALSE(ProcessorProbe::engineResyncPending(processor));
    EXPECT_EQ(ProcessorProbe::engine(processor).selectedSlot(), dsp::ComparisonSlot::b);
    EXPECT_TRUE(ProcessorProbe::engine(processor).compareEnabled());
    EXPECT_EQ(ProcessorProbe::appliedSequence(processor), ProcessorProbe::publishSequence(processor));
}
} // namespace
} // namespace tvo::plugin::test
