#pragma once

#include "includes.h"

#include <memory>

class MainComponent;
class InstanceChannel;
class QuitSignals;

// The one top-level window: the platform's own title bar and frame around the 420 x 170 panel,
// kept above other windows, with no control to close, minimise, maximise or resize it.
class MainWindow : public juce::ResizableWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    // The window manager's close action (a key or menu of its own) quits like the system does.
    void userTriedToCloseWindow() override;

    MainComponent* m_mainComponent; // owned by the window as its content

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};

// The application object that JUCE's runner drives: one instance, one window.
class Application : public juce::JUCEApplication
{
public:
    Application();
    ~Application() override;

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

    std::unique_ptr<MainWindow> m_mainWindow; // null until initialise, null again after shutdown

private:
    bool m_initialised;
    std::unique_ptr<InstanceChannel> m_instanceChannel;
    std::unique_ptr<QuitSignals> m_quitSignals;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Application)
};
