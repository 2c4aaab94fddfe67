/*
 * Tests ComparisonStore, which holds two slots of parameter values (A and B), a selected index, an
 * enabled flag and per-slot match metadata. Each test starts from default values and drives the
 * store through select, captureSelected, setMatchMetadata, copySelectedToOther, undoCopy and
 * replace, then compares state() with expected values. The shared rows (bypass, quality,
 * calibration, mute) are not stored per slot. valuesFor overlays a slot's own rows onto the live
 * shared ones. The copy undo keeps only the last copy, and it lasts until the overwritten slot
 * changes or replace or invalidateUndo drops it.
 */
#include "state/ComparisonStore.h"
#include "state/StateSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tvo::state
{
namespace
{
// NaN compares unequal to everything, including itself, so capturing it into the copy target
// counts as a change.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// These are row indices computed at compile time from identifiers and used to index
// ParameterValues directly. bypass, quality, calibration and mute are the shared rows the store
// keeps out of the slots.
constexpr auto trim = parameterIndex("input.trim_db");
constexpr auto width = parameterIndex("output.width");
constexpr auto balance = parameterIndex("output.balance");
constexpr auto bypass = parameterIndex("global.bypass");
constexpr auto quality = parameterIndex("global.quality");
constexpr auto calibration = parameterIndex("global.calibration_dbfs");
constexpr auto mute = parameterIndex("output.mute");

// Returns a fresh copy each call, so tests can edit it freely.
ParameterValues defaults()
{
    return defaultState().values;
}

// Takes the values by copy, so the caller's vector is left untouched; row is not range-checked.
ParameterValues withValue(ParameterValues values, std::size_t row, double value)
{
    values[row] = value;
    return values;
}

// A store whose slot A has trim 6 and slot B trim -3, A selected.
ComparisonStore storeWithDistinctSlots()
{
    // Capture writes only into the selected slot, so switching to B between the two captures gives
    // the slots different trims. Ending on select(0) makes A the source for any later
    // copySelectedToOther.
    ComparisonStore store(defaults());
    store.captureSelected(withValue(defaults(), trim, 6.0));
    store.select(1);
    store.captureSelected(withValue(defaults(), trim, -3.0));
    store.select(0);
    return store;
}

TEST(ComparisonStore, StartsWithBothSlotsAtTheGivenValues)
{
    const auto values = withValue(defaults(), width, 120.0);
    const ComparisonStore store(values);
    // makeComparisonState is the reference shape: both slots equal, A selected, comparison
    // disabled, empty match metadata.
    EXPECT_EQ(store.state(), makeComparisonState(values));
    EXPECT_EQ(store.state().slots[0].values, values);
    EXPECT_EQ(store.state().slots[1].values, values);
    EXPECT_EQ(store.state().selected, 0u);
    EXPECT_FALSE(store.state().enabled);
    EXPECT_EQ(store.state().slots[1].match, MatchMetadata {});
    EXPECT_FALSE(store.copyUndoAvailable());
}

TEST(ComparisonStore, CaptureStoresOnlyPerSlotEntriesOfTheSelectedSlot)
{
    ComparisonStore store(defaults());
    store.select(1);
    auto live = withValue(defaults(), trim, 4.5);
    // bypass and mute are shared rows, so slot B must keep its default 0 for them rather than the
    // live 1.
    live[bypass] = 1.0;
    live[mute] = 1.0;
    // Metadata set before the capture must survive it; capture replaces only the values.
    store.setMatchMetadata(1, { true, false, true });
    store.captureSelected(live);

    EXPECT_EQ(store.state().slots[1].values[trim], 4.5);
    EXPECT_EQ(store.state().slots[1].values[bypass], 0.0);
    EXPECT_EQ(store.state().slots[1].values[mute], 0.0);
    EXPECT_EQ(store.state().slots[1].match, (MatchMetadata { true, false, true }));
    EXPECT_EQ(store.state().slots[0].values, defaults());
}

TEST(ComparisonStore, ValuesForTakesPerSlotEntriesAndLiveSharedOnes)
{
    const auto store = storeWithDistinctSlots();
    auto live = withValue(defaults(), trim, 11.0);
    live[bypass] = 1.0;
    live[quality] = 1.0;
    live[calibration] = -14.0;
    live[mute] = 1.0;

    // Slot B's own trim of -3 wins over the live 11, while each shared row comes from live.
    const auto slotB = store.valuesFor(1, live);
    EXPECT_EQ(slotB[trim], -3.0);
    EXPECT_EQ(slotB[bypass], 1.0);
    EXPECT_EQ(slotB[quality], 1.0);
    EXPECT_EQ(slotB[calibration], -14.0);
    EXPECT_EQ(slotB[mute], 1.0);
    EXPECT_EQ(store.valuesFor(0, live)[trim], 6.0);
    // An index that names no slot, whether one past the end (2) or further (5), returns the live
    // values unchanged.
    EXPECT_EQ(store.valuesFor(5, live), live);
    EXPECT_EQ(store.valuesFor(2, live), live);
}

TEST(ComparisonStore, SelectionEnableAndMatchFlags)
{
    ComparisonStore store(defaults());
    EXPECT_TRUE(store.select(1));
    // An invalid index returns false and leaves the selection at 1.
    EXPECT_FALSE(store.select(2));
    EXPECT_EQ(store.state().selected, 1u);

    store.setEnabled(true);
    EXPECT_TRUE(store.state().enabled);
    EXPECT_EQ(store.state().selected, 1u);

    store.setMatchMetadata(0, { true, true, false });
    // Metadata for a slot that does not exist is ignored.
    store.setMatchMetadata(7, { true, true, true });
    EXPECT_EQ(store.state().slots[0].match, (MatchMetadata { true, true, false }));
    EXPECT_EQ(store.state().slots[1].match, MatchMetadata {});
}

TEST(ComparisonStore, CopyAndUndoRestoreTheOverwrittenSlot)
{
    auto store = storeWithDistinctSlots();
    store.setMatchMetadata(0, { true, false, false });
    store.setMatchMetadata(1, { true, true, true });
    const auto before = store.state();

    // Copying A onto B duplicates the whole slot, match metadata included, and leaves A and the
    // selection as they were.
    EXPECT_TRUE(store.copySelectedToOther());
    EXPECT_TRUE(store.copyUndoAvailable());
    EXPECT_EQ(store.state().slots[1], before.slots[0]);
    EXPECT_EQ(store.state().slots[0], before.slots[0]);
    EXPECT_EQ(store.state().selected, 0u);

    // Undo restores the entire earlier state, including B's match flags, and then clears itself. A
    // second undo returns false and changes nothing.
    EXPECT_TRUE(store.undoCopy());
    EXPECT_EQ(store.state(), before);
    EXPECT_FALSE(store.copyUndoAvailable());

    const auto afterUndo = store.state();
    EXPECT_FALSE(store.undoCopy());
    EXPECT_EQ(store.state(), afterUndo);
}

TEST(ComparisonStore, OnlyTheLastCopyCanBeUndone)
{
    auto store = storeWithDistinctSlots();
    const auto original = store.state();
    store.copySelectedToOther(); // A onto B
    store.select(1);
    store.captureSelected(withValue(defaults(), trim, 6.0)); // unchanged: B already holds 6
    store.select(0);
    store.captureSelected(withValue(defaults(), trim, 1.0));
    store.copySelectedToOther(); // A (trim 1) onto B (trim 6)

    // Undo reaches back only to B as it was before the second copy (trim 6), not to the original
    // -3. The first copy's undo was replaced, so a further undoCopy fails.
    EXPECT_TRUE(store.undoCopy());
    EXPECT_EQ(store.state().slots[1].values[trim], 6.0);
    EXPECT_NE(store.state().slots[1], original.slots[1]);
    EXPECT_FALSE(store.undoCopy());
}

TEST(ComparisonStore, CaptureDropsTheUndoOnlyWhenItChangesTheOverwrittenSlot)
{
    struct Case
    {
        const char* what;
        std::size_t captureSlot;
        std::size_t row;
        double value;
        bool undoSurvives;
    };
    // After copying A (trim 6) onto B, slot B holds the defaults with trim 6.
    const Case cases[] {
        { "unchanged capture into the target", 1, trim, 6.0, true },
        { "negative zero equals zero", 1, balance, -0.0, true },
        { "changed per-slot value in the target", 1, trim, 6.1, false },
        { "NaN in the target", 1, trim, nan, false },
        { "shared value in the target", 1, bypass, 1.0, true },
        { "changed value in the source", 0, trim, -7.0, true },
    };
    // Each case starts from a fresh store and a fresh copy, so the cases do not affect each other.
    // The capture takes the captured slot's own values with one row changed. -0.0 == 0.0, so it is
    // no change; bypass is shared and never reaches the slot; changes to source A never drop the
    // undo.
    for (const auto& c : cases)
    {
        auto store = storeWithDistinctSlots();
        store.copySelectedToOther();
        store.select(c.captureSlot);
        store.captureSelected(withValue(store.state().slots[c.captureSlot].values, c.row, c.value));
        EXPECT_EQ(store.copyUndoAvailable(), c.undoSurvives) << c.what;
        // undoCopy reports whether there was an undo to apply, so it must agree with
        // copyUndoAvailable.
        EXPECT_EQ(store.undoCopy(), c.undoSurvives) << c.what;
    }
}

TEST(ComparisonStore, UndoWithTheTargetSelectedRestoresTheSelectedSlot)
{
    auto store = storeWithDistinctSlots();
    store.copySelectedToOther();
    store.select(1);
    // Undo restores B even while B is selected, and the selection stays on B.
    EXPECT_TRUE(store.undoCopy());
    EXPECT_EQ(store.state().selected, 1u);
    EXPECT_EQ(store.state().slots[1].values[trim], -3.0);
}

TEST(ComparisonStore, ReplaceTakesOnlyAValidSelectionAndDropsTheUndo)
{
    auto store = storeWithDistinctSlots();
    store.copySelectedToOther();
    const auto before = store.state();

    auto bad = makeComparisonState(withValue(defaults(), trim, 9.0));
    // A state whose selection names no slot is rejected as a whole: nothing changes and the undo
    // is kept.
    bad.selected = 2;
    store.replace(bad);
    EXPECT_EQ(store.state(), before);
    EXPECT_TRUE(store.copyUndoAvailable());

    auto good = bad;
    good.selected = 1;
    good.enabled = true;
    // A valid replace takes every field, selection and enabled flag included, and drops the copy
    // undo.
    store.replace(good);
    EXPECT_EQ(store.state(), good);
    EXPECT_FALSE(store.copyUndoAvailable());
    EXPECT_FALSE(store.undoCopy());
}

TEST(ComparisonStore, SelectEnableAndMatchFlagsKeepTheUndo)
{
    auto store = storeWithDistinctSlots();
    store.copySelectedToOther();
    store.select(1);
    store.setEnabled(true);
    store.setMatchMetadata(1, { true, false, false });
    EXPECT_TRUE(store.copyUndoAvailable());
    // invalidateUndo is the explicit way to drop the undo without touching the slots.
    store.invalidateUndo();
    EXPECT_FALSE(store.copyUndoAvailable());
}
} // namespace
} // namespace tvo::state
