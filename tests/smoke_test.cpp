/*
 * Checks that the test body's thread is JUCE's message thread.
 */
#include "includes.h"

#include <gtest/gtest.h>

TEST(MessageThread, RunsOnTheTestsMainThread)
{
    EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
}
