#pragma once

// The saved state as a small line-oriented text: a header line, the schema,
// the alignment delay, the 70 live values and (schema 2) both comparison
// slots and the current program, one "key=value" field per line, each line
// ended by a line feed.
//
// A saved state comes from a host's project file: untrusted input. The reader
// is strict, never throws, allocates nothing, refuses texts far larger than
// any state it could hold before it looks at them, and reports the first
// problem as one of a fixed set of messages. The writer only ever writes a
// text its reader accepts.

#include "state/StateSnapshot.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tvo::state
{

inline constexpr std::string_view kStateHeader = "tvo-strip-state";

// The current program's line: written last, and only for a program other than
// 0, so that the text of a state without one is what older versions wrote.
// Its key is no parameter identifier, so older readers ignore the line.
inline constexpr std::string_view kCurrentProgramKey = "program.current";

// The strip engine's fixed alignment delay in samples. A state written for an
// engine with another delay is refused rather than loaded into this one.
inline constexpr int kStateAlignmentDelay = 32;

// A schema-2 text is about 10 KB; anything this large is not a state.
inline constexpr std::size_t kMaxStateTextBytes = 64 * 1024;

struct StateDecodeResult
{
    bool ok = false;
    // Always schema 2 when ok (a schema-1 text is converted); all zeros otherwise.
    StateSnapshot snapshot {};
    // Empty when ok; otherwise the message of the first problem, a constant
    // with static storage (so that reporting it cannot fail).
    std::string_view error;
};

// Writes the snapshot. A value the reader would refuse is written as the
// nearest value it accepts: a non-finite value as the row's default, others
// clamped to the row's range, toggles and choices rounded to an integer; a
// schema other than 1 as 2, a selection other than 0 or 1 as slot A and a
// negative program as none.
std::string encodeState(const StateSnapshot& snapshot);

StateDecodeResult decodeState(std::string_view text) noexcept;

} // namespace tvo::state
