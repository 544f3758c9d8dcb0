#pragma once

// Whether there is a display to open the window on. JUCE cannot place a window without one.
bool hasDesktopDisplay();
