// The panel: its status gate, the hand-off of posted statuses, what the device events do, the
// buttons, and how it stops a running transfer when it quits or is destroyed.
#include "PanelHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace TransferReports;
using Controller = SimulatedController;
using Status = MainComponent::UpdaterStatus_t;

namespace
{
constexpr Status LANGUAGE = MainComponent::STATUS_LANGUAGE;
constexpr Status NOT_RECOGNIZED = MainComponent::STATUS_NOT_RECOGNIZED;
constexpr Status READY = MainComponent::STATUS_READY;
constexpr Status UPDATING = MainComponent::STATUS_UPDATING;
constexpr Status COMPLETE = MainComponent::STATUS_COMPLETE;
constexpr Status ERROR = MainComponent::STATUS_ERROR;
constexpr Status NONE = MainComponent::STATUS_NONE;

// Whether the worker is still inside run() or has yet to take its last step. JUCE clears its
// running flag only once run() has returned; the system thread may linger a moment longer, which
// is JUCE's business, not the panel's.
bool workerAlive(const MainComponent& panel)
{
    // Either sign counts as alive, so a test that finds this false knows that the thread has left
    // run() and that the transfer flag is down.
    return panel.isThreadRunning() || panel.m_transferRunning.load();
}

// Stands in for the application so that a test sees the panel ask it to quit, and notes whether
// the worker of `panel` was still alive at that moment.
class QuitRecorder : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "panel_test"; }
    const juce::String getApplicationVersion() override { return "0"; }
    void initialise(const juce::String&) override {}
    void shutdown() override {}
    // JUCE's own version would go on to quit the message loop. This one only takes notes, so the
    // test can carry on and inspect the panel afterwards.
    void systemRequestedQuit() override
    {
        ++quitRequests;
        // Without a panel set, this stays false and says nothing about a worker, so a test that
        // relies on it must set the pointer first.
        workerAliveAtQuit = panel != nullptr && workerAlive(*panel);
    }

    int quitRequests = 0;
    const MainComponent* panel = nullptr;
    bool workerAliveAtQuit = false;
};

// Notes, each time the device link lets go of the controller, whether the panel's worker was still
// alive at that moment. Declare it after the harness, so that it goes before the panel does.
class LinkReleaseRecorder
{
public:
    LinkReleaseRecorder(SimulatedHidBus::DeviceId device, const MainComponent& panel) : m_device(device)
    {
        // The hook keeps references to this recorder and to the panel, so neither may be gone
        // while the hook can still fire. It runs inside the panel's destruction when a test resets
        // the panel.
        SimulatedHidBus::setUnscheduleHook(device, [this, &panel]
                                           { workerAliveAtRelease.push_back(workerAlive(panel)); });
    }
    // Clears the hook, which would otherwise point at a dead recorder when the harness later tears
    // down the bus connection.
    ~LinkReleaseRecorder() { SimulatedHidBus::setUnscheduleHook(m_device, nullptr); }

    // One entry per release, in order. Comparing with a list of a single false therefore checks
    // two things: the link let go exactly once, and no worker was alive then.
    std::vector<bool> workerAliveAtRelease;

private:
    SimulatedHidBus::DeviceId m_device;
};

// Setup for a panel that starts without a controller, so no arrival can disturb the state a test
// sets by hand until the test plugs one in.
PanelHarness::Setup unplugged()
{
    PanelHarness::Setup setup;
    setup.pluggedIn = false;
    return setup;
}
} // namespace

// --- The status gate ---

struct GateCase
{
    const char* name;
    Status shown;
    int fileValid;
    Status posted;
    bool taken;
};

// The language screen takes a status whatever the file, and the complete and error screens take
// none. The three screens between take one only while the file is valid: ready with a valid file
// moves on to updating, but with an invalid file it stays at ready.
const GateCase gateCases[] = {
    {"LanguageTakesWithValidFile", LANGUAGE, 1, READY, true},
    {"LanguageTakesWithInvalidFile", LANGUAGE, 0, NOT_RECOGNIZED, true},
    {"NotRecognizedTakes", NOT_RECOGNIZED, 1, READY, true},
    {"ReadyTakes", READY, 1, UPDATING, true},
    {"ReadyTakesItselfAgain", READY, 1, READY, true},
    {"UpdatingTakes", UPDATING, 1, COMPLETE, true},
    {"NotRecognizedDropsWithInvalidFile", NOT_RECOGNIZED, 0, READY, false},
    {"ReadyDropsWithInvalidFile", READY, 0, UPDATING, false},
    {"UpdatingDropsWithInvalidFile", UPDATING, 0, ERROR, false},
    {"CompleteIsFinal", COMPLETE, 1, NOT_RECOGNIZED, false},
    {"CompleteIsFinalWithInvalidFile", COMPLETE, 0, READY, false},
    {"ErrorIsFinal", ERROR, 1, READY, false},
    {"ErrorIsFinalWithInvalidFile", ERROR, 0, NOT_RECOGNIZED, false},
};

void PrintTo(const GateCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatusGate : public testing::TestWithParam<GateCase>
{
};

TEST_P(StatusGate, TakesOrDrops)
{
    PanelHarness harness(unplugged());
    MainComponent& panel = *harness.panel;
    // State is set directly rather than reached by clicks, so that each row tests the gate alone,
    // including pairs that are hard to reach by hand.
    panel.m_updaterStatus = GetParam().shown;
    panel.m_fileValid = GetParam().fileValid;

    panel.updateSequence(GetParam().posted);
    // In each row that expects a drop, the posted status differs from the shown one, so a status
    // let through by mistake cannot go unnoticed.
    EXPECT_EQ(panel.m_updaterStatus, GetParam().taken ? GetParam().posted : GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusGate, testing::ValuesIn(gateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Applying a posted status ---

TEST(PostedStatus, WaitsWhileTheLanguageScreenShows)
{
    PanelHarness harness(unplugged());
    MainComponent& panel = *harness.panel;
    panel.m_pendingStatus = READY;
    panel.triggerAsyncUpdate();
    pumpFor(20);
    EXPECT_EQ(panel.m_updaterStatus, LANGUAGE);
    EXPECT_EQ(panel.m_pendingStatus, READY);
}

// There is one slot for a pending status, and JUCE merges triggers that come before delivery into
// one callback. UPDATING is overwritten before it is seen, and the slot is emptied once
// NOT_RECOGNIZED has been applied.
TEST(PostedStatus, OnlyTheLaterOfTwoIsApplied)
{
    PanelHarness harness(unplugged());
    MainComponent& panel = *harness.panel;
    panel.m_updaterStatus = READY;
    panel.m_pendingStatus = UPDATING;
    panel.triggerAsyncUpdate();
    panel.m_pendingStatus = NOT_RECOGNIZED;
    panel.triggerAsyncUpdate();
    pumpFor(20);
    EXPECT_EQ(panel.m_updaterStatus, NOT_RECOGNIZED);
    EXPECT_EQ(panel.m_pendingStatus, NONE);
}

// A late or spare callback can find the slot empty. The ready screen with a valid file lets posted
// statuses through, so NONE must be stopped before it gets to the gate.
TEST(PostedStatus, NothingPendingChangesNothing)
{
    PanelHarness harness(unplugged());
    MainComponent& panel = *harness.panel;
    panel.m_updaterStatus = READY;
    panel.handleAsyncUpdate();
    EXPECT_EQ(panel.m_updaterStatus, READY);
    EXPECT_EQ(panel.m_pendingStatus, NONE);
}

// --- The device events, one by one ---

enum class Event
{
    removal,
    arrival,
    input
};

// What the event should do to the panel's answer buffer: leave it as it was, zero it, or copy the
// input report into its front.
enum class Buffer
{
    untouched,
    cleared,
    copied
};

// One device event, the panel state it meets and the result expected: the pending status, the
// answer buffer and whether the worker's event is signalled.
struct EventCase
{
    const char* name;
    Event event;
    int inputLength; // for input reports
    bool transferRunning;
    Status shown;
    Status pendingBefore;
    Status pendingAfter;
    Buffer buffer;
    bool workerWoken;
};

// A device post may replace another device post but not a status from the worker. With READY
// waiting, a removal changes it to NOT_RECOGNIZED; with ERROR waiting, the same removal leaves it,
// or the failure would never be shown.
const EventCase eventCases[] = {
    // during a transfer the events go to the worker, whatever shows
    {"RemovalDuringTransfer", Event::removal, 0, true, UPDATING, NONE, NONE, Buffer::cleared, true},
    {"RemovalBeforeUpdatingShows", Event::removal, 0, true, READY, NONE, NONE, Buffer::cleared, true},
    {"ArrivalDuringTransfer", Event::arrival, 0, true, UPDATING, NONE, NONE, Buffer::cleared, true},
    {"RemovalDuringTransferKeepsWorkerStatus", Event::removal, 0, true, READY, UPDATING, UPDATING,
     Buffer::cleared, true},
    // outside a transfer, the updating screen and a worker status still waiting block a device post
    {"RemovalWhileUpdatingShows", Event::removal, 0, false, UPDATING, NONE, NONE, Buffer::untouched, false},
    {"ArrivalWhileUpdatingShows", Event::arrival, 0, false, UPDATING, NONE, NONE, Buffer::untouched, false},
    {"RemovalWithErrorPending", Event::removal, 0, false, READY, ERROR, ERROR, Buffer::untouched, false},
    {"RemovalWithCompletePending", Event::removal, 0, false, READY, COMPLETE, COMPLETE, Buffer::untouched, false},
    {"ArrivalWithUpdatingPending", Event::arrival, 0, false, READY, UPDATING, UPDATING, Buffer::untouched, false},
    // otherwise they post
    {"RemovalOnReady", Event::removal, 0, false, READY, NONE, NOT_RECOGNIZED, Buffer::untouched, false},
    {"ArrivalOnNotRecognized", Event::arrival, 0, false, NOT_RECOGNIZED, NONE, READY, Buffer::untouched, false},
    {"ArrivalReplacesDevicePost", Event::arrival, 0, false, READY, NOT_RECOGNIZED, READY, Buffer::untouched, false},
    {"RemovalReplacesDevicePost", Event::removal, 0, false, READY, READY, NOT_RECOGNIZED, Buffer::untouched, false},
    {"ArrivalOnLanguage", Event::arrival, 0, false, LANGUAGE, NONE, READY, Buffer::untouched, false},
    {"RemovalOnComplete", Event::removal, 0, false, COMPLETE, NONE, NOT_RECOGNIZED, Buffer::untouched, false},
    // input reports are copied whatever the state, and wake the worker only during a transfer
    {"InputDuringTransfer", Event::input, 64, true, UPDATING, NONE, NONE, Buffer::copied, true},
    {"InputOutsideTransfer", Event::input, 64, false, READY, NONE, NONE, Buffer::copied, false},
    {"OneByteInputDuringTransfer", Event::input, 1, true, UPDATING, NONE, NONE, Buffer::copied, true},
    {"LongestInputDuringTransfer", Event::input, HID_REPORT_BUFFER_SIZE, true, UPDATING, NONE, NONE,
     Buffer::copied, true},
    {"EmptyInputDuringTransfer", Event::input, 0, true, UPDATING, NONE, NONE, Buffer::untouched, false},
    {"EmptyInputOutsideTransfer", Event::input, 0, false, READY, NONE, NONE, Buffer::untouched, false},
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceEvent : public testing::TestWithParam<EventCase>
{
};

TEST_P(DeviceEvent, PostsOrWakesAsTheRuleSays)
{
    const EventCase& c = GetParam();
    PanelHarness harness(unplugged());
    MainComponent& panel = *harness.panel;
    HidCtrl& link = *panel.m_hidCtrl;

    // Only the flag is raised; no worker thread exists. The callbacks decide by this flag, and the
    // signalled event can be read below without a worker consuming it first.
    panel.m_transferRunning = c.transferRunning;
    panel.m_updaterStatus = c.shown;
    panel.m_pendingStatus = c.pendingBefore;
    // A value that neither a removal (-1) nor an arrival (104) would set, so an input report that
    // touched the version would be seen.
    panel.m_deviceVersion = 77;
    // A fill that is not zero lets the checks below tell an untouched buffer from a cleared one.
    std::memset(panel.m_answerBuffer, 0x55, sizeof(panel.m_answerBuffer));
    // The bytes run from 1 to 200 and start again, never 0, so a copied report cannot be mistaken
    // for a cleared buffer.
    for (int i = 0; i < HID_REPORT_BUFFER_SIZE; ++i)
        link.m_inputData[i] = static_cast<unsigned char>(i % 200 + 1);
    link.m_inputLength = c.inputLength;
    link.m_version = 104;

    switch (c.event)
    {
    case Event::removal:
        panel.removalCallBack();
        // The version is dropped on removal in all cases, even when a transfer is running or the
        // post is blocked, so it always follows the device rather than the screen.
        EXPECT_EQ(panel.m_deviceVersion, -1);
        break;
    case Event::arrival:
        panel.matchingCallBack();
        EXPECT_EQ(panel.m_deviceVersion, 104);
        break;
    case Event::input:
        panel.inputCallBack();
        // An input report carries data for the worker only and must leave the version alone.
        EXPECT_EQ(panel.m_deviceVersion, 77);
        break;
    }

    EXPECT_EQ(panel.m_pendingStatus, c.pendingAfter);
    // The callbacks may only post. No messages are pumped in this test, so a changed screen would
    // mean that a callback had switched it directly.
    EXPECT_EQ(panel.m_updaterStatus, c.shown);
    // A wait of zero does not block; it only tells whether the event was signalled.
    EXPECT_EQ(panel.m_answerEvent.wait(0), c.workerWoken);

    // The expected buffer starts as the old fill, so bytes past the report's length must survive.
    // A report of one byte changes byte 0 to 1 and leaves the rest at 0x55; an empty one changes
    // nothing.
    std::vector<unsigned char> expected(HID_REPORT_BUFFER_SIZE, 0x55);
    if (c.buffer == Buffer::cleared)
        std::fill(expected.begin(), expected.end(), 0);
    if (c.buffer == Buffer::copied)
        std::copy(link.m_inputData, link.m_inputData + c.inputLength, expected.begin());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), panel.m_answerBuffer));
    // No worker is there to lower the flag, so the test does it before the panel is destroyed and
    // could take it for a running transfer.
    panel.m_transferRunning = false;
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceEvent, testing::ValuesIn(eventCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The device events through the bus, on screen ---

TEST(DeviceEventsOnScreen, ArrivalOnNotRecognizedShowsReadyWithItsVersion)
{
    PanelHarness harness(unplugged());
    // OK leaves the language screen, where device statuses would only wait. From here on they are
    // applied as they come in.
    harness.clickOk();
    ASSERT_EQ(harness.panel->m_updaterStatus, NOT_RECOGNIZED);
    EXPECT_EQ(harness.panel->m_deviceVersion, -1);

    harness.controller->plugIn();
    ASSERT_TRUE(pumpUntil([&] { return harness.panel->m_updaterStatus == READY; }));
    EXPECT_EQ(harness.panel->m_deviceVersion, 104);

    // The way back is tested on the same panel, so the removal meets a ready screen that was
    // itself reached by an arrival.
    harness.controller->pullOut();
    ASSERT_TRUE(pumpUntil([&] { return harness.panel->m_updaterStatus == NOT_RECOGNIZED; }));
    EXPECT_EQ(harness.panel->m_deviceVersion, -1);
}

TEST(DeviceEventsOnScreen, ArrivalOnLanguageScreenStaysPending)
{
    PanelHarness harness(unplugged());
    harness.controller->plugIn();
    // The version shows that the arrival has reached the panel. The extra pumping after it gives
    // the posted status time to be applied, which must not happen on this screen.
    ASSERT_TRUE(pumpUntil([&] { return harness.panel->m_deviceVersion == 104; }));
    pumpFor(20);
    EXPECT_EQ(harness.panel->m_updaterStatus, LANGUAGE);
    EXPECT_EQ(harness.panel->m_pendingStatus, READY);
}

TEST(DeviceEventsOnScreen, FinalScreensIgnorePlugging)
{
    PanelHarness::Setup setup;
    setup.table = &exampleTable;
    setup.answerWaitDivisor = quickWaitDivisor;
    PanelHarness harness(setup);
    harness.start();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();
    // The complete screen is reached by a real transfer here, not set by hand, so the flags the
    // worker leaves behind are part of the test.
    ASSERT_EQ(harness.panel->m_updaterStatus, COMPLETE);

    harness.controller->pullOut();
    // The version going to -1 and then back to 104 proves that both events arrived, so the
    // unchanged screen is not just a lack of events.
    ASSERT_TRUE(pumpUntil([&] { return harness.panel->m_deviceVersion == -1; }));
    harness.controller->plugIn();
    ASSERT_TRUE(pumpUntil([&] { return harness.panel->m_deviceVersion == 104; }));
    harness.settle();
    EXPECT_EQ(harness.panel->m_updaterStatus, COMPLETE);
}

TEST(DeviceEventsOnScreen, InvalidFileScreenIgnoresPlugging)
{
    PanelHarness harness(unplugged());
    // Set before the click: the language screen still gives way to NOT_RECOGNIZED with an invalid
    // file, but from there the gate drops the READY that the arrival posts.
    harness.panel->m_fileValid = 0;
    harness.clickOk();
    ASSERT_EQ(harness.panel->m_updaterStatus, NOT_RECOGNIZED);
    harness.controller->plugIn();
    ASSERT_TRUE(pumpUntil([&] { return harness.panel->m_deviceVersion == 104; }));
    harness.settle();
    EXPECT_EQ(harness.panel->m_updaterStatus, NOT_RECOGNIZED);
}

// A removal between the Start click and the updating screen wakes the worker; nothing is posted.
TEST(DeviceEventsOnScreen, RemovalRightAfterStartGoesToTheWorker)
{
    PanelHarness::Setup setup;
    setup.answerWaitDivisor = quickWaitDivisor;
    PanelHarness harness(setup);
    // The controller keeps silent on the first mode request, so the worker is left without an
    // answer when the device goes.
    harness.controller->script(CMD_MODE_REQUEST, 1, Controller::silence());
    harness.start();
    // No messages are pumped between the click and the removal by the test itself. The screen must
    // end at ERROR, the worker's result; NOT_RECOGNIZED would mean that the removal had been
    // posted.
    harness.controller->pullOut();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();
    EXPECT_EQ(harness.panel->m_updaterStatus, ERROR);
    EXPECT_EQ(harness.panel->m_deviceVersion, -1);
}

// --- The buttons ---

TEST(OkOnLanguageScreen, WithAControllerShowsReadyAndItsVersion)
{
    PanelHarness harness;
    harness.clickOk();
    EXPECT_EQ(harness.panel->m_updaterStatus, READY);
    EXPECT_EQ(harness.panel->m_deviceVersion, 104);
    // The first OK only leaves the language screen. A transfer needs a second click, on the ready
    // screen.
    EXPECT_FALSE(harness.panel->isThreadRunning());
}

TEST(OkOnLanguageScreen, WithoutAControllerShowsNotRecognized)
{
    PanelHarness harness(unplugged());
    harness.clickOk();
    EXPECT_EQ(harness.panel->m_updaterStatus, NOT_RECOGNIZED);
    EXPECT_EQ(harness.panel->m_deviceVersion, -1);
}

TEST(OkOnLanguageScreen, LeavesThePendingStatusAlone)
{
    PanelHarness harness;
    // Set without triggering an update, so nothing else will deliver it. The click must find the
    // status from the device itself and neither use nor clear the waiting one.
    harness.panel->m_pendingStatus = NOT_RECOGNIZED;
    harness.clickOk();
    EXPECT_EQ(harness.panel->m_updaterStatus, READY);
    EXPECT_EQ(harness.panel->m_pendingStatus, NOT_RECOGNIZED);
}

struct QuitCase
{
    const char* name;
    // True presses OK, false presses Cancel.
    bool okButton;
    Status shown;
    int fileValid;
};

// OK quits on the final screens, on the unrecognized one and on ready with an invalid file. Ready
// with a valid file is left out because OK starts a transfer there, and so is the language screen,
// where OK moves on.
const QuitCase quitCases[] = {
    {"OkOnReadyWithInvalidFile", true, READY, 0},
    {"OkOnNotRecognized", true, NOT_RECOGNIZED, 1},
    {"OkOnComplete", true, COMPLETE, 1},
    {"OkOnError", true, ERROR, 1},
    {"CancelOnLanguage", false, LANGUAGE, 1},
    {"CancelOnReady", false, READY, 1},
    {"CancelOnNotRecognizedWithInvalidFile", false, NOT_RECOGNIZED, 0},
};

void PrintTo(const QuitCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuitButton : public testing::TestWithParam<QuitCase>
{
};

TEST_P(QuitButton, AsksTheApplicationToQuitWithoutAWorker)
{
    // Declared before the harness, so it is registered as the JUCE application before the panel
    // exists and outlives it.
    QuitRecorder application;
    PanelHarness harness;
    harness.panel->m_updaterStatus = GetParam().shown;
    harness.panel->m_fileValid = GetParam().fileValid;
    if (GetParam().okButton)
        harness.clickOk();
    else
        harness.clickCancel();
    EXPECT_EQ(application.quitRequests, 1);
    EXPECT_FALSE(harness.panel->isThreadRunning());
    // No report may reach the controller: quitting must not begin a transfer first.
    EXPECT_EQ(harness.controller->received().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, QuitButton, testing::ValuesIn(quitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartButton, ClickWhileATransferRunsDoesNothing)
{
    PanelHarness harness;
    harness.clickOk();
    ASSERT_EQ(harness.panel->m_updaterStatus, READY);
    harness.panel->m_transferRunning = true;
    // Starting a transfer resets this event. Signalling it beforehand makes a reset visible, so
    // the test also catches a click that is refused only after it has disturbed the running
    // worker's event.
    harness.panel->m_answerEvent.signal();

    harness.clickOk();
    EXPECT_FALSE(harness.panel->isThreadRunning());
    EXPECT_TRUE(harness.panel->m_answerEvent.wait(0)) << "the event was reset again";
    harness.panel->m_transferRunning = false;
}

TEST(StartButton, SecondClickBeforeTheUpdatingScreenStartsNoSecondTransfer)
{
    PanelHarness::Setup setup;
    setup.table = &exampleTable;
    setup.answerWaitDivisor = quickWaitDivisor;
    PanelHarness harness(setup);
    harness.start();
    // This click comes before the updating screen has been delivered, so it still meets the ready
    // screen. Only the running transfer can turn it away, not the status.
    harness.clickOk();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();
    // F4 opens the conversation and appears once, so the second click neither restarted the
    // exchange nor mixed its own reports into it.
    EXPECT_EQ(harness.conversation(), "F4 F0 F1:1 F3:1 F3:1 F1:4 F3:4 F3:4 F2");
    EXPECT_EQ(harness.panel->m_updaterStatus, COMPLETE);
}

TEST(StartButton, ClickAfterAQuickFailureBeforeItsScreenStartsNoSecondTransfer)
{
    PanelHarness::Setup setup;
    setup.table = &exampleTable;
    setup.answerWaitDivisor = quickWaitDivisor;
    PanelHarness harness(setup);
    harness.start();

    // No message is delivered meanwhile: the controller's answer never arrives, the worker ends with
    // its error after the mode request's wait, and the ready screen still shows.
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    // Sleeps instead of pumping, so that neither the answer nor the worker's status is delivered.
    // Waiting for the F4 as well as the flag makes sure that the worker really began before its
    // end is accepted. The loop gives up after 30 seconds, and the assertions below then report
    // it.
    while ((harness.panel->m_transferRunning.load() || harness.controller->count(0xF4) == 0) &&
           juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep(1);
    ASSERT_FALSE(harness.panel->m_transferRunning.load());
    ASSERT_EQ(harness.panel->m_updaterStatus, READY);

    // The transfer flag is already down and the ready screen still shows, so neither can refuse
    // this click. The worker's error, posted but not yet applied, has to, or a second F4 would
    // follow.
    harness.clickOk();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();
    EXPECT_EQ(harness.conversation(), "F4");
    EXPECT_EQ(harness.panel->m_updaterStatus, ERROR);
}

// --- Quitting and destruction during a transfer ---

TEST(QuitDuringTransfer, StopsTheWorkerBeforeAskingToQuit)
{
    QuitRecorder application;
    PanelHarness harness;
    application.panel = harness.panel.get();
    // The third data chunk gets no answer, which holds the worker in its wait at a known point
    // when Cancel is clicked.
    harness.controller->script(CMD_DATA_CHUNK, 3, Controller::silence());
    harness.start();
    ASSERT_TRUE(pumpUntil([&] { return harness.controller->count(CMD_DATA_CHUNK) == 3; }));
    ASSERT_TRUE(workerAlive(*harness.panel));
    harness.clickCancel();
    EXPECT_EQ(application.quitRequests, 1);
    // Checked at the moment of the request rather than afterwards, since a worker that ended a
    // little later would pass the next check just as well.
    EXPECT_FALSE(application.workerAliveAtQuit) << "the quit was asked while the worker ran";
    EXPECT_FALSE(workerAlive(*harness.panel));
    // The count is taken after the click and compared after settling, so a report sent late by a
    // worker that was not really stopped would show.
    const size_t sent = harness.controller->received().size();
    harness.settle();
    EXPECT_EQ(harness.controller->received().size(), sent);
    // A transfer stopped on purpose must leave no status waiting, such as an error for the missing
    // answer.
    EXPECT_EQ(harness.panel->m_pendingStatus, NONE);
}

// The application menu's Quit deletes the window, and with it the panel, in mid-transfer.
TEST(DestructionDuringTransfer, EndsTheWorkerBeforeTheLinkGoes)
{
    SimulatedController::Options paced;
    // Slower answers keep the transfer going long enough to be caught in the middle, after at
    // least 20 chunks.
    paced.answerDelayMs = 1;
    paced.progressReportEvery = 4;
    PanelHarness::Setup setup;
    setup.controller = paced;
    PanelHarness harness(setup);
    const SimulatedHidBus::DeviceId device = harness.controller->deviceId();
    // Declared after the harness, so its destructor clears the hook before the harness goes.
    LinkReleaseRecorder release(device, *harness.panel);
    harness.start();
    ASSERT_TRUE(pumpUntil([&] { return harness.controller->count(CMD_DATA_CHUNK) >= 20; }));
    ASSERT_TRUE(workerAlive(*harness.panel));

    // Destroys the panel alone. The simulated controller stays with the harness, so what it
    // received can still be examined.
    harness.panel.reset();
    EXPECT_EQ(release.workerAliveAtRelease, std::vector<bool>{false})
        << "the link let go of the controller while the worker ran, or never let go";
    // A callback left registered would be called later with a pointer to the destroyed panel.
    EXPECT_FALSE(SimulatedHidBus::hasInputCallback(device));
    const size_t sent = harness.controller->received().size();
    pumpFor(20);
    EXPECT_EQ(harness.controller->received().size(), sent);
    EXPECT_THAT(harness.controller->problems(), testing::IsEmpty());
}

TEST(DestructionDuringTransfer, WhileTheWorkerExchangesPollsWithoutEnd)
{
    PanelHarness::Setup setup;
    setup.table = &exampleTable;
    PanelHarness harness(setup);
    LinkReleaseRecorder release(harness.controller->deviceId(), *harness.panel);
    // Each poll is answered with progress, so the worker keeps getting answers and never runs into
    // a wait that fails. It has to notice the request to stop between exchanges, not only while it
    // waits for a silent controller.
    harness.controller->script(CMD_STATUS_POLL, 0, Controller::answer(ANSWER_PROGRESS, 99));
    harness.start();
    // The second poll shows that the worker has gone round its polling loop at least once before
    // the panel is destroyed.
    ASSERT_TRUE(pumpUntil([&] { return harness.controller->count(CMD_STATUS_POLL) >= 2; }));
    harness.panel.reset();
    EXPECT_EQ(release.workerAliveAtRelease, std::vector<bool>{false})
        << "the link let go of the controller while the worker ran, or never let go";
}

// --- The language list ---

TEST(LanguageList, PickingALanguageKeepsStatusAndDevice)
{
    PanelHarness harness;
    harness.clickOk();
    MainComponent& panel = *harness.panel;
    panel.m_pendingStatus = NOT_RECOGNIZED;
    // Ids in the list are the language index plus one, because JUCE uses 0 for no selection. Id 2
    // is therefore index 1, as checked below.
    const int frenchId = 2;
    // Sent without notification and followed by a direct call, so the handler runs once and at
    // once, not later from the message loop.
    panel.m_langs->setSelectedId(frenchId, juce::dontSendNotification);
    panel.comboBoxChanged(panel.m_langs.get());
    EXPECT_EQ(TxtLoader::getInstance()->m_index, 1u);
    EXPECT_EQ(panel.m_updaterStatus, READY);
    EXPECT_EQ(panel.m_pendingStatus, NOT_RECOGNIZED);
    // Changing the language redraws texts only. The screen, the waiting status and the version
    // found by the first click must all survive it.
    EXPECT_EQ(panel.m_deviceVersion, 104);
}

TEST(LanguageList, HoldsTheEnabledLanguagesAndTheCurrentOne)
{
    PanelHarness harness(unplugged());
    const TxtLoader& texts = *TxtLoader::getInstance();
    const juce::ComboBox& langs = *harness.panel->m_langs;
    int expectedItems = 0;
    // Disabled languages get no entry, so the expected count comes from the loader's own flags and
    // not from a fixed number.
    for (unsigned int i = 0; i < 12; ++i)
        expectedItems += texts.m_enable[i] ? 1 : 0;
    EXPECT_EQ(langs.getNumItems(), expectedItems);
    // The same shift by one as above: the current language's index plus one is the selected id.
    EXPECT_EQ(langs.getSelectedId(), static_cast<int>(texts.m_index) + 1);
    EXPECT_EQ(langs.getName(), "langs");
    EXPECT_FALSE(langs.getWantsKeyboardFocus());
}

// Pins the starting state that other tests build on without setting it: the language screen,
// nothing pending, no device version, a valid file and a zeroed answer buffer. A change here can
// alter what those tests mean.
TEST(Panel, ConstructionLeavesTheDocumentedState)
{
    PanelHarness harness(unplugged());
    const MainComponent& panel = *harness.panel;
    EXPECT_EQ(panel.getWidth(), 420);
    EXPECT_EQ(panel.getHeight(), 170);
    EXPECT_EQ(panel.getThreadName(), "MainComponent");
    EXPECT_FALSE(panel.isThreadRunning());
    EXPECT_EQ(panel.m_updaterStatus, LANGUAGE);
    EXPECT_EQ(panel.m_pendingStatus, NONE);
    EXPECT_EQ(panel.m_deviceVersion, -1);
    EXPECT_EQ(panel.m_fileValid, 1);
    // The version offered by the file is one above the 104 that the simulated controller reports,
    // so the two cannot be confused in a check.
    EXPECT_EQ(panel.m_updateVersion, 105);
    EXPECT_GT(panel.m_payloadTotal, 0);
    EXPECT_TRUE(std::all_of(panel.m_answerBuffer, panel.m_answerBuffer + HID_REPORT_BUFFER_SIZE,
                            [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(panel.m_okButton->getName(), "OK");
    EXPECT_EQ(panel.m_cancelButton->getName(), "Cancel");
    EXPECT_EQ(panel.m_okButton->findColour(juce::TextButton::buttonColourId), juce::Colour(234, 234, 234));
    EXPECT_EQ(panel.m_cancelButton->findColour(juce::TextButton::buttonOnColourId), juce::Colour(234, 234, 234));
    EXPECT_EQ(panel.m_progressBar->findColour(juce::ProgressBar::foregroundColourId), juce::Colour(61, 61, 61));
    EXPECT_EQ(panel.m_progressBar->findColour(juce::ProgressBar::backgroundColourId), juce::Colour(8, 8, 8));
}
