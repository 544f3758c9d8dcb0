// The whole program built in the test's own process on the simulated bus: the application object,
// its window on a real X display, the panel and the device link, driven with the pointer through
// the window while the test runs the message loop. Here the controller can be told to misbehave,
// and what it was sent can be looked at after the program has shut down.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "AnswerWaitScale.h"
#include "Main.h"
#include "MainComponent.h"
#include "PanelView.h"
#include "ProgramProcess.h"
#include "SimulatedController.h"
#include "TransferReports.h"

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace PanelPlaces;

SimulatedController::Options controllerOptions()
{
    juce::MemoryBlock file;
    juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getSiblingFile("VLX-KT40_UP.upd")
        .loadFileAsData(file);
    const auto* bytes = static_cast<const unsigned char*>(file.getData());

    SimulatedController::Options options;
    options.releaseNumber = 0x0104;
    options.expectedPayloads = SimulatedController::payloadsOf({bytes, bytes + file.getSize()});
    options.checkPayloads = true;
    return options;
}

class ProgramInProcess : public testing::Test
{
protected:
    void SetUp() override
    {
        // The application listens for later launches under its name, as a launched demo does.
        ASSERT_TRUE(m_turn.taken()) << "another VLXUpdateProgram keeps running on this machine";
        ASSERT_TRUE(m_view.connected());
        // A program's quit ends JUCE's message loop for good: one test per process, as ctest runs them.
        ASSERT_FALSE(quitRequested()) << "a test before this one in the same process quit the program";
        SimulatedHidBus::reset();
        g_answerWaitDivisor = 10; // waits that run out do so in a tenth of their time
        m_controller = std::make_unique<SimulatedController>(controllerOptions());
        m_controller->plugIn();
    }

    void TearDown() override
    {
        shutDown();
        m_controller.reset();
        SimulatedHidBus::reset();
        g_answerWaitDivisor = 1;
    }

    // What JUCE's runner does at start: initialise, then the message loop (run by the test).
    void startProgram()
    {
        m_application = std::make_unique<Application>();
        m_application->initialise({});
        ASSERT_NE(m_application->m_mainWindow, nullptr);
        m_panel = m_application->m_mainWindow->m_mainComponent;
        ASSERT_TRUE(pumpUntil([this] { return window() != None && m_view.screenOf(window()) == PanelScreen::language; }))
            << m_view.picture(window()).describe();
    }

    // What JUCE's runner does once the message loop has ended.
    void shutDown()
    {
        if (m_application != nullptr)
        {
            m_application->shutdown();
            m_application.reset();
            m_panel = nullptr;
        }
    }

    Window window() const
    {
        auto* peer = m_application->m_mainWindow->getPeer();
        return peer == nullptr ? None : reinterpret_cast<Window>(peer->getNativeHandle());
    }

    bool showsScreen(PanelScreen screen) const { return m_view.screenOf(window()) == screen; }

    // The message loop below keeps the hand on the mouse after it (PanelView::stir).
    void click(const PanelRect& place) { ASSERT_TRUE(m_view.click(window(), place)); }

    // Runs the message loop until the condition holds; the limit only keeps a broken program from
    // hanging the suite.
    bool pumpUntil(const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 60000u;
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > end || juce::MessageManager::getInstance()->hasStopMessageBeenSent())
                return condition();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            if (window() != None)
                m_view.stir(window());
        }
        return true;
    }

    // OK on the language screen, Start on the ready screen, until the updating screen shows.
    void startTransfer()
    {
        click(rightButton);
        ASSERT_TRUE(pumpUntil([this] { return showsScreen(PanelScreen::ready); }))
            << m_view.picture(window()).describe();
        click(rightButton);
        ASSERT_TRUE(pumpUntil([this] { return showsScreen(PanelScreen::updating); }))
            << m_view.picture(window()).describe();
    }

    bool quitRequested() const { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }

    ProgramTurn m_turn;
    PanelView m_view;
    std::unique_ptr<SimulatedController> m_controller;
    std::unique_ptr<Application> m_application;
    MainComponent* m_panel = nullptr;
};

TEST_F(ProgramInProcess, ControllerPulledOutDuringTheTransferShowsTheErrorScreen)
{
    m_controller->script(TransferReports::CMD_DATA_CHUNK, 3, SimulatedController::unplugged());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTransfer());

    ASSERT_TRUE(pumpUntil([this] { return showsScreen(PanelScreen::warningWithGuidance); }))
        << m_view.picture(window()).describe();
    EXPECT_EQ(m_panel->m_updaterStatus, MainComponent::STATUS_ERROR);
    EXPECT_FALSE(m_controller->isPluggedIn());
    // The third chunk was the last thing it heard; nothing reached it after it was gone.
    EXPECT_EQ(m_controller->count(TransferReports::CMD_DATA_CHUNK), 3);
    EXPECT_EQ(m_controller->count(TransferReports::CMD_STATUS_POLL), 0);
    EXPECT_TRUE(m_controller->problems().empty());

    // Its only button, OK, ends the program.
    ASSERT_TRUE(pumpUntil([this] { return !m_panel->m_transferRunning.load(); }));
    click(rightButton);
    EXPECT_TRUE(pumpUntil([this] { return quitRequested(); }));
}

// SIGTERM while the worker waits for the controller's answer to a chunk: the session's quit takes
// the system's road, the worker is woken and stopped before the device link goes, and it sends
// nothing more, not even the status poll that ends a failed transfer.
TEST_F(ProgramInProcess, SigtermDuringTheTransferStopsTheWorkerBeforeTheDeviceLinkGoes)
{
    m_controller->script(TransferReports::CMD_DATA_CHUNK, 5, SimulatedController::silence());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTransfer());
    ASSERT_TRUE(pumpUntil([this] { return m_controller->count(TransferReports::CMD_DATA_CHUNK) == 5; }));

    raise(SIGTERM);
    ASSERT_TRUE(pumpUntil([this] { return quitRequested(); }));
    EXPECT_TRUE(m_panel->m_transferRunning.load()) << "the transfer ended before the quit";
    const auto heard = m_controller->received().size();
    const auto device = m_controller->deviceId();

    // Seen at the moment the device link lets go of the controller: is the worker still inside
    // run(), or yet to clear the transfer flag?
    std::vector<bool> workerAliveAtRelease;
    SimulatedHidBus::setUnscheduleHook(
        device, [&workerAliveAtRelease, panel = m_panel]
        { workerAliveAtRelease.push_back(panel->isThreadRunning() || panel->m_transferRunning.load()); });
    shutDown();
    SimulatedHidBus::setUnscheduleHook(device, nullptr);

    EXPECT_EQ(workerAliveAtRelease, std::vector<bool>{false})
        << "the device link let go of the controller while the worker ran, or never let go";
    EXPECT_FALSE(SimulatedHidBus::hasInputCallback(device)) << "the device link is still registered";
    EXPECT_EQ(m_controller->received().size(), heard);
    EXPECT_EQ(m_controller->count(TransferReports::CMD_STATUS_POLL), 0);
    EXPECT_EQ(m_controller->received().back().at(0), TransferReports::CMD_DATA_CHUNK);
    EXPECT_TRUE(m_controller->problems().empty());
}
} // namespace
