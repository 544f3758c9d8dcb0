// The HID binding on the simulated bus: which device it takes, what it passes on, and what
// it leaves behind.
#include "HidCtrl.h"
#include "HidUtil.h"
#include "MessagePump.h"
#include "SimulatedHidBus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Device type 1 takes a device only when both numbers match.
// NonMatchingArrivalsAreRefusedAndNotPassedOn changes one of them at a time.
constexpr long kVendor = 0x2B73;
constexpr long kController = 0x003B;

// Records each event with what the binding shows at that moment.
struct RecordingHandler : HidHandler
{
    explicit RecordingHandler(HidUtil& u) : util(u) {}

    // The state of m_device is sampled inside the callback, because a look after the message loop
    // could not tell whether the binding took or dropped the device before or after it told the
    // handler. The length stays 0 for the two events that carry no report.
    void removalCallBack() override { events.push_back({"removal", util.m_device != nullptr, 0}); }
    void matchingCallBack() override { events.push_back({"matching", util.m_device != nullptr, 0}); }
    void inputCallBack() override
    {
        events.push_back({"input", util.m_device != nullptr, util.m_reportLength});
    }

    struct Event
    {
        std::string name;
        bool deviceHeld;
        unsigned int reportLength;
    };
    // Read on each callback, so the binding must be alive whenever one runs.
    HidUtil& util;
    std::vector<Event> events;
};

class HidUtilTest : public ::testing::Test
{
protected:
    // The bus is static state shared by all tests in the process, so it is cleared on both sides
    // of each one.
    void SetUp() override { SimulatedHidBus::reset(); }
    void TearDown() override
    {
        // The binding ends first, while the handler it points to and the devices it is registered
        // with still exist. Left to the fixture's destructor, handler would go before util, since
        // members are destroyed in reverse order.
        util.reset();
        SimulatedHidBus::reset();
    }

    // A live binding for the given device type, after its search at start.
    HidUtil& start(int deviceType = 1)
    {
        // make_unique builds the new binding before the assignment destroys the old one, and a
        // second instance is refused while one is live. A test that starts again must therefore
        // reset util first.
        util = std::make_unique<HidUtil>();
        handler = std::make_unique<RecordingHandler>(*util);
        // A non-fatal check, since googletest's ASSERT macros need a function that returns void.
        // The binding gets a bare pointer; the fixture keeps ownership of the handler.
        EXPECT_TRUE(util->initialize(handler.get(), deviceType));
        // Finds devices attached before this call. Those attached later are only noticed when
        // pumpMessages runs.
        util->deviceMatching();
        return *util;
    }

    bool holds(SimulatedHidBus::DeviceId id) const
    {
        // The null check keeps an empty binding from counting as a match should the bus give a
        // null reference for the id.
        return util->m_device != nullptr && util->m_device == SimulatedHidBus::deviceRef(id);
    }

    std::unique_ptr<HidUtil> util;
    std::unique_ptr<RecordingHandler> handler;
};

// Successive bytes are 1, 8, 15 and so on, wrapping at 256: index 36 gives 253 and index 37 gives
// 4. As 7 is odd, values repeat only after 256 bytes, so a shifted copy shows. None of the first
// 64 bytes is 0 or 0xEE, the values used for cleared and untouched memory.
std::vector<unsigned char> pattern(size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}
} // namespace

// --- Firmware version from the release number ---

struct VersionCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    long releaseNumber;
    int version;
};

// googletest finds this by the argument's type and shows the case name in its messages in place of
// the raw bytes of the struct.
void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << c.name;
}

// HidUtilTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DeviceVersionTest : public HidUtilTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(DeviceVersionTest, EachHexDigitCountsAsADecimalDigit)
{
    SimulatedHidBus::attach(kVendor, kController, GetParam().releaseNumber, 1);
    ASSERT_TRUE(start().m_device != nullptr);
    // 0x0123 gives 1 * 100 + 2 * 10 + 3 = 123.
    EXPECT_EQ(GetParam().version, util->deviceVersion());
}

// Digits above 9 keep their value and carry over: 0x00A0 is 10 * 10 = 100, and 0xFFFF is 15 * 1111
// = 16665. Different release numbers can thus give the same version, as 0x0100 would also be 100.
INSTANTIATE_TEST_SUITE_P(
    ReleaseNumbers, DeviceVersionTest,
    ::testing::Values(VersionCase{"v1_05", 0x0105, 105}, VersionCase{"v1_23", 0x0123, 123},
                      VersionCase{"digitA_inTens", 0x00A0, 100}, VersionCase{"digitA_inUnits", 0x010A, 110},
                      VersionCase{"allF", 0xFFFF, 16665}, VersionCase{"zero", 0x0000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidUtilTest, WithoutADeviceEveryQueryGivesNothing)
{
    // The start succeeds on an empty bus; finding no device is not an error of initialize.
    start();
    unsigned char buffer[64] = {};
    unsigned char report[64] = {0xF0};

    EXPECT_EQ(nullptr, util->m_device);
    EXPECT_EQ(0, util->deviceVersion());
    EXPECT_EQ(0u, util->deviceInput(buffer, sizeof(buffer)));
    EXPECT_FALSE(util->deviceOutput(report, sizeof(report)));
}

// --- Which device is taken ---

TEST_F(HidUtilTest, TwoControllersAtStartTheLowerPortIsTakenAndTheOtherStaysIgnored)
{
    // The higher port is attached first, so that order of attachment cannot be what picks the
    // device. The differing release numbers show through deviceVersion which one was taken.
    const auto farPort = SimulatedHidBus::attach(kVendor, kController, 0x0101, 7);
    const auto nearPort = SimulatedHidBus::attach(kVendor, kController, 0x0102, 3);

    // This is the second search, as start has already made one. With a device held it still
    // reports true, and the same device stays held.
    EXPECT_TRUE(start().deviceMatching());
    EXPECT_TRUE(holds(nearPort));
    EXPECT_EQ(102, util->deviceVersion());
    // Delivers whatever the bus has queued, so an arrival reported for either controller would
    // show up here.
    pumpMessages();
    EXPECT_TRUE(handler->events.empty()) << "controllers present at start are no arrivals";

    SimulatedHidBus::remove(nearPort);
    pumpMessages();
    ASSERT_EQ(1u, handler->events.size());
    EXPECT_EQ("removal", handler->events[0].name);
    EXPECT_EQ(nullptr, util->m_device) << "the controller still plugged in is not taken";
    EXPECT_FALSE(SimulatedHidBus::isScheduled(farPort));

    // Only plugging it in again brings it.
    SimulatedHidBus::remove(farPort);
    const auto again = SimulatedHidBus::attach(kVendor, kController, 0x0101, 7);
    pumpMessages();
    EXPECT_TRUE(holds(again));
    // The last event is checked because the earlier removal is still in the list.
    EXPECT_EQ("matching", handler->events.back().name);
}

TEST_F(HidUtilTest, TheTakenDeviceIsRegisteredAndScheduled)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    EXPECT_TRUE(holds(id));
    // A device is held only together with its two callbacks and its scheduling. The manager is
    // scheduled separately and has the arrival callback.
    EXPECT_TRUE(SimulatedHidBus::hasRemovalCallback(id));
    EXPECT_TRUE(SimulatedHidBus::hasInputCallback(id));
    EXPECT_TRUE(SimulatedHidBus::isScheduled(id));
    EXPECT_TRUE(SimulatedHidBus::hasArrivalCallback());
    EXPECT_TRUE(SimulatedHidBus::isManagerScheduled());
}

TEST_F(HidUtilTest, DeviceTypeZeroNeverTakesTheController)
{
    SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    // initialize accepts type 0, which start checks, yet the search finds nothing although a type
    // 1 controller is attached.
    EXPECT_FALSE(start(0).deviceMatching());
    EXPECT_EQ(nullptr, util->m_device);
    EXPECT_TRUE(SimulatedHidBus::hasArrivalCallback()) << "arrivals are followed all the same";

    SimulatedHidBus::attach(kVendor, kController, 0x0105, 2);
    pumpMessages();
    EXPECT_EQ(nullptr, util->m_device);
    EXPECT_TRUE(handler->events.empty());
}

TEST_F(HidUtilTest, ADeviceTypeOutsideTheTableMatchesNothing)
{
    // One below the lowest type, one past the highest type used here, and one far out.
    for (int deviceType : {-1, 2, 1000})
    {
        SimulatedHidBus::reset();
        // Product 0 is present so that a lookup yielding 0 for an unknown type would find a match
        // and fail the test.
        SimulatedHidBus::attach(kVendor, 0x0000, 0x0105, 1);
        SimulatedHidBus::attach(kVendor, kController, 0x0105, 2);
        EXPECT_FALSE(start(deviceType).deviceMatching()) << deviceType;
        // Must come before the next round, which clears the bus and then builds a new binding; the
        // old one would otherwise still be the live instance.
        util.reset();
    }
}

TEST_F(HidUtilTest, AControllerPluggedInAfterStartIsTakenBeforeTheHandlerHears)
{
    start();
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0210, 4);
    EXPECT_EQ(nullptr, util->m_device) << "arrivals come through the message loop";
    pumpMessages();

    ASSERT_EQ(1u, handler->events.size());
    EXPECT_EQ("matching", handler->events[0].name);
    // True here means the device was already taken when the callback ran, so a handler may use the
    // binding at once.
    EXPECT_TRUE(handler->events[0].deviceHeld);
    EXPECT_TRUE(holds(id));
    EXPECT_EQ(210, util->deviceVersion());
}

TEST_F(HidUtilTest, NonMatchingArrivalsAreRefusedAndNotPassedOn)
{
    start();
    // Right product with the wrong vendor, then the reverse, so that a check of only one number
    // would let one of them through.
    const auto otherVendor = SimulatedHidBus::attach(0x046D, kController, 0x0105, 1);
    const auto otherProduct = SimulatedHidBus::attach(kVendor, 0x003C, 0x0105, 2);
    pumpMessages();

    EXPECT_EQ(nullptr, util->m_device);
    EXPECT_TRUE(handler->events.empty());
    EXPECT_FALSE(SimulatedHidBus::isScheduled(otherVendor));
    EXPECT_FALSE(SimulatedHidBus::isScheduled(otherProduct));
}

TEST_F(HidUtilTest, ASecondControllerArrivingWhileOneIsHeldIsNotRemembered)
{
    const auto first = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    // Its arrival is handled while the first is held, and that is the moment it is dropped for
    // good: no event, no scheduling, and no return to it when the first goes.
    const auto second = SimulatedHidBus::attach(kVendor, kController, 0x0106, 2);
    pumpMessages();
    EXPECT_TRUE(holds(first));
    EXPECT_TRUE(handler->events.empty());

    SimulatedHidBus::remove(first);
    pumpMessages();
    EXPECT_EQ(nullptr, util->m_device);
    EXPECT_FALSE(SimulatedHidBus::isScheduled(second));
}

// --- Removal ---

TEST_F(HidUtilTest, RemovalDropsTheDeviceBeforeTheHandlerHearsAndLeavesNothingBehind)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    const auto report = pattern(64);
    // A report is stored first so that there is something to clear. Without it the zero length and
    // zero buffer checked below would hold from the start.
    SimulatedHidBus::sendInputReport(id, report.data(), report.size());
    pumpMessages();
    SimulatedHidBus::remove(id);
    pumpMessages();

    ASSERT_EQ(2u, handler->events.size());
    EXPECT_EQ("removal", handler->events[1].name);
    // The reverse of an arrival: the handler is told once m_device is already null.
    EXPECT_FALSE(handler->events[1].deviceHeld);

    unsigned char buffer[64] = {};
    unsigned char output[64] = {0xF0};
    EXPECT_EQ(0, util->deviceVersion());
    EXPECT_EQ(0u, util->deviceInput(buffer, sizeof(buffer)));
    EXPECT_FALSE(util->deviceOutput(output, sizeof(output)));
    EXPECT_EQ(0u, util->m_reportLength);
    // The whole buffer is compared, not just the 64 bytes that were filled.
    EXPECT_EQ(std::vector<unsigned char>(HID_REPORT_BUFFER_SIZE, 0),
              std::vector<unsigned char>(util->m_report, util->m_report + HID_REPORT_BUFFER_SIZE));
    EXPECT_FALSE(SimulatedHidBus::hasRemovalCallback(id));
    EXPECT_FALSE(SimulatedHidBus::hasInputCallback(id));
    EXPECT_FALSE(SimulatedHidBus::isScheduled(id));
}

TEST_F(HidUtilTest, RemovalOfADeviceThatIsNotHeldIsNotPassedOn)
{
    // Port 1 is the lower, so this one is taken. Everything else about the two is the same, which
    // leaves the device reference to tell them apart.
    const auto held = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    const auto other = SimulatedHidBus::attach(kVendor, kController, 0x0105, 2);
    start();
    SimulatedHidBus::remove(other);
    pumpMessages();
    EXPECT_TRUE(handler->events.empty());
    EXPECT_TRUE(holds(held));
}

TEST_F(HidUtilTest, TheRemovalCallbackIgnoresAMissingContextOrSender)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    // Called directly, as the platform would, with first the context and then the sender missing.
    // Each call must return without dropping the held device or telling the handler.
    HidUtil::Handle_IOHIDDeviceRemovalCallback(nullptr, 0, SimulatedHidBus::deviceRef(id));
    HidUtil::Handle_IOHIDDeviceRemovalCallback(util.get(), 0, nullptr);
    EXPECT_TRUE(holds(id));
    EXPECT_TRUE(handler->events.empty());
}

// --- Input reports ---

struct InputCase
{
    const char* name;
    size_t sent;
    // Both the length the handler sees during its callback and the number of bytes deviceInput can
    // then hand out.
    unsigned int stored;
};

void PrintTo(const InputCase& c, std::ostream* os)
{
    *os << c.name;
}

class InputReportTest : public HidUtilTest, public ::testing::WithParamInterface<InputCase>
{
};

TEST_P(InputReportTest, LengthIsCutToTheBufferAndEveryReportIsPassedOn)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    const auto report = pattern(GetParam().sent);
    SimulatedHidBus::sendInputReport(id, report.data(), report.size());
    pumpMessages();

    // Also holds for the empty report, which is passed on as one event of length 0.
    ASSERT_EQ(1u, handler->events.size());
    EXPECT_EQ("input", handler->events[0].name);
    EXPECT_EQ(GetParam().stored, handler->events[0].reportLength);
    EXPECT_EQ(GetParam().stored, util->m_reportLength);

    // The 16 extra bytes keep copy[count] inside the vector even when the report fills the whole
    // buffer, and the filler shows any write past the end.
    std::vector<unsigned char> copy(HID_REPORT_BUFFER_SIZE + 16, 0xEE);
    const unsigned int count = util->deviceInput(copy.data(), static_cast<unsigned int>(copy.size()));
    // Fatal on a mismatch, because count bounds the comparison and the index that follow.
    ASSERT_EQ(GetParam().stored, count);
    EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + count, report.begin()));
    EXPECT_EQ(0xEE, copy[count]) << "nothing beyond the report is written";
}

// 2000 bytes are cut to 1024 and the rest is lost, while exactly 1024 pass whole. The two together
// fix the limit from both sides.
INSTANTIATE_TEST_SUITE_P(Lengths, InputReportTest,
                         ::testing::Values(InputCase{"fullReport", 64, 64}, InputCase{"tooLong", 2000, 1024},
                                           InputCase{"empty", 0, 0},
                                           InputCase{"exactlyTheBuffer", 1024, 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidUtilTest, DeviceInputIntoASmallerBufferCopiesExactlyItsSize)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    const auto report = pattern(64);
    SimulatedHidBus::sendInputReport(id, report.data(), report.size());
    pumpMessages();

    // Two bytes larger than the size passed in, so that an overrun lands in buffer[10] and not
    // outside the array.
    unsigned char buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_EQ(10u, util->deviceInput(buffer, 10));
    EXPECT_TRUE(std::equal(buffer, buffer + 10, report.begin()));
    EXPECT_EQ(0xEE, buffer[10]);
    // A null target or a size of 0 gives 0 even though a report is waiting.
    EXPECT_EQ(0u, util->deviceInput(nullptr, 10));
    EXPECT_EQ(0u, util->deviceInput(buffer, 0));
}

// --- Output reports ---

TEST_F(HidUtilTest, AnOutputReportIsSentAsGiven)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    auto report = pattern(64);
    EXPECT_TRUE(util->deviceOutput(report.data(), 64));
    const auto sent = SimulatedHidBus::outputReports(id);
    ASSERT_EQ(1u, sent.size());
    // All 64 bytes arrive, the first one included, in a single report.
    EXPECT_EQ(report, sent[0]);
}

struct OutputRefusal
{
    const char* name;
    bool withData;
    unsigned int length;
    // Makes the bus refuse the send, so the failure comes from the platform and not from the check
    // of the arguments.
    bool sendsFail;
};

void PrintTo(const OutputRefusal& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceOutputRefusalTest : public HidUtilTest, public ::testing::WithParamInterface<OutputRefusal>
{
};

TEST_P(DeviceOutputRefusalTest, IsFalseAndNothingIsTaken)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    SimulatedHidBus::setSendsFail(id, GetParam().sendsFail);
    auto report = pattern(64);
    // Each case has just one cause of refusal; a device is held in all of them, so its absence
    // cannot be the reason.
    EXPECT_FALSE(util->deviceOutput(GetParam().withData ? report.data() : nullptr, GetParam().length));
    EXPECT_TRUE(SimulatedHidBus::outputReports(id).empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, DeviceOutputRefusalTest,
                         ::testing::Values(OutputRefusal{"nullData", false, 64, false},
                                           OutputRefusal{"zeroLength", true, 0, false},
                                           OutputRefusal{"platformRefuses", true, 64, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- One live instance, and the end of its life ---

TEST_F(HidUtilTest, ASecondInstanceIsRefusedAndTheLiveOneGoesOn)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    const IOHIDManagerRef manager = gIOHIDManagerRef;

    {
        // The block ends the refused instance before the checks, so they cover its finalize and
        // its destructor. Neither may release what the live instance shares through m_pinstance
        // and gIOHIDManagerRef.
        HidUtil second;
        RecordingHandler secondHandler(second);
        EXPECT_FALSE(second.initialize(&secondHandler, 1));
        EXPECT_FALSE(second.deviceMatching());
        second.finalize();
    }

    EXPECT_EQ(util.get(), HidUtil::m_pinstance);
    EXPECT_EQ(manager, gIOHIDManagerRef);
    EXPECT_TRUE(SimulatedHidBus::hasDeviceList());
    EXPECT_TRUE(SimulatedHidBus::hasArrivalCallback());
    EXPECT_TRUE(holds(id));

    const auto report = pattern(64);
    SimulatedHidBus::sendInputReport(id, report.data(), report.size());
    // Report, removal and arrival are all queued before one pump. They must be handled in that
    // order: were the arrival seen while the first device is held, it would be ignored and the
    // last check would fail.
    SimulatedHidBus::remove(id);
    const auto next = SimulatedHidBus::attach(kVendor, kController, 0x0107, 2);
    pumpMessages();

    ASSERT_EQ(3u, handler->events.size());
    EXPECT_EQ("input", handler->events[0].name);
    EXPECT_EQ("removal", handler->events[1].name);
    EXPECT_EQ("matching", handler->events[2].name);
    EXPECT_TRUE(holds(next));
}

TEST_F(HidUtilTest, FinalizeReleasesEverythingOnceAndMayBeRepeated)
{
    const auto id = SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    start();
    util->finalize();

    EXPECT_EQ(nullptr, HidUtil::m_pinstance);
    EXPECT_EQ(nullptr, util->m_handler);
    EXPECT_EQ(nullptr, util->m_device);
    EXPECT_FALSE(SimulatedHidBus::hasDeviceList());
    EXPECT_FALSE(SimulatedHidBus::hasArrivalCallback());
    EXPECT_FALSE(SimulatedHidBus::isScheduled(id));
    EXPECT_TRUE(util->m_registered) << "registration is once per instance";
    EXPECT_NE(nullptr, gIOHIDManagerRef) << "the manager stays for the process";

    // The second call finds nothing left to release. The handler object is still alive, so any
    // late report or arrival that reached it would be recorded.
    util->finalize();
    const auto report = pattern(64);
    SimulatedHidBus::sendInputReport(id, report.data(), report.size());
    SimulatedHidBus::attach(kVendor, kController, 0x0105, 2);
    pumpMessages();
    EXPECT_TRUE(handler->events.empty());

    // finalize alone leaves the manager reference set; it is null once the instance is destroyed.
    util.reset();
    EXPECT_EQ(nullptr, gIOHIDManagerRef);

    // A new binding starts afresh on the same manager.
    start();
    // Both controllers are still attached, so the search at start has a device to take.
    EXPECT_NE(nullptr, util->m_device);
}

TEST_F(HidUtilTest, AManagerThatCannotBeCreatedRefusesTheStart)
{
    // A matching controller is present, so the refusal can only come from the manager.
    SimulatedHidBus::attach(kVendor, kController, 0x0105, 1);
    SimulatedHidBus::setManagerFails(true);

    // Local objects are used because start expects initialize to succeed. The refused binding is
    // still in scope when start runs below, and does not block it since m_pinstance is null.
    HidUtil refused;
    RecordingHandler refusedHandler(refused);
    EXPECT_FALSE(refused.initialize(&refusedHandler, 1));
    refused.finalize();
    EXPECT_EQ(nullptr, HidUtil::m_pinstance);
    EXPECT_EQ(nullptr, gIOHIDManagerRef);
    EXPECT_FALSE(SimulatedHidBus::hasArrivalCallback());

    SimulatedHidBus::setManagerFails(false);
    start();
    EXPECT_NE(nullptr, util->m_device);
}
