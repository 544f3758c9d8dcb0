// The device object on the simulated bus: what the panel sees of the controller, and the
// one lock that keeps a send and a removal apart.
#include "HidCtrl.h"
#include "HidUtil.h"
#include "MessagePump.h"
#include "SimulatedHidBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Devices attached with this pair count as the controller. A device with another vendor number and
// the same product number is ignored, as SetDataWithoutAControllerSendsNothing checks.
constexpr long kVendor = 0x2B73;
constexpr long kController = 0x003B;

// The panel's side: records each event with the fields it can read at that moment.
struct RecordingListener : HidHandler
{
    // A copy of the controller's public fields taken during the callback. Later events overwrite
    // or clear those fields, so reading them after the pump would show just the last state.
    struct Seen
    {
        std::string event;
        int status;
        int version;
        int inputLength;
        // Holds the whole buffer, not just the first inputLength bytes, so a test can also see
        // stale bytes behind a short or cleared report.
        std::vector<unsigned char> inputData;
    };

    void removalCallBack() override { record("removal"); }
    void matchingCallBack() override { record("matching"); }
    void inputCallBack() override { record("input"); }

    void record(const char* event)
    {
        seen.push_back(
            {event, ctrl->m_status, ctrl->m_version, ctrl->m_inputLength,
             std::vector<unsigned char>(ctrl->m_inputData, ctrl->m_inputData + HID_REPORT_BUFFER_SIZE)});
        // Called after the entry is stored, so a hook can rely on the event being in the list.
        if (onEvent)
            onEvent(event);
    }

    // Must be set before the first event arrives, because record reads through it without a check.
    HidCtrl* ctrl = nullptr;
    std::vector<Seen> seen;
    std::function<void(const std::string&)> onEvent;
};

// Byte i is i * 13 + seed, cut to 8 bits: with seed 1 the bytes start 1, 14, 27. As 13 is odd, the
// values repeat only after 256 bytes, so a shifted or swapped copy shows up.
std::vector<unsigned char> pattern(size_t length, unsigned char seed = 1)
{
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(i * 13 + seed);
    return bytes;
}

bool allZero(const std::vector<unsigned char>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
}

class HidCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulated bus is shared by the whole process, so it is emptied before and after each
        // test.
        SimulatedHidBus::reset();
        listener.ctrl = &ctrl;
    }
    void TearDown() override
    {
        // The listener is declared after ctrl and so is destroyed first. Finalizing here cuts the
        // link while both still exist.
        ctrl.finalize();
        SimulatedHidBus::reset();
    }

    // With device type 1 an attached controller is matched; with 0 the start succeeds but the
    // controller is left alone, as the case invalidUpdateFile shows.
    bool start(int deviceType = 1) { return ctrl.initialize(&listener, deviceType); }

    HidCtrl ctrl;
    RecordingListener listener;
    unsigned char report[64] = {0xF0, 0x01};
};
} // namespace

// --- Start ---

TEST_F(HidCtrlTest, ANewObjectHoldsNothing)
{
    EXPECT_EQ(nullptr, ctrl.m_handler);
    EXPECT_EQ(nullptr, ctrl.m_hidUtil);
    EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);
    EXPECT_EQ(0, ctrl.m_version);
    EXPECT_EQ(0, ctrl.m_inputLength);
    // A send before initialize has no binding to go through and must return false.
    EXPECT_FALSE(ctrl.setData(report, sizeof(report)));
}

struct StartCase
{
    const char* name;
    bool controllerAttached;
    int deviceType;
    int status;
    // The digits of the hexadecimal device version read as a decimal number: 0x0105 gives 105.
    int version;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class HidCtrlStartTest : public HidCtrlTest, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(HidCtrlStartTest, KnowsTheControllerWithoutTellingTheListener)
{
    if (GetParam().controllerAttached)
        SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);

    EXPECT_TRUE(start(GetParam().deviceType));
    // Runs whatever was queued during the start, so the empty list below also rules out a late
    // matching event.
    pumpMessages();
    EXPECT_EQ(GetParam().status, ctrl.m_status);
    EXPECT_EQ(GetParam().version, ctrl.m_version);
    EXPECT_EQ(0, ctrl.m_inputLength);
    EXPECT_TRUE(listener.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(AtStart, HidCtrlStartTest,
                         ::testing::Values(StartCase{"noController", false, 1, HID_STATUS_NONE, 0},
                                           StartCase{"invalidUpdateFile", true, 0, HID_STATUS_NONE, 0},
                                           StartCase{"controllerV1_05", true, 1, HID_STATUS_MATCHED, 105}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidCtrlTest, ABindingThatCannotStartLeavesNothingBehind)
{
    // A matching controller is present, so the failure can only come from the manager.
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    SimulatedHidBus::setManagerFails(true);

    EXPECT_FALSE(start());
    EXPECT_EQ(nullptr, ctrl.m_hidUtil);
    EXPECT_EQ(nullptr, ctrl.m_handler);
    EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);
    EXPECT_FALSE(ctrl.setData(report, sizeof(report)));

    // Finalizing after a failed start must be harmless. The second controller attached next would
    // reach the listener if any part of the binding had survived.
    ctrl.finalize();
    SimulatedHidBus::attach(kVendor, kController, 0x0105, 2);
    pumpMessages();
    EXPECT_TRUE(listener.seen.empty());
    EXPECT_TRUE(SimulatedHidBus::outputReports(id).empty());
}

TEST_F(HidCtrlTest, ASecondLiveLinkCannotStart)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());

    HidCtrl second;
    RecordingListener secondListener;
    secondListener.ctrl = &second;
    EXPECT_FALSE(second.initialize(&secondListener, 1));
    EXPECT_EQ(nullptr, second.m_hidUtil);
    EXPECT_FALSE(second.setData(report, sizeof(report)));
    // The refused object never owned the link, so finalizing it must not take down the first one.
    // The send through ctrl below proves that the link still works.
    second.finalize();

    EXPECT_TRUE(ctrl.setData(report, sizeof(report)));
    EXPECT_EQ(1u, SimulatedHidBus::outputReports(id).size());
}

// --- Sending ---

TEST_F(HidCtrlTest, SetDataWithoutAControllerSendsNothing)
{
    const auto foreign = SimulatedHidBus::attach(0x1234, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    EXPECT_FALSE(ctrl.setData(report, sizeof(report)));
    // The status must not move to HID_STATUS_SENT when there was no controller to send to.
    EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);
    EXPECT_TRUE(SimulatedHidBus::outputReports(foreign).empty());
}

TEST_F(HidCtrlTest, SetDataSendsTheReportAndMarksTheSend)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    auto bytes = pattern(64);

    EXPECT_TRUE(ctrl.setData(bytes.data(), 64));
    EXPECT_EQ(HID_STATUS_SENT, ctrl.m_status);
    const auto sent = SimulatedHidBus::outputReports(id);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(bytes, sent[0]);
}

TEST_F(HidCtrlTest, ARefusedSendIsFalseButStillMarksTheSend)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    SimulatedHidBus::setSendsFail(id, true);

    EXPECT_FALSE(ctrl.setData(report, sizeof(report)));
    // The status records that a send was tried, not that it worked. Callers have to use the return
    // value to learn of a failure.
    EXPECT_EQ(HID_STATUS_SENT, ctrl.m_status);
    EXPECT_NE(HID_STATUS_NONE, ctrl.m_status) << "the controller still counts as attached";
}

// --- Events ---

TEST_F(HidCtrlTest, ArrivalIsKnownBeforeTheListenerHears)
{
    // The bus is still empty here, so the controller comes in as an event rather than being found
    // during the start, which would not call the listener.
    ASSERT_TRUE(start());
    SimulatedHidBus::attach(kVendor, kController, 0x0123, 1);
    pumpMessages();

    ASSERT_EQ(1u, listener.seen.size());
    const auto& seen = listener.seen[0];
    EXPECT_EQ("matching", seen.event);
    EXPECT_EQ(HID_STATUS_MATCHED, seen.status);
    EXPECT_EQ(123, seen.version);
    EXPECT_EQ(0, seen.inputLength);
    EXPECT_TRUE(ctrl.setData(report, sizeof(report)));
}

TEST_F(HidCtrlTest, RemovalClearsEverythingBeforeTheListenerHearsAndLaterSendsRefuse)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    // Moves the status on to HID_STATUS_SENT, and the report below fills the buffer, so the
    // removal has something to clear in every field checked.
    ASSERT_TRUE(ctrl.setData(report, sizeof(report)));
    const auto answer = pattern(64);
    SimulatedHidBus::sendInputReport(id, answer.data(), answer.size());
    pumpMessages();
    ASSERT_EQ(64, ctrl.m_inputLength);

    SimulatedHidBus::remove(id);
    pumpMessages();

    // The first entry is the input report and the second is the removal.
    ASSERT_EQ(2u, listener.seen.size());
    const auto& seen = listener.seen[1];
    EXPECT_EQ("removal", seen.event);
    EXPECT_EQ(HID_STATUS_NONE, seen.status);
    EXPECT_EQ(0, seen.version);
    EXPECT_EQ(0, seen.inputLength);
    EXPECT_TRUE(allZero(seen.inputData));

    EXPECT_FALSE(ctrl.setData(report, sizeof(report)));
    EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);
    // The one report is the send made before the removal; the refused send added nothing.
    EXPECT_EQ(1u, SimulatedHidBus::outputReports(id).size());
}

TEST_F(HidCtrlTest, ANewControllerAfterARemovalStartsWithoutAReport)
{
    const auto first = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    const auto answer = pattern(64);
    // The report, the removal and the new arrival are all queued before a single pump, so their
    // order and the clearing between them are tested together.
    SimulatedHidBus::sendInputReport(first, answer.data(), answer.size());
    SimulatedHidBus::remove(first);
    SimulatedHidBus::attach(kVendor, kController, 0x0200, 1);
    pumpMessages();

    ASSERT_EQ(3u, listener.seen.size());
    EXPECT_EQ("matching", listener.seen[2].event);
    EXPECT_EQ(200, listener.seen[2].version);
    EXPECT_EQ(0, listener.seen[2].inputLength);
    EXPECT_TRUE(allZero(listener.seen[2].inputData));
}

struct ReportCase
{
    const char* name;
    size_t sent;
    // The length the listener should see: the smaller of the sent length and the 1024 bytes of the
    // buffer, so 2000 becomes 1024.
    int held;
};

void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class HidCtrlInputTest : public HidCtrlTest, public ::testing::WithParamInterface<ReportCase>
{
};

TEST_P(HidCtrlInputTest, TheListenerReadsTheReportCutToTheBuffer)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    const auto answer = pattern(GetParam().sent, 5);
    SimulatedHidBus::sendInputReport(id, answer.data(), answer.size());
    pumpMessages();

    ASSERT_EQ(1u, listener.seen.size()) << "every report reaches the listener, an empty one too";
    const auto& seen = listener.seen[0];
    EXPECT_EQ("input", seen.event);
    EXPECT_EQ(GetParam().held, seen.inputLength);
    // Compares the held bytes alone. For the long report these are the first 1024, so the cut must
    // drop the tail and not the head.
    EXPECT_TRUE(
        std::equal(seen.inputData.begin(), seen.inputData.begin() + seen.inputLength, answer.begin()));
}

INSTANTIATE_TEST_SUITE_P(Lengths, HidCtrlInputTest,
                         ::testing::Values(ReportCase{"fullReport", 64, 64},
                                           ReportCase{"tooLong", 2000, 1024}, ReportCase{"empty", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidCtrlTest, ReportsKeepTheirOrder)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    for (unsigned char code : {0x11, 0x22, 0x33})
    {
        const unsigned char answer[64] = {code};
        SimulatedHidBus::sendInputReport(id, answer, sizeof(answer));
    }
    pumpMessages();

    ASSERT_EQ(3u, listener.seen.size());
    EXPECT_EQ(0x11, listener.seen[0].inputData[0]);
    EXPECT_EQ(0x22, listener.seen[1].inputData[0]);
    EXPECT_EQ(0x33, listener.seen[2].inputData[0]);
}

// --- End of life ---

TEST_F(HidCtrlTest, FinalizeMayBeRepeatedAndStopsEveryEvent)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    ctrl.finalize();
    ctrl.finalize();

    EXPECT_EQ(nullptr, ctrl.m_hidUtil);
    EXPECT_EQ(nullptr, ctrl.m_handler);
    // The static pointer must be cleared too, because it marks the one live link and a later
    // object could not start otherwise.
    EXPECT_EQ(nullptr, HidUtil::m_pinstance);
    EXPECT_FALSE(SimulatedHidBus::isScheduled(id));
    EXPECT_FALSE(ctrl.setData(report, sizeof(report)));

    const auto answer = pattern(64);
    // Tries an input, a removal and an arrival after finalize, one for each callback the listener
    // has.
    SimulatedHidBus::sendInputReport(id, answer.data(), answer.size());
    SimulatedHidBus::remove(id);
    SimulatedHidBus::attach(kVendor, kController, 0x0105, 2);
    pumpMessages();
    EXPECT_TRUE(listener.seen.empty());
}

TEST_F(HidCtrlTest, DeletingAFinalizedObjectDoesNothingFurther)
{
    SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    // Kept on the heap so that the destructor runs in the middle of the test, after finalize has
    // already released the link.
    auto other = std::make_unique<HidCtrl>();
    RecordingListener otherListener;
    otherListener.ctrl = other.get();
    ASSERT_TRUE(other->initialize(&otherListener, 1));
    other->finalize();
    other.reset();

    // The link is free again: a new object takes the controller.
    EXPECT_TRUE(start());
    EXPECT_EQ(HID_STATUS_MATCHED, ctrl.m_status);
}

TEST_F(HidCtrlTest, ASecondInitializeReplacesTheFirstBinding)
{
    SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    // Unlike a second object, the same object may start again: its old binding has to be given up
    // first, or the one-link rule would refuse the new one.
    EXPECT_TRUE(start());
    EXPECT_EQ(HID_STATUS_MATCHED, ctrl.m_status);
    EXPECT_EQ(ctrl.m_hidUtil, HidUtil::m_pinstance);
}

// --- The lock between a send and a removal ---

TEST_F(HidCtrlTest, ARemovalDuringASendWaitsForItAndTheNextSendRefuses)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());

    // These fix the order of the two threads: the worker signals that it is inside the send, the
    // test thread that the removal is queued, and the listener that it has heard of it.
    juce::WaitableEvent sendEntered, removalPosted, removalHeard;
    // Atomic because the worker writes it from the output hook while the message thread reads it
    // in the callback.
    std::atomic<bool> sendFinished{false};
    std::atomic<bool> sendFinishedWhenRemovalHeard{false};

    // The controller holds the report open until the removal has been posted, then gives a
    // removal without the lock every chance to overtake it.
    SimulatedHidBus::setOutputHook(id,
                                   [&](const unsigned char*, size_t)
                                   {
                                       sendEntered.signal();
                                       removalPosted.wait(10000);
                                       // With the lock in place the removal cannot be heard yet,
                                       // so this wait runs its full 300 ms. Without the lock the
                                       // listener would signal at once and record sendFinished
                                       // while it is still false.
                                       removalHeard.wait(300);
                                       sendFinished = true;
                                   });
    listener.onEvent = [&](const std::string& event)
    {
        if (event == "removal")
        {
            // Takes the value at the moment of the callback. Read after the join, it would be true
            // in either case.
            sendFinishedWhenRemovalHeard = sendFinished.load();
            removalHeard.signal();
        }
    };

    std::atomic<bool> firstSend{false};
    std::thread worker([&] { firstSend = ctrl.setData(report, sizeof(report)); });
    // The removal may be posted only once the worker is inside the send; earlier, the send could
    // simply find no controller and the lock would go untested.
    ASSERT_TRUE(sendEntered.wait(10000));
    SimulatedHidBus::remove(id);
    removalPosted.signal();
    // Delivers the removal on this thread, where it has to wait until the worker leaves setData.
    pumpMessagesUntil([&] { return !listener.seen.empty(); });
    worker.join();

    ASSERT_EQ(1u, listener.seen.size());
    EXPECT_EQ("removal", listener.seen[0].event);
    EXPECT_TRUE(sendFinishedWhenRemovalHeard) << "the removal overtook the send";
    // A send that was already under way when the controller went is still reported as successful.
    EXPECT_TRUE(firstSend);

    // The hook refers to locals of this test and contains long waits, so it is taken off before
    // the next send.
    SimulatedHidBus::setOutputHook(id, nullptr);
    EXPECT_FALSE(ctrl.setData(report, sizeof(report)));
    EXPECT_EQ(1u, SimulatedHidBus::outputReports(id).size());
}

TEST_F(HidCtrlTest, AControllerCanAnswerFromInsideTheSend)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    ASSERT_TRUE(start());
    // The hook runs inside setData, so the answer is queued while the send is still going on. It
    // must reach the listener later, through the message queue, and must not wait for the send to
    // end.
    SimulatedHidBus::setOutputHook(
        id,
        [id](const unsigned char* data, size_t)
        {
            // The first byte of the report, 0xF0, comes back as 0xF1, which ties the answer to
            // this send. The cast is needed because the sum is an int and braces do not allow
            // narrowing.
            const unsigned char answer[64] = {static_cast<unsigned char>(data[0] + 1), 0x42};
            SimulatedHidBus::sendInputReport(id, answer, sizeof(answer));
        });

    std::atomic<bool> sent{false};
    std::thread worker([&] { sent = ctrl.setData(report, sizeof(report)); });
    // Joined before any message is pumped, so the send must be able to finish without the message
    // loop running.
    worker.join();
    pumpMessagesUntil([&] { return !listener.seen.empty(); });

    EXPECT_TRUE(sent);
    ASSERT_EQ(1u, listener.seen.size());
    EXPECT_EQ(0xF1, listener.seen[0].inputData[0]);
    EXPECT_EQ(0x42, listener.seen[0].inputData[1]);
}
