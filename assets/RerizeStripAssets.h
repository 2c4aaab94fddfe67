#pragma once

// The editor's embedded pictures, each a named byte array with its size, and
// their lookup by resource name. The arrays are made at build time from the
// committed files beside this header (see CMakeLists.txt).

namespace RerizeStripAssets
{

extern const char solvariklogo_png[];
extern const int solvariklogo_pngSize;

extern const char RerizeStripInterfaceReference_png[];
extern const int RerizeStripInterfaceReference_pngSize;

extern const char RerizeStripFooterGalaxy_jpeg[];
extern const int RerizeStripFooterGalaxy_jpegSize;

inline constexpr int namedResourceListSize = 3;

// The resource names, and at the same positions the files they were made from.
extern const char* const namedResourceList[namedResourceListSize];
extern const char* const originalFilenames[namedResourceListSize];

// The bytes of the resource with this name and, in dataSizeInBytes, their
// count; null and 0 for a null, empty or unknown name.
const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes);

// The file a resource was made from; null for a name that is not a resource.
const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8);

} // namespace RerizeStripAssets
