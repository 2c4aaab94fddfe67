// Feeds arbitrary bytes to the state reader. Any crash, sanitizer report or
// exception fails, and so does a broken promise of the reader: `ok` exactly
// when there is no error, an accepted state holds only values the plug-in can
// use, and the writer gives that state back bit for bit.

#include "state/StateText.h"

#include "tests/support/SnapshotChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
void require(bool holds, std::string_view what, const std::string& detail = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "state reader: %.*s %s\n", static_cast<int>(what.size()), what.data(), detail.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvo;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = state::decodeState(text);
    require(result.ok == result.error.empty(), "ok disagrees with the error", std::string(result.error));
    if (! result.ok)
    {
        require(test::firstBitDifference(result.snapshot, state::StateSnapshot {}).empty(), "a refusal carries data");
        return 0;
    }

    const auto invalid = test::firstInvalidContent(result.snapshot);
    require(invalid.empty(), "accepted an invalid state:", invalid);

    const auto again = state::decodeState(state::encodeState(result.snapshot));
    require(again.ok, "refused its own writing:", std::string(again.error));
    const auto difference = test::firstBitDifference(again.snapshot, result.snapshot);
    require(difference.empty(), "round trip changed", difference);
    return 0;
}
