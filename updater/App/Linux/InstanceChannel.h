#pragma once

#include "includes.h"

#include <functional>

// Lets a later launch of the program reach the running instance. JUCE on this platform keeps a
// second launch from opening a window but never tells the first one, so the running instance
// listens on a local socket named after the application and the user, and the second launch
// sends it its command line there before it ends.
class InstanceChannel
{
public:
    InstanceChannel();
    ~InstanceChannel();

    // Starts listening; onLaunch runs on the message thread once for every later launch.
    // False when the channel cannot be set up; the program then runs on without it.
    bool listen(const juce::String& appName, std::function<void(const juce::String&)> onLaunch);

    // Tells the running instance of appName that it was launched again. False when no
    // instance listens.
    static bool notifyRunningInstance(const juce::String& appName, const juce::String& commandLine);

private:
    void receivePending();

    int m_socket;
    juce::String m_appName;
    std::function<void(const juce::String&)> m_onLaunch;

    JUCE_DECLARE_NON_COPYABLE(InstanceChannel)
};
