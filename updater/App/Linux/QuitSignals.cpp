/*
 * Carries a signal from its handler to the message loop through a pipe. catchQuitSignals opens the
 * pipe, installs the handler and has the JUCE loop watch the read end; the handler writes a byte,
 * and drain empties the pipe and calls back. The destructor restores the old handlers before it
 * closes the pipe they wrote to.
 */
#include "QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const int quitSignals[] = {SIGTERM, SIGINT};

// A signal handler gets no context pointer, so the write end lives here; -1 means that no instance
// has claimed the signals.
volatile sig_atomic_t signalPipe = -1;
struct sigaction previousActions[2];

void onQuitSignal(int)
{
    // Only async-signal-safe calls here; errno belongs to whatever the signal interrupted.
    const int savedErrno = errno;
    const unsigned char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe, &byte, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals() : m_readEnd(-1), m_writeEnd(-1), m_installed(false)
{
}

QuitSignals::~QuitSignals()
{
    if (m_installed)
    {
        for (int i = 0; i < 2; ++i)
            sigaction(quitSignals[i], &previousActions[i], nullptr);

        signalPipe = -1;
        juce::LinuxEventLoop::unregisterFdCallback(m_readEnd);
    }

    if (m_readEnd >= 0)
        close(m_readEnd);

    if (m_writeEnd >= 0)
        close(m_writeEnd);
}

bool QuitSignals::catchQuitSignals(std::function<void()> onQuit)
{
    if (m_installed || signalPipe >= 0)
        return false;

    int ends[2];

    // Non-blocking at both ends: the handler cannot hang on a full pipe, and drain's loop ends on
    // an empty one.
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;

    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    m_onQuit = std::move(onQuit);
    // Set before the handlers go in, so that the first signal already finds the pipe.
    signalPipe = m_writeEnd;

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (int i = 0; i < 2; ++i)
        sigaction(quitSignals[i], &action, &previousActions[i]);

    m_installed = true;
    juce::LinuxEventLoop::registerFdCallback(m_readEnd, [this](int) { drain(); });
    return true;
}

void QuitSignals::drain()
{
    unsigned char bytes[64];
    bool signalled = false;

    // Signals that pile up before the loop gets here are merged into one call.
    while (read(m_readEnd, bytes, sizeof(bytes)) > 0)
        signalled = true;

    if (signalled && m_onQuit)
        m_onQuit();
}
