#include "state/StateText.h"
#include "tests/plugin/HostRange.h"
#include "tests/plugin/host/HostFixture.h"
#include "tests/support/SnapshotChecks.h"

#include <cmath>
#include <cstring>
#include <string>

namespace tvo::host::test
{
namespace
{
// JUCE's VST3 client appends its own data (the bypass state) to the plug-in's
// state: a zero word, the data, its size and a marker. The state text is
// what comes before.
std::string stateTextOf(const juce::MemoryBlock& hostState)
{
    const auto component = PluginHost::componentState(hostState);
    const auto* bytes = static_cast<const char*>(component.getData());
    auto size = component.getSize();
    constexpr std::string_view marker = "JUCEPrivateData";
    if (size >= marker.size() + 16 && std::string_view(bytes + size - marker.size(), marker.size()) == marker)
    {
        std::uint64_t privateSize = 0;
        std::memcpy(&privateSize, bytes + size - marker.size() - 8, 8);
        size -= privateSize + marker.size() + 16;
    }
    return { bytes, size };
}

juce::MemoryBlock hostStateOf(std::string_view text)
{
    return PluginHost::hostStateWithComponent(juce::MemoryBlock(text.data(), text.size()));
}

// Both slots distinct, slot B selected, comparison on; every value on its step
// grid, so that the host's single-precision values give back the same doubles.
state::StateSnapshot twoSlotState()
{
    auto snapshot = state::defaultState();
    for (const auto& [id, value] : { std::pair { "input.trim_db", 2.5 }, std::pair { "comp.enabled", 1.0 },
                                     std::pair { "eq.low.frequency_hz", 80.0 } })
        EXPECT_TRUE(snapshot.set(id, value));
    snapshot.comparison.selected = 1;
    snapshot.comparison.enabled = true;
    for (const auto& [id, value] : { std::pair { "input.trim_db", -7.0 }, std::pair { "gate.enabled", 1.0 },
                                     std::pair { "comp.ratio", 4.5 }, std::pair { "global.quality", 1.0 },
                                     std::pair { "colour.input.emphasis", 2.0 } })
        EXPECT_TRUE(snapshot.set(id, value));
    snapshot.comparison.slots[1].match = { true, true, false };
    return snapshot;
}

TEST(BundleState, SavedStateRestoresEveryValueBothSlotsTheSelectionAndComparison)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->prepare({}));

    const auto text = state::encodeState(twoSlotState());
    const auto expected = state::decodeState(text).snapshot; // live values follow the selected slot
    host->loadState(hostStateOf(text));
    const auto saved = host->saveState();
    const auto decoded = state::decodeState(stateTextOf(saved));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.snapshot, expected);
    EXPECT_EQ(host->findParameter("input.trim_db")->getCurrentValueAsText(), "-7.0");

    // Change what the state holds through the host, then restore it.
    ASSERT_TRUE(host->setParameterFromText("input.trim_db", "10"));
    ASSERT_TRUE(host->setParameterFromText("gate.enabled", "0"));
    host->instance().setCurrentProgram(6);
    ASSERT_NE(stateTextOf(host->saveState()), stateTextOf(saved));

    host->loadState(saved);
    EXPECT_EQ(stateTextOf(host->saveState()), stateTextOf(saved));
    EXPECT_EQ(host->findParameter("input.trim_db")->getCurrentValueAsText(), "-7.0");
    EXPECT_EQ(host->instance().getCurrentProgram(), 0);
}

TEST(BundleState, ACorruptStateChangesNothing)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->prepare({}));
    host->instance().setCurrentProgram(3);
    const auto before = stateTextOf(host->saveState());

    auto wrongSchema = before;
    wrongSchema.replace(wrongSchema.find("schema=2"), 8, "schema=3");
    for (const auto& corrupt : { wrongSchema, before.substr(0, 400), std::string("not a state at all") })
    {
        host->loadState(hostStateOf(corrupt));
        EXPECT_EQ(stateTextOf(host->saveState()), before);
        EXPECT_EQ(host->instance().getCurrentProgram(), 3);
    }
}

// Hosts restore a project's state, then choose the program they last chose
// again through the VST3 program parameter; the edits made on top of that
// program must survive it.
TEST(BundleState, AProgramWithEditsSurvivesAReloadAndTheHostChoosingItAgain)
{
    const std::pair<const char*, const char*> edits[] { { "output.gain_db", "-6" }, { "comp.threshold_dbfs", "-30" },
                                                        { "output.width", "75" } };
    const auto saving = loadBuiltBundle();
    ASSERT_NE(saving, nullptr);
    ASSERT_TRUE(saving->prepare({}));
    saving->instance().setCurrentProgram(3);
    saving->settle();
    for (const auto& [id, value] : edits)
        ASSERT_TRUE(saving->setParameterFromText(id, value));
    saving->settle();
    const auto program = saving->instance().getCurrentProgram();
    ASSERT_EQ(program, 3);
    const auto saved = saving->saveState();
    const auto savedText = stateTextOf(saved);

    // Some hosts choose the program after restoring the state, others (Ardour
    // 7.3) before it; the values the program queued for the host must not
    // come back over the loaded ones either.
    for (const bool programFirst : { false, true })
    {
        SCOPED_TRACE(programFirst ? "program before the state" : "program after the state");
        const auto host = loadBuiltBundle();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->prepare({}));
        if (programFirst)
            host->instance().setCurrentProgram(program);
        host->loadState(saved);
        host->instance().setCurrentProgram(program);
        for (int block = 0; block < 3; ++block)
            host->settle();
        EXPECT_EQ(host->instance().getCurrentProgram(), 3);
        const auto restored = state::decodeState(stateTextOf(host->saveState()));
        EXPECT_EQ(tvo::test::firstBitDifference(restored.snapshot, state::decodeState(savedText).snapshot), "");
        for (const auto& [id, value] : edits)
            EXPECT_EQ(host->findParameter(id)->getValue(), saving->findParameter(id)->getValue()) << id;
    }

    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->prepare({}));

    // An older version's text has no program line: program 0 is current.
    const auto older = savedText.substr(0, savedText.find("program.current="));
    ASSERT_LT(older.size(), savedText.size());
    host->loadState(hostStateOf(older));
    host->settle();
    EXPECT_EQ(host->instance().getCurrentProgram(), 0);
    EXPECT_EQ(state::decodeState(stateTextOf(host->saveState())).snapshot.value("output.width"), 75.0);
}

// A program the host chooses sets the other parameters on the host's thread;
// the host's own copy of their values must follow, not only the plug-in's.
TEST(BundleState, TheHostLearnsTheValuesOfAProgramItChose)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->prepare({}));
    const auto specs = state::parameterSpecs();
    for (const int program : { 3, 8, 0 })
    {
        SCOPED_TRACE(program);
        host->instance().setCurrentProgram(program);
        const auto decoded = state::decodeState(stateTextOf(host->saveState()));
        ASSERT_TRUE(decoded.ok) << decoded.error;
        if (program == 3)
        {
            EXPECT_EQ(decoded.snapshot.value("colour.input.enabled"), 1.0);
            EXPECT_EQ(decoded.snapshot.value("filter.hp.frequency_hz"), 80.0);
        }

        // The plug-in asks the host to re-read its values from its own message
        // thread; the host acts on that in its message loop, between blocks.
        const auto firstStaleValue = [&]() -> std::string {
            for (std::size_t row = 0; row < specs.size(); ++row)
                if (std::abs(host->instance().getParameters()[static_cast<int>(row)]->getValue()
                             - plugin::test::expectedProportion(specs[row], decoded.snapshot.values[row])) > 1e-6)
                    return std::string(specs[row].id);
            return {};
        };
        constexpr int kMostBlocks = 100;
        for (int block = 0; block < kMostBlocks && ! firstStaleValue().empty(); ++block)
            host->settle();
        EXPECT_EQ(firstStaleValue(), "");
        EXPECT_EQ(host->instance().getCurrentProgram(), program);
    }
}

TEST(BundleState, ProgramsAreOfferedAndInstalled)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    auto& plugin = host->instance();
    ASSERT_EQ(plugin.getNumPrograms(), 9);
    EXPECT_EQ(plugin.getProgramName(0), "Default");
    EXPECT_EQ(plugin.getProgramName(8), "Dense AI-Generated Mix");

    plugin.setCurrentProgram(8);
    EXPECT_EQ(plugin.getCurrentProgram(), 8);
    const auto decoded = state::decodeState(stateTextOf(host->saveState()));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.snapshot.value("output.width"), 95.0);
    EXPECT_EQ(decoded.snapshot.value("comp.release_mode"), 1.0);
}
} // namespace
} // namespace tvo::host::test
