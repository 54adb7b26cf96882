/*
 * Implements the test host's side of an embedded editor: one top-level X11 window that serves as
 * the plug-in's IPlugFrame and as its Linux IRunLoop, plus reading the window's pixels back. The
 * plug-in hands over file descriptors and timers through the register methods; they sit in two
 * vectors that only pump() reads, so nothing the plug-in registers runs unless the test calls
 * pump(). resizeView() is the plug-in's way to grow or shrink the window, and capture(), size()
 * and childWindows() let the test check what the server shows. Pointer input goes through XTest,
 * so it reaches the plug-in's own window from the server.
 */
#include "X11HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace vst3host
{

using namespace Steinberg;

std::uint32_t Screenshot::pixel (int x, int y) const
{
    // Pixels are packed three bytes each, row after row: with width 4, pixel (1, 2) starts at byte
    // (2 * 4 + 1) * 3 = 27. The result is 0xRRGGBB.
    const auto i = (static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)) * 3;
    return (std::uint32_t (rgb[i]) << 16) | (std::uint32_t (rgb[i + 1]) << 8) | rgb[i + 2];
}

bool Screenshot::writePng (const std::string& path) const
{
    // capture() returns a 0 by 0 shot when it fails; no file is written for it.
    if (width <= 0 || height <= 0)
        return false;

    // The deleter closes the file on every return, the longjmp path included.
    std::unique_ptr<std::FILE, int (*) (std::FILE*)> file (std::fopen (path.c_str(), "wb"), &std::fclose);

    if (file == nullptr)
        return false;

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // info is only made when png was, so one null check covers both failures.
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;

    if (info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        return false;
    }

    // libpng reports its errors by longjmp; nothing with a destructor lives between here and there.
    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return false;
    }

    png_init_io (png, file.get());
    png_set_IHDR (png, info, static_cast<png_uint_32> (width), static_cast<png_uint_32> (height), 8,
                  PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level (png, 9);
    png_write_info (png, info);

    // Each row is width * 3 bytes of the packed buffer.
    for (int y = 0; y < height; ++y)
        png_write_row (png, rgb.data() + static_cast<size_t> (y) * static_cast<size_t> (width) * 3);

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return true;
}

//==============================================================================
namespace
{
    // Xlib's default handler ends the process on any error, and a plug-in in a host installs
    // none of its own. Hosts set a handler that carries on; so does this one.
    int carryOnAfterXError (::Display*, XErrorEvent* event)
    {
        std::fprintf (stderr, "X error %d (request %d.%d)\n", event->error_code, event->request_code,
                      event->minor_code);
        return 0;
    }
}

X11HostWindow::X11HostWindow (int width, int height)
{
    // The handler is process-wide and is set before the display opens, so the setup requests below
    // are covered too.
    XSetErrorHandler (carryOnAfterXError);
    display = XOpenDisplay (nullptr);

    // With no display, window stays 0 and isOpen() reports false.
    if (display == nullptr)
        return;

    const auto screen = DefaultScreen (display);
    window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0,
                                  static_cast<unsigned> (width), static_cast<unsigned> (height), 0,
                                  BlackPixel (display, screen), BlackPixel (display, screen));
    XStoreName (display, window, "Brelvatik test host");
    // StructureNotifyMask delivers the MapNotify awaited below.
    XSelectInput (display, window, StructureNotifyMask | ExposureMask);
    XMapWindow (display, window);

    // Wait until the server has mapped it, so that the plug-in embeds into a visible window.
    for (XEvent event;;)
    {
        XNextEvent (display, &event);

        if (event.type == MapNotify && event.xmap.window == window)
            break;
    }
}

X11HostWindow::~X11HostWindow()
{
    if (display == nullptr)
        return;

    if (window != 0)
        XDestroyWindow (display, window);

    XCloseDisplay (display);
}

tresult PLUGIN_API X11HostWindow::queryInterface (const TUID queried, void** obj)
{
    // Both bases derive from FUnknown, so FUnknown is handed out through the IPlugFrame path to
    // pick one unambiguous pointer.
    QUERY_INTERFACE (queried, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE (queried, obj, IPlugFrame::iid, IPlugFrame)
    QUERY_INTERFACE (queried, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
    *obj = nullptr;
    return kNoInterface;
}

// The host's own events are read and dropped, so the connection has no unread data and the poll in
// pump() waits instead of waking at once.
void X11HostWindow::drainOwnEvents()
{
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
    }
}

void X11HostWindow::pump (std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;

    for (;;)
    {
        // Sends any requests still buffered before waiting, so the server acts on them during this
        // pass.
        XFlush (display);
        drainOwnEvents();

        const auto now = Clock::now();

        // The deadline is checked after the flush and drain, so even a zero duration does one
        // flush and drain.
        if (now >= end)
            return;

        auto wakeUp = end;

        // Sleeps until the earliest timer or the end: with 200 ms left and a timer due in 30 ms,
        // the poll waits 30 ms.
        for (const auto& t : timers)
            wakeUp = std::min (wakeUp, t.due);

        std::vector<pollfd> fds;

        for (const auto& d : descriptors)
            fds.push_back ({ d.fd, POLLIN, 0 });

        // The display's own connection is polled so that the host's events also end the wait.
        fds.push_back ({ ConnectionNumber (display), POLLIN, 0 });

        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds> (wakeUp - now).count();
        // An overdue timer gives a negative timeout; it is raised to 0 so that poll returns at
        // once.
        const auto ready = poll (fds.data(), fds.size(), static_cast<int> (std::max<long long> (timeout, 0)));

        if (ready > 0)
        {
            for (const auto& p : fds)
            {
                if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;

                // A handler may (un)register descriptors while it runs: look it up afresh and
                // keep it alive for the call.
                const auto d = std::find_if (descriptors.begin(), descriptors.end(),
                                             [&p] (const Descriptor& x) { return x.fd == p.fd; });

                if (d != descriptors.end())
                {
                    // The copied IPtr keeps the handler alive even if it unregisters itself during
                    // the call.
                    const auto handler = d->handler;
                    handler->onFDIsSet (p.fd);
                }
            }
        }

        // An index rather than an iterator, because onTimer may register or unregister timers and
        // so reallocate the vector.
        for (size_t i = 0; i < timers.size(); ++i)
        {
            if (Clock::now() < timers[i].due)
                continue;

            // The next due time counts from now, not from the old due time, so a late pass fires a
            // timer once instead of catching up.
            timers[i].due = Clock::now() + timers[i].interval;
            const auto handler = timers[i].handler;
            handler->onTimer();
        }
    }
}

Screenshot X11HostWindow::capture()
{
    // Waits until the server has finished all requests sent so far, so the image shows the latest
    // drawing.
    XSync (display, False);

    Screenshot shot;
    const auto r = size();
    shot.width = r.getWidth();
    shot.height = r.getHeight();

    auto* image = XGetImage (display, window, 0, 0, static_cast<unsigned> (shot.width),
                             static_cast<unsigned> (shot.height), AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    // Scales a masked channel to 0–255. For the 16-bit mask 0xF800 the shift is 11 and bits is 31,
    // so a full channel gives 31 * 255 / 31 = 255.
    const auto channel = [] (unsigned long value, unsigned long mask)
    {
        if (mask == 0)
            return std::uint8_t (0);

        int shift = 0;

        while (((mask >> shift) & 1) == 0)
            ++shift;

        const auto bits = mask >> shift;
        return static_cast<std::uint8_t> (((value & mask) >> shift) * 255 / bits);
    };

    shot.rgb.reserve (static_cast<size_t> (shot.width) * static_cast<size_t> (shot.height) * 3);

    for (int y = 0; y < shot.height; ++y)
    {
        for (int x = 0; x < shot.width; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            shot.rgb.push_back (channel (p, image->red_mask));
            shot.rgb.push_back (channel (p, image->green_mask));
            shot.rgb.push_back (channel (p, image->blue_mask));
        }
    }

    XDestroyImage (image);
    return shot;
}

void X11HostWindow::resizeWindow (int width, int height)
{
    XResizeWindow (display, window, static_cast<unsigned> (width), static_cast<unsigned> (height));
    XSync (display, False);
}

ViewRect X11HostWindow::size()
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    // The window's position is dropped; the rectangle always starts at 0, 0.
    return { 0, 0, attributes.width, attributes.height };
}

std::vector<ViewRect> X11HostWindow::childWindows()
{
    std::vector<ViewRect> found;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;

    // Sync first, so that windows the plug-in has just created or destroyed are reflected in the
    // tree.
    XSync (display, False);

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        // Only viewable children count, so a child that is created but unmapped is left out.
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            found.push_back ({ attributes.x, attributes.y, attributes.x + attributes.width,
                               attributes.y + attributes.height });
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

void X11HostWindow::moveTo (int x, int y)
{
    // The window sits at the screen's top-left corner, so its points are screen points.
    XTestFakeMotionEvent (display, DefaultScreen (display), x, y, CurrentTime);
    XFlush (display);
}

void X11HostWindow::fakeButton (int x, int y, bool press)
{
    moveTo (x, y);
    // Button 1 is the left button; moveTo comes first so the press or release lands at the given
    // point.
    XTestFakeButtonEvent (display, 1, press ? True : False, CurrentTime);
    XFlush (display);
}

void X11HostWindow::pressAt (int x, int y)   { fakeButton (x, y, true); }
void X11HostWindow::releaseAt (int x, int y) { fakeButton (x, y, false); }

//==============================================================================
tresult PLUGIN_API X11HostWindow::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    // The request is recorded before the window changes, then confirmed to the view with the same
    // rectangle, whose onSize result is returned.
    ++resizeRequestCount;
    lastRequest = *newSize;

    resizeWindow (newSize->getWidth(), newSize->getHeight());
    return view->onSize (newSize);
}

tresult PLUGIN_API X11HostWindow::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // The IPtr holds a reference until unregistering. One handler may register several
    // descriptors; unregistering removes every entry for it.
    descriptors.push_back ({ fd, IPtr<Linux::IEventHandler> (handler) });
    return kResultTrue;
}

tresult PLUGIN_API X11HostWindow::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const auto before = descriptors.size();
    descriptors.erase (std::remove_if (descriptors.begin(), descriptors.end(),
                                       [handler] (const Descriptor& d) { return d.handler.get() == handler; }),
                       descriptors.end());
    // kResultFalse when the handler had nothing registered.
    return descriptors.size() != before ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API X11HostWindow::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused; otherwise such a timer would be due on every pass.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const std::chrono::milliseconds interval (milliseconds);
    // The first firing comes one interval after registration, not at once.
    timers.push_back ({ IPtr<Linux::ITimerHandler> (handler), interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API X11HostWindow::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [handler] (const Timer& t) { return t.handler.get() == handler; }),
                  timers.end());
    return timers.size() != before ? kResultTrue : kResultFalse;
}

} // namespace vst3host
