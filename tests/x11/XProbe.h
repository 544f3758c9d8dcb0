#pragma once

// A test's own view of the X server: the window manager's client list and the properties that
// show how a window is managed. Separate from JUCE's connection, as another client would be.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class XProbe
{
public:
    XProbe() : m_display(XOpenDisplay(nullptr))
    {
        // Windows come and go under the probe's feet; a query about a window that has just gone
        // simply finds nothing instead of ending the test process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XProbe()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }

    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool connected() const { return m_display != nullptr; }

    Window root() const { return DefaultRootWindow(m_display); }

    std::vector<unsigned long> cardinals(Window window, const char* property, Atom type) const
    {
        std::vector<unsigned long> values;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty(m_display, window, atom(property), 0, 1024, False, type, &actualType, &format,
                               &count, &remaining, &data) == Success &&
            data != nullptr)
        {
            if (format == 32)
                values.assign(reinterpret_cast<unsigned long*>(data),
                              reinterpret_cast<unsigned long*>(data) + count);

            XFree(data);
        }

        return values;
    }

    std::vector<std::string> atomNames(Window window, const char* property) const
    {
        std::vector<std::string> names;

        for (unsigned long value : cardinals(window, property, XA_ATOM))
        {
            char* name = XGetAtomName(m_display, static_cast<Atom>(value));

            if (name != nullptr)
            {
                names.push_back(name);
                XFree(name);
            }
        }

        return names;
    }

    // The managed top-level windows of the process pid.
    std::vector<Window> windowsOf(long pid) const
    {
        std::vector<Window> windows;

        for (unsigned long window : cardinals(root(), "_NET_CLIENT_LIST", XA_WINDOW))
        {
            const auto pids = cardinals(window, "_NET_WM_PID", XA_CARDINAL);

            if (!pids.empty() && static_cast<long>(pids[0]) == pid)
                windows.push_back(window);
        }

        return windows;
    }

    // Every top-level window of the process pid, managed or not: the root's children that carry
    // its _NET_WM_PID.
    std::vector<Window> topLevelWindowsOf(long pid) const
    {
        std::vector<Window> windows;
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree(m_display, root(), &rootReturn, &parent, &children, &count) == 0)
            return windows;

        for (unsigned int i = 0; i < count; ++i)
        {
            const auto pids = cardinals(children[i], "_NET_WM_PID", XA_CARDINAL);

            if (!pids.empty() && static_cast<long>(pids[0]) == pid)
                windows.push_back(children[i]);
        }

        if (children != nullptr)
            XFree(children);
        return windows;
    }

    bool isMapped(Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, window, &attributes) != 0 &&
               attributes.map_state != IsUnmapped;
    }

    bool isViewable(Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    // The ICCCM state the window manager keeps on a client: NormalState, IconicState, or
    // WithdrawnState when it keeps none.
    long wmState(Window window) const
    {
        const auto values = cardinals(window, "WM_STATE", atom("WM_STATE"));
        return values.empty() ? WithdrawnState : static_cast<long>(values[0]);
    }

    Window activeWindow() const
    {
        const auto values = cardinals(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return values.empty() ? None : static_cast<Window>(values[0]);
    }

    bool size(Window window, unsigned int& width, unsigned int& height) const
    {
        Window ignoredRoot;
        int x = 0, y = 0;
        unsigned int border = 0, depth = 0;
        return XGetGeometry(m_display, window, &ignoredRoot, &x, &y, &width, &height, &border, &depth) != 0;
    }

    // Asks the window manager, as a pager would, to activate or to close a window.
    void activate(Window window)
    {
        sendToWindowManager(window, "_NET_ACTIVE_WINDOW", pagerSource, CurrentTime);
    }
    void requestClose(Window window)
    {
        sendToWindowManager(window, "_NET_CLOSE_WINDOW", CurrentTime, pagerSource);
    }

    // Asks the window manager to minimise a window, as its own minimise button does (the
    // client message that XIconifyWindow sends).
    void iconify(Window window) { sendToWindowManager(window, "WM_CHANGE_STATE", IconicState, 0); }

    // The desktops (workspaces) the window manager keeps, and the one it shows.
    unsigned long desktopCount() const
    {
        const auto values = cardinals(root(), "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL);
        return values.empty() ? 0 : values[0];
    }
    long currentDesktop() const
    {
        const auto values = cardinals(root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
        return values.empty() ? -1 : static_cast<long>(values[0]);
    }

    // Asks the window manager, as a pager would, to show another desktop.
    void showDesktop(long desktop)
    {
        sendToWindowManager(root(), "_NET_CURRENT_DESKTOP", desktop, CurrentTime);
    }

    // A hand resting on the mouse over the window: the pointer moves a pixel either way near the
    // window's middle, below the widgets. JUCE can leave an X event that one of its own round trips
    // has already read unhandled until its connection next has something to read, which in a real
    // session it soon has; a request that reaches the program as an X event is waited for so.
    void restHandOn(Window window)
    {
        m_handRight = !m_handRight;
        XWarpPointer(m_display, None, window, 0, 0, 0, 0, m_handRight ? 201 : 200, 112);
        XFlush(m_display);
    }

    // A plain window of the test's own, for something else to be active.
    Window createWindow(const char* title)
    {
        const Window window = XCreateSimpleWindow(m_display, root(), 0, 0, 200, 100, 0, 0, 0);
        XStoreName(m_display, window, title);
        XMapWindow(m_display, window);
        XFlush(m_display);
        return window;
    }

    // Polls until done() holds or a generous limit passes; the limit only keeps a broken
    // program from hanging the suite.
    static bool waitFor(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);

        while (!done())
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;

            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        return true;
    }

private:
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    static const long pagerSource = 2;

    void sendToWindowManager(Window window, const char* message, long first, long second)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(message);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        XSendEvent(m_display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(m_display);
    }

    Display* m_display;
    bool m_handRight = false;
};
