#pragma once

#include "includes.h"

#include <functional>

// Turns the session's quit signals (SIGTERM, SIGINT) into a call on the message thread, so that
// the program shuts down the way the system's quit does: window, panel, worker, device link.
// The handler only writes a byte into a pipe that the message loop watches. One at a time.
class QuitSignals
{
public:
    QuitSignals();
    ~QuitSignals(); // puts the previous handlers back

    // onQuit runs on the message thread after each signal. False when the signals could not be
    // taken over; they then keep their previous behaviour.
    bool catchQuitSignals(std::function<void()> onQuit);

private:
    void drain();

    int m_readEnd;
    int m_writeEnd;
    bool m_installed;
    std::function<void()> m_onQuit;

    JUCE_DECLARE_NON_COPYABLE(QuitSignals)
};
