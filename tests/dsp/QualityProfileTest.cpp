/*
 * Checks selectQualityProfile against a table of host rates and quality settings, and checks
 * conversionLatency for up to three stages. Host rates from 8000 to 384000 Hz are valid. The
 * oversampling factor halves past each inclusive band edge at 50000 and 100000 Hz, and quality 1
 * doubles it. Rejected rates still report the given rate and quality but fall back to factor 1, no
 * stages, no latency and a common rate of zero.
 */
#include "dsp/QualityProfile.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tvo::dsp
{
namespace
{
// Expected outcome for one host rate and raw quality value; stages is log2 of factor, so factor 8
// means 3 stages.
struct ProfileRow
{
    double hostRate;
    std::int32_t quality;
    bool valid;
    std::size_t factor;
    std::size_t stages;
    std::size_t latency;
};

TEST(QualityProfile, FactorTableWithInclusiveUpperBandEdges)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<ProfileRow> rows {
        { 8000.0, 0, true, 4, 2, 192 },      { 8000.0, 1, true, 8, 3, 224 },
        { 44100.0, 0, true, 4, 2, 192 },     { 48000.0, 1, true, 8, 3, 224 },
        { 50000.0, 0, true, 4, 2, 192 },     { 50000.0, 1, true, 8, 3, 224 },
        { 50000.5, 0, true, 2, 1, 128 },     { 50000.5, 1, true, 4, 2, 192 },
        { 96000.0, 0, true, 2, 1, 128 },     { 100000.0, 1, true, 4, 2, 192 },
        { 100000.0, 0, true, 2, 1, 128 },    { 100000.5, 1, true, 2, 1, 128 },
        { 100000.5, 0, true, 1, 0, 0 },      { 192000.0, 1, true, 2, 1, 128 },
        { 384000.0, 0, true, 1, 0, 0 },      { 384000.0, 1, true, 2, 1, 128 },
        { 48000.0, 2, true, 4, 2, 192 },     { 48000.0, -1, true, 4, 2, 192 },
        { 7999.9, 1, false, 1, 0, 0 },       { 384000.1, 1, false, 1, 0, 0 },
        { 0.0, 0, false, 1, 0, 0 },          { -48000.0, 1, false, 1, 0, 0 },
        { nan, 1, false, 1, 0, 0 },          { inf, 0, false, 1, 0, 0 },
        { -inf, 1, false, 1, 0, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.hostRate << " Hz, quality " << row.quality);
        // Quality values 2 and -1 are cast unchecked; the table expects them to pick the same
        // factor as quality 0 and be stored as given.
        const auto quality = static_cast<Quality>(row.quality);
        const auto profile = selectQualityProfile(row.hostRate, quality);
        EXPECT_EQ(profile.valid, row.valid);
        EXPECT_EQ(profile.quality, quality);
        EXPECT_EQ(profile.factor, row.factor);
        EXPECT_EQ(profile.stages, row.stages);
        EXPECT_EQ(profile.latency, row.latency);
        // For example, 44100 Hz at factor 4 gives a common rate of 176400 Hz.
        EXPECT_EQ(profile.commonRate, row.valid ? row.hostRate * static_cast<double>(row.factor) : 0.0);
        if (row.hostRate == row.hostRate) // NaN is stored too, but never compares equal
            EXPECT_EQ(profile.hostRate, row.hostRate);
        else
            EXPECT_NE(profile.hostRate, profile.hostRate);
    }
}

TEST(QualityProfile, LatencyAddsHalvingStageDelays)
{
    // Each stage adds half the delay of the one before: 128, then 64, then 32.
    const std::vector<std::size_t> expected { 0, 128, 128 + 64, 128 + 64 + 32 };
    for (std::size_t stages = 0; stages < expected.size(); ++stages)
        EXPECT_EQ(conversionLatency(stages), expected[stages]) << stages << " stages";
}
} // namespace
} // namespace tvo::dsp
