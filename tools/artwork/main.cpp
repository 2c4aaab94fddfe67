// tvo-artwork: paints the editor's three pictures and writes them under the
// names the plug-in embeds.
//
//   tvo-artwork <output-directory>

#include "tools/artwork/FooterPicture.h"
#include "tools/artwork/InterfaceArtwork.h"
#include "tools/artwork/LogoArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

bool write(const juce::Image& image, juce::ImageFileFormat& format, const juce::File& file)
{
    // A JUCE FileOutputStream on an existing file writes at its end, so the old file is removed
    // first to replace it rather than append to it.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    // On failure the path is reported on stderr and false is returned; the stream may already have
    // created the file.
    if (! stream.openedOk() || ! format.writeImageToStream(image, stream))
    {
        std::cerr << "tvo-artwork: cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")" << std::endl;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tvo-artwork <output-directory>" << std::endl;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is resolved against the working directory; getChildFile returns an
    // absolute path unchanged.
    const juce::File directory { juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1])) };
    // createDirectory also succeeds when the directory already exists.
    if (! directory.createDirectory())
    {
        std::cerr << "tvo-artwork: cannot create " << directory.getFullPathName() << std::endl;
        return 1;
    }

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.9f);
    // The && chain stops at the first failed write, so later pictures are not written and the tool
    // exits with 1. Wrong usage exits with 2.
    const auto ok = write(tvo::artwork::drawInterfaceArtwork(), png, directory.getChildFile("Rerize-Zuzuz-Interface-Reference.png"))
                    && write(tvo::artwork::drawLogo(), png, directory.getChildFile("solvarik-logo.png"))
                    && write(tvo::artwork::drawFooterPicture(), jpeg, directory.getChildFile("Rerize-Zuzuz-Footer-Galaxy.jpeg"));
    return ok ? 0 : 1;
}
