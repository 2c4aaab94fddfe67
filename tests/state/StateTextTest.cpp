/*
 * Pins down the text form of a state snapshot, both as encodeState writes it and as decodeState
 * reads it. The writer output is compared line for line against a hand-written default, and
 * refused values must come out as the nearest accepted ones. Seeded random snapshots, valid or
 * arbitrary, are written and read back to check the round trip bit for bit and that every written
 * text is accepted. Tables of malformed and loosely formed texts fix which error message the
 * reader reports first and what it tolerates. A final test uses the allocation counter to check
 * that decoding allocates nothing.
 */
#include "state/StateText.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/SnapshotChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tvo::state
{
namespace
{
// Named so the case tables below can write NaN and infinities briefly; -nan flips only the sign
// bit.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The first lines of the default state, written out by hand.
constexpr std::string_view kDefaultHeaderLines = "tvo-strip-state\n"
                                                 "schema=2\n"
                                                 "engine.alignment_delay=32\n";

// The live value lines in row order, exactly as the writer prints them: shortest round-trip
// digits, so a default of 0.7 appears as 0.69999999999999996.
constexpr std::string_view kDefaultValueLines = "input.trim_db=0\n"
                                                "input.polarity=0\n"
                                                "output.gain_db=0\n"
                                                "global.bypass=0\n"
                                                "global.quality=0\n"
                                                "global.calibration_dbfs=-18\n"
                                                "colour.input.enabled=0\n"
                                                "colour.input.model=1\n"
                                                "colour.input.drive_db=3\n"
                                                "colour.input.amount=20\n"
                                                "colour.input.emphasis=1\n"
                                                "filter.hp.enabled=0\n"
                                                "filter.hp.frequency_hz=40\n"
                                                "filter.hp.slope=1\n"
                                                "filter.lp.enabled=0\n"
                                                "filter.lp.frequency_hz=18000\n"
                                                "filter.lp.slope=1\n"
                                                "eq.enabled=1\n"
                                                "eq.mode=0\n"
                                                "eq.low.frequency_hz=100\n"
                                                "eq.low.gain_db=0\n"
                                                "eq.low.q=0.69999999999999996\n"
                                                "eq.low.shelf_slope=0.69999999999999996\n"
                                                "eq.low.shape=0\n"
                                                "eq.low_mid.frequency_hz=350\n"
                                                "eq.low_mid.gain_db=0\n"
                                                "eq.low_mid.q=0.69999999999999996\n"
                                                "eq.high_mid.frequency_hz=3000\n"
                                                "eq.high_mid.gain_db=0\n"
                                                "eq.high_mid.q=0.69999999999999996\n"
                                                "eq.high.frequency_hz=10000\n"
                                                "eq.high.gain_db=0\n"
                                                "eq.high.q=0.69999999999999996\n"
                                                "eq.high.shelf_slope=0.69999999999999996\n"
                                                "eq.high.shape=0\n"
                                                "comp.enabled=0\n"
                                                "comp.threshold_dbfs=-18\n"
                                                "comp.ratio=2\n"
                                                "comp.knee_db=6\n"
                                                "comp.attack_ms=20\n"
                                                "comp.release_ms=150\n"
                                                "comp.makeup_db=0\n"
                                                "comp.mix=100\n"
                                                "comp.detector=0\n"
                                                "comp.release_mode=0\n"
                                                "comp.stereo_link=100\n"
                                                "comp.sc_source=0\n"
                                                "comp.sc_hp_enabled=0\n"
                                                "comp.sc_hp_hz=80\n"
                                                "gate.enabled=0\n"
                                                "gate.mode=1\n"
                                                "gate.threshold_dbfs=-50\n"
                                                "gate.hysteresis_db=3\n"
                                                "gate.attack_ms=1\n"
                                                "gate.hold_ms=50\n"
                                                "gate.release_ms=150\n"
                                                "gate.range_db=20\n"
                                                "gate.ratio=2\n"
                                                "gate.sc_source=0\n"
                                                "colour.output.enabled=0\n"
                                                "colour.output.model=1\n"
                                                "colour.output.drive_db=0\n"
                                                "colour.output.amount=15\n"
                                                "colour.output.emphasis=0\n"
                                                "gate.position=0\n"
                                                "output.width=100\n"
                                                "output.balance=0\n"
                                                "output.mute=0\n"
                                                "match.trim_db=0\n"
                                                "match.enabled=0\n";

// Splits on line feeds only, so a carriage return stays inside its line. A final line without a
// line feed is still returned, and an empty text gives no lines.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (! text.empty())
    {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        // When no line feed is left, the whole rest is consumed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// A slot's block: the value lines without the four shared rows, prefixed,
// then the three match flags off.
std::string defaultSlotLines(std::string_view prefix)
{
    // These four are the shared rows that slot blocks leave out; any line starting with one of
    // these keys counts as shared.
    const std::string_view shared[] { "global.bypass=", "global.quality=", "global.calibration_dbfs=", "output.mute=" };
    std::string block;
    for (const auto& line : splitLines(kDefaultValueLines))
    {
        const bool isShared = std::any_of(std::begin(shared), std::end(shared),
                                          [&line](std::string_view key) { return line.starts_with(key); });
        if (! isShared)
            block += std::string(prefix) + line + "\n";
    }
    // The match flags close each block in this order, each off in the default state.
    for (const char* flag : { "match.valid=0\n", "match.stale=0\n", "match.clamped=0\n" })
        block += std::string(prefix) + flag;
    return block;
}

// Replaces the whole line of the key (the first one); an empty replacement
// removes the line.
std::string replaceLine(std::string text, std::string_view key, std::string_view replacement)
{
    // The needle starts with a line feed, so only a key at the start of a line matches, and never
    // the header. For example, eq.low.gain_db does not hit compare.a.eq.low.gain_db, and schema
    // finds the second line.
    std::string needle(1, '\n');
    needle.append(key).append(1, '=');
    const auto start = text.find(needle);
    if (start == std::string::npos)
    {
        ADD_FAILURE() << "no line " << key;
        return text;
    }
    // If the key is on the last line and has no line feed, end is npos and the replacement runs to
    // the end of the text.
    const auto end = text.find('\n', start + 1);
    // The replacement starts just after the line feed and also swallows the old line's own line
    // feed; an empty replacement therefore deletes the line outright instead of leaving a blank
    // one.
    text.replace(start + 1, end - start, replacement.empty() ? std::string() : std::string(replacement) + "\n");
    return text;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // (such as turning each line feed into two) does not loop forever.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string defaultText()
{
    return encodeState(defaultState());
}

// A value the reader accepts for the row, often one at an edge: the range
// ends, -0, subnormals, integers a hair off for toggles and choices.
double randomValidValue(const ParameterSpec& spec, std::mt19937_64& random)
{
    // Ten equally likely picks. Most map to an edge case, and the default branches cover the
    // ordinary values.
    const int pick = std::uniform_int_distribution<int>(0, 9)(random);
    if (spec.kind != ParameterKind::continuous)
    {
        // Toggle and choice rows have integer bounds, so the cast keeps them, and n is a whole
        // number between them.
        const double n = std::uniform_int_distribution<int>(static_cast<int>(spec.minimum), static_cast<int>(spec.maximum))(random);
        // -0 only comes up when the drawn integer is zero; otherwise pick 0 falls through to the
        // plain integer.
        if (pick == 0 && n == 0.0)
            return -0.0;
        // The tiny offset always points inward, so the value stays within the row's range. For
        // example, n = 3 at a maximum of 3 gives 3 - 0.9e-12.
        if (pick == 1)
            return n + (n < spec.maximum ? 0.9e-12 : -0.9e-12);
        return n;
    }
    // The zero-related picks only make sense when 0 lies in the range and is not its top;
    // otherwise they fall back to a range end.
    const bool holdsZero = spec.minimum <= 0.0 && spec.maximum > 0.0;
    switch (pick)
    {
    case 0: return spec.minimum;
    case 1: return spec.maximum;
    // The largest double below the maximum.
    case 2: return std::nextafter(spec.maximum, -inf);
    case 3: return holdsZero ? -0.0 : spec.minimum;
    // One to nine times the smallest subnormal, to check that the text keeps subnormals exact.
    case 4: return holdsZero ? std::numeric_limits<double>::denorm_min() * std::uniform_int_distribution<int>(1, 9)(random) : spec.maximum;
    // Values far below 1 but still normal numbers, which need many digits in the text.
    case 5: return holdsZero ? std::uniform_real_distribution<double>(0.0, 1e-290)(random) : spec.minimum;
    default: return std::uniform_real_distribution<double>(spec.minimum, spec.maximum)(random);
    }
}

// A state as the reader hands it out: schema 2, both slots complete, the
// shared rows equal in both slots and the live per-slot values those of the
// selected slot.
StateSnapshot randomValidSnapshot(std::mt19937_64& random)
{
    const auto specs = parameterSpecs();
    std::bernoulli_distribution coin;
    StateSnapshot snapshot;
    // The selection and enable flag each come from a fair coin.
    snapshot.comparison.selected = coin(random) ? 1 : 0;
    snapshot.comparison.enabled = coin(random);
    // 0 is listed twice so that texts without a program line come up more often; the maximum int
    // checks the widest value.
    const int programs[] { 0, 0, 3, 8, 40, std::numeric_limits<int>::max() };
    snapshot.currentProgram = programs[std::uniform_int_distribution<std::size_t>(0, std::size(programs) - 1)(random)];
    for (auto& slot : snapshot.comparison.slots)
    {
        for (std::size_t row = 0; row < kParameterCount; ++row)
            slot.values[row] = randomValidValue(specs[row], random);
        // The three match flags are drawn independently per slot.
        slot.match = { coin(random), coin(random), coin(random) };
    }
    for (std::size_t row = 0; row < kParameterCount; ++row)
    {
        // Per-slot rows: the live value must be the selected slot's, since that is how the reader
        // rebuilds it.
        if (isSnapshotEligible(specs[row].id))
        {
            snapshot.values[row] = snapshot.comparison.slots[snapshot.comparison.selected].values[row];
        }
        else
        {
            // Shared rows get one value copied into the live array and both slots, because the
            // reader fills both slots from the single shared line.
            snapshot.values[row] = randomValidValue(specs[row], random);
            for (auto& slot : snapshot.comparison.slots)
                slot.values[row] = snapshot.values[row];
        }
    }
    return snapshot;
}

// Anything at all: values the reader refuses, odd schemas and selections.
StateSnapshot randomAnySnapshot(std::mt19937_64& random)
{
    const auto specs = parameterSpecs();
    // Out of eight draws, six give values a row refuses: NaN, an infinity, the largest finite
    // double, just past either end of the range, or anything inside the range, which may not be
    // whole for a choice row. The last two fall back to valid values.
    auto anyValue = [&random](const ParameterSpec& spec) {
        const double span = spec.maximum - spec.minimum;
        switch (std::uniform_int_distribution<int>(0, 7)(random))
        {
        case 0: return std::uniform_int_distribution<int>(0, 1)(random) != 0 ? nan : -nan;
        case 1: return std::uniform_int_distribution<int>(0, 1)(random) != 0 ? inf : -inf;
        case 2: return std::numeric_limits<double>::max() * (std::uniform_int_distribution<int>(0, 1)(random) != 0 ? 1 : -1);
        case 3: return spec.maximum + std::uniform_real_distribution<double>(1e-9, 10.0)(random) * span;
        case 4: return spec.minimum - std::uniform_real_distribution<double>(1e-9, 10.0)(random) * span;
        case 5: return std::uniform_real_distribution<double>(spec.minimum, spec.maximum)(random);
        default: return randomValidValue(spec, random);
        }
    };
    StateSnapshot snapshot;
    // Schemas around the supported ones plus the int extremes; the writer must still emit a text
    // the reader takes.
    const int schemas[] { std::numeric_limits<int>::min(), -1, 0, 1, 2, 3, std::numeric_limits<int>::max() };
    snapshot.schema = schemas[std::uniform_int_distribution<std::size_t>(0, std::size(schemas) - 1)(random)];
    // Selections past slot B include the size_t maximum, so any conversion of the selection would
    // overflow.
    const std::size_t selections[] { 0, 1, 2, std::numeric_limits<std::size_t>::max() };
    snapshot.comparison.selected = selections[std::uniform_int_distribution<std::size_t>(0, std::size(selections) - 1)(random)];
    const int programs[] { std::numeric_limits<int>::min(), -1, 0, 5, std::numeric_limits<int>::max() };
    snapshot.currentProgram = programs[std::uniform_int_distribution<std::size_t>(0, std::size(programs) - 1)(random)];
    for (std::size_t row = 0; row < kParameterCount; ++row)
    {
        // Live and slot values are drawn independently, so shared rows can differ between slots
        // and from the live value.
        snapshot.values[row] = anyValue(specs[row]);
        for (auto& slot : snapshot.comparison.slots)
            slot.values[row] = anyValue(specs[row]);
    }
    return snapshot;
}

TEST(StateText, WritesTheDefaultStateExactly)
{
    // Layout: header, live values, selection and enable, then slot A and slot B blocks.
    const std::string expected = std::string(kDefaultHeaderLines) + std::string(kDefaultValueLines)
                                 + "compare.selected=0\ncompare.enabled=0\n" + defaultSlotLines("compare.a.")
                                 + defaultSlotLines("compare.b.");
    const auto text = defaultText();
    EXPECT_EQ(text, expected);
    // 3 header lines + 70 value lines + 2 comparison lines + 2 slot blocks of 69 (70 minus 4
    // shared rows plus 3 flags) = 213.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 213);
    // Lines end in a bare line feed on every platform.
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(StateText, WritesOnlyTheLiveValuesForSchemaOne)
{
    auto snapshot = defaultState();
    snapshot.schema = 1;
    // Schema 1 stops after the live values: no comparison lines and no slot blocks.
    EXPECT_EQ(encodeState(snapshot), "tvo-strip-state\nschema=1\nengine.alignment_delay=32\n" + std::string(kDefaultValueLines));
}

TEST(StateText, WritesTheComparisonStateOfEachSlot)
{
    auto snapshot = defaultState();
    snapshot.comparison.selected = 1;
    snapshot.comparison.enabled = true;
    // 0.1 prints with seventeen significant digits, and -0 keeps its sign, so the slot values
    // survive a round trip exactly.
    snapshot.comparison.slots[0].values[parameterIndex("input.trim_db")] = 0.1;
    snapshot.comparison.slots[1].values[parameterIndex("input.trim_db")] = -0.0;
    // The flags are given in the order valid, stale, clamped, as the expected lines show.
    snapshot.comparison.slots[1].match = { true, false, true };
    const auto lines = splitLines(encodeState(snapshot));
    for (const char* line : { "compare.selected=1", "compare.enabled=1", "compare.a.input.trim_db=0.10000000000000001",
                              "compare.b.input.trim_db=-0", "compare.a.match.valid=0", "compare.b.match.valid=1",
                              "compare.b.match.stale=0", "compare.b.match.clamped=1" })
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// The writer never writes a text its reader refuses: a value the row does not
// accept is written as the nearest one it does.
// The program line comes last and only for a program other than 0, so that
// every other text stays as older versions wrote it; older readers skip it,
// since its key is no parameter identifier.
TEST(StateText, WritesTheCurrentProgramAsALastLineOnlyWhenThereIsOne)
{
    auto snapshot = defaultState();
    snapshot.currentProgram = 3;
    // Program 3 adds one line after slot B.
    EXPECT_EQ(encodeState(snapshot), defaultText() + "program.current=3\n");
    snapshot.currentProgram = -2;
    // A negative program is written like 0, with no line.
    EXPECT_EQ(encodeState(snapshot), defaultText());
    snapshot.currentProgram = 3;
    snapshot.schema = 1;
    // Schema 1 texts never carry the program line, even for a program other than 0.
    EXPECT_EQ(encodeState(snapshot).find("program"), std::string::npos);

    // No parameter uses the program key or its prefix, so older readers that skip unknown keys
    // ignore the line.
    EXPECT_EQ(findParameter(kCurrentProgramKey), nullptr);
    for (const auto& spec : parameterSpecs())
        EXPECT_FALSE(spec.id.starts_with("program.")) << spec.id;

    // Reading it back gives the program; without the line the program reads as 0.
    const auto decoded = decodeState(defaultText() + "program.current=3\n");
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.snapshot.currentProgram, 3);
    EXPECT_EQ(decodeState(defaultText()).snapshot.currentProgram, 0);
}

TEST(StateText, WritesRefusedValuesAsTheNearestAcceptedOnes)
{
    struct Case
    {
        std::string_view id;
        double value;
        std::string_view written;
    };
    // NaN and infinities become the row's default (0 for trim, -18 for calibration), not a range
    // end. Finite values outside the range are clamped to the nearest end, and choices are
    // rounded: 1.6 to 2 and 2.5 to 3.
    const Case cases[] {
        { "input.trim_db", nan, "0" },
        { "input.trim_db", -inf, "0" },
        { "global.calibration_dbfs", inf, "-18" },
        { "input.trim_db", 30.0, "24" },
        { "input.trim_db", -1e300, "-24" },
        { "filter.hp.slope", 1.6, "2" },
        { "filter.hp.slope", 2.5, "3" },
        { "filter.hp.slope", 7.0, "3" },
        { "filter.hp.slope", -2.0, "0" },
        { "input.polarity", 0.4, "0" },
        { "filter.hp.slope", 2.0 + 1e-13, "2.0000000000000999" }, // valid: kept as it is
    };
    for (const auto& c : cases)
    {
        auto snapshot = defaultState();
        // Setting the live value and slot A (the selected one) together keeps the snapshot
        // consistent, so only the value itself is under test.
        const auto row = parameterRow(*findParameter(c.id));
        snapshot.values[row] = c.value;
        snapshot.comparison.slots[0].values[row] = c.value;
        const auto lines = splitLines(encodeState(snapshot));
        const auto live = std::string(c.id) + "=" + std::string(c.written);
        EXPECT_NE(std::find(lines.begin(), lines.end(), live), lines.end()) << live << " for " << c.value;
        // Shared rows have no slot line, so only per-slot rows get the prefixed check.
        if (isSnapshotEligible(c.id))
        {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "compare.a." + live), lines.end()) << live << " in slot A";
        }
    }

    auto snapshot = defaultState();
    // An unsupported schema is written as 2, and a selection past slot B is written as 0.
    snapshot.schema = 7;
    snapshot.comparison.selected = 5;
    const auto lines = splitLines(encodeState(snapshot));
    EXPECT_EQ(lines[1], "schema=2");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "compare.selected=0"), lines.end());
}

TEST(StateText, AnySnapshotIsWrittenAsATextTheReaderAccepts)
{
    // A fixed seed keeps every run on the same snapshots, so a failing index can be replayed.
    std::mt19937_64 random(20240613);
    for (int i = 0; i < 300; ++i)
    {
        const auto snapshot = randomAnySnapshot(random);
        const auto decoded = decodeState(encodeState(snapshot));
        ASSERT_TRUE(decoded.ok) << "snapshot " << i << ": " << decoded.error;
        // Being accepted is not enough: the decoded snapshot must also pass every validity check.
        ASSERT_EQ(test::firstInvalidContent(decoded.snapshot), "") << "snapshot " << i;
    }
}

TEST(StateText, ReadsBackEveryValidSnapshotBitForBit)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 300; ++i)
    {
        const auto snapshot = randomValidSnapshot(random);
        // Checks the generator itself first, so a failure below points at the writer or reader and
        // not at the input.
        ASSERT_EQ(test::firstInvalidContent(snapshot), "") << "the generator makes only valid snapshots";
        const auto decoded = decodeState(encodeState(snapshot));
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_TRUE(decoded.error.empty());
        // Compared bit for bit, so -0, subnormals and NaN payloads all count as differences.
        ASSERT_EQ(test::firstBitDifference(decoded.snapshot, snapshot), "") << "snapshot " << i;
    }

    // The default text must also read back to exactly the default state.
    const auto decoded = decodeState(defaultText());
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(test::firstBitDifference(decoded.snapshot, defaultState()), "");
}

TEST(StateText, RefusesMalformedTextsWithTheFirstProblem)
{
    const auto valid = defaultText();
    const auto withLine = [&valid](std::string_view key, std::string_view line) { return replaceLine(valid, key, line); };
    struct Case
    {
        std::string name;
        std::string text;
        std::string_view error;
    };
    // Each text holds one problem, or several where the order is under test. Header errors come
    // before the schema check, a schema error or malformed line comes before a bad value seen
    // earlier, and the first bad field in text order otherwise decides the message. Missing lines
    // are reported after the whole text is read, and comparison selection is reported before slot
    // values and slot A before slot B. One line feed too many past the size limit is refused.
    const Case cases[] {
        { "empty text", "", "foreign state header" },
        { "CRLF line ends", replaceAll(valid, "\n", "\r\n"), "foreign state header" },
        { "header in capitals", "TVO-STRIP-STATE" + valid.substr(kStateHeader.size()), "foreign state header" },
        { "header with a trailing blank", "tvo-strip-state " + valid.substr(kStateHeader.size()), "foreign state header" },
        { "blank line before the header", "\n" + valid, "foreign state header" },
        { "foreign text", "<xml/>\nschema=2\n", "foreign state header" },
        { "header only", "tvo-strip-state", "missing state schema" },
        { "header and line feed", "tvo-strip-state\n", "missing state schema" },
        { "no schema line", withLine("schema", ""), "missing state schema" },
        { "schema 3", withLine("schema", "schema=3"), "unsupported state schema" },
        { "schema 0", withLine("schema", "schema=0"), "unsupported state schema" },
        { "schema with a leading blank", withLine("schema", "schema= 2"), "unsupported state schema" },
        { "schema with a trailing blank", withLine("schema", "schema=2 "), "unsupported state schema" },
        { "schema with a carriage return", withLine("schema", "schema=2\r"), "unsupported state schema" },
        { "schema with a plus", withLine("schema", "schema=+2"), "unsupported state schema" },
        { "schema in words", withLine("schema", "schema=two"), "unsupported state schema" },
        { "second schema line", valid + "schema=2\n", "unsupported state schema" },
        { "line without equals", valid + "garbage\n", "malformed state field" },
        { "malformed line after a bad value", withLine("input.trim_db", "input.trim_db=99") + "garbage",
          "malformed state field" },
        { "bad schema line after a bad value", withLine("input.trim_db", "input.trim_db=99") + "schema=1\n",
          "unsupported state schema" },
        { "alignment delay 31", withLine("engine.alignment_delay", "engine.alignment_delay=31"),
          "incompatible alignment delay" },
        { "alignment delay with a blank", withLine("engine.alignment_delay", "engine.alignment_delay=32 "),
          "incompatible alignment delay" },
        { "alignment delay 32.0", withLine("engine.alignment_delay", "engine.alignment_delay=32.0"),
          "incompatible alignment delay" },
        { "identity delay 31", valid + "engine.identity_delay=31\n", "incompatible alignment delay" },
        { "value above the maximum", withLine("input.trim_db", "input.trim_db=24.5"), "invalid parameter value" },
        { "non-integer choice", withLine("filter.hp.slope", "filter.hp.slope=1.5"), "invalid parameter value" },
        { "value holding a second equals sign", withLine("eq.low.gain_db", "eq.low.gain_db=1=2"), "invalid parameter value" },
        { "decimal comma", withLine("eq.low.gain_db", "eq.low.gain_db=0,5"), "invalid parameter value" },
        { "empty value", withLine("eq.low.gain_db", "eq.low.gain_db="), "invalid parameter value" },
        { "nan", withLine("eq.low.gain_db", "eq.low.gain_db=nan"), "invalid parameter value" },
        { "infinity", withLine("eq.low.gain_db", "eq.low.gain_db=inf"), "invalid parameter value" },
        { "value with a carriage return", withLine("eq.low.gain_db", "eq.low.gain_db=0\r"), "invalid parameter value" },
        { "duplicate canonical line", valid + "eq.low.gain_db=0\n", "duplicate canonical parameter" },
        { "selection 2", withLine("compare.selected", "compare.selected=2"), "invalid comparison selection or enable" },
        { "enable true", withLine("compare.enabled", "compare.enabled=true"), "invalid comparison selection or enable" },
        { "selection repeated", valid + "compare.selected=0\n", "invalid comparison selection or enable" },
        { "match flag 2", withLine("compare.a.match.valid", "compare.a.match.valid=2"), "invalid comparison Match metadata" },
        { "match flag repeated", valid + "compare.b.match.stale=0\n", "invalid comparison Match metadata" },
        { "slot value above the maximum", withLine("compare.b.output.width", "compare.b.output.width=200"),
          "invalid comparison parameter value" },
        { "slot choice 0.5", withLine("compare.a.filter.hp.slope", "compare.a.filter.hp.slope=0.5"),
          "invalid comparison parameter value" },
        { "slot value repeated", valid + "compare.a.eq.low.q=1\n", "invalid comparison parameter value" },
        { "first bad field in the text wins", withLine("compare.selected", "compare.selected=2") + "input.trim_db=99\n",
          "invalid comparison selection or enable" },
        { "program -1", valid + "program.current=-1\n", "invalid current program" },
        { "program 3.0", valid + "program.current=3.0\n", "invalid current program" },
        { "program with a blank", valid + "program.current= 3\n", "invalid current program" },
        { "program without a value", valid + "program.current=\n", "invalid current program" },
        { "program repeated", valid + "program.current=3\nprogram.current=3\n", "invalid current program" },
        { "no enable line", withLine("compare.enabled", ""), "missing comparison selection or enable" },
        { "no selection line", withLine("compare.selected", ""), "missing comparison selection or enable" },
        { "no slot B width", withLine("compare.b.output.width", ""), "missing comparison parameter" },
        { "no slot A clamped flag", withLine("compare.a.match.clamped", ""), "missing comparison Match metadata" },
        { "slot A flag missing before slot B value",
          replaceLine(withLine("compare.a.match.clamped", ""), "compare.b.output.width", ""),
          "missing comparison Match metadata" },
        { "selection missing before a slot value", replaceLine(withLine("compare.enabled", ""), "compare.a.input.trim_db", ""),
          "missing comparison selection or enable" },
        { "text far too large", valid + std::string(kMaxStateTextBytes, '\n'), "state text too large" },
    };
    for (const auto& c : cases)
    {
        const auto result = decodeState(c.text);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        // A refusal must leave a default-constructed snapshot, not a half-filled one.
        EXPECT_EQ(test::firstBitDifference(result.snapshot, StateSnapshot {}), "") << c.name << ": carries no data";
    }
}

TEST(StateText, AcceptsTheLooseFormsOfAValidText)
{
    const auto valid = defaultText();
    struct Case
    {
        std::string name;
        std::string text;
    };
    // Blank lines, unknown or empty keys, slot lines for shared or unknown rows, and a repeated or
    // missing alignment delay line are ignored. A missing live line is taken from the slot values
    // or the defaults, and a text of exactly the size limit is read.
    const Case cases[] {
        { "schema 02", replaceLine(valid, "schema", "schema=02") },
        { "no alignment delay line", replaceLine(valid, "engine.alignment_delay", "") },
        { "identity delay 32", replaceLine(valid, "engine.alignment_delay", "engine.identity_delay=32") },
        { "repeated alignment delay", valid + "engine.alignment_delay=32\n" },
        { "no final line feed", valid.substr(0, valid.size() - 1) },
        { "blank lines", replaceAll(valid, "\n", "\n\n") },
        { "unknown keys and an empty key", valid + "future.key=anything\n=5\n==\n" },
        { "slot lines for shared and unknown rows", valid + "compare.a.global.bypass=1\ncompare.b.no.such=x\ncompare.c.x=1\n" },
        { "missing canonical values", replaceLine(replaceLine(valid, "global.quality", ""), "eq.low.q", "") },
        { "plus sign and exponent", replaceLine(valid, "comp.ratio", "comp.ratio=+2e0") },
        { "exactly the size limit", valid + std::string(kMaxStateTextBytes - valid.size(), '\n') },
    };
    for (const auto& c : cases)
    {
        const auto result = decodeState(c.text);
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
        EXPECT_TRUE(result.error.empty()) << c.name;
        // Every one of these forms must decode to the default state bit for bit.
        EXPECT_EQ(test::firstBitDifference(result.snapshot, defaultState()), "") << c.name;
    }
}

TEST(StateText, LiveSlotValuesFollowTheSelectedSlotAndSharedValuesFillBothSlots)
{
    auto text = defaultText();
    text = replaceLine(text, "compare.selected", "compare.selected=1");
    // The live line says 3, but with slot B selected the live value comes from B's -2; A keeps its
    // own 4.
    text = replaceLine(text, "eq.low.gain_db", "eq.low.gain_db=3");
    text = replaceLine(text, "compare.a.eq.low.gain_db", "compare.a.eq.low.gain_db=4");
    text = replaceLine(text, "compare.b.eq.low.gain_db", "compare.b.eq.low.gain_db=-2");
    text = replaceLine(text, "global.quality", "global.quality=1");
    const auto result = decodeState(text);
    ASSERT_TRUE(result.ok) << result.error;

    constexpr auto lowGain = parameterIndex("eq.low.gain_db");
    constexpr auto quality = parameterIndex("global.quality");
    const auto& snapshot = result.snapshot;
    EXPECT_EQ(snapshot.values[lowGain], -2.0);
    EXPECT_EQ(snapshot.comparison.slots[0].values[lowGain], 4.0);
    EXPECT_EQ(snapshot.comparison.slots[1].values[lowGain], -2.0);
    // Quality is shared, so its single live line fills both slots.
    EXPECT_EQ(snapshot.values[quality], 1.0);
    EXPECT_EQ(snapshot.comparison.slots[0].values[quality], 1.0);
    EXPECT_EQ(snapshot.comparison.slots[1].values[quality], 1.0);
    EXPECT_EQ(snapshot.comparison.selected, 1u);
}

TEST(StateText, SchemaOneLoadsIntoTwoEqualSlots)
{
    auto written = defaultState();
    written.schema = 1;
    written.set("eq.low.gain_db", 2.5);
    written.set("global.bypass", 1.0);
    written.set("output.width", 80.0);
    // A schema 1 text ignores trailing comparison lines, even invalid ones, and an unreadable
    // program line.
    const auto text = encodeState(written) + "compare.selected=1\ncompare.enabled=1\ncompare.a.input.trim_db=5\n"
                      + "compare.a.match.valid=7\nprogram.current=x\n";

    const auto result = decodeState(text);
    ASSERT_TRUE(result.ok) << result.error;
    auto expected = written;
    expected.schema = 2;
    // Both slots are built from the live values, with A selected and comparison off.
    expected.comparison = makeComparisonState(written.values);
    EXPECT_EQ(test::firstBitDifference(result.snapshot, expected), "");
    EXPECT_EQ(result.snapshot.comparison.selected, 0u);
    EXPECT_FALSE(result.snapshot.comparison.enabled);
}

TEST(StateText, SchemaOneTakesTheLastOfRepeatedValues)
{
    // In schema 1 a repeated row keeps its last value, which also reaches both slots.
    auto text = replaceLine(defaultText(), "schema", "schema=1") + "eq.low.gain_db=1\neq.low.gain_db=-6\n";
    const auto result = decodeState(text);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.snapshot.values[parameterIndex("eq.low.gain_db")], -6.0);
    EXPECT_EQ(result.snapshot.comparison.slots[1].values[parameterIndex("eq.low.gain_db")], -6.0);

    // Each line is still checked, the overridden ones too.
    EXPECT_EQ(decodeState(text + "eq.low.gain_db=40\neq.low.gain_db=1\n").error, "invalid parameter value");
}

TEST(StateText, ReadingAllocatesNothing)
{
    const auto valid = defaultText();
    const auto refused = replaceLine(valid, "compare.b.output.width", "");
    // Both texts are built before the scope opens, so only the decoding is counted, on the
    // accepted path and on a path that refuses a missing slot line.
    test::AllocationScope scope;
    const auto accepted = decodeState(valid);
    const auto missing = decodeState(refused);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(accepted.ok);
    EXPECT_FALSE(missing.ok);
}
} // namespace
} // namespace tvo::state
