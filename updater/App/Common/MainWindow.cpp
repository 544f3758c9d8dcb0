#include "Main.h"

#include "MainComponent.h"

namespace
{
const int panelWidth = 420;
const int panelHeight = 170;
} // namespace

MainWindow::MainWindow() : juce::ResizableWindow("VLXUpdateProgram", true), m_mainComponent(nullptr)
{
    m_mainComponent = new MainComponent();
    setContentOwned(m_mainComponent, true);
    centreWithSize(getWidth(), getHeight());
    setAlwaysOnTop(true);
    setVisible(true);
    setUsingNativeTitleBar(true);

    // Dropping JUCE's own one-pixel border hands its width to the content: give the panel its
    // size back, so the content area is exactly the panel.
    if (m_mainComponent->getWidth() != panelWidth || m_mainComponent->getHeight() != panelHeight)
        setContentComponentSize(panelWidth, panelHeight);
}

MainWindow::~MainWindow()
{
}

void MainWindow::userTriedToCloseWindow()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
