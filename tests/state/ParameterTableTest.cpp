/*
 * Tests the fixed parameter table. It checks that there are 70 rows in a set order, and that each
 * row keeps the rules of its kind (toggle, choice or continuous) for id, range, default, step,
 * scale and automation. It also checks the counts per kind and flag, spot rows at fixed indices,
 * the tolerance of isValueValid, exact-match lookup by choiceLabels and findParameter, and which
 * ids isSnapshotEligible rejects. The helpers followsNamingConvention, namesItsUnit and isOnGrid
 * encode the naming and grid conventions that every row is checked against.
 */
#include "state/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace tvo::state
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// parameterIndex is constexpr, so a row moved out of place fails the build rather than a test.
static_assert(parameterIndex("input.trim_db") == 0);
static_assert(parameterIndex("gate.position") == 64);
static_assert(parameterIndex("match.enabled") == kParameterCount - 1);

// Used in SCOPED_TRACE, so each failure names its row.
std::string describe(const ParameterSpec& spec)
{
    return std::string(spec.id);
}

// Divides by the step and accepts a quotient within 1e-9 of an integer. Steps such as 0.01 have no
// exact binary form, so the quotient can miss the integer by a rounding error.
bool isOnGrid(double value, double step)
{
    const double steps = value / step;
    return std::abs(steps - std::round(steps)) < 1e-9;
}

// Lower-case dotted path of at least two segments, each a letter followed by
// letters, digits or underscores.
bool followsNamingConvention(std::string_view id)
{
    // segments starts at 1 to count the first segment. atSegmentStart rejects a leading dot, two
    // dots in a row, and a digit or underscore as a segment's first character. The final check
    // rejects a trailing dot and the empty id. For example, "eq.low.q" passes with 3 segments, and
    // any upper-case letter fails.
    bool atSegmentStart = true;
    int segments = 1;
    for (const char c : id)
    {
        if (c == '.')
        {
            if (atSegmentStart)
                return false;
            atSegmentStart = true;
            ++segments;
            continue;
        }
        const bool letter = c >= 'a' && c <= 'z';
        const bool other = c == '_' || (c >= '0' && c <= '9');
        if (! letter && ! (other && ! atSegmentStart))
            return false;
        atSegmentStart = false;
    }
    return segments >= 2 && ! atSegmentStart;
}

// A continuous row ends in its unit, or is a percentage or a plain number.
bool namesItsUnit(std::string_view id)
{
    // With no dot, rfind gives npos, and npos + 1 wraps to 0, so the whole id is used. The size
    // check makes a bare "_db" segment fail while "trim_db" passes.
    const auto last = id.substr(id.rfind('.') + 1);
    for (const std::string_view unit : { "_db", "_dbfs", "_hz", "_ms" })
        if (last.size() > unit.size() && last.ends_with(unit))
            return true;
    for (const std::string_view unitless : { "amount", "mix", "stereo_link", "width", "balance", "q", "shelf_slope", "ratio" })
        if (last == unitless)
            return true;
    return false;
}

TEST(ParameterTable, EveryRowKeepsTheInvariantsOfItsKind)
{
    const auto specs = parameterSpecs();
    // 70 agrees with the static_assert that match.enabled, at index kParameterCount - 1, sits at
    // index 69.
    ASSERT_EQ(specs.size(), 70u);

    for (const auto& spec : specs)
    {
        SCOPED_TRACE(describe(spec));
        EXPECT_TRUE(followsNamingConvention(spec.id));
        EXPECT_FALSE(spec.name.empty());
        EXPECT_TRUE(spec.persisted);
        EXPECT_LT(spec.minimum, spec.maximum);
        EXPECT_GE(spec.defaultValue, spec.minimum);
        EXPECT_LE(spec.defaultValue, spec.maximum);
        EXPECT_GT(spec.step, 0.0);
        EXPECT_TRUE(isOnGrid(spec.defaultValue, spec.step)) << spec.defaultValue << " / " << spec.step;
        EXPECT_TRUE(isValueValid(spec, spec.defaultValue));

        const auto labels = choiceLabels(spec.id);
        // Toggles span 0 to 1 in steps of 1 and are automatable. A choice's maximum is the label
        // count minus 1, so every index names a label, and choices are never automatable. A
        // continuous row must have its minimum and maximum on its step grid.
        switch (spec.kind)
        {
            case ParameterKind::toggle:
                EXPECT_EQ(spec.minimum, 0.0);
                EXPECT_EQ(spec.maximum, 1.0);
                EXPECT_EQ(spec.step, 1.0);
                EXPECT_EQ(spec.scale, ParameterScale::linear);
                EXPECT_TRUE(spec.automatable);
                EXPECT_TRUE(labels.empty());
                break;
            case ParameterKind::choice:
                EXPECT_EQ(spec.minimum, 0.0);
                EXPECT_EQ(spec.maximum, static_cast<double>(labels.size()) - 1.0);
                EXPECT_GE(labels.size(), 2u);
                EXPECT_EQ(spec.step, 1.0);
                EXPECT_EQ(spec.scale, ParameterScale::linear);
                EXPECT_FALSE(spec.automatable);
                break;
            case ParameterKind::continuous:
                EXPECT_TRUE(labels.empty());
                EXPECT_TRUE(namesItsUnit(spec.id));
                EXPECT_TRUE(isOnGrid(spec.minimum, spec.step));
                EXPECT_TRUE(isOnGrid(spec.maximum, spec.step));
                // The host's logarithmic range adds 1 to a row that starts at 0.
                if (spec.scale == ParameterScale::logarithmic)
                {
                    // Only gate.hold_ms is logarithmic with a minimum of 0, as counted below.
                    EXPECT_GE(spec.minimum, 0.0);
                }
                break;
        }
    }
}

TEST(ParameterTable, CountsIdentifiersAndSharedRows)
{
    const auto specs = parameterSpecs();
    const auto count = [&](auto predicate) { return std::count_if(specs.begin(), specs.end(), predicate); };

    // 42 + 12 + 16 = 70, so every row has one of the three kinds.
    EXPECT_EQ(count([](const auto& s) { return s.kind == ParameterKind::continuous; }), 42);
    EXPECT_EQ(count([](const auto& s) { return s.kind == ParameterKind::toggle; }), 12);
    EXPECT_EQ(count([](const auto& s) { return s.kind == ParameterKind::choice; }), 16);
    // Choices are never automatable and one continuous row is excluded, so 53 = 12 toggles + 41
    // continuous rows.
    EXPECT_EQ(count([](const auto& s) { return s.automatable; }), 53);
    EXPECT_EQ(count([](const auto& s) { return s.scale == ParameterScale::logarithmic; }), 16);
    EXPECT_EQ(count([](const auto& s) { return s.scale == ParameterScale::logarithmic && s.minimum == 0.0; }), 1);
    EXPECT_EQ(findParameter("gate.hold_ms")->minimum, 0.0);

    // The only continuous row the host may not automate.
    EXPECT_EQ(count([](const auto& s) { return s.kind == ParameterKind::continuous && ! s.automatable; }), 1);
    EXPECT_FALSE(findParameter("global.calibration_dbfs")->automatable);

    // insert returns false in .second for a duplicate, so each id and each display name must be
    // unique.
    std::set<std::string_view> ids, names;
    for (const auto& spec : specs)
    {
        EXPECT_TRUE(ids.insert(spec.id).second) << spec.id;
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    }

    // These four are the shared rows listed in SharedParametersAreNotSnapshotEligible.
    EXPECT_EQ(count([](const auto& s) { return ! isSnapshotEligible(s.id); }), 4);
    for (const auto id : kGlobalParameterIds)
        EXPECT_NE(findParameter(id), nullptr) << id;
}

TEST(ParameterTable, SpotRowsInTheirFixedPlaces)
{
    const auto specs = parameterSpecs();
    EXPECT_EQ(specs[0].id, "input.trim_db");
    EXPECT_EQ(specs[3].id, "global.bypass");
    EXPECT_EQ(specs[64].id, "gate.position");
    EXPECT_EQ(specs[64].name, "Gate Position");
    EXPECT_EQ(specs[69].id, "match.enabled");

    const auto& lowPass = specs[15];
    EXPECT_EQ(lowPass.id, "filter.lp.frequency_hz");
    EXPECT_EQ(lowPass.name, "Low Pass Frequency");
    EXPECT_EQ(lowPass.kind, ParameterKind::continuous);
    EXPECT_EQ(lowPass.minimum, 2000.0);
    EXPECT_EQ(lowPass.maximum, 20000.0);
    EXPECT_EQ(lowPass.defaultValue, 18000.0);
    EXPECT_EQ(lowPass.step, 0.01);
    EXPECT_EQ(lowPass.scale, ParameterScale::logarithmic);
    EXPECT_TRUE(lowPass.automatable);

    // Choice defaults name a label.
    const auto defaultLabel = [](std::string_view id)
    { return choiceLabels(id)[static_cast<std::size_t>(findParameter(id)->defaultValue)]; };
    EXPECT_EQ(defaultLabel("global.quality"), "Standard");
    EXPECT_EQ(defaultLabel("colour.input.model"), "Warm_v1");
    EXPECT_EQ(defaultLabel("colour.input.emphasis"), "Body");
    EXPECT_EQ(defaultLabel("filter.hp.slope"), "12 dB/oct");
    EXPECT_EQ(defaultLabel("gate.mode"), "Expand");
    EXPECT_EQ(defaultLabel("colour.output.emphasis"), "Flat");
    EXPECT_EQ(defaultLabel("gate.position"), "Post Dynamics");
    EXPECT_EQ(findParameter("eq.enabled")->defaultValue, 1.0);
}

TEST(ParameterTable, ValueValidity)
{
    struct Case
    {
        std::string_view id;
        double value;
        bool valid;
    };
    // The cases show tolerance near the step grid but not past the ends: 2 + 1e-13 and 1e-13 are
    // accepted, while 2.000001 and 1 + 1e-13 are refused. -0.0 equals the minimum 0, and every
    // non-finite value is refused.
    const Case cases[] {
        { "filter.hp.slope", 2.0, true },
        { "filter.hp.slope", 2.0 + 1e-13, true },
        { "filter.hp.slope", 2.000001, false },
        { "filter.hp.slope", 3.5, false },
        { "filter.hp.slope", -0.0, true },
        { "filter.hp.slope", 3.0, true },
        { "filter.hp.slope", -1.0, false },
        { "filter.hp.slope", nan, false },
        { "input.polarity", 1.0, true },
        { "input.polarity", 0.0, true },
        { "input.polarity", 0.5, false },
        { "input.polarity", 1.0 + 1e-13, false },
        { "input.polarity", 1e-13, true },
        { "input.polarity", inf, false },
        { "input.trim_db", 24.0, true },
        { "input.trim_db", -24.0, true },
        { "input.trim_db", 24.0000001, false },
        { "input.trim_db", -24.0000001, false },
        { "input.trim_db", 12.345, true },
        { "input.trim_db", nan, false },
        { "input.trim_db", inf, false },
        { "input.trim_db", -inf, false },
        { "gate.hold_ms", 0.0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValueValid(*findParameter(c.id), c.value), c.valid) << c.id << " = " << c.value;
}

TEST(ParameterTable, ChoiceLabelsMatchExactly)
{
    const auto slopes = choiceLabels("filter.lp.slope");
    ASSERT_EQ(slopes.size(), 4u);
    EXPECT_EQ(slopes[0], "6 dB/oct");
    EXPECT_EQ(slopes[3], "24 dB/oct");
    EXPECT_EQ(choiceLabels("eq.low.shape")[0], "LowShelf");
    EXPECT_EQ(choiceLabels("eq.high.shape")[0], "HighShelf");
    EXPECT_EQ(choiceLabels("comp.release_mode")[1], "Programme");

    // Lookup is exact. A toggle, a case change, a trailing space, the empty id, a continuous row
    // and an unknown id all give an empty span with null data.
    for (const std::string_view id : { "comp.enabled", "EQ.MODE", "eq.mode ", "", "input.trim_db", "no.such" })
    {
        const auto labels = choiceLabels(id);
        EXPECT_EQ(labels.size(), 0u) << '"' << id << '"';
        EXPECT_EQ(labels.data(), nullptr) << '"' << id << '"';
    }
}

TEST(ParameterTable, FindsRowsByExactIdentifier)
{
    // findParameter returns a pointer into the table itself, and parameterRow maps it back to the
    // index.
    EXPECT_EQ(findParameter("gate.position"), &parameterSpecs()[64]);
    EXPECT_EQ(parameterRow(*findParameter("gate.position")), 64u);
    EXPECT_EQ(findParameter("gate"), nullptr);
    EXPECT_EQ(findParameter("gate.position "), nullptr);
    EXPECT_EQ(findParameter("Gate.position"), nullptr);
    EXPECT_EQ(findParameter(""), nullptr);
    // This view is 14 long with a trailing NUL, so lookup compares the full length rather than
    // stopping at the NUL.
    EXPECT_EQ(findParameter(std::string_view("gate.position\0", 14)), nullptr);
}

TEST(ParameterTable, SharedParametersAreNotSnapshotEligible)
{
    for (const std::string_view id : { "global.bypass", "global.quality", "global.calibration_dbfs", "output.mute" })
        EXPECT_FALSE(isSnapshotEligible(id)) << id;
    // Only the four exact shared ids are ineligible; unknown, empty and wrongly cased ids all
    // count as eligible.
    for (const std::string_view id : { "output.width", "match.trim_db", "not.a.parameter", "", "OUTPUT.MUTE" })
        EXPECT_TRUE(isSnapshotEligible(id)) << id;
}
} // namespace
} // namespace tvo::state
