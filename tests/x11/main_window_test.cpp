// The main window built in the test's own process, on a real X display.
#include "Main.h"
#include "MainComponent.h"

#include <gtest/gtest.h>

namespace
{
class MainWindowTest : public testing::Test
{
protected:
    // googletest builds a new fixture for each test, so each one opens and destroys its own
    // window.
    MainWindow m_window;
};

TEST_F(MainWindowTest, ItsContentIsThePanelAtExactly420By170)
{
    ASSERT_EQ(m_window.getContentComponent(), m_window.m_mainComponent);

    EXPECT_EQ(m_window.m_mainComponent->getBounds(), juce::Rectangle<int>(0, 0, 420, 170));
    // With the native title bar the frame lies outside the component, so the window measures
    // exactly what its content does.
    EXPECT_EQ(m_window.getWidth(), 420);
    EXPECT_EQ(m_window.getHeight(), 170);
}

TEST_F(MainWindowTest, IsShownAboveOthersWithTheNativeTitleBar)
{
    EXPECT_TRUE(m_window.isOnDesktop());
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(m_window.isAlwaysOnTop());
    EXPECT_TRUE(m_window.isUsingNativeTitleBar());
}

TEST_F(MainWindowTest, AsksForNoResizingAndNoButtons)
{
    EXPECT_FALSE(m_window.isResizable());

    auto* peer = m_window.getPeer();
    // getPeer() gives null for a window that is not on the desktop, so the test stops here before
    // reading the flags.
    ASSERT_NE(peer, nullptr);
    const int flags = peer->getStyleFlags();

    EXPECT_NE(flags & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_EQ(flags & juce::ComponentPeer::windowIsResizable, 0);
    EXPECT_EQ(flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ(flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_EQ(flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
}

TEST_F(MainWindowTest, KeepsThePanelAt420By170AfterTheEventsOfShowing)
{
    // Events from the X server wait until a message loop runs; these 200 ms deliver them, so a
    // resize they cause shows in the sizes below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);

    EXPECT_EQ(m_window.m_mainComponent->getWidth(), 420);
    EXPECT_EQ(m_window.m_mainComponent->getHeight(), 170);
}
} // namespace
