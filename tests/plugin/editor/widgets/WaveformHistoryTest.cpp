/*
 * Tests mergeIntoWaveformHistory, which folds a read of waveform columns into a history of at most
 * 750 columns, oldest first. Histories and reads are both built with numbered(count, first), and
 * their contents are checked by comparing numbersIn against numbersFrom sequences. The cases cover
 * the rolling window, the reset to an empty history on an inconsistent read or with colour off,
 * and how the read's status level is clamped and when the history takes it.
 */
#include "tests/plugin/editor/widgets/WaveformColumns.h"

#include "plugin/editor/widgets/WaveformHistory.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tvo::plugin
{
namespace
{
using test::numbered;
using test::numbersIn;
using test::numbersFrom;

// Takes a by value so the copy can be extended and returned; it builds the expected contents when
// the kept window spans two runs of numbers.
std::vector<float> concat(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(WaveformHistory, KeepsTheNewest750ColumnsOldestFirst)
{
    WaveformHistory history;
    mergeIntoWaveformHistory(history, numbered(10, 0.0f), true);
    EXPECT_EQ(numbersIn(history), numbersFrom(0.0f, 10));

    mergeIntoWaveformHistory(history, numbered(740, 10.0f), true);
    EXPECT_EQ(numbersIn(history), numbersFrom(0.0f, 750)); // exactly full

    // The 750 held plus 10 new make 760, so the window now starts at 10.
    mergeIntoWaveformHistory(history, numbered(10, 750.0f), true);
    EXPECT_EQ(numbersIn(history), numbersFrom(10.0f, 750)); // the 10 oldest dropped

    mergeIntoWaveformHistory(history, numbered(3, 760.0f), true);
    EXPECT_EQ(numbersIn(history), numbersFrom(13.0f, 750));

    mergeIntoWaveformHistory(history, numbered(750, 5000.0f), true);
    EXPECT_EQ(numbersIn(history), numbersFrom(5000.0f, 750)); // a full read replaces everything

    mergeIntoWaveformHistory(history, numbered(0, 0.0f), true);
    EXPECT_EQ(numbersIn(history), numbersFrom(5000.0f, 750)); // nothing new, nothing lost

    // The 100 held plus 700 read make 800, so the 50 oldest go: 50..99 from the old history, then
    // all 700 new columns, 100..799.
    WaveformHistory partial = numbered(100, 0.0f);
    mergeIntoWaveformHistory(partial, numbered(700, 100.0f), true);
    EXPECT_EQ(numbersIn(partial), concat(numbersFrom(50.0f, 50), numbersFrom(100.0f, 700)));
}

TEST(WaveformHistory, InconsistentReadsAndColourOffEmptyIt)
{
    // An emptied history is fully reset, not only its count: the status goes back to -90 and
    // inactive, the consistent flag back to true, and the first entry is cleared.
    const auto expectEmpty = [](const WaveformHistory& history, const char* what) {
        EXPECT_EQ(history.count, 0u) << what;
        EXPECT_EQ(history.statusResidueDb, -90.0f) << what;
        EXPECT_FALSE(history.statusActive) << what;
        EXPECT_TRUE(history.consistent) << what;
        EXPECT_EQ(history.entries[0].residueDb, -90.0f) << what;
        EXPECT_FALSE(history.entries[0].active) << what;
        EXPECT_EQ(history.entries[0].max, 0.0f) << what;
    };

    auto history = numbered(20, 0.0f);
    history.statusResidueDb = -30.0f;
    history.statusActive = true;
    auto inconsistent = numbered(5, 100.0f);
    inconsistent.consistent = false;
    mergeIntoWaveformHistory(history, inconsistent, true);
    expectEmpty(history, "inconsistent read");

    history = numbered(20, 0.0f);
    // A consistent read still empties the history when the third argument, the colour switch, is
    // false.
    mergeIntoWaveformHistory(history, numbered(5, 100.0f), false);
    expectEmpty(history, "input colour off");
}

TEST(WaveformHistory, StatusIsHeldBetweenMinus90And0AndTakenOnlyWhenSomethingIsShown)
{
    struct Case
    {
        float status;
        float held;
    };
    // Finite values are clamped to -90..0, so -120 gives -90 and 3 gives 0; NaN and both
    // infinities, the positive one included, give -90 rather than a clamped value.
    const Case cases[] {
        { -42.5f, -42.5f },
        { -90.0f, -90.0f },
        { -120.0f, -90.0f },
        { 3.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), -90.0f },
        { std::numeric_limits<float>::infinity(), -90.0f },
        { -std::numeric_limits<float>::infinity(), -90.0f },
    };
    for (const auto& c : cases)
    {
        WaveformHistory history;
        auto snapshot = numbered(1, 0.0f);
        snapshot.statusResidueDb = c.status;
        snapshot.statusActive = true;
        mergeIntoWaveformHistory(history, snapshot, true);
        EXPECT_EQ(history.statusResidueDb, c.held) << c.status;
        EXPECT_TRUE(history.statusActive);
    }

    // An empty read onto an empty history leaves the status alone; onto a
    // history with columns it takes the new status.
    WaveformHistory history;
    auto empty = numbered(0, 0.0f);
    empty.statusResidueDb = -20.0f;
    empty.statusActive = true;
    mergeIntoWaveformHistory(history, empty, true);
    EXPECT_EQ(history.statusResidueDb, -90.0f);
    EXPECT_FALSE(history.statusActive);

    // After four columns the history is no longer empty, so the next empty read keeps the four
    // columns yet takes its status of -20 and active.
    mergeIntoWaveformHistory(history, numbered(4, 0.0f), true);
    mergeIntoWaveformHistory(history, empty, true);
    EXPECT_EQ(history.count, 4u);
    EXPECT_EQ(history.statusResidueDb, -20.0f);
    EXPECT_TRUE(history.statusActive);
}

} // namespace
} // namespace tvo::plugin
