#pragma once

#include "tools/host/PluginHost.h"
#include "tools/host/TestSignal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace tvo::host
{

struct EditorSessionSettings
{
    double seconds = 3.0;   // how long the window stays open
    TestSignal signal;      // played through the plug-in, in a loop, meanwhile
};

struct EditorSessionResult
{
    bool opened = false;
    int width = 0;
    int height = 0;
    std::int64_t blocksProcessed = 0;
    juce::Image screenshot; // the window's pixels just before it closed
    juce::String error;
};

// Opens the plug-in's own editor in a window on the display (an X server;
// Xvfb will do), runs the message loop for a while as a host's UI thread
// would, with audio going through the plug-in on a thread of its own at real
// time, then takes the window's pixels from the display and closes it. Call it
// on the message thread of a prepared host.
EditorSessionResult runEditorSession(PluginHost& host, const EditorSessionSettings& settings);

} // namespace tvo::host
