#include "dsp/ComparisonEngine.h"

#include "tests/dsp/ComparisonHarness.h"
#include "tests/dsp/StripEngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tvo::dsp
{
namespace
{
// With the background engine unavailable, restoring a state that selects the
// other slot hands the one prepared engine over to it. The message thread
// meanwhile reaches the slots' engines for their level match and telemetry;
// under ThreadSanitizer this shows that the hand-over is free of a data race.
TEST(ComparisonEngineConcurrency, SlotEnginesStayReachableWhileARestoreHandsTheEngineOver)
{
    constexpr double rate = 8000.0;
    constexpr std::size_t block = 64;
    constexpr int restores = 2000;
    ComparisonEngine::SlotRecords slots {};
    slots[1].outputGainDb = -6.0;
    const auto engine = test::withoutBackground(slots, ComparisonSlot::a, rate, block, 2);
    ASSERT_EQ(engine->status(), ComparisonStatus::unavailable);

    std::atomic<bool> done { false };
    std::atomic<int> badReads { 0 };
    std::thread reader([&] {
        DistortionTelemetryCursor cursor {};
        while (!done.load(std::memory_order_acquire))
            for (const ComparisonSlot slot : { ComparisonSlot::a, ComparisonSlot::b })
            {
                const StripEngine& stripEngine = engine->engineForSlot(slot);
                const auto snapshot = stripEngine.levelMatch().snapshot();
                const auto telemetry = stripEngine.distortionTelemetry().readAfter(cursor);
                if (engine->physicalIndex(static_cast<std::size_t>(slot)) > 1
                    || static_cast<int>(snapshot.phase) > 5 || telemetry.count > DistortionTelemetrySnapshot::kCapacity)
                    badReads.fetch_add(1, std::memory_order_relaxed);
            }
    });

    test::Signal<float> signal = test::noise<float>(2, block, 0.5);
    std::array<float*, 2> io { signal[0].data(), signal[1].data() };
    for (int i = 0; i < restores; ++i)
    {
        const ComparisonSlot selected = i % 2 == 0 ? ComparisonSlot::b : ComparisonSlot::a;
        engine->restoreState(slots, selected, false);
        engine->process(io.data(), 2, block);
        ASSERT_EQ(engine->physicalIndex(static_cast<std::size_t>(selected)), 0u);
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
}

} // namespace
} // namespace tvo::dsp
