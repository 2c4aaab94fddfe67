// The processor under real threads: an audio thread running blocks, host
// automation from two other threads and the comparison and program operations
// on this one. Afterwards the command channel has settled and the engine
// holds exactly what the host parameters and the committed store say.

#include "tests/plugin/ProcessorFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace tvo::plugin::test
{
namespace
{
// The same size is passed to prepare in the test, so the audio thread never runs a block larger
// than the one prepared for.
constexpr int kBlockSize = 64;

// Processes one block per loop on its own thread until destroyed, counting blocks so the test can
// wait for the audio side to make progress.
class AudioThread
{
public:
    // The thread starts from the member initialiser, which works because stop and blocks are
    // declared, and so initialised, before thread.
    explicit AudioThread(PluginProcessor& p)
        : thread([this, &p]
                 {
                     while (! stop.load())
                     {
                         runBlocks(p, 1, kBlockSize, 0.2);
                         blocks.fetch_add(1);
                     }
                 })
    {
    }
    // Stopping and joining here ends the loop before the atomics it reads are destroyed.
    ~AudioThread()
    {
        stop.store(true);
        thread.join();
    }
    void waitForBlocks(int count) const
    {
        // Counts from the current total, so waitForBlocks(2) waits for two more finished blocks
        // and not for two in all.
        const auto target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

TEST_F(ProcessorTest, ConcurrencyEditsOperationsAndAudioSettleConsistently)
{
    prepare(processor, 8000.0, kBlockSize);
    const char* const automated[] { "comp.threshold_dbfs", "eq.low.gain_db", "output.gain_db", "match.trim_db",
                                    "output.mute", "gate.range_db" };
    {
        AudioThread audio(processor);
        std::atomic<bool> stopEditing { false };
        std::vector<std::thread> editors;
        for (int e = 0; e < 2; ++e)
            editors.emplace_back(
                [&, e]
                {
                    for (int i = 0; ! stopEditing.load(); ++i)
                    {
                        // The two editors start three entries apart in the list: editor 0 writes
                        // entry i % 6 and editor 1 entry (i + 3) % 6.
                        auto& parameter = hostParameter(processor, automated[(i + e * 3) % 6]);
                        // Gives normalised values from 0 to 0.99, for example i = 2, e = 1 gives
                        // 85, so 0.85.
                        parameter.setValueNotifyingHost(static_cast<float>((i * 37 + e * 11) % 100) / 100.0f);
                        std::this_thread::yield();
                    }
                });

        for (int round = 0; round < 60; ++round)
        {
            // The six operations cycle ten times. Slot 1 is chosen on rounds 2, 14, 26 and so on,
            // and slot 0 on rounds 8, 20 and so on. The programs go 3, 0, 6, 3, 0, 6 over rounds
            // 3, 9, 15 and so on.
            switch (round % 6)
            {
                case 0: processor.setCompareEnabled(true); break;
                case 1: processor.copySelectedComparisonSlot(); break;
                case 2: processor.selectComparisonSlot(round % 12 < 6 ? 1 : 0); break;
                case 3: processor.setCurrentProgram(round % 9); break;
                case 4: processor.startLevelMatch(); break;
                case 5: processor.undoComparisonCopy(); break;
            }
            (void) processor.comparisonViewState();
            // Two audio blocks between operations give the audio thread a chance to drain commands
            // while the editors keep writing.
            audio.waitForBlocks(2);
        }
        stopEditing.store(true);
        for (auto& editor : editors)
            editor.join();
        // The match is cancelled before the final blocks, so no level match is still running when
        // the state is checked.
        processor.cancelLevelMatch();
        audio.waitForBlocks(3);
    }

    // Settled: every publication executed, and both slots' settings in the
    // engine are the committed slots over the live values.
    EXPECT_EQ(ProcessorProbe::publishSequence(processor) % 2, 0u);
    EXPECT_EQ(ProcessorProbe::appliedSequence(processor), ProcessorProbe::publishSequence(processor));
    // Nothing is left in the command queue.
    EXPECT_EQ(ProcessorProbe::queued(processor), 0);

    const auto live = processor.canonicalValues();
    auto store = ProcessorProbe::committedStore(processor);
    // The live host values are captured into the selected slot of a copy of the committed store,
    // because the editors' automation after the last operation landed on that slot.
    store.captureSelected(live);
    const auto& engine = ProcessorProbe::engine(processor);
    for (std::size_t slot = 0; slot < 2; ++slot)
    {
        // The engine is expected to hold the sanitised conversion of each slot's values.
        const auto expected = dsp::sanitizeEngineParameters(processor.engineParameters(store.valuesFor(slot, live)));
        EXPECT_EQ(engine.slotParameters(slot == 0 ? dsp::ComparisonSlot::a : dsp::ComparisonSlot::b), expected)
            << "slot " << slot;
    }
}
} // namespace
} // namespace tvo::plugin::test
