#pragma once

// What a user sees of the panel and does to it: the window's pixels, read back from the X server,
// told apart screen by screen, and mouse clicks at panel coordinates through the XTEST extension,
// as if from the pointer. Its own X connection, apart from JUCE's.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct PanelRect
{
    int x, y, width, height;
};

// Places on the 420 x 170 panel.
namespace PanelPlaces
{
const PanelRect rightButton{300, 130, 100, 20};
const PanelRect leftButton{190, 130, 100, 20};
const PanelRect widgetRow{20, 75, 380, 20}; // language list or progress bar
const PanelRect warningImage{20, 15, 64, 64};
const PanelRect headingLine{20, 20, 380, 14};  // first text line of the screens without the image
const PanelRect besideImage{105, 20, 295, 14}; // first text line beside the image
const PanelRect guidanceBesideImage{105, 36, 295, 40};
} // namespace PanelPlaces

enum class PanelScreen
{
    unreadable, // no picture, or one that is none of the screens below
    language,
    ready,
    updating,
    complete,
    warningWithGuidance, // not-recognized or error: the image and the connection guidance
    invalidFile,         // the image and one message, no guidance
};

inline const char* nameOf(PanelScreen screen)
{
    switch (screen)
    {
    case PanelScreen::language: return "language";
    case PanelScreen::ready: return "ready";
    case PanelScreen::updating: return "updating";
    case PanelScreen::complete: return "complete";
    case PanelScreen::warningWithGuidance: return "warning with guidance";
    case PanelScreen::invalidFile: return "invalid file";
    case PanelScreen::unreadable: break;
    }
    return "unreadable";
}

// One picture of the panel.
class PanelPicture
{
public:
    struct Rgb
    {
        int r, g, b;
    };

    PanelPicture() = default;
    PanelPicture(int width, int height, std::vector<Rgb> pixels)
        : m_width(width), m_height(height), m_pixels(std::move(pixels))
    {
    }

    bool empty() const { return m_pixels.empty(); }

    template <typename Test> int count(const PanelRect& rect, Test test) const
    {
        int found = 0;
        for (int y = rect.y; y < rect.y + rect.height && y < m_height; ++y)
            for (int x = rect.x; x < rect.x + rect.width && x < m_width; ++x)
                if (test(m_pixels[static_cast<size_t>(y * m_width + x)]))
                    ++found;
        return found;
    }

    // Pixels that are not the panel's background (234, 234, 234).
    int marks(const PanelRect& rect) const
    {
        return count(rect, [](Rgb p) { return std::abs(p.r - 234) + std::abs(p.g - 234) + std::abs(p.b - 234) > 30; });
    }
    // Dark pixels: text, or the progress bar.
    int dark(const PanelRect& rect) const
    {
        return count(rect, [](Rgb p) { return p.r < 100 && p.g < 100 && p.b < 100; });
    }
    // The warning sign's yellow.
    int yellow(const PanelRect& rect) const
    {
        return count(rect, [](Rgb p) { return p.r > 150 && p.g > 150 && p.b < 110; });
    }
    int white(const PanelRect& rect) const
    {
        return count(rect, [](Rgb p) { return p.r > 250 && p.g > 250 && p.b > 250; });
    }

    static int area(const PanelRect& rect) { return rect.width * rect.height; }

    bool hasButton(const PanelRect& slot) const { return marks(slot) > area(slot) / 4; }
    bool hasWarningImage() const { return yellow(PanelPlaces::warningImage) > 300; }
    bool hasLanguageList() const { return white(PanelPlaces::widgetRow) > area(PanelPlaces::widgetRow) / 2; }
    bool hasProgressBar() const { return dark(PanelPlaces::widgetRow) > area(PanelPlaces::widgetRow) / 2; }
    bool hasText(const PanelRect& line) const { return dark(line) > 20; }

    // The measures that screen() decides by, for a failure message.
    std::string describe() const
    {
        using namespace PanelPlaces;
        if (empty())
            return "no picture: the window is not viewable, or its content could not be read";
        return "left button " + std::to_string(marks(leftButton)) + ", right button " +
               std::to_string(marks(rightButton)) + ", widget row white " + std::to_string(white(widgetRow)) +
               " dark " + std::to_string(dark(widgetRow)) + ", image yellow " +
               std::to_string(yellow(warningImage)) + ", text: heading " + std::to_string(dark(headingLine)) +
               " beside image " + std::to_string(dark(besideImage)) + " guidance " +
               std::to_string(dark(guidanceBesideImage));
    }

    PanelScreen screen() const
    {
        if (empty())
            return PanelScreen::unreadable;

        const bool left = hasButton(PanelPlaces::leftButton), right = hasButton(PanelPlaces::rightButton);

        if (hasWarningImage())
        {
            if (left || !right || !hasText(PanelPlaces::besideImage))
                return PanelScreen::unreadable;
            return hasText(PanelPlaces::guidanceBesideImage) ? PanelScreen::warningWithGuidance : PanelScreen::invalidFile;
        }

        if (!hasText(PanelPlaces::headingLine))
            return PanelScreen::unreadable;
        if (hasLanguageList() && left && right)
            return PanelScreen::language;
        if (hasProgressBar() && !left && !right)
            return PanelScreen::updating;
        if (!hasLanguageList() && !hasProgressBar())
        {
            if (left && right)
                return PanelScreen::ready;
            if (right && !left)
                return PanelScreen::complete;
        }
        return PanelScreen::unreadable;
    }

private:
    int m_width = 0, m_height = 0;
    std::vector<Rgb> m_pixels;
};

class PanelView
{
public:
    PanelView() : m_display(XOpenDisplay(nullptr))
    {
        // The window may go while it is looked at; a failed request then reads as no picture.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~PanelView()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }

    PanelView(const PanelView&) = delete;
    PanelView& operator=(const PanelView&) = delete;

    bool connected() const { return m_display != nullptr; }

    // The window's content as the X server holds it (the window is always on top, so unobscured).
    PanelPicture picture(Window window) const
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return {};

        XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};

        std::vector<PanelPicture::Rgb> pixels;
        pixels.reserve(static_cast<size_t>(attributes.width * attributes.height));
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const unsigned long pixel = XGetPixel(image, x, y);
                pixels.push_back({static_cast<int>((pixel & image->red_mask) >> shiftOf(image->red_mask)),
                                  static_cast<int>((pixel & image->green_mask) >> shiftOf(image->green_mask)),
                                  static_cast<int>((pixel & image->blue_mask) >> shiftOf(image->blue_mask))});
            }
        XDestroyImage(image);
        return PanelPicture(attributes.width, attributes.height, std::move(pixels));
    }

    // The window's title (WM_NAME, which JUCE writes as UTF-8).
    std::string title(Window window) const
    {
        std::string text;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty(m_display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &actualType, &format, &count,
                               &remaining, &data) == Success &&
            data != nullptr)
        {
            if (format == 8)
                text.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        return text;
    }

    PanelScreen screenOf(Window window) const { return picture(window).screen(); }

    // A left click in the middle of the rectangle, given in panel coordinates.
    bool click(Window window, const PanelRect& rect)
    {
        if (!movePointer(window, rect, 0))
            return false;

        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
        m_lastClick = rect;
        m_hasClicked = true;
        m_lastStir = std::chrono::steady_clock::now();
        return true;
    }

    // The hand left on the mouse after a click, for the waits that follow it. JUCE can leave X
    // events that one of its own round trips has already read from the connection unhandled until
    // the connection next has something to read, so a click with nothing after it may wait for
    // ever. A real hand always moves a little: every 200 ms this moves the pointer a pixel either
    // way inside the button last clicked. It never clicks.
    void stir(Window window)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!m_hasClicked || now - m_lastStir < std::chrono::milliseconds(200))
            return;
        m_lastStir = now;
        m_stirRight = !m_stirRight;
        movePointer(window, m_lastClick, m_stirRight ? 1 : -1);
    }

private:
    static int shiftOf(unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    }

    // The pointer to the middle of the rectangle, `dx` pixels to the right.
    bool movePointer(Window window, const PanelRect& rect, int dx)
    {
        int rootX = 0, rootY = 0;
        Window child = None;
        if (!XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), rect.x + rect.width / 2 + dx,
                                   rect.y + rect.height / 2, &rootX, &rootY, &child))
            return false;

        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
        XSync(m_display, False);
        return true;
    }

    Display* m_display;
    PanelRect m_lastClick{0, 0, 0, 0};
    bool m_hasClicked = false;
    bool m_stirRight = false;
    std::chrono::steady_clock::time_point m_lastStir;
};
