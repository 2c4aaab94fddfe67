/*
 * Checks the engine parameter record. Value equality must notice a change to any single field,
 * including nested filter and dynamics fields, and must compare doubles by value.
 * sanitizeEngineParameters falls back or clamps bad settings but leaves the filter block to its
 * own model. The cut-filter and equaliser views each switch off the other's stages. Colour-stage
 * records are built from the per-stage fields plus the shared calibration.
 */
#include "dsp/EngineParameters.h"

#include "dsp/ColourStageProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace tvo::dsp
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(EngineParameters, DefaultsEqualAndEverySingleFieldChangeIsSeen)
{
    // One edit per field group, reaching into nested bands and enums; an equality that skipped any
    // of them would let that edit compare equal to the default.
    const std::vector<std::function<void(EngineParameters&)>> edits {
        [](auto& p) { p.inputTrimDb = 1.0; },
        [](auto& p) { p.polarityInverted = true; },
        [](auto& p) { p.quality = 1; },
        [](auto& p) { p.inputEmphasis = 2; },
        [](auto& p) { p.filters.bands[1].shelfSlope = 0.5; },
        [](auto& p) { p.filters.bands[3].shape = BandShape::bell; },
        [](auto& p) { p.filters.lpSlope = CutSlope::db24; },
        [](auto& p) { p.auditionTap = AuditionTap::afterCompressor; },
        [](auto& p) { p.compressor.sidechainHighPassHz = 81.0; },
        [](auto& p) { p.gate.sidechainSource = SidechainSource::external; },
        [](auto& p) { p.gatePosition = GatePosition::preEq; },
        [](auto& p) { p.matchEnabled = true; },
    };

    EXPECT_EQ(EngineParameters {}, EngineParameters {});
    for (std::size_t i = 0; i < edits.size(); ++i)
    {
        EngineParameters changed;
        edits[i](changed);
        EXPECT_NE(changed, EngineParameters {}) << "edit " << i;
    }
}

TEST(EngineParameters, FloatingPointFieldsCompareByValue)
{
    EngineParameters withNan;
    withNan.compressor.ratio = nan;
    // A NaN field makes a record unequal even to itself, and the -0 versus +0 case below compares
    // equal, so equality compares each double with == rather than bitwise.
    EXPECT_NE(withNan, withNan);

    EngineParameters positiveZero, negativeZero;
    negativeZero.gate.holdMs = -0.0;
    positiveZero.gate.holdMs = 0.0;
    EXPECT_EQ(positiveZero, negativeZero);
}

TEST(EngineParameters, SanitisingFallsBackAndClamps)
{
    // As the expectations read: quality 7 goes to 0 and model -3 to 1. Emphasis -1 and 9 land on 0
    // and 2. Infinite trim, NaN calibration and NaN width fall back to 0, -18 and 1. Balance -7
    // clamps to -1, match trim 20 to 12 and drive 30 to 18. A -inf amount falls back to 0.15,
    // while outputGainDb 40 is kept.
    EngineParameters p;
    p.quality = 7;
    p.inputModel = -3;
    p.outputModel = 0;
    p.inputEmphasis = -1;
    p.outputEmphasis = 9;
    p.gatePosition = static_cast<GatePosition>(5);
    p.auditionTap = static_cast<AuditionTap>(4);
    p.inputTrimDb = inf;
    p.outputGainDb = 40.0;
    p.calibrationDbfs = nan;
    p.width = nan;
    p.balance = -7.0;
    p.matchTrimDb = 20.0;
    p.inputDriveDb = 30.0;
    p.outputAmount = -inf;
    p.filters.hpHz = nan; // left to the filter model

    const auto s = sanitizeEngineParameters(p);
    EXPECT_EQ(s.quality, 0);
    EXPECT_EQ(s.inputModel, 1);
    EXPECT_EQ(s.outputModel, 0);
    EXPECT_EQ(s.inputEmphasis, 0);
    EXPECT_EQ(s.outputEmphasis, 2);
    EXPECT_EQ(s.gatePosition, GatePosition::postDynamics);
    EXPECT_EQ(s.auditionTap, AuditionTap::fullChain);
    EXPECT_EQ(s.inputTrimDb, 0.0);
    EXPECT_EQ(s.outputGainDb, 40.0);
    EXPECT_EQ(s.calibrationDbfs, -18.0);
    EXPECT_EQ(s.width, 1.0);
    EXPECT_EQ(s.balance, -1.0);
    EXPECT_EQ(s.matchTrimDb, 12.0);
    EXPECT_EQ(s.inputDriveDb, 18.0);
    EXPECT_EQ(s.outputAmount, 0.15);
    EXPECT_TRUE(std::isnan(s.filters.hpHz));

    // Legal values pass through unchanged, even 40 dB of trim and -40 dBFS calibration, and a
    // valid non-default audition tap is kept.
    EngineParameters kept;
    kept.auditionTap = AuditionTap::afterCompressor;
    kept.inputTrimDb = 40.0;
    kept.calibrationDbfs = -40.0;
    const auto k = sanitizeEngineParameters(kept);
    EXPECT_EQ(k.auditionTap, AuditionTap::afterCompressor);
    EXPECT_EQ(k.inputTrimDb, 40.0);
    EXPECT_EQ(k.calibrationDbfs, -40.0);
}

TEST(EngineParameters, StageViewsAndRequests)
{
    EngineParameters p;
    p.filters.hpEnabled = true;
    p.filters.lpEnabled = true;
    p.filters.eqEnabled = true;

    // Each view returns a record with the other stage's flags cleared; the check after them shows
    // the source flags are still set.
    EXPECT_FALSE(cutFilterView(p.filters).eqEnabled);
    EXPECT_TRUE(cutFilterView(p.filters).hpEnabled);
    EXPECT_FALSE(equaliserView(p.filters).hpEnabled);
    EXPECT_FALSE(equaliserView(p.filters).lpEnabled);
    EXPECT_TRUE(equaliserView(p.filters).eqEnabled);
    EXPECT_TRUE(p.filters.hpEnabled && p.filters.eqEnabled);

    p.inputColourEnabled = true;
    // Model 2 is out of range and sanitising falls back to model 1, which counts as requested with
    // the stage enabled and amount 0.5.
    p.inputModel = 2;
    p.inputAmount = 0.5;
    const auto s = sanitizeEngineParameters(p);
    EXPECT_EQ(s.inputModel, 1);
    EXPECT_TRUE(inputColourRequested(s));

    // Model 0 alone, and amount 0 alone even with 18 dB of drive, each cancel the request.
    p.inputModel = 0;
    EXPECT_FALSE(inputColourRequested(p));
    p.inputModel = 1;
    p.inputAmount = 0.0;
    p.inputDriveDb = 18.0;
    EXPECT_FALSE(inputColourRequested(p));
    EXPECT_FALSE(outputColourRequested(EngineParameters {}));
}
TEST(EngineParameters, ColourStageRecords)
{
    // A default record gives each stage exactly its kind's defaults.
    for (const auto kind : { ColourStageKind::input, ColourStageKind::output })
        EXPECT_EQ(colourStageConfigOf(EngineParameters {}, kind), defaultColourStageConfig(kind));

    EngineParameters p;
    p.calibrationDbfs = -21.0;
    p.inputColourEnabled = true;
    p.inputModel = 0;
    p.inputDriveDb = 7.0;
    p.inputAmount = 0.4;
    p.inputEmphasis = 2;
    p.outputColourEnabled = false;
    p.outputModel = 5;
    p.outputDriveDb = 2.0;
    p.outputAmount = 0.9;
    p.outputEmphasis = 1;

    // Fields in the order the test fills them: enabled, model, drive, amount, the shared
    // calibration, emphasis and a last flag that is true in both. Model 0 yields clean and model 5
    // yields warmV1; emphasis 2 yields presence and 1 yields body.
    const ColourStageConfig input { true, ColourModel::clean, 7.0, 0.4, -21.0, WarmEmphasis::presence, true };
    const ColourStageConfig output { false, ColourModel::warmV1, 2.0, 0.9, -21.0, WarmEmphasis::body, true };
    EXPECT_EQ(colourStageConfigOf(p, ColourStageKind::input), input);
    EXPECT_EQ(colourStageConfigOf(p, ColourStageKind::output), output);
    // A kind outside input and output yields the input stage's record.
    EXPECT_EQ(colourStageConfigOf(p, static_cast<ColourStageKind>(3)), input);
}
} // namespace
} // namespace tvo::dsp
