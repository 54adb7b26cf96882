#pragma once

// A host's editor window on Linux: a top-level X11 window of the test's own, the IPlugFrame the
// plug-in's view talks to, and the Linux IRunLoop through which the plug-in hands its file
// descriptors and timers to the host. The test drives the loop by calling pump().

#include "HostObjects.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Xlib's Display; its header stays out of here (its macros clash with GoogleTest).
struct _XDisplay;

namespace vst3host
{

/** Pixels read back from the server, 8-bit RGB, row by row. */
struct Screenshot
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    std::uint32_t pixel (int x, int y) const;

    /** Writes an 8-bit RGB PNG; false if the file could not be written. */
    bool writePng (const std::string& path) const;
};

class X11HostWindow : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    /** Opens the display named by $DISPLAY and maps a window of this size at the screen's
        top-left corner. isOpen() tells whether that worked. */
    X11HostWindow (int width, int height);
    virtual ~X11HostWindow();

    bool isOpen() const { return display != nullptr && window != 0; }

    /** The window ID, as attached() takes it for kPlatformTypeX11EmbedWindowID. */
    void* parentHandle() const { return reinterpret_cast<void*> (window); }

    /** Resizes the window, as the host does when the user drags its border. */
    void resizeWindow (int width, int height);

    /** Runs the host's loop for this long: dispatches readable descriptors to their handlers
        and fires due timers. */
    void pump (std::chrono::milliseconds duration);

    /** The window's pixels, the embedded editor's included. */
    Screenshot capture();

    /** The window's size as the server has it. */
    Steinberg::ViewRect size();

    /** The mapped child windows (the plug-in's), with their sizes. */
    std::vector<Steinberg::ViewRect> childWindows();

    /** Moves the server's pointer to a point of the window and presses, moves or releases the
        left button there (XTest: the events reach the plug-in as a real user's would). */
    void pressAt (int x, int y);
    void moveTo (int x, int y);
    void releaseAt (int x, int y);

    int resizeRequests() const { return resizeRequestCount; }
    Steinberg::ViewRect lastRequestedSize() const { return lastRequest; }
    size_t registeredDescriptorCount() const { return descriptors.size(); }
    size_t registeredTimerCount() const { return timers.size(); }

    // IPlugFrame: the view asks for a new size; the host resizes its window and confirms it
    // with onSize, as hosts do.
    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    // IRunLoop
    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                             Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                      Steinberg::Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    VST3HOST_REFERENCE_COUNTED

private:
    using Clock = std::chrono::steady_clock;

    struct Descriptor
    {
        int fd;
        IPtr<Steinberg::Linux::IEventHandler> handler;
    };

    struct Timer
    {
        IPtr<Steinberg::Linux::ITimerHandler> handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    void fakeButton (int x, int y, bool press);
    void drainOwnEvents();

    ::_XDisplay* display = nullptr;
    unsigned long window = 0;   // an Xlib Window
    std::vector<Descriptor> descriptors;
    std::vector<Timer> timers;
    int resizeRequestCount = 0;
    Steinberg::ViewRect lastRequest {};
};

} // namespace vst3host
