#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace tvo::plugin::test
{

// An empty top-level window, for tests that need a native peer (accessibility
// handlers exist only below one). A bare X server without a window manager
// lacks some atoms JUCE names when it creates a window; hosts install an X
// error handler that lets such requests fail quietly, and so does this.
class DesktopWindow : public juce::Component
{
public:
    DesktopWindow(int width, int height)
    {
        toleratePropertyErrors();
        setSize(width, height);
        addToDesktop(0);
    }

    // Also needed before anything else opens a window of its own (a slider's
    // value pop-up, say).
    static void toleratePropertyErrors()
    {
        using ErrorHandler = int (*)(void* display, void* event);
        using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
        if (void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
            if (auto* setHandler = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler")))
                setHandler([](void*, void*) { return 0; });
    }
};

} // namespace tvo::plugin::test
