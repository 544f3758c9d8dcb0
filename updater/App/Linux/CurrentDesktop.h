#pragma once

// Asks the window manager to put a top-level window on the desktop (workspace) the user is looking
// at. A window left on another desktop cannot come to the front: window managers refuse to
// activate it there, or switch the user away from where they are working.
// nativeWindow is the X window of a JUCE peer (ComponentPeer::getNativeHandle). False when
// nothing was asked: no X display, no desktops, a window shown on every desktop or already on
// the current one.
bool moveToCurrentDesktop(void* nativeWindow);
