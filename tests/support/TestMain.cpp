#include "FontMapping.h"
#include "includes.h"

#include <gtest/gtest.h>

// Every test binary runs with JUCE's GUI side initialised on the main thread, which is then
// the message thread; tests pump it with MessageManager::runDispatchLoopUntil. Fonts are mapped
// as in the program, so that tests draw with the same typefaces.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    installFontMapping();
    return RUN_ALL_TESTS();
}
