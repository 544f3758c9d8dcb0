#include "Main.h"

#include "CurrentDesktop.h"
#include "DisplayCheck.h"
#include "FontMapping.h"
#include "InstanceChannel.h"
#include "QuitSignals.h"
#include "WindowRequests.h"

#include <cstdio>

Application::Application() : m_initialised(false)
{
}

Application::~Application()
{
}

void Application::initialise(const juce::String& /*commandLine*/)
{
    m_initialised = true;

    if (!hasDesktopDisplay())
    {
        std::fputs("VLXUpdateProgram: no X display to open the window on (is DISPLAY set?)\n", stderr);
        setApplicationReturnValue(1);
        quit();
        return;
    }

    // Later launches find this instance through the channel; quit requests from the session
    // (SIGTERM, Ctrl-C) take the same road as the system's own quit.
    m_instanceChannel = std::make_unique<InstanceChannel>();
    m_instanceChannel->listen(getApplicationName(), [this](const juce::String& commandLine)
                              { anotherInstanceStarted(commandLine); });

    m_quitSignals = std::make_unique<QuitSignals>();
    m_quitSignals->catchQuitSignals([this] { systemRequestedQuit(); });

    // The language table names fonts this system may not have: map them to installed families
    // that cover each language's script before the first text is laid out.
    installFontMapping();

    m_mainWindow = std::make_unique<MainWindow>();
    // Otherwise the window may never reach the screen.
    sendQueuedWindowRequests();
}

void Application::shutdown()
{
    // JUCE ends a second launch before initialise, having found the first one's lock; it is
    // left to us to tell the running instance.
    if (!m_initialised)
        InstanceChannel::notifyRunningInstance(getApplicationName(), getCommandLineParameters());

    m_mainWindow.reset();
    m_quitSignals.reset();
    m_instanceChannel.reset();
}

const juce::String Application::getApplicationName()
{
    return "VLXUpdateProgram";
}

const juce::String Application::getApplicationVersion()
{
    return "0.0.0.1";
}

bool Application::moreThanOneInstanceAllowed()
{
    return false;
}

void Application::anotherInstanceStarted(const juce::String& /*commandLine*/)
{
    if (m_mainWindow == nullptr || !m_mainWindow->isVisible())
        return;

    // The window asks for no minimise control, yet some window managers add one; and the user
    // may have gone to another desktop since. A later launch brings the window to where the user
    // is: onto the current desktop (window managers do not activate a window on another one),
    // back from minimised, and in front.
    if (auto* peer = m_mainWindow->getPeer())
        moveToCurrentDesktop(peer->getNativeHandle());

    if (m_mainWindow->isMinimised())
        m_mainWindow->setMinimised(false);

    m_mainWindow->toFront(true);
}
