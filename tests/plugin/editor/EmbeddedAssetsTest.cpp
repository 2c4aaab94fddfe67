/*
 * Checks the image data generated into RerizeStripAssets against a table of expected symbol names,
 * data pointers, sizes, source filenames and pixel sizes. Raw headers are parsed by hand, reading
 * bit depth and colour type from each PNG's IHDR and the component count from the JPEG's SOF0.
 * JUCE then decodes each image to confirm its size and pixel format. Further tests check the
 * logo's alpha, the name and filename lists, and that name lookups accept only exact, whole names,
 * including null and a name built to share a hash.
 */
#include "assets/RerizeStripAssets.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{

struct Resource
{
    const char* name;
    const char* data;
    int size;
    const char* originalFilename;
    int width, height;
};

// The order must match the generated namedResourceList, which is compared index by index. The
// decode test also picks the logo, interface and footer by position 0, 1 and 2.
const Resource resources[] {
    { "solvariklogo_png", RerizeStripAssets::solvariklogo_png, RerizeStripAssets::solvariklogo_pngSize, "solvarik-logo.png", 2172,
      724 },
    { "RerizeStripInterfaceReference_png", RerizeStripAssets::RerizeStripInterfaceReference_png,
      RerizeStripAssets::RerizeStripInterfaceReference_pngSize, "Rerize-Zuzuz-Interface-Reference.png", 1672, 941 },
    { "RerizeStripFooterGalaxy_jpeg", RerizeStripAssets::RerizeStripFooterGalaxy_jpeg,
      RerizeStripAssets::RerizeStripFooterGalaxy_jpegSize, "Rerize-Zuzuz-Footer-Galaxy.jpeg", 525, 350 },
};

std::uint8_t byteAt(const Resource& r, int index)
{
    // The cast makes bytes 0x80 and above read as 128–255 instead of negative signed chars. There
    // is no bounds check against r.size.
    return static_cast<std::uint8_t>(r.data[index]);
}

// PNG: the IHDR chunk follows the 8-byte signature; bit depth and colour type
// sit at offsets 24 and 25 (colour type 2 is RGB, 6 is RGBA).
struct PngHeader
{
    int bitDepth, colourType;
};

PngHeader pngHeader(const Resource& r)
{
    const unsigned char signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    EXPECT_EQ(std::memcmp(r.data, signature, sizeof signature), 0) << r.name;
    // The chunk type occupies bytes 12–15, after the signature (0–7) and the 4-byte chunk length
    // (8–11).
    EXPECT_EQ(std::memcmp(r.data + 12, "IHDR", 4), 0) << r.name;
    // IHDR data starts at byte 16 with width (4 bytes) and height (4 bytes), so bit depth lands at
    // 16 + 8 = 24 and colour type at 25.
    return { byteAt(r, 24), byteAt(r, 25) };
}

// JPEG: the frame header that follows SOF0 (0xFFC0, baseline) gives the
// component count after length, precision, height and width.
int baselineJpegComponents(const Resource& r)
{
    // Starts at 2, past the start-of-image marker. Each segment is 0xFF, a marker byte, then a
    // big-endian length that counts itself but not the two marker bytes. The loop stops before
    // byte i + 9 would fall outside the data.
    for (int i = 2; i + 9 < r.size;)
    {
        // Any byte other than 0xFF where a marker should start means the walk is out of step, so
        // it gives up.
        if (byteAt(r, i) != 0xff)
            return -1;
        const auto marker = byteAt(r, i + 1);
        // After the SOF0 marker come length (2 bytes), precision (1), height (2) and width (2), so
        // the component count sits at i + 2 + 2 + 1 + 2 + 2 = i + 9.
        if (marker == 0xc0)
            return byteAt(r, i + 9);
        // 0xC4 (Huffman tables), 0xC8 and 0xCC (arithmetic conditioning) fall in this range but
        // are not frame headers, so they are stepped over like any other segment.
        if (marker >= 0xc1 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return -1; // another frame type: not baseline
        i += 2 + (byteAt(r, i + 2) << 8) + byteAt(r, i + 3);
    }
    // Returns -1 when the data ends before a SOF0 is found.
    return -1;
}

TEST(EmbeddedAssets, EachPictureDecodesToItsSizeAndFormat)
{
    // Held for the whole test so image loading runs with JUCE's GUI side initialised.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto& logo = resources[0];
    const auto& interface = resources[1];
    const auto& footer = resources[2];

    const auto logoHeader = pngHeader(logo);
    EXPECT_EQ(logoHeader.bitDepth, 8);
    EXPECT_EQ(logoHeader.colourType, 6);
    const auto interfaceHeader = pngHeader(interface);
    EXPECT_EQ(interfaceHeader.bitDepth, 8);
    EXPECT_EQ(interfaceHeader.colourType, 2);
    EXPECT_EQ(baselineJpegComponents(footer), 3);

    // In the order of resources: the RGBA logo (colour type 6) decodes as ARGB, and both the RGB
    // interface image and the three-component JPEG decode as RGB.
    const juce::Image::PixelFormat decodedFormats[] { juce::Image::ARGB, juce::Image::RGB, juce::Image::RGB };
    for (size_t i = 0; i < std::size(resources); ++i)
    {
        const auto& r = resources[i];
        // The size is checked before it is cast to size_t for loadFrom.
        ASSERT_GT(r.size, 0) << r.name;
        const auto image = juce::ImageFileFormat::loadFrom(r.data, static_cast<size_t>(r.size));
        ASSERT_TRUE(image.isValid()) << r.name;
        EXPECT_EQ(image.getWidth(), r.width) << r.name;
        EXPECT_EQ(image.getHeight(), r.height) << r.name;
        EXPECT_EQ(image.getFormat(), decodedFormats[i]) << r.name;
    }
}

TEST(EmbeddedAssets, LogoIsTransparentAroundItsMarks)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto& logo = resources[0];
    const auto image = juce::ImageFileFormat::loadFrom(logo.data, static_cast<size_t>(logo.size));
    ASSERT_TRUE(image.isValid());

    int transparent = 0, opaque = 0;
    // Samples every fourth pixel on both axes; for the 2172 x 724 logo that is 543 x 181 = 98,283
    // samples. Partly transparent pixels count in neither tally.
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
        {
            const auto alpha = image.getPixelAt(x, y).getAlpha();
            transparent += alpha == 0 ? 1 : 0;
            opaque += alpha == 255 ? 1 : 0;
        }
    // Both opposite corners must be fully clear, and the later checks require more clear samples
    // than solid ones but at least one solid sample.
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(image.getWidth() - 1, image.getHeight() - 1).getAlpha(), 0);
    EXPECT_GT(transparent, opaque);
    EXPECT_GT(opaque, 0);
}

TEST(EmbeddedAssets, ListsNameEachResourceAndTheFileItCameFrom)
{
    ASSERT_EQ(RerizeStripAssets::namedResourceListSize, 3);
    for (int i = 0; i < RerizeStripAssets::namedResourceListSize; ++i)
    {
        EXPECT_STREQ(RerizeStripAssets::namedResourceList[i], resources[i].name);
        EXPECT_STREQ(RerizeStripAssets::originalFilenames[i], resources[i].originalFilename);
    }
}

TEST(EmbeddedAssets, LookupByNameFindsExactlyTheResources)
{
    for (const auto& r : resources)
    {
        int size = -1;
        // Pointer equality: the lookup must hand back the very buffer the symbol names, not a
        // copy.
        EXPECT_EQ(RerizeStripAssets::getNamedResource(r.name, size), r.data) << r.name;
        EXPECT_EQ(size, r.size) << r.name;
        EXPECT_STREQ(RerizeStripAssets::getNamedResourceOriginalFilename(r.name), r.originalFilename) << r.name;
    }

    // The names cover null, empty, a truncated name, the wrong case, the original filename, a
    // trailing space, and another identifier. Each must yield null, with size set to 0.
    const char* const unknownNames[] { nullptr, "", "solvariklogo", "SOLVARIKLOGO_PNG", "solvarik-logo.png",
                                       "RerizeStripInterfaceReference_png ", "BinaryData" };
    for (const auto* name : unknownNames)
    {
        const std::string label = name == nullptr ? "null" : name;
        int size = -1;
        EXPECT_EQ(RerizeStripAssets::getNamedResource(name, size), nullptr) << label;
        EXPECT_EQ(size, 0) << label;
        EXPECT_EQ(RerizeStripAssets::getNamedResourceOriginalFilename(name), nullptr) << label;
    }
}

TEST(EmbeddedAssets, ANameSharingAResourcesHashIsNotThatResource)
{
    // 'k','l' and 'l','M' add up to the same 31-hash as JUCE's binary data
    // computes it; lookups compare the whole name.
    const char* collidingName = "solvarilMogo_png";
    // Preset to -1 so the test can see the lookup reset it to 0 on a miss.
    int size = -1;
    EXPECT_EQ(RerizeStripAssets::getNamedResource(collidingName, size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(RerizeStripAssets::getNamedResourceOriginalFilename(collidingName), nullptr);
}

} // namespace
