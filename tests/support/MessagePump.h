#pragma once

#include "includes.h"

#include <functional>

// Delivers everything already posted to the message loop, and whatever that posts in turn: on
// Linux one pass of JUCE's loop empties its whole queue, and runDispatchLoopUntil always makes at
// least one pass, so the time given only bounds how long it goes on waiting for more.
inline void pumpMessages(int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the message loop until the condition holds or a generous bound has passed; the caller
// asserts on the condition, never on the time. The bound only keeps a broken test from hanging:
// events from another thread or process may take seconds to come on a loaded machine.
inline bool pumpMessagesUntil(const std::function<bool()>& condition, int boundMilliseconds = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(boundMilliseconds);
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        pumpMessages(5);
    return condition();
}
