/*
 * Looks up the embedded pictures by name. Two parallel tables hold each resource's name and the
 * file it was made from. The getters find a name's index by full string comparison and use that
 * index to pick the bytes, the size or the filename.
 */
#include "assets/RerizeStripAssets.h"

#include <cstring>

namespace RerizeStripAssets
{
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

namespace
{
int indexOfName(const char* resourceNameUTF8)
{
    // With -1 both getters return null, and getNamedResource reports a size of 0.
    if (resourceNameUTF8 == nullptr)
        return -1;
    // This is a linear search; only a name equal in full to a listed one matches.
    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp(namedResourceList[i], resourceNameUTF8) == 0)
            return i;
    return -1;
}
} // namespace

// Names are compared in full: a name that merely shares a resource's hash is
// not that resource.
const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes)
{
    // The data and size tables follow the order of namedResourceList, so one index from
    // indexOfName selects from all of them.
    const char* const data[namedResourceListSize] { solvariklogo_png, RerizeStripInterfaceReference_png,
                                                    RerizeStripFooterGalaxy_jpeg };
    const int sizes[namedResourceListSize] { solvariklogo_pngSize, RerizeStripInterfaceReference_pngSize,
                                             RerizeStripFooterGalaxy_jpegSize };
    const auto index = indexOfName(resourceNameUTF8);
    // The size is written on every call, so a failed lookup never leaves an old value behind.
    dataSizeInBytes = index < 0 ? 0 : sizes[index];
    return index < 0 ? nullptr : data[index];
}

const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8)
{
    const auto index = indexOfName(resourceNameUTF8);
    return index < 0 ? nullptr : originalFilenames[index];
}

} // namespace RerizeStripAssets
