/*
 * A caption label above a combo box that lists a choice parameter's value strings. A
 * ComboBoxAttachment keeps the box's selection and the parameter in step.
 */
#include "plugin/editor/widgets/ChoiceControl.h"

#include "plugin/editor/widgets/ControlSetup.h"

#include <algorithm>

namespace tvo::plugin
{
namespace
{
constexpr int captionHeight = 16;
constexpr int comboBoxHeight = 28;
} // namespace

ChoiceControl::ChoiceControl(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                             const juce::String& title, juce::Colour colour, const juce::String& componentId)
{
    controls::setUpCaption(caption, title, colour, 10.5f, juce::Justification::centredLeft);
    addAndMakeVisible(caption);

    // Item IDs start at 1 because ComboBox uses 0 for no selection. If no parameter has this ID,
    // the list stays empty.
    if (const auto* parameter = tree.getParameter(parameterId))
        comboBox.addItemList(parameter->getAllValueStrings(), 1);
    controls::setUpAccessibleWidget(comboBox, title, "Select");

    controls::shareComponentId(*this, comboBox, componentId);

    addAndMakeVisible(comboBox);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(tree, parameterId, comboBox);
}

ChoiceControl::~ChoiceControl() = default;

void ChoiceControl::resized()
{
    auto area = getLocalBounds();
    // The caption gets 16 px and the box 28 px from the top, each clipped to the height left over.
    // A short control loses box height first, and any extra height stays empty below.
    caption.setBounds(area.removeFromTop(std::min(captionHeight, area.getHeight())));
    comboBox.setBounds(area.removeFromTop(std::min(comboBoxHeight, area.getHeight())));
}

} // namespace tvo::plugin
