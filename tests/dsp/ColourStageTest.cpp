/*
 * Tests ColourStage<T>, an in-place processor that can also write a linear reference output and
 * whose settings are sanitised against the profile of its kind. preparedStage() builds a stage
 * prepared for 512-sample blocks. runBlock() feeds it consecutive blocks of a two-tone programme,
 * so stages fed the same block indices can be compared bit for bit with sameBlocks(). The cases
 * cover how an emphasis change is held back, crossfaded and finished, when the stage is an exact
 * identity, that calibration only changes on reset or prepare, that invalid calls leave buffers
 * and state untouched, and that settings and processing neither allocate nor lock.
 */
#include "dsp/ColourStage.h"

#include "tests/dsp/ChannelBuffers.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace tvo::dsp
{
namespace
{
using test::ChannelBuffers;
using test::fillProgramme;

// This quiet NaN checks that sanitising replaces non-finite settings.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// kBlock is both the prepared maximum and the length of every processed block; a call one sample
// longer is refused.
constexpr std::size_t kBlock = 512;

// A drive of 9 dB fits both profiles (input maximum 18, output maximum 12), and 0.8 of amount
// makes the stage clearly heard. Only the emphasis varies between calls.
ColourStageConfig audibleInput(WarmEmphasis emphasis = WarmEmphasis::body)
{
    ColourStageConfig config = defaultColourStageConfig(ColourStageKind::input);
    config.enabled = true;
    config.driveDb = 9.0;
    config.amount = 0.8;
    config.emphasis = emphasis;
    return config;
}

// The prepare result is checked here. The stage is returned by value, so tests can hold and copy
// stages.
template <typename T>
ColourStage<T> preparedStage(const ColourStageConfig& config, double rate, std::size_t channels = 2,
                             ColourStageKind kind = ColourStageKind::input)
{
    ColourStage<T> stage(kind);
    stage.setConfig(config);
    EXPECT_TRUE(stage.prepare(rate, kBlock, channels));
    return stage;
}

// One block of output and linear reference.
template <typename T>
struct Block
{
    ChannelBuffers<T> signal;
    ChannelBuffers<T> reference;
};

template <typename T>
Block<T> runBlock(ColourStage<T>& stage, std::size_t index, double rate, std::size_t channels = 2)
{
    Block<T> block { ChannelBuffers<T>(channels, kBlock), ChannelBuffers<T>(channels, kBlock) };
    fillProgramme(block.signal, index * kBlock, rate);
    stage.processWithLinearReference(block.signal.get(), block.reference.get(), channels, kBlock);
    return block;
}

template <typename T>
bool sameBlocks(const Block<T>& a, const Block<T>& b)
{
    // Both outputs are compared bit for bit, so -0 and +0 count as different.
    return a.signal == b.signal && a.reference == b.reference;
}

TEST(ColourStageProfile, KindsAndDefaults)
{
    struct Case
    {
        ColourStageKind kind;
        ColourStageKind profileKind;
        double maximumDriveDb, driveDb, amount;
        WarmEmphasis emphasis;
        WarmModelCoefficients curve;
    };
    // An out-of-range kind (7) gets the input profile and the input defaults.
    const Case cases[] {
        { ColourStageKind::input, ColourStageKind::input, 18.0, 3.0, 0.2, WarmEmphasis::body, { 0.08, 0.08, 1 } },
        { ColourStageKind::output, ColourStageKind::output, 12.0, 0.0, 0.15, WarmEmphasis::flat, { 0.05, 0.03, 1 } },
        { static_cast<ColourStageKind>(7), ColourStageKind::input, 18.0, 3.0, 0.2, WarmEmphasis::body,
          { 0.08, 0.08, 1 } },
    };
    for (const Case& c : cases)
    {
        const ColourStageProfile& profile = colourStageProfile(c.kind);
        EXPECT_EQ(profile.kind, c.profileKind);
        EXPECT_EQ(profile.minimumDriveDb, 0.0);
        EXPECT_EQ(profile.maximumDriveDb, c.maximumDriveDb);
        EXPECT_EQ(profile.coefficients, c.curve);
        EXPECT_TRUE(validWarmCoefficients(profile.coefficients));

        // The default configuration is switched off, uses the warm model, and has the drive,
        // amount and emphasis of its own kind.
        const ColourStageConfig expected { false, ColourModel::warmV1, c.driveDb, c.amount, -18.0, c.emphasis, true };
        EXPECT_EQ(defaultColourStageConfig(c.kind), expected);
        EXPECT_EQ(ColourStage<double>(c.kind).config(), expected);
    }
}

TEST(ColourStage, SettingsAreSanitisedAgainstTheProfile)
{
    using Edit = std::function<void(ColourStageConfig&)>;
    struct Case
    {
        ColourStageKind kind;
        Edit edit;
        Edit expect;
    };
    const auto input = ColourStageKind::input;
    const auto output = ColourStageKind::output;
    // Drive is clamped into [0, profile maximum]. NaN drive, amount or calibration takes the
    // kind's default, as does an unknown emphasis, and an unknown model becomes warmV1. Amount is
    // capped at 1, calibration is raised to -24, and a disabled DC blocker is kept.
    const Case cases[] {
        { output, [](auto& c) { c.driveDb = 20.0; }, [](auto& c) { c.driveDb = 12.0; } },
        { input, [](auto& c) { c.driveDb = 20.0; }, [](auto& c) { c.driveDb = 18.0; } },
        { input, [](auto& c) { c.driveDb = -4.0; }, [](auto& c) { c.driveDb = 0.0; } },
        { output, [](auto& c) { c.driveDb = nan; }, [](auto& c) { c.driveDb = 0.0; } },
        { input, [](auto& c) { c.driveDb = nan; }, [](auto& c) { c.driveDb = 3.0; } },
        { output, [](auto& c) { c.emphasis = static_cast<WarmEmphasis>(7); }, [](auto& c) { c.emphasis = WarmEmphasis::flat; } },
        { input, [](auto& c) { c.emphasis = static_cast<WarmEmphasis>(7); }, [](auto& c) { c.emphasis = WarmEmphasis::body; } },
        { input, [](auto& c) { c.model = static_cast<ColourModel>(5); }, [](auto& c) { c.model = ColourModel::warmV1; } },
        { output, [](auto& c) { c.amount = nan; }, [](auto& c) { c.amount = 0.15; } },
        { input, [](auto& c) { c.amount = 1.5; }, [](auto& c) { c.amount = 1.0; } },
        { input, [](auto& c) { c.calibrationDbfs = -40.0; }, [](auto& c) { c.calibrationDbfs = -24.0; } },
        { output, [](auto& c) { c.calibrationDbfs = nan; }, [](auto& c) { c.calibrationDbfs = -18.0; } },
        { input, [](auto& c) { c.dcBlocker = false; }, [](auto& c) { c.dcBlocker = false; } },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        // Each case starts from the defaults of its kind, so expected differs from them only by
        // the expect edit.
        ColourStageConfig given = defaultColourStageConfig(cases[i].kind);
        ColourStageConfig expected = given;
        cases[i].edit(given);
        cases[i].expect(expected);
        ColourStage<float> stage(cases[i].kind);
        stage.setConfig(given);
        EXPECT_EQ(stage.config(), expected) << "case " << i;
    }
}

TEST(ColourStage, RequestedOnlyWhenOnWarmAndWet)
{
    // This is an output stage given the input settings; its drive of 9 dB is under the output
    // maximum of 12 and survives.
    ColourStage<double> stage(ColourStageKind::output);
    auto config = audibleInput();
    stage.setConfig(config);
    EXPECT_TRUE(stage.isRequested());
    EXPECT_EQ(stage.effectiveWarmConfig(WarmEmphasis::presence).amount, 0.8);

    // Switching off, choosing the clean model or a zero amount each drop the request. The
    // effective amount falls to 0 while the drive stays 9 dB.
    for (const auto& edit : std::vector<std::function<void(ColourStageConfig&)>> {
             [](auto& c) { c.enabled = false; },
             [](auto& c) { c.model = ColourModel::clean; },
             [](auto& c) { c.amount = 0.0; },
         })
    {
        auto off = config;
        edit(off);
        stage.setConfig(off);
        EXPECT_FALSE(stage.isRequested());
        EXPECT_EQ(stage.effectiveWarmConfig(WarmEmphasis::presence).amount, 0.0);
        EXPECT_EQ(stage.effectiveWarmConfig(WarmEmphasis::presence).driveDb, 9.0);
    }
}

TEST(ColourStage, PreparesOnlyWithValidArguments)
{
    struct Case
    {
        double rate;
        std::size_t block, channels;
    };
    for (const Case c : { Case { 0.0, 512, 2 }, Case { -1.0, 512, 2 }, Case { nan, 512, 2 },
                          Case { std::numeric_limits<double>::infinity(), 512, 2 }, Case { 48000.0, 0, 2 },
                          Case { 48000.0, 512, 0 }, Case { 48000.0, 512, 3 } })
    {
        ColourStage<double> stage(ColourStageKind::input);
        // A valid prepare comes first, so the checks show that a later failing prepare also drops
        // the earlier preparation.
        ASSERT_TRUE(stage.prepare(48000.0, 512, 2));
        EXPECT_FALSE(stage.prepare(c.rate, c.block, c.channels));
        EXPECT_FALSE(stage.isPrepared());
        // An unprepared stage does not report itself as an exact identity.
        EXPECT_FALSE(stage.isExactIdentity());
    }
}

template <typename T>
class ColourStageTransition : public testing::Test
{
};
using SampleTypes = testing::Types<float, double>;
// Each transition test runs once for float and once for double samples.
TYPED_TEST_SUITE(ColourStageTransition, SampleTypes);

// Runs `changed` after an emphasis change beside `old` (a stage that kept the
// old emphasis) and `next` (a stage freshly prepared with the new one at the
// change), from block `first` until well after the swap. The change must be
// unheard for W + 1 samples, then fade linearly over F samples, then give
// exactly the new stage's output.
template <typename T>
void expectEmphasisTransition(ColourStage<T>& changed, ColourStage<T>& old, ColourStage<T>& next,
                              const ColourStageConfig& newConfig, std::size_t first, double rate)
{
    // Warm-up W and fade F are in samples; at 192000 Hz, W = 3840 and F = 960.
    const auto warmup = static_cast<std::size_t>(std::llround(0.02 * rate));
    const auto fade = static_cast<std::size_t>(std::llround(0.005 * rate));
    const double tolerance = std::is_same_v<T, float> ? 1e-6 : 1e-13;
    // This gives enough blocks to run well past W + F. At 192000 Hz it is 4800 / 512 + 3 = 12
    // blocks, or 6144 samples.
    const std::size_t blocks = (warmup + fade) / kBlock + 3;

    std::size_t sinceChange = 0;
    for (std::size_t block = first; block < first + blocks; ++block)
    {
        // Sending the same new settings again must not restart the transition.
        changed.setConfig(newConfig); // the engine repeats its settings every block
        const auto out = runBlock(changed, block, rate);
        const auto before = runBlock(old, block, rate);
        const auto after = runBlock(next, block, rate);
        for (std::size_t i = 0; i < kBlock; ++i, ++sinceChange)
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                const auto at = [&](const ChannelBuffers<T>& b) { return b[ch][i]; };
                // Samples 0 to W inclusive, W + 1 in all, must equal the old stage exactly.
                if (sinceChange <= warmup)
                {
                    ASSERT_EQ(at(out.signal), at(before.signal)) << sinceChange;
                    ASSERT_EQ(at(out.reference), at(before.reference)) << sinceChange;
                }
                else if (sinceChange < warmup + fade)
                {
                    // The weight grows from 0 at W towards 1 at W + F. Example: at W + 480 with F
                    // = 960, w = 0.5.
                    const double w = static_cast<double>(sinceChange - warmup) / static_cast<double>(fade);
                    ASSERT_NEAR(at(out.signal), at(before.signal) * (1.0 - w) + at(after.signal) * w, tolerance);
                    ASSERT_NEAR(at(out.reference), at(before.reference) * (1.0 - w) + at(after.reference) * w,
                                tolerance);
                }
                else
                {
                    // From W + F on, the output equals a stage prepared with the new emphasis, bit
                    // for bit.
                    ASSERT_EQ(at(out.signal), at(after.signal)) << sinceChange;
                    ASSERT_EQ(at(out.reference), at(after.reference)) << sinceChange;
                }
            }
    }
}

TYPED_TEST(ColourStageTransition, UnheardThenFadedThenTheNewEmphasisAlone)
{
    using T = TypeParam;
    const double rate = 192000.0; // W = 3840, F = 960
    auto changed = preparedStage<T>(audibleInput(WarmEmphasis::body), rate);
    auto body = preparedStage<T>(audibleInput(WarmEmphasis::body), rate);
    // Three blocks with no change give identical outputs, so body can serve as the stage that kept
    // the old emphasis.
    for (std::size_t block = 0; block < 3; ++block)
        ASSERT_TRUE(sameBlocks(runBlock(changed, block, rate), runBlock(body, block, rate)));

    changed.setConfig(audibleInput(WarmEmphasis::presence));
    EXPECT_FALSE(changed.isExactIdentity());
    auto presence = preparedStage<T>(audibleInput(WarmEmphasis::presence), rate);
    expectEmphasisTransition(changed, body, presence, audibleInput(WarmEmphasis::presence), 3, rate);

    // And back, which is a transition of its own.
    changed.setConfig(audibleInput(WarmEmphasis::body));
    auto freshBody = preparedStage<T>(audibleInput(WarmEmphasis::body), rate);
    // Starting at block 20 skips blocks 15 to 19. changed and presence see the same jump in the
    // programme, and freshBody starts there.
    expectEmphasisTransition(changed, presence, freshBody, audibleInput(WarmEmphasis::body), 20, rate);
}

TYPED_TEST(ColourStageTransition, RevertingDuringTheFadeReturnsToTheOldModelAtOnce)
{
    using T = TypeParam;
    const double rate = 192000.0;
    auto changed = preparedStage<T>(audibleInput(WarmEmphasis::body), rate);
    auto twin = preparedStage<T>(audibleInput(WarmEmphasis::body), rate);

    changed.setConfig(audibleInput(WarmEmphasis::presence));
    // Eight blocks end 4096 samples after the change: inside the fade.
    for (std::size_t block = 0; block < 8; ++block)
    {
        const bool heard = !sameBlocks(runBlock(changed, block, rate), runBlock(twin, block, rate));
        // Blocks 0 to 6 end at sample 3583, inside the 3841 unheard samples. Block 7 covers
        // samples 3584 to 4095 and reaches into the fade.
        EXPECT_EQ(heard, block == 7) << block;
    }

    // Reverting in the middle of the fade must match the twin from the next block on, with no fade
    // back.
    changed.setConfig(audibleInput(WarmEmphasis::body));
    EXPECT_TRUE(changed.isExactIdentity() == twin.isExactIdentity());
    for (std::size_t block = 8; block < 16; ++block)
        ASSERT_TRUE(sameBlocks(runBlock(changed, block, rate), runBlock(twin, block, rate))) << block;
}

TYPED_TEST(ColourStageTransition, AThirdEmphasisRestartsTheWarmUpWithAFreshModel)
{
    using T = TypeParam;
    const double rate = 192000.0;
    const std::size_t warmup = 3840, fade = 960;
    auto changed = preparedStage<T>(audibleInput(WarmEmphasis::body), rate);
    auto twin = preparedStage<T>(audibleInput(WarmEmphasis::body), rate);

    changed.setConfig(audibleInput(WarmEmphasis::presence));
    // Six blocks (3072 samples) stay inside the warm-up, so presence is never heard.
    for (std::size_t block = 0; block < 6; ++block)
        ASSERT_TRUE(sameBlocks(runBlock(changed, block, rate), runBlock(twin, block, rate)));

    changed.setConfig(audibleInput(WarmEmphasis::flat));
    // fresh is prepared at the restart, so matching it later shows the flat model started fresh
    // rather than following on from presence.
    auto fresh = preparedStage<T>(audibleInput(WarmEmphasis::flat), rate);
    std::size_t sinceRestart = 0;
    for (std::size_t block = 6; block < 18; ++block, sinceRestart += kBlock)
    {
        const auto out = runBlock(changed, block, rate);
        const auto old = runBlock(twin, block, rate);
        const auto next = runBlock(fresh, block, rate);
        // Blocks 6 to 13 lie wholly within the first W + 1 samples after the restart and must
        // equal the stage that never left body.
        if (sinceRestart + kBlock <= warmup + 1)
        {
            ASSERT_TRUE(sameBlocks(out, old)) << block;
        }
        else if (sinceRestart >= warmup + fade)
        {
            ASSERT_TRUE(sameBlocks(out, next)) << block;
        }
        else
        {
            ASSERT_FALSE(sameBlocks(out, old) || sameBlocks(out, next)) << block;
        }
    }
}

TEST(ColourStage, AnInaudibleEmphasisChangeSwitchesAtOnce)
{
    const double rate = 48000.0;
    auto silent = audibleInput(WarmEmphasis::body);
    silent.enabled = false;
    auto stage = preparedStage<double>(silent, rate);
    // A disabled stage passes audio through unchanged.
    EXPECT_TRUE(stage.isExactIdentity());

    silent.emphasis = WarmEmphasis::presence;
    stage.setConfig(silent);
    EXPECT_TRUE(stage.isExactIdentity()); // no transition was started
    auto fresh = preparedStage<double>(silent, rate);

    stage.setConfig(audibleInput(WarmEmphasis::presence));
    fresh.setConfig(audibleInput(WarmEmphasis::presence));
    // Once enabled, the stage matches one that had presence from the start, so the emphasis had
    // switched without any transition.
    for (std::size_t block = 0; block < 4; ++block)
        ASSERT_TRUE(sameBlocks(runBlock(stage, block, rate), runBlock(fresh, block, rate)));

    // Switching off and changing the emphasis at once is still heard while the
    // amount fades, so that change is crossfaded.
    auto off = audibleInput(WarmEmphasis::flat);
    off.enabled = false;
    stage.setConfig(off);
    EXPECT_FALSE(stage.isExactIdentity());
}

TEST(ColourStage, AFadedOutStageIsAnExactIdentity)
{
    const double rate = 48000.0;
    auto stage = preparedStage<double>(audibleInput(), rate);
    runBlock(stage, 0, rate);
    EXPECT_FALSE(stage.isExactIdentity());

    auto off = audibleInput();
    off.enabled = false;
    stage.setConfig(off);
    std::size_t block = 1;
    // Blocks run until the amount has faded out, giving up after 199 blocks.
    for (; block < 200 && !stage.isExactIdentity(); ++block)
        runBlock(stage, block, rate);
    EXPECT_TRUE(stage.isExactIdentity());

    Block<double> expected { ChannelBuffers<double>(2, kBlock), ChannelBuffers<double>(2, kBlock) };
    // An identity stage leaves the signal as the programme and makes the reference output equal to
    // it too.
    fillProgramme(expected.signal, block * kBlock, rate);
    fillProgramme(expected.reference, block * kBlock, rate);
    EXPECT_TRUE(sameBlocks(runBlock(stage, block, rate), expected));
}

TEST(ColourStage, ACalibrationChangeWaitsForResetOrPrepare)
{
    const double rate = 48000.0;
    auto recalibrated = audibleInput();
    recalibrated.calibrationDbfs = -12.0;

    for (const bool byReset : { true, false })
    {
        auto changed = preparedStage<double>(audibleInput(), rate);
        auto twin = preparedStage<double>(audibleInput(), rate);
        changed.setConfig(recalibrated);
        // For two blocks after the change, the stage still matches its twin on the old
        // calibration.
        for (std::size_t block = 0; block < 2; ++block)
            ASSERT_TRUE(sameBlocks(runBlock(changed, block, rate), runBlock(twin, block, rate)));

        if (byReset)
            changed.reset();
        else
            ASSERT_TRUE(changed.prepare(rate, kBlock, 2));
        // The new calibration matches a fresh stage from block 2 on, so reset and prepare also
        // drop the stage's earlier history.
        auto fresh = preparedStage<double>(recalibrated, rate);
        for (std::size_t block = 2; block < 4; ++block)
            ASSERT_TRUE(sameBlocks(runBlock(changed, block, rate), runBlock(fresh, block, rate)));
    }
}

TEST(ColourStage, ChannelsBeyondThePreparedOnesAreLeftAlone)
{
    const double rate = 48000.0;
    // The stage is prepared for one channel only.
    auto stage = preparedStage<double>(audibleInput(), rate, 1);
    ChannelBuffers<double> io(2, kBlock);
    fillProgramme(io, 0, rate);
    const auto input = io;
    // A channel count above the prepared one is not refused here: channel 0 is processed and
    // channel 1 passes through.
    stage.process(io.get(), 2, kBlock);
    EXPECT_NE(io[0], input[0]);
    EXPECT_EQ(io[1], input[1]);
}

// A call with a null channel pointer must be ignored as a whole, during a
// transition too, where the audible and the idle model both run: neither may
// run alone and leave the other's share dry.
TEST(ColourStage, InvalidCallsAreIgnoredWhole)
{
    const double rate = 48000.0;
    for (const bool transitioning : { false, true })
    {
        auto stage = preparedStage<double>(audibleInput(), rate);
        if (transitioning)
            stage.setConfig(audibleInput(WarmEmphasis::presence));
        // The copy is taken before the invalid calls; matching it afterwards shows those calls
        // changed no state.
        auto twin = stage;

        ChannelBuffers<double> io(2, kBlock), reference(2, kBlock);
        double* ioWithNull[] { io[0].data(), nullptr };
        double* referenceWithNull[] { reference[0].data(), nullptr };
        using Call = test::ProcessCall<double>;
        // Refused calls: a null io table, zero channels, zero samples, one sample more than
        // prepared, and a null channel pointer in io or in reference.
        for (const Call call : { Call { nullptr, nullptr, 2, kBlock }, Call { io.get(), nullptr, 0, kBlock },
                                 Call { io.get(), nullptr, 2, 0 }, Call { io.get(), nullptr, 2, kBlock + 1 },
                                 Call { ioWithNull, nullptr, 2, kBlock },
                                 Call { io.get(), referenceWithNull, 2, kBlock } })
        {
            fillProgramme(io, 0, rate);
            fillProgramme(reference, 0, rate);
            const auto input = io;
            const auto referenceBefore = reference;
            stage.processWithLinearReference(call.io, call.reference, call.channels, call.samples);
            EXPECT_TRUE(io == input);
            EXPECT_TRUE(reference == referenceBefore);
        }
        // Twelve blocks (6144 samples) cover the transition's W + F = 960 + 240 samples at 48000
        // Hz.
        for (std::size_t block = 0; block < 12; ++block)
            ASSERT_TRUE(sameBlocks(runBlock(stage, block, rate), runBlock(twin, block, rate)));
    }

    ColourStage<double> unprepared(ColourStageKind::input);
    ChannelBuffers<double> io(2, kBlock);
    fillProgramme(io, 0, rate);
    const auto input = io;
    // A stage that was never prepared leaves the buffer as it was.
    unprepared.process(io.get(), 2, kBlock);
    EXPECT_TRUE(io == input);
}

TEST(ColourStage, SettingsAndProcessingAllocateNothingAndTakeNoLock)
{
    const double rate = 96000.0;
    auto stage = preparedStage<float>(audibleInput(), rate);
    ChannelBuffers<float> io(2, kBlock), reference(2, kBlock);
    fillProgramme(io, 0, rate);

    test::AllocationScope scope;
    for (std::size_t block = 0; block < 8; ++block)
    {
        // Starting a transition inside the scope counts the path where two models run.
        if (block == 1)
            stage.setConfig(audibleInput(WarmEmphasis::presence)); // starts a transition
        stage.processWithLinearReference(io.get(), reference.get(), 2, kBlock);
        // Both processing entry points run on the same buffers every block, so both are counted.
        stage.process(io.get(), 2, kBlock);
    }
    // reset is counted too.
    stage.reset();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.locks(), 0u);
}
} // namespace
} // namespace tvo::dsp
