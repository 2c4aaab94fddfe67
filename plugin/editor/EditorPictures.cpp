/*
 * Decodes the three embedded image arrays into an EditorPictures value, in the order interface
 * artwork, logo, footer; a picture that fails to decode becomes an invalid juce::Image instead of
 * raising an error.
 */
#include "plugin/editor/EditorPictures.h"

#include "assets/RerizeStripAssets.h"

namespace tvo::plugin
{
namespace
{
juce::Image decode(const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}
} // namespace

EditorPictures EditorPictures::decodeEmbedded()
{
    using namespace RerizeStripAssets;
    return { decode(RerizeStripInterfaceReference_png, RerizeStripInterfaceReference_pngSize),
             decode(solvariklogo_png, solvariklogo_pngSize),
             decode(RerizeStripFooterGalaxy_jpeg, RerizeStripFooterGalaxy_jpegSize) };
}

} // namespace tvo::plugin
