#pragma once

#include "includes.h"

#include <functional>

// Runs the message loop for a while, so that everything already posted to it is delivered.
inline void pumpMessages(int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the message loop until the condition holds or a generous bound has passed; the caller
// asserts on the condition, never on the time.
inline bool pumpMessagesUntil(const std::function<bool()>& condition, int boundMilliseconds = 5000)
{
    for (int waited = 0; !condition() && waited < boundMilliseconds; waited += 5)
        pumpMessages(5);
    return condition();
}
