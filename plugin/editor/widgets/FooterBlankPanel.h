#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// The footer picture in a rounded frame: scaled to the panel's width and
// centred vertically. A picture that failed to decode leaves only the frame.
class FooterBlankPanel : public juce::Component
{
public:
    // Component properties that describe the picture to inspecting tools.
    static constexpr const char* imageLoadedProperty = "background-image-loaded";
    static constexpr const char* imageModeProperty = "background-image-mode";
    static constexpr const char* imageOpacityProperty = "background-image-opacity";

    explicit FooterBlankPanel(const juce::Image& picture);
    ~FooterBlankPanel() override;

    const juce::Image& getPicture() const noexcept { return picture; }

    void paint(juce::Graphics& g) override;

private:
    const juce::Image picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FooterBlankPanel)
};

} // namespace tvo::plugin
