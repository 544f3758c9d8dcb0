// JUCE's X declarations are needed here only.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's event loop sleeps on the X connection until the server sends something, and flushes
// its queued requests only when it wakes. Building the window ends with requests still queued
// (its size, its mapping) after a round trip that has already read every event the server had
// sent: the loop then sleeps with an unmapped 1 x 1 window that nothing will ever wake it for.
void sendQueuedWindowRequests()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xFlush(display);
        }
}
