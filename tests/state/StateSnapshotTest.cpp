/*
 * Checks the in-memory parameter state. defaultState fills the live values and both comparison
 * slots from each spec's default. value finds a row by its exact identifier and returns NaN when
 * there is no such row. set validates a value and then writes it to both slots for shared rows, or
 * to the selected slot for per-slot rows, and leaves the snapshot untouched when it refuses.
 */
#include "state/StateSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvo::state
{
namespace
{
TEST(StateSnapshot, DefaultStateHoldsEveryDefaultInValuesAndBothSlots)
{
    const auto snapshot = defaultState();
    EXPECT_EQ(snapshot.schema, 2);
    const auto specs = parameterSpecs();
    for (std::size_t i = 0; i < kParameterCount; ++i)
    {
        EXPECT_EQ(snapshot.values[i], specs[i].defaultValue) << specs[i].id;
        EXPECT_EQ(snapshot.comparison.slots[0].values[i], specs[i].defaultValue) << specs[i].id;
        EXPECT_EQ(snapshot.comparison.slots[1].values[i], specs[i].defaultValue) << specs[i].id;
    }
    // Spot checks on rows whose defaults are not zero, so a table that left every row at 0 fails
    // here as well as in the loop.
    EXPECT_EQ(snapshot.value("eq.enabled"), 1.0);
    EXPECT_EQ(snapshot.value("gate.mode"), 1.0);
    EXPECT_EQ(snapshot.value("global.calibration_dbfs"), -18.0);
    EXPECT_EQ(snapshot.comparison.selected, 0u);
    EXPECT_FALSE(snapshot.comparison.enabled);
    for (const auto& slot : snapshot.comparison.slots)
        EXPECT_EQ(slot.match, MatchMetadata {});
}

TEST(StateSnapshot, ValueLooksUpByExactIdentifier)
{
    auto snapshot = defaultState();
    snapshot.values[parameterIndex("comp.ratio")] = 4.0;
    EXPECT_EQ(snapshot.value("comp.ratio"), 4.0);
    // A trailing blank makes a different identifier because lookup does no trimming, so the result
    // is NaN rather than 4; an empty identifier also gives NaN.
    EXPECT_TRUE(std::isnan(snapshot.value("comp.ratio ")));
    EXPECT_TRUE(std::isnan(snapshot.value("no.such")));
    EXPECT_TRUE(std::isnan(snapshot.value("")));
}

TEST(StateSnapshot, SetWritesSharedRowsToBothSlotsAndPerSlotRowsToTheSelectedOne)
{
    auto snapshot = defaultState();
    // Selecting slot B shows where each kind of write lands: the shared quality row reaches both
    // slots, while the per-slot low gain reaches only B, and A keeps its default of 0.
    snapshot.comparison.selected = 1;

    EXPECT_TRUE(snapshot.set("global.quality", 1.0));
    constexpr auto quality = parameterIndex("global.quality");
    EXPECT_EQ(snapshot.values[quality], 1.0);
    EXPECT_EQ(snapshot.comparison.slots[0].values[quality], 1.0);
    EXPECT_EQ(snapshot.comparison.slots[1].values[quality], 1.0);

    EXPECT_TRUE(snapshot.set("eq.low.gain_db", -4.5));
    constexpr auto lowGain = parameterIndex("eq.low.gain_db");
    EXPECT_EQ(snapshot.values[lowGain], -4.5);
    EXPECT_EQ(snapshot.comparison.slots[0].values[lowGain], 0.0);
    EXPECT_EQ(snapshot.comparison.slots[1].values[lowGain], -4.5);
}

TEST(StateSnapshot, SetRefusesUnknownIdentifiersAndInvalidValues)
{
    const auto before = defaultState();
    struct Case
    {
        std::string_view id;
        double value;
    };
    // Each case starts from a fresh copy that must still equal the default afterwards, so a
    // refused set writes nothing anywhere. The cases are a fraction for a choice row, an unknown
    // id, a trim above its range, NaN, and a slope choice past the highest one.
    const Case refused[] {
        { "eq.mode", 0.5 },
        { "no.such", 1.0 },
        { "input.trim_db", 30.0 },
        { "input.trim_db", std::nan("") },
        { "filter.hp.slope", 4.0 },
    };
    for (const auto& c : refused)
    {
        auto snapshot = before;
        EXPECT_FALSE(snapshot.set(c.id, c.value)) << c.id;
        EXPECT_EQ(snapshot, before) << c.id;
    }
}
} // namespace
} // namespace tvo::state
