/*
 * Tests ComparisonEngine, which keeps parameters for two slots, A and B, each served by a
 * StripEngine. The selected slot is heard; with comparison enabled, the other slot runs in the
 * background until it has settled, and only then may requestSlot start a 64-sample linear
 * crossfade to it. A background run lasts the selected engine's latency plus preparationSecondsFor
 * the background parameters, converted to samples. Editing the background slot, or some settings
 * shared by both slots, restarts that run. The helpers below build engines through the test
 * harness and drive process in spans, blocks or constant feeds; further tests cover state restore,
 * refused preparations, invalid calls, sidechain chunking and real-time safety.
 */
#include "dsp/ComparisonEngine.h"

#include "tests/dsp/ComparisonHarness.h"
#include "tests/dsp/StripEngineHarness.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvo::dsp
{
namespace
{
using test::Signal;
using Status = ComparisonStatus;
using Slots = ComparisonEngine::SlotRecords;

// Used to check that NaN releases and calibrations fall back to defaults.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The lowest rate keeps the two-second background runs short.
constexpr double kRate = 8000.0;
constexpr std::size_t kBlock = 256;
constexpr ComparisonSlot A = ComparisonSlot::a;
constexpr ComparisonSlot B = ComparisonSlot::b;

// Settle constants of the releases, taken from the logarithms directly.
const double kLn12000 = std::log(12000.0);
const double kLn8000 = std::log(8000.0);

// Pairs a sample type with a channel count, so the typed tests run float and double in mono and
// stereo.
template <typename T, std::size_t Channels>
struct Layout
{
    using Sample = T;
    static constexpr std::size_t channels = Channels;
};
using Layouts = ::testing::Types<Layout<float, 1>, Layout<float, 2>, Layout<double, 1>, Layout<double, 2>>;

template <typename L>
class ComparisonEngineLayout : public ::testing::Test
{
protected:
    using T = typename L::Sample;
    static constexpr std::size_t channels = L::channels;
};
TYPED_TEST_SUITE(ComparisonEngineLayout, Layouts);

std::unique_ptr<ComparisonEngine> preparedComparison(const Slots& slots, ComparisonSlot selected, bool compare,
                                                     std::size_t channels, double rate = kRate,
                                                     std::size_t block = kBlock)
{
    // Forwards to the harness with this file's rate and block size as defaults.
    return test::preparedComparison(slots, selected, compare, channels, rate, block);
}

// Default parameters for both slots, with editB applied to slot B only, so the two slots differ by
// exactly that edit.
Slots slotsWith(const std::function<void(EngineParameters&)>& editB)
{
    Slots slots {};
    editB(slots[1]);
    return slots;
}

std::size_t runLength(const ComparisonEngine& engine, const EngineParameters& background, double rate)
{
    // The samples a background run with these parameters takes: the heard engine's latency plus
    // the settle time, rounded up to whole samples. With defaults at 48 kHz and a latency of 256,
    // that is 256 + 96000.
    return engine.selectedEngine().latencySamples()
           + static_cast<std::size_t>(std::ceil(ComparisonEngine::preparationSecondsFor(background) * rate));
}

// Processes samples [begin, begin + length) of the signal in one call.
template <typename T>
void processSpan(ComparisonEngine& engine, Signal<T>& signal, std::size_t begin, std::size_t length,
                 const Signal<T>* sidechain = nullptr, std::size_t sidechainChannels = 0)
{
    // At most two main channels and three sidechain channels; sidechain channel c reads source
    // channel c modulo its size, so a stereo source can fill a third sidechain channel.
    std::array<T*, 2> pointers {};
    std::array<const T*, 3> sidePointers {};
    for (std::size_t c = 0; c < signal.size(); ++c)
        pointers[c] = signal[c].data() + begin;
    if (sidechain != nullptr)
        for (std::size_t c = 0; c < sidechainChannels; ++c)
            sidePointers[c] = (*sidechain)[c % sidechain->size()].data() + begin;
    // Without a sidechain, process receives null and a count of zero.
    engine.process(pointers.data(), signal.size(), length, sidechain != nullptr ? sidePointers.data() : nullptr,
                   sidechainChannels);
}

template <typename T>
void processInBlocks(ComparisonEngine& engine, Signal<T>& signal, std::size_t begin, std::size_t end,
                     std::size_t block)
{
    // The last step is shortened so that the final span ends exactly at end.
    for (std::size_t offset = begin; offset < end; offset += std::min(block, end - offset))
        processSpan(engine, signal, offset, std::min(block, end - offset));
}

// Runs a constant input through the engine until `samples` more have passed.
template <typename T>
void feed(ComparisonEngine& engine, std::size_t channels, std::size_t samples, double level = 0.25)
{
    Signal<T> block = test::silence<T>(channels, kBlock);
    for (std::size_t done = 0; done < samples;)
    {
        const std::size_t length = std::min(kBlock, samples - done);
        // process overwrites the block in place, so it is refilled with the constant before every
        // call.
        for (auto& channel : block)
            std::fill(channel.begin(), channel.end(), static_cast<T>(level));
        processSpan(engine, block, 0, length);
        done += length;
    }
}

// Feeds one whole background run from its start; the engine is then ready.
template <typename T>
void feedWholeRun(ComparisonEngine& engine, std::size_t channels)
{
    // The run being fed belongs to whichever slot is not selected.
    const ComparisonSlot background = engine.selectedSlot() == A ? B : A;
    feed<T>(engine, channels, runLength(engine, engine.slotParameters(background), kRate));
    ASSERT_EQ(engine.status(), Status::ready);
}

template <typename T>
bool sameBits(T a, T b)
{
    // memcmp tells +0 from -0, which == would accept as equal.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// ---- the A/B switch ------------------------------------------------------------

TYPED_TEST(ComparisonEngineLayout, SwitchIsRefusedDuringTheRunThenFadesLinearlyToTheOtherSlot)
{
    using T = typename TestFixture::T;
    const std::size_t channels = TestFixture::channels;
    const Slots slots = slotsWith([](auto& b) { b.outputGainDb = -6.02; });
    // Compare is on from the start, so B, the unselected slot, begins its background run at once.
    const auto engine = preparedComparison(slots, A, true, channels);
    ASSERT_EQ(engine->status(), Status::preparingB);
    const std::size_t total = runLength(*engine, slots[1], kRate);

    const std::array<double, 2> levels { 0.5, -0.3 };
    Signal<T> signal = test::silence<T>(channels, total + 400);
    for (std::size_t c = 0; c < channels; ++c)
        std::fill(signal[c].begin(), signal[c].end(), static_cast<T>(levels[c]));

    // Everything short of the run's last sample: the status stays preparingB and every request for
    // B is refused.
    for (std::size_t offset = 0; offset + 1 < total; offset += 1000)
    {
        processSpan(*engine, signal, offset, std::min<std::size_t>(1000, total - 1 - offset));
        EXPECT_EQ(engine->status(), Status::preparingB);
        EXPECT_FALSE(engine->requestSlot(B));
    }
    // The run's final sample makes the engine ready, with A still playing.
    processSpan(*engine, signal, total - 1, 1);
    ASSERT_EQ(engine->status(), Status::ready);
    EXPECT_EQ(engine->selectedSlot(), A);

    ASSERT_TRUE(engine->requestSlot(B));
    EXPECT_EQ(engine->status(), Status::switching);
    // The crossfade takes 64 samples, fed here in steps of 10; A stays the selected slot until the
    // last of them.
    for (std::size_t done = 0; done < 64; done += 10)
    {
        EXPECT_EQ(engine->selectedSlot(), A) << "before sample " << done;
        processSpan(*engine, signal, total + done, std::min<std::size_t>(10, 64 - done));
    }
    EXPECT_EQ(engine->selectedSlot(), B);
    EXPECT_EQ(engine->status(), Status::ready);
    processSpan(*engine, signal, total + 64, 336);

    for (std::size_t c = 0; c < channels; ++c)
    {
        const auto& out = signal[c];
        const double a = static_cast<double>(out[total - 1]);
        const double b = static_cast<double>(out.back());
        // A has default parameters, so once the run is over it passes the constant through
        // unchanged.
        EXPECT_EQ(a, static_cast<T>(levels[c])) << "slot A is at unity";
        EXPECT_NEAR(b, levels[c] * std::pow(10.0, -6.02 / 20.0), 1e-6);
        for (std::size_t k = 1; k <= 64; ++k)
        {
            // Sample k of the fade (k from 1) mixes t = k/64 of B with 1 − t of A, computed in
            // double and rounded to T. For channel 0 at k = 32 that is about 0.5 · 0.25 + 0.5 ·
            // 0.5 = 0.375; at k = 64 only B is left.
            const double t = static_cast<double>(k) / 64.0;
            EXPECT_EQ(out[total + k - 1], static_cast<T>(b * t + a * (1.0 - t))) << "channel " << c << " k " << k;
        }
        EXPECT_EQ(static_cast<double>(out[total + 63]), b);
    }
}

TYPED_TEST(ComparisonEngineLayout, EqualOutputsPassTheCrossfadeBitForBit)
{
    using T = typename TestFixture::T;
    const std::size_t channels = TestFixture::channels;
    // The compressor is off, so its threshold changes nothing that is heard.
    const Slots slots = slotsWith([](auto& b) { b.compressor.thresholdDbfs = -40.0; });
    const auto switching = preparedComparison(slots, A, true, channels);
    // A reference that never switches, fed the same noise in full blocks.
    const auto reference = preparedComparison(slots, A, false, channels);
    const std::size_t total = runLength(*switching, slots[1], kRate);

    const Signal<T> input = test::noise<T>(channels, total + 200, 0.7);
    Signal<T> switched = input;
    Signal<T> plain = input;
    processInBlocks(*switching, switched, 0, total, kBlock);
    ASSERT_TRUE(switching->requestSlot(B));
    // Blocks of 37 after the request cut the 64-sample fade at uneven points; mixing two
    // bit-identical outputs must give those same bits.
    processInBlocks(*switching, switched, total, total + 200, 37);
    processInBlocks(*reference, plain, 0, total + 200, kBlock);
    ASSERT_EQ(switching->selectedSlot(), B);

    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < plain[c].size(); ++i)
            ASSERT_TRUE(sameBits(switched[c][i], plain[c][i])) << "channel " << c << " sample " << i;
}

TEST(ComparisonEngine, ARequestDuringACrossfadeSwitchesBackWhenItEnds)
{
    // Slot B's output gain is about +6 dB, roughly doubling the level.
    const Slots slots = slotsWith([](auto& b) { b.outputGainDb = 6.02; });
    const auto engine = preparedComparison(slots, A, true, 2);
    ASSERT_NO_FATAL_FAILURE(feedWholeRun<float>(*engine, 2));
    ASSERT_TRUE(engine->requestSlot(B));
    feed<float>(*engine, 2, 10);
    // The block's peak includes the engine being faded in.
    EXPECT_NEAR(engine->audibleDiagnostics().outputPeak, 0.25 * std::pow(10.0, 6.02 / 20.0), 1e-6);
    // During the fade both slots' engines run.
    EXPECT_EQ(engine->diagnostics().slotsProcessed, 2u);

    // A request made during the fade is accepted but waits: 10 + 54 samples finish the first fade,
    // then the switch back starts at once and needs another full 64 samples.
    EXPECT_TRUE(engine->requestSlot(A));
    feed<float>(*engine, 2, 54);
    EXPECT_EQ(engine->selectedSlot(), B);
    EXPECT_EQ(engine->status(), Status::switching) << "the switch back starts at once";
    // 63 of those 64 samples still leave B selected; the 64th switches to A.
    feed<float>(*engine, 2, 63);
    EXPECT_EQ(engine->selectedSlot(), B);
    feed<float>(*engine, 2, 1);
    EXPECT_EQ(engine->selectedSlot(), A);
    EXPECT_EQ(engine->status(), Status::ready);
}

TEST(ComparisonEngine, SwitchingOffDuringACrossfadeFinishesItWithoutASwitchBack)
{
    const Slots slots = slotsWith([](auto& b) { b.outputGainDb = -6.0; });
    const auto engine = preparedComparison(slots, A, true, 2);
    ASSERT_NO_FATAL_FAILURE(feedWholeRun<float>(*engine, 2));
    ASSERT_TRUE(engine->requestSlot(B));
    feed<float>(*engine, 2, 20);
    // Turning compare off mid-fade does not cut the fade short. It ends 44 samples later on B, and
    // only then does the status become off, with no progress.
    engine->setCompareEnabled(false);
    EXPECT_EQ(engine->status(), Status::switching);
    feed<float>(*engine, 2, 44);
    EXPECT_EQ(engine->selectedSlot(), B);
    EXPECT_EQ(engine->status(), Status::off);
    EXPECT_EQ(engine->preparationProgress(), 0.0);

    // Off and no crossfade: only the selected engine runs.
    const auto background = engine->diagnostics().backgroundSamples;
    feed<float>(*engine, 2, 500);
    // Afterwards only one engine runs, the background count stops growing, and requests are
    // refused while compare is off.
    EXPECT_EQ(engine->diagnostics().slotsProcessed, 1u);
    EXPECT_EQ(engine->diagnostics().backgroundSamples, background);
    EXPECT_FALSE(engine->requestSlot(A));
}

// ---- background runs -----------------------------------------------------------

TEST(ComparisonEngine, PreparationSecondsFollowTheSlowestRelease)
{
    struct Case
    {
        const char* name;
        std::function<void(EngineParameters&)> edit;
        double seconds;
    };
    // As these cases show, a release counts as its length in seconds times ln 12000 for the
    // compressor or ln 8000 for the gate, and the slower release decides. Short releases give 2 s,
    // programme-mode compressor releases count as at least 1000 ms, and 30 s is the ceiling. NaN
    // releases fall back to defaults, and disabled stages still count.
    const Case cases[] {
        { "defaults", [](auto&) {}, 2.0 },
        { "compressor 500 ms manual", [](auto& p) { p.compressor.releaseMs = 500.0; }, 0.5 * kLn12000 },
        { "compressor 500 ms programme",
          [](auto& p) {
              p.compressor.releaseMs = 500.0;
              p.compressor.releaseMode = CompressorReleaseMode::programme;
          },
          kLn12000 },
        { "compressor 1000 ms programme",
          [](auto& p) {
              p.compressor.releaseMs = 1000.0;
              p.compressor.releaseMode = CompressorReleaseMode::programme;
          },
          kLn12000 },
        { "compressor 2000 ms programme",
          [](auto& p) {
              p.compressor.releaseMs = 2000.0;
              p.compressor.releaseMode = CompressorReleaseMode::programme;
          },
          2.0 * kLn12000 },
        { "compressor 3000 ms", [](auto& p) { p.compressor.releaseMs = 3000.0; }, 3.0 * kLn12000 },
        { "compressor far beyond its range", [](auto& p) { p.compressor.releaseMs = 1e9; }, 30.0 },
        { "compressor NaN", [](auto& p) { p.compressor.releaseMs = nan; }, 2.0 },
        { "compressor NaN, gate 2000 ms",
          [](auto& p) {
              p.compressor.releaseMs = nan;
              p.gate.releaseMs = 2000.0;
          },
          2.0 * kLn8000 },
        { "gate NaN counts as 150 ms", [](auto& p) { p.gate.releaseMs = nan; }, 2.0 },
        { "very short releases", [](auto& p) { p.compressor.releaseMs = p.gate.releaseMs = 1.0; }, 2.0 },
        { "switched off still counts",
          [](auto& p) {
              p.compressor.enabled = false;
              p.gate.enabled = false;
              p.gate.releaseMs = 1500.0;
          },
          1.5 * kLn8000 },
    };
    for (const auto& c : cases)
    {
        EngineParameters parameters;
        c.edit(parameters);
        EXPECT_NEAR(ComparisonEngine::preparationSecondsFor(parameters), c.seconds, 1e-12) << c.name;
    }
    EngineParameters longest;
    longest.compressor.releaseMs = 3000.0;
    // 3000 ms manual: 3 × ln 12000 ≈ 3 × 9.3927 ≈ 28.178 s.
    EXPECT_NEAR(ComparisonEngine::preparationSecondsFor(longest), 28.178, 5e-4);
}

TEST(ComparisonEngine, BackgroundRunLastsTheLatencyPlusTheSettleTime)
{
    constexpr double rate = 48000.0;
    struct Case
    {
        const char* name;
        std::function<void(EngineParameters&)> edit;
        std::size_t samples; // after the latency of 256
    };
    // For 3000 ms, ceil(3 × ln 12000 × 48000) = 1352544 samples; the defaults give 2 s × 48000 =
    // 96000.
    const Case cases[] {
        { "defaults", [](auto&) {}, 96000 },
        { "compressor 500 ms manual", [](auto& p) { p.compressor.releaseMs = 500.0; },
          static_cast<std::size_t>(std::ceil(0.5 * kLn12000 * rate)) },
        { "compressor programme",
          [](auto& p) {
              p.compressor.releaseMs = 500.0;
              p.compressor.releaseMode = CompressorReleaseMode::programme;
          },
          static_cast<std::size_t>(std::ceil(kLn12000 * rate)) },
        { "compressor 3000 ms", [](auto& p) { p.compressor.releaseMs = 3000.0; }, 1352544 },
        { "gate 2000 ms", [](auto& p) { p.gate.releaseMs = 2000.0; },
          static_cast<std::size_t>(std::ceil(2.0 * kLn8000 * rate)) },
    };
    for (const auto& c : cases)
    {
        Slots slots = slotsWith(c.edit);
        // Quality 1, shared by both slots, gives the latency of 256 samples asserted below.
        slots[0].quality = 1;
        const auto engine = preparedComparison(slots, A, true, 2, rate, 4096);
        ASSERT_EQ(engine->latencySamples(), 256u);
        const std::size_t total = 256 + c.samples;
        EXPECT_EQ(engine->preparationProgress(), 0.0) << c.name;

        feed<float>(*engine, 2, total / 3);
        // Progress is the share of the run done. After total/3 samples it is 1 − (total −
        // total/3)/total; for the defaults that is 32085 of 96256.
        EXPECT_DOUBLE_EQ(engine->preparationProgress(),
                         1.0 - static_cast<double>(total - total / 3) / static_cast<double>(total))
            << c.name;
        // One sample short of the run, B is still preparing; the next sample completes it, and
        // backgroundSamples counts exactly the run.
        feed<float>(*engine, 2, total - 1 - total / 3);
        EXPECT_EQ(engine->status(), Status::preparingB) << c.name;
        feed<float>(*engine, 2, 1);
        EXPECT_EQ(engine->status(), Status::ready) << c.name;
        EXPECT_EQ(engine->preparationProgress(), 1.0) << c.name;
        EXPECT_EQ(engine->diagnostics().backgroundSamples, total) << c.name;
    }
}

EngineParameters holdingGate()
{
    // The gate for both slots at quality 1, with a −40 dBFS threshold and a 500 ms hold, so once
    // open it carries a hold count to hand over.
    EngineParameters parameters;
    parameters.quality = 1;
    parameters.gate.enabled = true;
    parameters.gate.mode = GateMode::gate;
    parameters.gate.thresholdDbfs = -40.0;
    parameters.gate.holdMs = 500.0;
    return parameters;
}

TEST(ComparisonEngine, GateStateIsHandedOverAfterExactlyOneLatencyWhateverTheBlocks)
{
    constexpr double rate = 48000.0;
    constexpr std::size_t latency = 256;
    constexpr std::size_t factor = 8;
    // 500 ms × 48 samples per ms × 8 = 192000 samples.
    constexpr std::size_t fullHold = 500 * 48 * factor; // 500 ms at the common rate
    // Block patterns whose last length repeats until 1000 samples are done; they place the
    // hand-over at sample 256 at the start, middle or end of a block.
    const std::vector<std::vector<std::size_t>> patterns {
        { 1 }, { 255, 1 }, { 100, 100, 55, 1, 1 }, { 7 }, { 256 }, { 300 }, { 512 }, { 1000 },
    };
    for (const auto& pattern : patterns)
    {
        const auto engine = preparedComparison({ holdingGate(), holdingGate() }, A, false, 2, rate, 512);
        Signal<float> loud = test::sine<float>(2, 4800, 300.0, rate, 0.5);
        // With compare off, 4800 samples of loud sine open slot A's gate.
        processInBlocks(*engine, loud, 0, 4800, 480);
        const auto& heard = engine->engineForSlot(A).processingState<float>().routes[0].gate;
        const auto& background = engine->engineForSlot(B).processingState<float>().routes[0].gate;
        ASSERT_TRUE(heard.exportPreparationState().open);

        // Enabling compare starts B's background run while the input turns silent.
        engine->setCompareEnabled(true);
        Signal<float> quiet = test::silence<float>(2, 1000);
        std::size_t done = 0;
        for (std::size_t i = 0; done < 1000; ++i)
        {
            const std::size_t length = std::min(pattern[std::min(i, pattern.size() - 1)], 1000 - done);
            processSpan(*engine, quiet, done, length);
            done += length;
            ASSERT_EQ(engine->diagnostics().backgroundSamples, done);
            const auto received = background.exportPreparationState();
            ASSERT_EQ(received.open, done >= latency) << "pattern " << pattern.front() << " after " << done;
            // The heard gate's detector is still above its threshold and keeps
            // the full hold; the received one counts down from the hand-over.
            ASSERT_EQ(heard.exportPreparationState().holdRemaining, fullHold);
            if (received.open)
            {
                // B's copy of the hold was full at the hand-over and has dropped by 8 per host
                // sample since: after 300 samples it is 192000 − 8 × 44 = 191648.
                EXPECT_EQ(received.holdRemaining, fullHold - factor * (done - latency)) << "after " << done;
            }
        }
    }
}

// ---- restarts ------------------------------------------------------------------

TEST(ComparisonEngine, BackgroundChangesAndSharedGlobalsRestartTheRun)
{
    struct Case
    {
        const char* name;
        ComparisonSlot slot;
        std::function<void(EngineParameters&)> edit;
        bool restarts;
    };
    // Changes to the background slot restart its run, while ordinary changes to the selected slot
    // don't. Quality and calibration are shared by both slots and do restart it. A NaN calibration
    // counts as the default and so is no change; bypass is shared but doesn't restart.
    const Case cases[] {
        { "background threshold", B, [](auto& p) { p.compressor.thresholdDbfs = -30.0; }, true },
        { "background output gain", B, [](auto& p) { p.outputGainDb = -3.0; }, true },
        { "background unchanged", B, [](auto&) {}, false },
        { "selected threshold", A, [](auto& p) { p.compressor.thresholdDbfs = -30.0; }, false },
        { "selected release", A, [](auto& p) { p.compressor.releaseMs = 2000.0; }, false },
        { "selected quality", A, [](auto& p) { p.quality = 1; }, true },
        { "selected calibration", A, [](auto& p) { p.calibrationDbfs = -20.0; }, true },
        { "selected NaN calibration is the default", A, [](auto& p) { p.calibrationDbfs = nan; }, false },
        { "background calibration", B, [](auto& p) { p.calibrationDbfs = -14.0; }, true },
        { "selected bypass is shared but not a restart", A, [](auto& p) { p.bypass = true; }, false },
    };
    for (const auto& c : cases)
    {
        // Each case starts from a finished run with A selected, so B is the background slot.
        const auto engine = preparedComparison({}, A, true, 2);
        ASSERT_NO_FATAL_FAILURE(feedWholeRun<float>(*engine, 2));
        EngineParameters edited = engine->slotParameters(c.slot);
        c.edit(edited);
        engine->setSlotParameters(c.slot, edited);
        EXPECT_EQ(engine->status(), c.restarts ? Status::preparingB : Status::ready) << c.name;
        EXPECT_EQ(engine->preparationProgress(), c.restarts ? 0.0 : 1.0) << c.name;

        // Shared settings reach the other slot and its engine at once.
        for (const ComparisonSlot slot : { A, B })
        {
            const EngineParameters& stored = engine->slotParameters(slot);
            // Whichever slot was edited, both slots must hold its calibration, quality and bypass,
            // and each slot's engine must carry that slot's stored parameters.
            EXPECT_EQ(stored.calibrationDbfs, engine->slotParameters(c.slot).calibrationDbfs) << c.name;
            EXPECT_EQ(stored.quality, engine->slotParameters(c.slot).quality) << c.name;
            EXPECT_EQ(stored.bypass, engine->slotParameters(c.slot).bypass) << c.name;
            EXPECT_EQ(engine->engineForSlot(slot).parameters(), stored) << c.name;
        }
    }
}

TEST(ComparisonEngine, ARestartDuringARunBeginsItAnew)
{
    const auto engine = preparedComparison({}, A, true, 2);
    const std::size_t total = runLength(*engine, {}, kRate);
    // 5000 samples into the run, an edit to B discards them: progress drops to 0 and the full run
    // is needed again.
    feed<float>(*engine, 2, 5000);
    EngineParameters edited;
    edited.compressor.thresholdDbfs = -30.0;
    engine->setSlotParameters(B, edited);
    EXPECT_EQ(engine->preparationProgress(), 0.0);
    feed<float>(*engine, 2, total - 1);
    EXPECT_EQ(engine->status(), Status::preparingB);
    feed<float>(*engine, 2, 1);
    EXPECT_EQ(engine->status(), Status::ready);
}

TEST(ComparisonEngine, AChangeDuringACrossfadeRestartsTheRunWhenItEnds)
{
    for (const bool switchBackRequested : { false, true })
    {
        const auto engine = preparedComparison({}, A, true, 2);
        ASSERT_NO_FATAL_FAILURE(feedWholeRun<float>(*engine, 2));
        ASSERT_TRUE(engine->requestSlot(B));
        feed<float>(*engine, 2, 20);
        if (switchBackRequested)
        {
            ASSERT_TRUE(engine->requestSlot(A));
        }
        EngineParameters edited = engine->slotParameters(B);
        edited.compressor.thresholdDbfs = -30.0;
        engine->setSlotParameters(B, edited);
        // Editing B while it fades in keeps the switching status and full progress, because the
        // restart waits for the fade to end.
        EXPECT_EQ(engine->status(), Status::switching);
        EXPECT_EQ(engine->preparationProgress(), 1.0);

        feed<float>(*engine, 2, 44);
        EXPECT_EQ(engine->selectedSlot(), B);
        EXPECT_EQ(engine->status(), Status::preparingA) << "the slot heard until now runs in the background";
        EXPECT_EQ(engine->preparationProgress(), 0.0);
        // While A prepares, switching to it is refused.
        EXPECT_FALSE(engine->requestSlot(A));

        // A switch back asked for during the crossfade does not survive the run.
        feed<float>(*engine, 2, runLength(*engine, engine->slotParameters(A), kRate));
        EXPECT_EQ(engine->status(), Status::ready);
        feed<float>(*engine, 2, 500);
        EXPECT_EQ(engine->status(), Status::ready);
        EXPECT_EQ(engine->selectedSlot(), B);
    }
}

TEST(ComparisonEngine, CompareSwitchFollowsTheStatusTable)
{
    const auto engine = preparedComparison({}, B, false, 1);
    EXPECT_EQ(engine->status(), Status::off);
    EXPECT_FALSE(engine->requestSlot(A));
    EXPECT_FALSE(engine->compareEnabled());

    engine->setCompareEnabled(true);
    EXPECT_EQ(engine->status(), Status::preparingA);
    EXPECT_TRUE(engine->requestSlot(B)) << "asking for the slot already heard changes nothing";
    EXPECT_EQ(engine->status(), Status::preparingA);
    feed<float>(*engine, 1, 1000);
    EXPECT_GT(engine->preparationProgress(), 0.0);

    // Disabling drops the run's progress, and re-enabling starts a new run from zero.
    engine->setCompareEnabled(false);
    EXPECT_EQ(engine->status(), Status::off);
    EXPECT_EQ(engine->preparationProgress(), 0.0);
    engine->setCompareEnabled(true);
    EXPECT_EQ(engine->status(), Status::preparingA);
    EXPECT_EQ(engine->preparationProgress(), 0.0);

    // reset keeps compare on and the status as it was, but clears the audible sample count.
    engine->reset();
    EXPECT_EQ(engine->status(), Status::preparingA);
    EXPECT_EQ(engine->diagnostics().audibleSamples, 0u);
}

TEST(ComparisonEngine, RestoreStateSharesTheSelectedGlobalsAndSanitises)
{
    Slots slots {};
    slots[0].calibrationDbfs = -20.0;
    slots[0].auditionTap = AuditionTap::afterEqualiser;
    slots[1].calibrationDbfs = -12.0;
    slots[1].mute = true;
    slots[1].quality = 7;
    slots[1].width = nan;
    slots[0].inputTrimDb = 3.0;
    // Selecting B makes B's shared settings win: calibration, mute and quality reach both slots,
    // and a quality of 7 becomes 0. The audition tap returns to the full chain, a NaN width
    // becomes 1, and A keeps its own input trim.
    const auto engine = preparedComparison(slots, B, true, 2);
    EXPECT_EQ(engine->selectedSlot(), B);
    EXPECT_EQ(engine->status(), Status::preparingA);
    for (const ComparisonSlot slot : { A, B })
    {
        const EngineParameters& stored = engine->slotParameters(slot);
        EXPECT_EQ(stored.calibrationDbfs, -12.0);
        EXPECT_TRUE(stored.mute);
        EXPECT_EQ(stored.quality, 0);
        EXPECT_EQ(stored.auditionTap, AuditionTap::fullChain);
        EXPECT_EQ(engine->engineForSlot(slot).parameters(), stored);
    }
    EXPECT_EQ(engine->slotParameters(B).width, 1.0);
    EXPECT_EQ(engine->slotParameters(A).inputTrimDb, 3.0);

    // Slot values above 1 change nothing.
    const auto before = engine->slotParameters(A);
    engine->restoreState({}, static_cast<ComparisonSlot>(2), false);
    engine->setSlotParameters(static_cast<ComparisonSlot>(5), {});
    EXPECT_FALSE(engine->requestSlot(static_cast<ComparisonSlot>(2)));
    EXPECT_EQ(engine->selectedSlot(), B);
    EXPECT_EQ(engine->slotParameters(A), before);
    EXPECT_EQ(engine->status(), Status::preparingA);
    // A slot value out of range gets A's engine.
    EXPECT_EQ(&engine->engineForSlot(static_cast<ComparisonSlot>(7)), &engine->engineForSlot(A));
}

// ---- preparation failures ------------------------------------------------------

TEST(ComparisonEngine, ABlockLimitBeyondTheScratchRangeIsRefused)
{
    ComparisonEngine engine;
    try
    {
        // A block limit of the size_t maximum overflows the scratch capacity and throws.
        engine.prepare(48000.0, std::numeric_limits<std::size_t>::max(), 2);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ(error.what(), "comparison block limit overflows scratch capacity");
    }
    EXPECT_EQ(engine.status(), Status::off); // as constructed: the call changed nothing
    engine.setCompareEnabled(true);
    // Never prepared, the engine reports compare as unavailable rather than preparing.
    EXPECT_EQ(engine.status(), Status::unavailable);

    std::vector<float> samples(64, 0.5f);
    float* channels[] { samples.data() };
    // Unprepared, process leaves the samples as they were.
    engine.process(channels, 1, 64);
    EXPECT_EQ(samples, std::vector<float>(64, 0.5f));
}

TEST(ComparisonEngine, ARefusedPreparationLeavesAPreparedPairAsItWas)
{
    struct Refused
    {
        double rate;
        std::size_t block, channels;
    };
    // A zero rate, a NaN rate, a zero block, three channels and an overflowing block limit each
    // throw.
    const Refused cases[] {
        { 0.0, 128, 1 },
        { nan, kBlock, 2 },
        { kRate, 0, 2 },
        { kRate, kBlock, 3 },
        { kRate, std::numeric_limits<std::size_t>::max(), 2 },
    };
    for (const auto& c : cases)
    {
        const auto engine = preparedComparison({}, B, true, 2);
        feedWholeRun<double>(*engine, 2);
        const std::size_t latency = engine->latencySamples();
        EXPECT_THROW(engine->prepare(c.rate, c.block, c.channels), std::invalid_argument);
        EXPECT_EQ(engine->status(), Status::ready);
        EXPECT_EQ(engine->selectedSlot(), B);
        EXPECT_EQ(engine->latencySamples(), latency);

        // One latency of zeros flushes the 0.25 that feedWholeRun fed, so the impulse must come
        // out alone: exactly 0.5 at the latency and zero everywhere else, showing the pair still
        // plays as before.
        feed<double>(*engine, 2, latency, 0.0);
        Signal<double> signal = test::impulse<double>(2, 4 * kBlock, 0, 0.5);
        processInBlocks(*engine, signal, 0, signal[0].size(), kBlock);
        for (const auto& channel : signal)
            for (std::size_t i = 0; i < channel.size(); ++i)
                ASSERT_TRUE(sameBits(channel[i], i == latency ? 0.5 : 0.0))
                    << c.rate << " " << c.block << " " << c.channels << " at " << i;
    }
}

TEST(ComparisonEngine, TheSelectedEnginesFailurePassesThrough)
{
    const auto engine = std::make_unique<ComparisonEngine>();
    // The selected engine refuses 4000 Hz; the comparison then reports unavailable, and reset does
    // not change that.
    EXPECT_THROW(engine->prepare(4000.0, 256, 2), std::invalid_argument);
    EXPECT_EQ(engine->status(), Status::unavailable);
    engine->reset();
    EXPECT_EQ(engine->status(), Status::unavailable);
}

TEST(ComparisonEngine, AFailingBackgroundEngineLeavesComparisonUnavailableAndTheSelectedSlotPlaying)
{
    const EngineParameters heard = test::everyStageOn();
    EngineParameters other = heard;
    other.outputGainDb = -9.0;
    // Fail at the scratch buffers, or at some point inside the background engine.
    for (const std::size_t extra : { 0u, 1u, 2u, 20u })
    {
        std::unique_ptr<ComparisonEngine> engine;
        ASSERT_NO_THROW(engine = test::withoutBackground({ heard, other }, A, kRate, kBlock, 2, extra)) << extra;
        EXPECT_EQ(engine->status(), Status::unavailable) << extra;
        EXPECT_FALSE(engine->compareEnabled()) << extra;
        engine->setCompareEnabled(true);
        EXPECT_EQ(engine->status(), Status::unavailable) << extra;
        EXPECT_FALSE(engine->compareEnabled()) << extra;
        // Without a background engine, compare can't be enabled and no switch is allowed.
        EXPECT_FALSE(engine->requestSlot(B)) << extra;

        // The one prepared engine serves whichever slot is selected.
        for (const ComparisonSlot slot : { A, B, A })
        {
            // Restoring a state that selects either slot moves the one prepared engine, physical
            // index 0, to that slot with its parameters.
            engine->restoreState({ heard, other }, slot, true);
            EXPECT_EQ(engine->status(), Status::unavailable);
            EXPECT_EQ(engine->physicalIndex(slot == A ? 0 : 1), 0u) << "the prepared engine";
            // A lone StripEngine with the same parameters, fed the same noise in blocks of 700,
            // gives the expected output sample for sample.
            auto alone = std::make_unique<StripEngine>();
            alone->setParameters(slot == A ? heard : other);
            alone->prepare(kRate, kBlock, 2);

            const Signal<float> input = test::noise<float>(2, 3000, 0.5);
            Signal<float> expected = input;
            Signal<float> actual = input;
            test::runSpan<float>(*alone, expected, 0, 3000, [](std::size_t) { return 700; });
            processInBlocks(*engine, actual, 0, 3000, 700);
            EXPECT_EQ(actual, expected) << extra;
            EXPECT_EQ(engine->diagnostics().slotsProcessed, 1u);
            EXPECT_EQ(engine->diagnostics().backgroundSamples, 0u);
        }
    }
}

// ---- process calls -------------------------------------------------------------

TEST(ComparisonEngine, InvalidCallsLeaveTheBufferUntouched)
{
    // Prepared for one channel only.
    const auto engine = preparedComparison({}, A, true, 1);
    std::vector<float> left(64, 0.5f);
    std::vector<float> right(64, 0.5f);
    float* both[] { left.data(), right.data() };
    float* missing[] { nullptr };
    struct Case
    {
        const char* name;
        float* const* io;
        std::size_t channels, samples;
    };
    const Case cases[] {
        { "more channels than prepared", both, 2, 64 },
        { "null buffer", nullptr, 1, 64 },
        { "null channel", missing, 1, 64 },
        { "no channels", both, 0, 64 },
    };
    for (const auto& c : cases)
    {
        // Each refused call leaves the samples and the counters untouched.
        engine->process(c.io, c.channels, c.samples);
        EXPECT_EQ(left, std::vector<float>(64, 0.5f)) << c.name;
        EXPECT_EQ(engine->diagnostics().audibleSamples, 0u) << c.name;
        EXPECT_EQ(engine->diagnostics().slotsProcessed, 0u) << c.name;
    }
    // An unprepared engine also leaves the buffer alone.
    ComparisonEngine unprepared;
    unprepared.process(both, 1, 64);
    EXPECT_EQ(left, std::vector<float>(64, 0.5f));
}

EngineParameters listeningToTheSidechain()
{
    // Compressor at −40 dBFS and 8:1, keyed from the external sidechain, so the sidechain drives
    // its gain.
    EngineParameters parameters;
    parameters.compressor.enabled = true;
    parameters.compressor.thresholdDbfs = -40.0;
    parameters.compressor.ratio = 8.0;
    parameters.compressor.sidechainSource = SidechainSource::external;
    return parameters;
}

TEST(ComparisonEngine, LongBlocksAndTheSidechainAreCutIntoTheSameChunks)
{
    const Slots slots { listeningToTheSidechain(), listeningToTheSidechain() };
    const Signal<float> input = test::sine<float>(2, 4 * kBlock, 200.0, kRate, 0.05);
    const Signal<float> sidechain = test::sine<float>(2, 4 * kBlock, 300.0, kRate, 0.9);

    // Each run uses a fresh engine, so outputs can be compared across block sizes and sidechain
    // layouts.
    const auto run = [&](std::size_t block, const Signal<float>* side, std::size_t sideChannels) {
        const auto engine = preparedComparison(slots, A, true, 2);
        Signal<float> out = input;
        for (std::size_t offset = 0; offset < out[0].size(); offset += block)
            processSpan(*engine, out, offset, block, side, sideChannels);
        return out;
    };
    const Signal<float> withoutSidechain = run(kBlock, nullptr, 0);
    const Signal<float> chunked = run(kBlock, &sidechain, 2);
    EXPECT_NE(chunked, withoutSidechain) << "the sidechain drives the compressor";
    // One block of 1024 samples must equal four blocks of 256, so the engine cuts long main and
    // sidechain buffers at the same points.
    EXPECT_EQ(run(4 * kBlock, &sidechain, 2), chunked) << "one long block";
    EXPECT_EQ(run(2 * kBlock, &sidechain, 1), run(kBlock, &sidechain, 1)) << "mono sidechain";
    // A three-channel sidechain is ignored, leaving the output as it is without one.
    EXPECT_EQ(run(kBlock, &sidechain, 3), withoutSidechain) << "three channels are dropped";

    const auto engine = preparedComparison(slots, A, true, 2);
    Signal<float> out = input;
    std::array<float*, 2> io { out[0].data(), out[1].data() };
    // The second sidechain channel is null in every call, which must drop the sidechain
    // altogether.
    std::array<const float*, 2> halfMissing { sidechain[0].data(), nullptr };
    for (std::size_t offset = 0; offset < out[0].size(); offset += kBlock)
    {
        engine->process(io.data(), 2, kBlock, halfMissing.data(), 2);
        io = { io[0] + kBlock, io[1] + kBlock };
        // Only the non-null sidechain pointer advances.
        halfMissing[0] += kBlock;
    }
    EXPECT_EQ(out, withoutSidechain) << "a null channel drops the sidechain";
}

// ---- real-time safety ------------------------------------------------------------

template <typename T>
void expectRealTimeSafe(std::size_t channels)
{
    EngineParameters heard = test::everyStageOn();
    EngineParameters other = heard;
    other.compressor.thresholdDbfs = -20.0;
    other.outputGainDb = -4.0;
    const auto engine = preparedComparison({ heard, other }, A, false, channels);
    Signal<T> block = test::noise<T>(channels, kBlock, 0.5);
    Signal<T> side = test::noise<T>(2, kBlock, 0.5, 3);
    const std::size_t total = runLength(*engine, other, kRate);

    // From here on nothing may allocate or lock while the engine goes through a complete run, a
    // switch, an edit during the fade, a restore, turning compare off and a reset.
    test::AllocationScope scope;
    engine->setCompareEnabled(true);
    // Steps of 100 continue until at least total samples have run, so the run ends inside the
    // loop. The same 100 samples are reprocessed in place each time, and re-setting A's unchanged
    // parameters must not restart the run.
    for (std::size_t done = 0; done <= total; done += 100)
    {
        engine->setSlotParameters(A, heard);
        processSpan(*engine, block, 0, 100, &side, 2);
    }
    EXPECT_EQ(engine->status(), Status::ready);
    ASSERT_TRUE(engine->requestSlot(B));
    engine->setSlotParameters(A, heard);
    // 30 samples into the fade, with a mono sidechain.
    processSpan(*engine, block, 0, 30, &side, 1);
    EngineParameters changed = other;
    changed.outputGainDb = -1.0;
    engine->setSlotParameters(B, changed); // the slot faded in: restarts when the crossfade ends
    processSpan(*engine, block, 0, kBlock);
    // The remaining 34 fade samples end within this block, and B, edited and now heard, sends A
    // into a new run.
    EXPECT_EQ(engine->status(), Status::preparingA);
    engine->restoreState({ heard, other }, A, true);
    processSpan(*engine, block, 0, kBlock);
    engine->setCompareEnabled(false);
    processSpan(*engine, block, 0, kBlock);
    engine->reset();

    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
}

TYPED_TEST(ComparisonEngineLayout, ComparisonAllocatesNothingAndTakesNoLock)
{
    expectRealTimeSafe<typename TestFixture::T>(TestFixture::channels);
}

} // namespace
} // namespace tvo::dsp
