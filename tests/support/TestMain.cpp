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
    // for a moment; a test that needs no window must not die when that server goes away.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        setenv("DISPLAY", ":65535", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    installFontMapping();
    return RUN_ALL_TESTS();
}
