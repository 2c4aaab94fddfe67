/*
 * Turns a StateSnapshot into header-plus-key=value text and reads such text back. encodeState
 * appends everything to one reserved string in a fixed order: header, schema, delay and every
 * persisted live row, then, for schema 2, selection, enable, each slot's per-slot rows and Match
 * flags, and a positive program last. decodeState refuses oversized or foreign texts and lets
 * scanLines settle the schema. It then feeds each field to one FieldReader and only afterwards
 * calls finish to check completeness and build the schema-2 result. The first problem met ends
 * decoding.
 */
#include "state/StateText.h"

#include "state/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>

// The reader makes two passes over the text instead of keeping its fields in
// a list: the first checks the header, finds malformed lines and the schema
// (so those are reported before any field problem, wherever they stand), the
// second interprets the fields in the order of the text. Which fields were
// seen is kept in fixed arrays; nothing is allocated.

namespace tvo::state
{
namespace
{
// The older schema holds live values only: the writer stops after the live rows, and the reader
// rebuilds both comparison slots from those values.
constexpr int kFirstSchema = 1;

constexpr std::string_view kSchemaKey = "schema";
constexpr std::string_view kAlignmentDelayKey = "engine.alignment_delay";
// Read as the same delay as the key above; the writer never writes it.
constexpr std::string_view kIdentityDelayKey = "engine.identity_delay";
constexpr std::string_view kSelectedKey = "compare.selected";
constexpr std::string_view kEnabledKey = "compare.enabled";
// Slot 0 is A and slot 1 is B. A key with one of these prefixes is a slot field whose remainder
// names a per-slot parameter or a Match flag, e.g. compare.b.match.stale.
constexpr std::array<std::string_view, kSlotCount> kSlotPrefixes { "compare.a.", "compare.b." };

// Pairs a field name with a pointer to the MatchMetadata member it sets, so writer and reader walk
// one table. A flag added there is written by appendSlot and required by finishSlot.
struct MatchFlagField
{
    std::string_view name;
    bool MatchMetadata::*flag;
};

constexpr std::array<MatchFlagField, 3> kMatchFlagFields {{
    { "match.valid", &MatchMetadata::valid },
    { "match.stale", &MatchMetadata::stale },
    { "match.clamped", &MatchMetadata::clamped },
}};

// Each message has static storage, so a Problem viewing one of them never dangles after the reader
// is gone.
constexpr std::string_view kTooLarge = "state text too large";
constexpr std::string_view kForeignHeader = "foreign state header";
constexpr std::string_view kMalformedField = "malformed state field";
constexpr std::string_view kUnsupportedSchema = "unsupported state schema";
constexpr std::string_view kMissingSchema = "missing state schema";
constexpr std::string_view kInvalidSelection = "invalid comparison selection or enable";
constexpr std::string_view kInvalidMatch = "invalid comparison Match metadata";
constexpr std::string_view kInvalidSlotValue = "invalid comparison parameter value";
constexpr std::string_view kIncompatibleDelay = "incompatible alignment delay";
constexpr std::string_view kDuplicateValue = "duplicate canonical parameter";
constexpr std::string_view kInvalidValue = "invalid parameter value";
constexpr std::string_view kInvalidProgram = "invalid current program";
constexpr std::string_view kMissingSelection = "missing comparison selection or enable";
constexpr std::string_view kMissingSlotValue = "missing comparison parameter";
constexpr std::string_view kMissingMatch = "missing comparison Match metadata";

// Empty when there is no problem; otherwise one of the messages above.
using Problem = std::string_view;

// Rows that isSnapshotEligible rejects are shared: they are written once among the live values and
// copied into both slots on reading.
bool isPerSlotRow(std::size_t row) noexcept
{
    return isSnapshotEligible(parameterSpecs()[row].id);
}

// ---------------------------------------------------------------------------
// Writer

// About 60 bytes for each of the 213 lines of a schema-2 text.
constexpr std::size_t kExpectedTextBytes = 16 * 1024;

// Maps any double to one the reader accepts. On a continuous row with range 0..1, 1.7 is clamped
// to 1; on a non-continuous row, an in-range 2.6 rounds to 3. NaN and infinities fall back to the
// row's default, since clamping cannot give them a meaning.
double writableValue(const ParameterSpec& spec, double value) noexcept
{
    if (isValueValid(spec, value))
        return value;
    if (! std::isfinite(value))
        return spec.defaultValue;
    const double clamped = std::clamp(value, spec.minimum, spec.maximum);
    return spec.kind == ParameterKind::continuous ? clamped : std::round(clamped);
}

void appendLine(std::string& text, std::string_view line)
{
    text += line;
    text += '\n';
}

// The prefix is empty for top-level fields and a slot prefix for slot fields, giving e.g.
// compare.a.<id>=<value>.
void appendField(std::string& text, std::string_view prefix, std::string_view key, std::string_view value)
{
    text += prefix;
    text += key;
    text += '=';
    appendLine(text, value);
}

void appendFlag(std::string& text, std::string_view prefix, std::string_view key, bool on)
{
    appendField(text, prefix, key, on ? "1" : "0");
}

// Only the per-slot rows are written here, whether or not they are persisted live rows, followed
// by every Match flag in table order.
void appendSlot(std::string& text, std::string_view prefix, const SlotState& slot)
{
    const auto specs = parameterSpecs();
    for (std::size_t row = 0; row < kParameterCount; ++row)
        if (isPerSlotRow(row))
            appendField(text, prefix, specs[row].id, formatNumber(writableValue(specs[row], slot.values[row])).view());
    for (const auto& field : kMatchFlagFields)
        appendFlag(text, prefix, field.name, slot.match.*field.flag);
}

// ---------------------------------------------------------------------------
// Reader

struct Field
{
    std::string_view key;
    std::string_view value; // everything after the first "=", further "=" included
};

// False for a line without "=".
bool splitField(std::string_view line, Field& field) noexcept
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    field = { line.substr(0, equals), line.substr(equals + 1) };
    return true;
}

// Calls visit(line) for every line of the text split at each line feed, a
// last line without one included, until visit reports a problem.
template <typename Visit>
Problem forEachLine(std::string_view text, Visit&& visit) noexcept
{
    // A text ending in a line feed yields a final empty line, which every caller skips. On the
    // last line end is npos and substr(0, npos) takes the rest.
    for (;;)
    {
        const auto end = text.find('\n');
        if (const Problem problem = visit(text.substr(0, end)); ! problem.empty())
            return problem;
        if (end == std::string_view::npos)
            return {};
        text.remove_prefix(end + 1);
    }
}

// Calls visit(field) for every non-empty line other than the schema line.
template <typename Visit>
Problem forEachField(std::string_view body, Visit&& visit) noexcept
{
    // Lines without "=" can be skipped silently here because scanLines has already refused any
    // such non-empty line before this pass runs.
    return forEachLine(body, [&visit](std::string_view line) noexcept -> Problem {
        Field field;
        if (line.empty() || ! splitField(line, field) || field.key == kSchemaKey)
            return {};
        return visit(field);
    });
}

// Only the integers 0 and 1 are flags; on failure the target is left as it was.
bool parseFlag(std::string_view text, bool& on) noexcept
{
    int value = 0;
    if (! parseInteger(text, value) || (value != 0 && value != 1))
        return false;
    on = value == 1;
    return true;
}

// The first line must be exactly the header; body becomes the rest after its
// line feed (nothing when there is none).
bool splitHeader(std::string_view text, std::string_view& body) noexcept
{
    // A text with no line feed can still match as the header alone. The body is then empty, and
    // scanLines refuses it as missing its schema.
    const auto end = text.find('\n');
    if (text.substr(0, end) != kStateHeader)
        return false;
    body = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
    return true;
}

// The schema and every malformed line, over the whole text; no field is
// interpreted yet.
Problem scanLines(std::string_view body, int& schema) noexcept
{
    // Lines are visited in order and the walk stops at the first problem. So a malformed line
    // before the schema line is reported as malformed, and schema=3 before a malformed line as
    // unsupported.
    bool schemaSeen = false;
    const Problem problem = forEachLine(body, [&](std::string_view line) noexcept -> Problem {
        Field field;
        if (line.empty())
            return {};
        if (! splitField(line, field))
            return kMalformedField;
        if (field.key != kSchemaKey)
            return {};
        // A second schema line, a non-integer, or any schema other than 1 or 2 gives the same
        // unsupported message.
        if (schemaSeen || ! parseInteger(field.value, schema) || (schema != kFirstSchema && schema != kCurrentStateSchema))
            return kUnsupportedSchema;
        schemaSeen = true;
        return {};
    });
    // Checked only after the whole walk, since the schema line may stand anywhere in the body.
    if (problem.empty() && ! schemaSeen)
        return kMissingSchema;
    return problem;
}

class FieldReader
{
public:
    // Starting from defaultState means a live row the text omits keeps its default. Schema-2
    // selection, enable and slot fields are instead required to be present by finish.
    explicit FieldReader(int schemaOfText) noexcept
        : schema(schemaOfText), snapshot(defaultState())
    {
    }

    Problem read(const Field& field) noexcept
    {
        // Comparison and program keys are recognised only under schema 2; in a schema-1 text they
        // fall through to the delay and parameter checks below.
        if (schema == kCurrentStateSchema)
        {
            if (field.key == kSelectedKey || field.key == kEnabledKey)
                return readSelectionOrEnable(field);
            // The matching prefix is stripped, so compare.a.<id> reaches readSlotField with just
            // <id>.
            for (std::size_t slot = 0; slot < kSlotCount; ++slot)
                if (field.key.starts_with(kSlotPrefixes[slot]))
                    return readSlotField(slot, field.key.substr(kSlotPrefixes[slot].size()), field.value);
            if (field.key == kCurrentProgramKey)
                return readCurrentProgram(field.value);
        }
        // Both delay spellings are checked under either schema, and any value other than
        // kStateAlignmentDelay refuses the whole text.
        if (field.key == kAlignmentDelayKey || field.key == kIdentityDelayKey)
            return readAlignmentDelay(field.value);
        if (const auto* spec = findParameter(field.key))
            return readLiveValue(*spec, field.value);
        return {}; // unrecognised keys are left for other versions
    }

    // The snapshot once every field has been read: schema 2, both slots complete.
    Problem finish(StateSnapshot& result) noexcept
    {
        // Schema 2 must have supplied every slot field. Schema 1 has none, so both slots are
        // rebuilt from the live values the text gave.
        if (schema == kCurrentStateSchema)
        {
            if (const Problem problem = finishComparison(); ! problem.empty())
                return problem;
        }
        else
        {
            snapshot.comparison = makeComparisonState(snapshot.values);
        }
        // The result always reports schema 2, so encoding a decoded schema-1 text writes the
        // schema-2 form.
        snapshot.schema = kCurrentStateSchema;
        // The caller's snapshot is written only here, after every check has passed.
        result = snapshot;
        return {};
    }

private:
    // Per slot, which parameter rows and which Match flags have appeared, indexed by row and by
    // table position. readSlotField uses it to refuse repeats, finishSlot to refuse gaps.
    struct SlotFieldsSeen
    {
        std::array<bool, kParameterCount> rows {};
        std::array<bool, kMatchFlagFields.size()> matchFlags {};
    };

    Problem readSelectionOrEnable(const Field& field) noexcept
    {
        // One handler serves both keys and picks its seen flag by key. A repeat, or a value other
        // than 0 or 1, gives the same selection message.
        const bool isSelection = field.key == kSelectedKey;
        bool& seen = isSelection ? selectedSeen : enabledSeen;
        bool on = false;
        if (seen || ! parseFlag(field.value, on))
            return kInvalidSelection;
        seen = true;
        if (isSelection)
            snapshot.comparison.selected = on ? 1 : 0;
        else
            snapshot.comparison.enabled = on;
        return {};
    }

    Problem readSlotField(std::size_t slot, std::string_view name, std::string_view value) noexcept
    {
        auto& state = snapshot.comparison.slots[slot];
        auto& seen = slotSeen[slot];
        // Match flags are checked first, so a flag name is never looked up as a parameter.
        // parseFlag writes straight into the slot's MatchMetadata member through the table's
        // pointer.
        for (std::size_t i = 0; i < kMatchFlagFields.size(); ++i)
        {
            if (name != kMatchFlagFields[i].name)
                continue;
            if (seen.matchFlags[i] || ! parseFlag(value, state.match.*kMatchFlagFields[i].flag))
                return kInvalidMatch;
            seen.matchFlags[i] = true;
            return {};
        }

        const auto* spec = findParameter(name);
        if (spec == nullptr || ! isSnapshotEligible(name))
            return {}; // the shared rows live only in the live values
        const auto row = parameterRow(*spec);
        // A repeated, unparsable or out-of-range slot value is refused; the slot row changes only
        // when the number passes.
        if (seen.rows[row] || ! parseValidValue(*spec, value, state.values[row]))
            return kInvalidSlotValue;
        seen.rows[row] = true;
        return {};
    }

    // Any number of programs: one this version does not offer is the
    // processor's to ignore.
    Problem readCurrentProgram(std::string_view value) noexcept
    {
        int program = 0;
        // A repeated line and negative numbers are refused. 0 is accepted and means none, though
        // the writer only writes programs above 0.
        if (programSeen || ! parseInteger(value, program) || program < 0)
            return kInvalidProgram;
        programSeen = true;
        snapshot.currentProgram = program;
        return {};
    }

    // The delay is only checked, never stored, so no reader state is needed and no seen flag
    // limits its repeats.
    static Problem readAlignmentDelay(std::string_view value) noexcept
    {
        int delay = 0;
        if (! parseInteger(value, delay) || delay != kStateAlignmentDelay)
            return kIncompatibleDelay;
        return {};
    }

    Problem readLiveValue(const ParameterSpec& spec, std::string_view value) noexcept
    {
        const auto row = parameterRow(spec);
        // Schema 1 let a later line override an earlier one.
        if (schema == kCurrentStateSchema && liveSeen[row])
            return kDuplicateValue;
        liveSeen[row] = true;
        if (! parseValidValue(spec, value, snapshot.values[row]))
            return kInvalidValue;
        return {};
    }

    // Parses into a local first, so the target keeps its earlier value when the text is not a
    // number or is outside the row's accepted values.
    static bool parseValidValue(const ParameterSpec& spec, std::string_view text, double& value) noexcept
    {
        double parsed = 0.0;
        if (! parseNumber(text, parsed) || ! isValueValid(spec, parsed))
            return false;
        value = parsed;
        return true;
    }

    Problem finishComparison() noexcept
    {
        // The order of checks fixes which message is reported: selection and enable first, then
        // slot A in full, then slot B.
        if (! selectedSeen || ! enabledSeen)
            return kMissingSelection;
        for (std::size_t slot = 0; slot < kSlotCount; ++slot)
            if (const Problem problem = finishSlot(slot); ! problem.empty())
                return problem;
        // The live per-slot values follow the selected slot.
        const auto& selected = snapshot.comparison.slots[snapshot.comparison.selected];
        for (std::size_t row = 0; row < kParameterCount; ++row)
            if (isPerSlotRow(row))
                snapshot.values[row] = selected.values[row];
        return {};
    }

    // Shared rows are filled from the finished live values here, so the position of their lines in
    // the text does not matter. Each per-slot row must have been read, and every Match flag too.
    Problem finishSlot(std::size_t slot) noexcept
    {
        auto& state = snapshot.comparison.slots[slot];
        const auto& seen = slotSeen[slot];
        for (std::size_t row = 0; row < kParameterCount; ++row)
        {
            if (! isPerSlotRow(row))
                state.values[row] = snapshot.values[row];
            else if (! seen.rows[row])
                return kMissingSlotValue;
        }
        const bool allFlags = std::all_of(seen.matchFlags.begin(), seen.matchFlags.end(), [](bool b) { return b; });
        return allFlags ? Problem {} : kMissingMatch;
    }

    int schema;
    StateSnapshot snapshot;
    // Set under either schema, but consulted only under schema 2, where a repeated live row is
    // refused.
    std::array<bool, kParameterCount> liveSeen {};
    std::array<SlotFieldsSeen, kSlotCount> slotSeen {};
    bool selectedSeen = false;
    bool enabledSeen = false;
    bool programSeen = false;
};

// Failure carries a fresh default-constructed snapshot rather than the partly read one.
StateDecodeResult refused(Problem problem) noexcept
{
    return { false, StateSnapshot {}, problem };
}
} // namespace

std::string encodeState(const StateSnapshot& snapshot)
{
    const int schema = snapshot.schema == kFirstSchema ? kFirstSchema : kCurrentStateSchema;
    std::string text;
    text.reserve(kExpectedTextBytes);

    appendLine(text, kStateHeader);
    appendField(text, {}, kSchemaKey, formatInteger(schema).view());
    appendField(text, {}, kAlignmentDelayKey, formatInteger(kStateAlignmentDelay).view());
    // Only rows flagged persisted are written among the live values; rows left out keep the
    // reader's defaults unless a slot supplies them.
    for (const auto& spec : parameterSpecs())
        if (spec.persisted)
            appendField(text, {}, spec.id, formatNumber(writableValue(spec, snapshot.values[parameterRow(spec)])).view());
    if (schema == kFirstSchema)
        return text;

    const auto& comparison = snapshot.comparison;
    // Only 1 selects slot B; 0 and any out-of-range value are written as 0.
    appendFlag(text, {}, kSelectedKey, comparison.selected == 1);
    appendFlag(text, {}, kEnabledKey, comparison.enabled);
    for (std::size_t slot = 0; slot < kSlotCount; ++slot)
        appendSlot(text, kSlotPrefixes[slot], comparison.slots[slot]);
    if (snapshot.currentProgram > 0)
        appendField(text, {}, kCurrentProgramKey, formatInteger(snapshot.currentProgram).view());
    return text;
}

StateDecodeResult decodeState(std::string_view text) noexcept
{
    // Size is checked before anything is scanned, so an oversized input costs a single comparison.
    if (text.size() > kMaxStateTextBytes)
        return refused(kTooLarge);

    std::string_view body;
    if (! splitHeader(text, body))
        return refused(kForeignHeader);

    int schema = 0;
    // Header and scan problems come before any field is interpreted, so a malformed line at the
    // end outranks an invalid value near the top.
    if (const Problem problem = scanLines(body, schema); ! problem.empty())
        return refused(problem);

    FieldReader reader(schema);
    // The field pass stops at the reader's first problem, and that message is the one returned.
    if (const Problem problem = forEachField(body, [&reader](const Field& field) noexcept { return reader.read(field); });
        ! problem.empty())
        return refused(problem);

    // ok can be set up front because every failing path below returns refused instead of this
    // result.
    StateDecodeResult result { true, {}, {} };
    if (const Problem problem = reader.finish(result.snapshot); ! problem.empty())
        return refused(problem);
    return result;
}

} // namespace tvo::state
