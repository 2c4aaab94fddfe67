#pragma once

#include "tests/plugin/DesktopWindow.h"
#include "tests/plugin/MouseEvents.h"

#include "plugin/editor/PluginEditor.h"
#include "plugin/processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace juce
{
// JUCE's own step of its message loop (Linux): dispatches what is pending and
// returns false when nothing was.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace tvo::plugin::test
{

// Runs the message loop for a while, so that timers fire and asynchronous
// updates arrive.
inline void runMessageLoop(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// The first component with this identifier, searching depth-first from the
// root (a control comes before the widget it owns).
inline juce::Component* findById(juce::Component& root, const juce::String& componentId)
{
    if (root.getComponentID() == componentId)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById(*child, componentId))
            return found;
    return nullptr;
}

template <typename Type>
Type& byId(juce::Component& root, const juce::String& componentId)
{
    auto* found = dynamic_cast<Type*>(findById(root, componentId));
    if (found == nullptr)
        throw std::runtime_error("no component " + componentId.toStdString() + " of the expected type");
    return *found;
}

template <typename Type>
void collect(juce::Component& root, std::vector<Type*>& found)
{
    if (auto* match = dynamic_cast<Type*>(&root))
        found.push_back(match);
    for (auto* child : root.getChildren())
        collect(*child, found);
}

template <typename Type>
std::vector<Type*> allOf(juce::Component& root)
{
    std::vector<Type*> found;
    collect(root, found);
    return found;
}

inline void clickId(juce::Component& root, const juce::String& componentId)
{
    click(byId<juce::Button>(root, componentId));
}

// A real processor with its editor, as the plug-in builds them.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DesktopWindow::toleratePropertyErrors();
        editor = std::make_unique<PluginEditor>(processor);
    }

    // Puts the editor in a window on the desktop: only there is it showing,
    // and only then does its refresh timer do anything.
    void showOnDesktop()
    {
        window = std::make_unique<DesktopWindow>(editor->getWidth(), editor->getHeight());
        window->addAndMakeVisible(*editor);
        window->setVisible(true);
    }

    juce::Component& find(const juce::String& componentId) { return byId<juce::Component>(*editor, componentId); }
    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        for (auto* candidate : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(candidate); ranged && ranged->paramID == id)
                return *ranged;
        throw std::runtime_error("no parameter " + id.toStdString());
    }
    // The parameter's value in its own unit.
    float raw(const juce::String& id)
    {
        auto& target = parameter(id);
        return target.convertFrom0to1(target.getValue());
    }
    // Sets a parameter in its own unit, as the host would.
    void setFromHost(const juce::String& id, float value)
    {
        auto& target = parameter(id);
        target.setValueNotifyingHost(target.convertTo0to1(value));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PluginEditor> editor;
};

// The editor as it is built when the interface artwork does not decode.
class ConsoleEditorTest : public ::testing::Test
{
protected:
    static EditorPictures withoutArtwork()
    {
        auto pictures = EditorPictures::decodeEmbedded();
        pictures.interfaceArtwork = {};
        return pictures;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    PluginEditor editor { processor, withoutArtwork() };
};

} // namespace tvo::plugin::test
