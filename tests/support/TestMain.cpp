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

    // Without a display of its own, JUCE would open ":0", which may be the Xvfb of a window
    // test running beside this one; when that server goes away, this test would die with it.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        setenv("DISPLAY", ":9999", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    installFontMapping();
    return RUN_ALL_TESTS();
}
