// Factory programs and the saved state.
//
// A program replaces the selected slot's settings (never bypass, quality,
// calibration or mute); a state load replaces everything and is installed in
// the engine at once. The saved state records the current program, and
// loading it makes that program current again without installing it: hosts
// re-send the program they last chose after restoring a state, and the edits
// made on top of the program must survive that. Programs and state loads both
// come from the host, which cannot be told that they failed: when the command
// queue is full they are committed anyway and reach the engine as soon as
// there is room (see publishStateLocked).
//
// The saved state is the state text; it comes back from a project file as
// untrusted input, so nothing thrown while reading or writing it may cross
// into the host.

#include "plugin/processor/ComparisonSlotIndex.h"
#include "plugin/processor/PluginProcessor.h"
#include "state/StateText.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace tvo::plugin
{
namespace
{
constexpr std::array<std::string_view, PluginProcessor::kProgramCount> factoryProgramNames {
    "Default",         "Neutral",        "Subtle Warmth",  "Vocal Body",
    "Bass Definition", "Drum Weight",    "Acoustic Detail", "Mix Bus Warmth",
    "Dense AI-Generated Mix",
};

// Programs 0 and 1 are the table defaults; the others set these rows.
constexpr int kFirstProgramWithSettings = 2;
constexpr double kDefault = std::numeric_limits<double>::quiet_NaN();

struct ProgramRow
{
    std::string_view id;
    std::array<double, PluginProcessor::kProgramCount - kFirstProgramWithSettings> values; // programs 2..8
};

constexpr double _ = kDefault;
constexpr std::array<ProgramRow, 27> programRows {{
    //                              2      3      4      5      6      7      8
    { "colour.input.enabled",     { 1,     1,     1,     1,     1,     1,     1 } },
    { "colour.input.drive_db",    { 3,     2,     2,     4,     1.5,   1.5,   2 } },
    { "colour.input.amount",      { 20,    15,    12,    25,    10,    10,    15 } },
    { "colour.input.emphasis",    { 1,     1,     0,     0,     2,     0,     0 } },
    { "filter.hp.enabled",        { _,     1,     1,     _,     1,     _,     1 } },
    { "filter.hp.frequency_hz",   { _,     80,    30,    _,     60,    _,     30 } },
    { "eq.low.frequency_hz",      { _,     _,     80,    90,    _,     _,     _ } },
    { "eq.low.gain_db",           { _,     _,     1,     1.5,   _,     _,     _ } },
    { "eq.low_mid.frequency_hz",  { _,     220,   300,   _,     _,     _,     300 } },
    { "eq.low_mid.gain_db",       { _,     1.5,   -1,    _,     _,     _,     -1.5 } },
    { "eq.low_mid.q",             { _,     0.8,   1,     _,     _,     _,     0.8 } },
    { "eq.high_mid.frequency_hz", { _,     3000,  _,     4000,  _,     _,     3000 } },
    { "eq.high_mid.gain_db",      { _,     1,     _,     1,     _,     _,     1 } },
    { "eq.high.frequency_hz",     { _,     _,     _,     _,     10000, _,     10000 } },
    { "eq.high.gain_db",          { _,     _,     _,     _,     1.5,   _,     0.5 } },
    { "comp.enabled",             { _,     1,     1,     1,     1,     1,     1 } },
    { "comp.threshold_dbfs",      { _,     -18,   -18,   -16,   -18,   -12,   -16 } },
    { "comp.ratio",               { _,     2,     2.5,   4,     1.8,   1.5,   2 } },
    { "comp.knee_db",             { _,     _,     4,     3,     _,     _,     8 } },
    { "comp.attack_ms",           { _,     25,    35,    30,    25,    30,    30 } },
    { "comp.release_ms",          { _,     150,   180,   100,   180,   300,   250 } },
    { "comp.mix",                 { _,     75,    80,    70,    70,    _,     85 } },
    { "comp.release_mode",        { _,     _,     _,     _,     _,     _,     1 } },
    { "colour.output.enabled",    { _,     _,     _,     1,     _,     1,     1 } },
    { "colour.output.drive_db",   { _,     _,     _,     1,     _,     0.5,   1 } },
    { "colour.output.amount",     { _,     _,     _,     10,    _,     8,     10 } },
    { "output.width",             { _,     _,     _,     _,     _,     _,     95 } },
}};

state::StateSnapshot programSnapshot(int program) noexcept
{
    auto snapshot = state::defaultState();
    if (program < kFirstProgramWithSettings)
        return snapshot;
    for (const auto& row : programRows)
    {
        const auto value = row.values[static_cast<std::size_t>(program - kFirstProgramWithSettings)];
        if (! std::isnan(value))
        {
            [[maybe_unused]] const auto accepted = snapshot.set(row.id, value);
            jassert(accepted);
        }
    }
    return snapshot;
}

bool isProgram(int index) noexcept
{
    return index >= 0 && index < PluginProcessor::kProgramCount;
}
} // namespace

int PluginProcessor::getCurrentProgram()
{
    return currentProgram.load(std::memory_order_acquire);
}

const juce::String PluginProcessor::getProgramName(int index)
{
    if (! isProgram(index))
        return {};
    const auto name = factoryProgramNames[static_cast<std::size_t>(index)];
    return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
}

void PluginProcessor::setCurrentProgram(int index)
{
    if (! isProgram(index))
        return;
    if (installProgram(index) && juce::MessageManager::existsAndIsCurrentThread())
    {
        // Chosen in the editor: the client tells the host the new values of
        // the parameters on this thread, but the host's program parameter
        // would keep its old program, which hosts choose again when they
        // reopen the project.
        updateHostDisplay(ChangeDetails().withProgramChanged(true));
    }
}

bool PluginProcessor::installProgram(int index)
{
    const std::lock_guard lock(stateMutex);
    const auto live = canonicalValues();
    auto next = comparisonStore;
    captureSelectedLocked(next, live);

    auto program = programSnapshot(index);
    for (const auto id : state::kGlobalParameterIds)
    {
        const auto row = parameterRow(*state::findParameter(id));
        program.values[row] = live[row];
    }

    const auto selected = next.state().selected;
    next.captureSelected(program.values);
    next.setMatchMetadata(selected, {});
    if (publishStateLocked(next, program.values, CommandType::PublishState, false, true, slotMaskBit(selected), false,
                           WhenQueueFull::defer))
    {
        matchStatus[selected] = analysis::LevelMatchPhase::idle;
        currentProgram.store(index, std::memory_order_release);
        return true;
    }
    return false;
}

void PluginProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    try
    {
        state::StateSnapshot snapshot;
        snapshot.schema = state::kCurrentStateSchema;
        {
            const std::lock_guard lock(stateMutex);
            snapshot.values = canonicalValues();
            captureSelectedLocked(comparisonStore, snapshot.values);
            snapshot.comparison = comparisonStore.state();
            snapshot.currentProgram = currentProgram.load(std::memory_order_acquire);
        }
        const auto text = state::encodeState(snapshot);
        juce::MemoryBlock block(text.data(), text.size());
        destination.swapWith(block);
    }
    catch (...)
    {
        // Out of memory: the destination stays as it was rather than holding
        // part of a state.
    }
}

void PluginProcessor::setStateInformation(const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;

    try
    {
        const auto decoded = state::decodeState({ static_cast<const char*>(data), static_cast<std::size_t>(size) });
        if (! decoded.ok)
            return;

        const std::lock_guard lock(stateMutex);
        auto next = comparisonStore;
        next.replace(decoded.snapshot.comparison);
        constexpr std::uint8_t bothSlots = slotMaskBit(0) | slotMaskBit(1);
        if (publishStateLocked(next, decoded.snapshot.values, CommandType::PublishState, true, true, bothSlots, false,
                               WhenQueueFull::defer))
        {
            matchStatus = {};
            // A program this version does not offer counts as none.
            const auto program = decoded.snapshot.currentProgram;
            currentProgram.store(isProgram(program) ? program : 0, std::memory_order_release);
        }
    }
    catch (...)
    {
        // Nothing thrown here may cross into the host.
    }
}

} // namespace tvo::plugin
