#include "assets/RerizeStripAssets.h"

#include <cstdint>
#include <cstring>

namespace RerizeStripAssets
{
namespace
{

// The resource-name hash JUCE's binary data uses: h = 31 h + c over the
// name's bytes taken as signed chars, in 32-bit arithmetic.
constexpr std::uint32_t nameHash(const char* name)
{
    std::uint32_t hash = 0;
    for (; *name != 0; ++name)
        hash = 31u * hash + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*name)));
    return hash;
}

} // namespace

const char* const namedResourceList[namedResourceListSize] {
    "solvariklogo_png",
    "RerizeStripInterfaceReference_png",
    "RerizeStripFooterGalaxy_jpeg",
};

const char* const originalFilenames[namedResourceListSize] {
    "solvarik-logo.png",
    "Rerize-Zuzuz-Interface-Reference.png",
    "Rerize-Zuzuz-Footer-Galaxy.jpeg",
};

const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes)
{
    dataSizeInBytes = 0;
    if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0)
        return nullptr;

    // Matched by hash alone, as JUCE's binary data does.
    switch (nameHash(resourceNameUTF8))
    {
        case nameHash("solvariklogo_png"):
            dataSizeInBytes = solvariklogo_pngSize;
            return solvariklogo_png;
        case nameHash("RerizeStripInterfaceReference_png"):
            dataSizeInBytes = RerizeStripInterfaceReference_pngSize;
            return RerizeStripInterfaceReference_png;
        case nameHash("RerizeStripFooterGalaxy_jpeg"):
            dataSizeInBytes = RerizeStripFooterGalaxy_jpegSize;
            return RerizeStripFooterGalaxy_jpeg;
        default:
            return nullptr;
    }
}

const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8)
{
    if (resourceNameUTF8 == nullptr)
        return nullptr;
    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp(namedResourceList[i], resourceNameUTF8) == 0)
            return originalFilenames[i];
    return nullptr;
}

} // namespace RerizeStripAssets
