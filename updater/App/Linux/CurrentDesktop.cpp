#include "CurrentDesktop.h"

#include <cstdint>
#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
// The value of _NET_WM_DESKTOP for a window that shows on every desktop.
const unsigned long everyDesktop = 0xFFFFFFFFul;

bool readCardinal(Display* display, Window window, const char* property, unsigned long& value)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    const bool read =
        XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1, False, XA_CARDINAL,
                           &actualType, &format, &count, &remaining, &data) == Success &&
        data != nullptr && format == 32 && count == 1;

    if (read)
        value = *reinterpret_cast<unsigned long*>(data);

    if (data != nullptr)
        XFree(data);

    return read;
}

bool askToMove(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    unsigned long current = 0, own = 0;

    if (!readCardinal(display, root, "_NET_CURRENT_DESKTOP", current) ||
        !readCardinal(display, window, "_NET_WM_DESKTOP", own) || own == everyDesktop || own == current)
        return false;

    const long fromApplication = 1;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(current);
    event.xclient.data.l[1] = fromApplication;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return true;
}
} // namespace

bool moveToCurrentDesktop(void* nativeWindow)
{
    if (nativeWindow == nullptr)
        return false;

    // A connection of its own to the server JUCE uses (JUCE keeps its display to itself). The
    // sync waits until the server has passed the request on, so the window manager has it
    // before anything that JUCE sends about the window afterwards.
    const char* name = std::getenv("DISPLAY");
    Display* display = XOpenDisplay(name != nullptr && *name != '\0' ? name : ":0.0");

    if (display == nullptr)
        return false;

    const bool asked = askToMove(display, static_cast<Window>(reinterpret_cast<uintptr_t>(nativeWindow)));
    XSync(display, False);
    XCloseDisplay(display);
    return asked;
}
