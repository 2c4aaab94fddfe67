// tvo-crafted-states: writes damaged and hostile variants of a saved state,
// for loading through the bundle with the host tool.
//
//   tvo-crafted-states <saved host state> <output folder>
//
// JUCE's VST3 client ends the plug-in's state with a trailer of its own: a
// zero word, its private data, the private data's size and a marker. Each
// case below changes that trailer; the tool writes one host state per case
// and prints "<expected> <file>", where expected is "loads" (the plug-in takes
// the saved state) or "unchanged" (it keeps the values it had).

#include "tools/host/PluginHost.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <string_view>
#include <vector>

namespace
{
using tvo::host::PluginHost;

constexpr std::string_view kMarker = "JUCEPrivateData";
constexpr std::size_t kWord = sizeof(std::uint64_t);
// The zero word, the size field and the marker.
constexpr std::size_t kTrailerBytes = kWord + kWord + kMarker.size();
// A state believed to be this long runs far past the end of the bytes.
constexpr std::uint64_t kBelievedLengthPastEnd = 60000;

juce::MemoryBlock trailer(std::string_view privateData, std::uint64_t sizeField)
{
    juce::MemoryOutputStream out;
    out.writeInt64(0);
    out.write(privateData.data(), privateData.size());
    out.writeInt64(static_cast<juce::int64>(sizeField)); // little-endian, as the client reads it
    out.write(kMarker.data(), kMarker.size());
    return out.getMemoryBlock();
}

juce::MemoryBlock joined(const juce::MemoryBlock& text, const juce::MemoryBlock& tail)
{
    auto bytes = text;
    bytes.append(tail.getData(), tail.getSize());
    return bytes;
}

// The plug-in's own bytes: the component state without the client's trailer.
bool stateTextOf(const juce::MemoryBlock& component, juce::MemoryBlock& text)
{
    const auto* bytes = static_cast<const char*>(component.getData());
    const auto size = component.getSize();
    if (size < kTrailerBytes || std::string_view(bytes + size - kMarker.size(), kMarker.size()) != kMarker)
        return false;
    std::uint64_t privateSize = 0;
    std::memcpy(&privateSize, bytes + size - kMarker.size() - kWord, kWord);
    if (privateSize > size - kTrailerBytes)
        return false;
    text = juce::MemoryBlock(bytes, size - kTrailerBytes - privateSize);
    return true;
}

struct CraftedCase
{
    const char* name;
    const char* expected;
    juce::MemoryBlock component;
};

std::vector<CraftedCase> craftedCases(const juce::MemoryBlock& text)
{
    const auto length = static_cast<std::uint64_t>(text.getSize());
    const auto wholeLength = length + kTrailerBytes; // what the client subtracts the size from
    const std::string_view privateData = "sixteen bytes!!!";
    return {
        // The client subtracts the size field from the length; unchecked, the
        // difference wraps to the believed length.
        { "past-end", "unchanged", joined(text, trailer({}, wholeLength - kTrailerBytes - kBelievedLengthPastEnd)) },
        { "size-max", "unchanged", joined(text, trailer({}, std::numeric_limits<std::uint64_t>::max())) },
        { "size-one-past", "unchanged", joined(text, trailer({}, length + 1)) },
        // Every byte before the trailer counted as private data: nothing is left to load.
        { "size-everything", "unchanged", joined(text, trailer({}, length)) },
        { "size-exact", "loads", joined(text, trailer(privateData, privateData.size())) },
        { "no-trailer", "loads", text },
        { "trailer-alone", "unchanged", trailer({}, 0) },
        // The size field and the marker without the zero word in front.
        { "trailer-short", "unchanged", [] {
             const auto full = trailer({}, 0);
             return juce::MemoryBlock(static_cast<const char*>(full.getData()) + kWord, full.getSize() - kWord);
         }() },
    };
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: tvo-crafted-states <saved host state> <output folder>\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto savedFile = cwd.getChildFile(argv[1]);
    const auto folder = cwd.getChildFile(argv[2]);

    juce::MemoryBlock saved, text;
    if (! savedFile.loadFileAsData(saved) || ! stateTextOf(PluginHost::componentState(saved), text))
    {
        std::cerr << "tvo-crafted-states: no plug-in state in " << savedFile.getFullPathName() << "\n";
        return 1;
    }
    if (! folder.createDirectory())
    {
        std::cerr << "tvo-crafted-states: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& crafted : craftedCases(text))
    {
        const auto file = folder.getChildFile(juce::String(crafted.name) + ".state");
        const auto hostState = PluginHost::hostStateWithComponent(crafted.component);
        if (! file.replaceWithData(hostState.getData(), hostState.getSize()))
        {
            std::cerr << "tvo-crafted-states: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << crafted.expected << " " << file.getFullPathName() << "\n";
    }
    return 0;
}
