#include "FontMapping.h"
#include "includes.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Every test binary runs with JUCE's GUI side initialised on the main thread, which is then
// the message thread; tests pump it with MessageManager::runDispatchLoopUntil. Fonts are mapped
// as in the program, so that tests draw with the same typefaces.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    // Without DISPLAY, JUCE tries display :0, where a window test's own Xvfb may be running
    // for a moment, and a test that needs no window must not die when that server goes away.
    // A display name without a colon names no display at all: libX11 refuses it before it
    // opens any connection (":65535" would make it try TCP and look up "localhost", which can
    // wait seconds for DNS on a machine without /etc/hosts).
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        setenv("DISPLAY", "no-display", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    installFontMapping();
    return RUN_ALL_TESTS();
}
