/*
 * Shows a loaded plug-in's editor in a bare top-level window on an X display and reads the window
 * back from the X server as an image. Meanwhile a background thread feeds a looping test signal
 * through the plug-in at real-time pace. runEditorSession creates the editor and starts
 * AudioThread. It runs the message loop for the set time inside a scope that owns EditorWindow,
 * and captures the pixels before that scope ends. The audio thread is stopped only after the
 * window is gone. Both threads reach the plug-in through the shared PluginHost. The only value
 * read back from the audio thread is its atomic block counter.
 */
#include "tools/host/EditorSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <bit>

namespace tvo::host
{
namespace
{
// A bare X server (no window manager) lacks atoms that JUCE names when it
// sets up a window; JUCE lets such requests fail quietly only in its own
// applications, so a host has to say so itself.
int ignoreXError(Display*, XErrorEvent*)
{
    // Returning 0 makes Xlib ignore the error and carry on, where its default handler would end
    // the process.
    return 0;
}

// The host's audio thread: the test signal, in a loop, block by block at the
// pace of the sample rate.
class AudioThread final : public juce::Thread
{
public:
    AudioThread(PluginHost& hostToDrive, const TestSignal& signal)
        : juce::Thread("tvo-host audio"), host(hostToDrive)
    {
        const auto& settings = host.renderSettings();
        // The loop holds one second of the signal: sampleRate samples per channel.
        loop.setSize(settings.mainChannels, static_cast<int>(settings.sampleRate));
        signal.fill(loop, settings.sampleRate);
    }

    ~AudioThread() override { stopThread(5000); }

    std::int64_t blocks() const noexcept { return processed.load(); }

    void run() override
    {
        const auto& settings = host.renderSettings();
        // Example: 512 samples at 48000 Hz gives a block time of 10.67 ms.
        const double blockMs = 1000.0 * settings.blockSize / settings.sampleRate;
        juce::AudioBuffer<float> block(loop.getNumChannels(), settings.blockSize);
        int position = 0;
        // The deadline is kept in absolute time and advanced by blockMs on each pass. The
        // whole-millisecond waits therefore do not add up to drift, and after a late block the
        // waits are skipped until the thread has caught up.
        auto due = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            // position wraps by the loop length, so the signal carries on seamlessly across block
            // boundaries.
            for (int i = 0; i < block.getNumSamples(); ++i, position = (position + 1) % loop.getNumSamples())
                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    block.setSample(channel, i, loop.getSample(channel, position));
            host.render(block);
            ++processed;

            due += blockMs;
            const auto early = due - juce::Time::getMillisecondCounterHiRes();
            if (early > 0.0)
                wait(static_cast<int>(early));
        }
    }

private:
    PluginHost& host;
    juce::AudioBuffer<float> loop;
    std::atomic<std::int64_t> processed { 0 };
};

// A top-level window around the plug-in's editor, following its size.
class EditorWindow final : public juce::Component
{
public:
    explicit EditorWindow(juce::AudioProcessorEditor* pluginEditor) : editor(pluginEditor)
    {
        // The window takes the editor's size. With addToDesktop(0) it gets no title bar or other
        // decorations.
        addAndMakeVisible(*editor);
        setSize(editor->getWidth(), editor->getHeight());
        addToDesktop(0);
        setVisible(true);
    }

    ~EditorWindow() override
    {
        // The plug-in's view goes before the window it sits in.
        removeChildComponent(editor.get());
        editor.reset();
    }

    juce::AudioProcessorEditor& content() noexcept { return *editor; }

    // Keeps the window matched to the editor whenever the editor resizes itself.
    void childBoundsChanged(juce::Component* child) override
    {
        if (child == editor.get())
            setSize(editor->getWidth(), editor->getHeight());
    }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

int shiftOf(unsigned long mask)
{
    // The index of the mask's lowest set bit: 0x00ff0000 gives 16.
    return mask == 0 ? 0 : std::countr_zero(mask);
}

// The window's pixels as the X server holds them, its child windows (the
// plug-in's own view) included.
juce::Image captureWindow(unsigned long window, int width, int height, juce::String& error)
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        error = "cannot open the display for the screenshot";
        return {};
    }
    // A round trip to the server before its pixels are read.
    XSync(display, False);
    auto* pixels = XGetImage(display, window, 0, 0, static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                             AllPlanes, ZPixmap);
    juce::Image image;
    if (pixels == nullptr)
        error = "the display returned no pixels for the editor window";
    else
    {
        image = juce::Image(juce::Image::RGB, width, height, false);
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            // Example: the pixel 0x123456 with the red mask 0xff0000 gives 0x12.
            return static_cast<juce::uint8>((pixel & mask) >> shiftOf(mask));
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto pixel = XGetPixel(pixels, x, y);
                image.setPixelAt(x, y,
                                 juce::Colour(channel(pixel, pixels->red_mask), channel(pixel, pixels->green_mask),
                                              channel(pixel, pixels->blue_mask)));
            }
        XDestroyImage(pixels);
    }
    XCloseDisplay(display);
    return image;
}
} // namespace

EditorSessionResult runEditorSession(PluginHost& host, const EditorSessionSettings& settings)
{
    EditorSessionResult result;
    auto& plugin = host.instance();
    if (! plugin.hasEditor())
    {
        result.error = "the plug-in has no editor";
        return result;
    }

    // The handler is installed before the editor creates its X window.
    XSetErrorHandler(ignoreXError);
    auto* pluginEditor = plugin.createEditorIfNeeded();
    if (pluginEditor == nullptr)
    {
        result.error = "the plug-in did not create its editor";
        return result;
    }

    AudioThread audio(host, settings.signal);
    // Audio starts before the window opens and keeps running while the message loop runs.
    audio.startThread(juce::Thread::Priority::high);
    {
        EditorWindow window(pluginEditor);
        result.opened = window.isShowing();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(juce::roundToInt(settings.seconds * 1000.0));

        result.width = window.content().getWidth();
        result.height = window.content().getHeight();
        // A peer exists only for a window on the desktop; its native handle is used as the X
        // window id.
        if (auto* peer = window.getPeer())
            result.screenshot = captureWindow(reinterpret_cast<unsigned long>(peer->getNativeHandle()), result.width,
                                              result.height, result.error);
    }
    // The thread is stopped after the window scope has closed, so audio keeps flowing while the
    // editor is destroyed. Its block count is read once the thread has finished.
    audio.stopThread(5000);
    result.blocksProcessed = audio.blocks();
    return result;
}

} // namespace tvo::host
