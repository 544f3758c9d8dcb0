#include "DisplayCheck.h"

#include "includes.h"

bool hasDesktopDisplay()
{
    // JUCE finds no displays when the X server is missing or refuses the connection.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
