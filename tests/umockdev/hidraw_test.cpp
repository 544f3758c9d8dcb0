// The device link on the real HID layer (libudev and hidraw), against controllers that
// umockdev emulates: enumeration, the USB properties, arrival, removal, the reports, and which
// nodes the layer keeps open.
#include "HidCtrl.h"
#include "HidUtil.h"
#include "MessagePump.h"

#include <gtest/gtest.h>
#include <umockdev.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// One testbed per process, created before the layer first asks udev for anything, and
// removed with its directory when the tests end.
UMockdevTestbed* testbedInstance = nullptr;

UMockdevTestbed* testbed()
{
    if (testbedInstance == nullptr)
        testbedInstance = umockdev_testbed_new();
    return testbedInstance;
}

struct TestbedCleanup : ::testing::Environment
{
    void TearDown() override
    {
        if (testbedInstance != nullptr)
            g_object_unref(testbedInstance);
        testbedInstance = nullptr;
    }
};
::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new TestbedCleanup);

struct EmulatedDevice
{
    std::string usbSyspath;
    std::string hidrawSyspath;
    std::string devnode;

    // The file the node stands for. Under umockdev the node is a link to a pty, and a descriptor
    // open on it reads back as /dev/pts/N, not as the node's name: descriptors are matched by
    // this file instead.
    bool hasNode = false;
    dev_t nodeFileSystem = 0;
    ino_t nodeInode = 0;
};

// Plugs in a USB HID device: usb_device -> interface -> hid -> hidraw node. Without a node
// file the device is listed by udev but cannot be opened.
EmulatedDevice plugIn(const char* vendor, const char* product, const char* release, int bus,
                      const char* devpath, bool announce, bool withNode = true)
{
    static int serial = 0;
    const int n = serial++;
    const std::string usb =
        "/devices/pci0000:00/usb" + std::to_string(bus) + "/" + std::to_string(bus) + "-" + devpath;
    const std::string interface = usb + "/" + std::to_string(bus) + "-" + devpath + ":1.0";
    const std::string hid =
        interface + "/0003:" + std::string(vendor) + ":" + product + "." + std::to_string(1000 + n);
    const std::string node = "hidraw" + std::to_string(500 + n); // far from any real node
    const std::string hidraw = hid + "/hidraw/" + node;

    const std::string nodeLine = withNode ? "\nN: " + node : std::string();
    const std::string description = "P: " + hidraw + nodeLine + "\nE: DEVNAME=/dev/" + node +
                                    "\nE: SUBSYSTEM=hidraw\nA: dev=243:" + std::to_string(n) + "\n\n" +
                                    "P: " + hid + "\nE: SUBSYSTEM=hid\n\n" + "P: " + interface +
                                    "\nE: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\n\n" + "P: " + usb +
                                    "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nA: idVendor=" + vendor +
                                    "\nA: idProduct=" + product + "\nA: bcdDevice=" + release +
                                    "\nA: busnum=" + std::to_string(bus) + "\nA: devpath=" + devpath + "\n";

    GError* error = nullptr;
    EXPECT_TRUE(umockdev_testbed_add_from_string(testbed(), description.c_str(), &error))
        << (error != nullptr ? error->message : "");
    if (error != nullptr)
        g_error_free(error);

    EmulatedDevice device{"/sys" + usb, "/sys" + hidraw, "/dev/" + node};
    struct stat file;
    if (withNode && ::stat(device.devnode.c_str(), &file) == 0)
    {
        device.hasNode = true;
        device.nodeFileSystem = file.st_dev;
        device.nodeInode = file.st_ino;
    }
    EXPECT_EQ(withNode, device.hasNode) << device.devnode;

    if (announce)
        umockdev_testbed_uevent(testbed(), device.hidrawSyspath.c_str(), "add");
    return device;
}

void unplug(const EmulatedDevice& device)
{
    umockdev_testbed_uevent(testbed(), device.hidrawSyspath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed(), device.usbSyspath.c_str());
}

// The device's end of its node.
int deviceEnd(const EmulatedDevice& device)
{
    return umockdev_testbed_get_dev_fd(testbed(), device.devnode.c_str());
}

// Terminals the tests keep open on hung-up nodes, so that a node's number stays taken while
// the testbed knows it and later devices of this process do not get it again.
std::vector<int> heldTerminals;

// Hangs the device up as a pulled plug does: the node's other end goes away.
void hangUp(const EmulatedDevice& device)
{
    const char* terminal = ptsname(deviceEnd(device));
    ASSERT_NE(nullptr, terminal);
    heldTerminals.push_back(::open(terminal, O_RDWR | O_NOCTTY));

    const int null = ::open("/dev/null", O_RDWR);
    ASSERT_GE(null, 0);
    ASSERT_GE(dup2(null, deviceEnd(device)), 0);
    ::close(null);
}

// How many descriptors of this process are open on the device's node, those the tests hold
// themselves left aside.
int openNodes(const EmulatedDevice& device)
{
    if (!device.hasNode)
        return 0;
    DIR* descriptors = opendir("/proc/self/fd");
    EXPECT_NE(nullptr, descriptors);
    if (descriptors == nullptr)
        return 0;

    int count = 0;
    while (const dirent* entry = readdir(descriptors))
    {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(descriptors) ||
            std::find(heldTerminals.begin(), heldTerminals.end(), fd) != heldTerminals.end())
            continue;
        struct stat file;
        if (::fstat(static_cast<int>(fd), &file) == 0 && file.st_dev == device.nodeFileSystem &&
            file.st_ino == device.nodeInode)
            ++count;
    }
    closedir(descriptors);
    return count;
}

std::vector<unsigned char> readAll(int fd)
{
    std::vector<unsigned char> bytes;
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    unsigned char chunk[512];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof(chunk))) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fcntl(fd, F_SETFL, flags);
    return bytes;
}

struct RecordingListener : HidHandler
{
    void removalCallBack() override { record("removal"); }
    void matchingCallBack() override { record("matching"); }
    void inputCallBack() override { record("input"); }
    void record(const char* event)
    {
        events.push_back(event);
        versions.push_back(ctrl->m_version);
        reports.emplace_back(ctrl->m_inputData, ctrl->m_inputData + ctrl->m_inputLength);
    }

    HidCtrl* ctrl = nullptr;
    std::vector<std::string> events;
    std::vector<int> versions;
    std::vector<std::vector<unsigned char>> reports;
};

class HidrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testbed();
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper";
        listener.ctrl = &ctrl;
        // The testbed keeps the names of removed devices: each test gets buses of its own.
        static int tests = 0;
        busBase = 10 * tests++;
    }

    void TearDown() override
    {
        ctrl.finalize();
        // Every node the layer opened is closed again once nothing is held.
        for (auto& device : plugged)
            EXPECT_EQ(0, openNodes(device)) << device.devnode;
        for (auto& device : plugged)
            unplug(device);
        pumpMessages();
    }

    EmulatedDevice controller(const char* release, int bus, const char* devpath, bool announce = false)
    {
        return other("2b73", "003b", release, bus, devpath, announce);
    }

    EmulatedDevice other(const char* vendor, const char* product, const char* release, int bus,
                         const char* devpath, bool announce = false)
    {
        plugged.push_back(plugIn(vendor, product, release, busBase + bus, devpath, announce));
        return plugged.back();
    }

    HidCtrl ctrl;
    RecordingListener listener;
    std::vector<EmulatedDevice> plugged;
    int busBase = 0;
};
} // namespace

TEST_F(HidrawTest, TheVersionComesFromTheUsbDevicesReleaseNumber)
{
    controller("0123", 1, "2");
    ASSERT_TRUE(ctrl.initialize(&listener, 1));
    EXPECT_EQ(HID_STATUS_MATCHED, ctrl.m_status);
    EXPECT_EQ(123, ctrl.m_version);
}

TEST_F(HidrawTest, TheThreePropertiesAreReadFromTheUsbParent)
{
    other("046d", "c52b", "1201", 1, "1");
    HidUtil util;
    ASSERT_TRUE(util.initialize(&listener, 1));
    IOHIDDeviceRef device = HIDGetFirstDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(0x046D, IOHIDDevice_GetVendorID(device));
    EXPECT_EQ(0xC52B, IOHIDDevice_GetProductID(device));
    EXPECT_EQ(0x1201, IOHIDDevice_GetVersionNumber(device));
    EXPECT_EQ(nullptr, HIDGetNextDevice(device));
    EXPECT_FALSE(util.deviceMatching());
    util.finalize();
}

TEST_F(HidrawTest, TheListIsInPortOrderAndTheFirstControllerIsTaken)
{
    // Plugged in out of order: bus 2, then bus 1 port 3.1, then bus 1 port 3.
    controller("0302", 2, "1");
    controller("0301", 1, "3.1");
    controller("0300", 1, "3");

    ASSERT_TRUE(ctrl.initialize(&listener, 1));
    EXPECT_EQ(300, ctrl.m_version);

    std::vector<long> order;
    for (IOHIDDeviceRef d = HIDGetFirstDevice(); d != nullptr; d = HIDGetNextDevice(d))
        order.push_back(IOHIDDevice_GetVersionNumber(d));
    EXPECT_EQ((std::vector<long>{0x0300, 0x0301, 0x0302}), order);
}

TEST_F(HidrawTest, ANodeThatCannotBeOpenedIsLeftOutOfTheListAndOfArrivals)
{
    plugged.push_back(plugIn("2b73", "003b", "0101", busBase + 1, "1", false, false));
    controller("0102", 1, "2");
    ASSERT_TRUE(ctrl.initialize(&listener, 1));
    EXPECT_EQ(102, ctrl.m_version) << "the first controller in port order has no node";

    int listed = 0;
    for (IOHIDDeviceRef d = HIDGetFirstDevice(); d != nullptr; d = HIDGetNextDevice(d))
        ++listed;
    EXPECT_EQ(1, listed);

    ctrl.finalize();
    ASSERT_TRUE(ctrl.initialize(&listener, 1));
    unplug(plugged[1]);
    plugged.pop_back();
    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.events.empty(); }));
    plugged.push_back(plugIn("2b73", "003b", "0103", busBase + 1, "3", true, false));
    // Events come in order: once the controller plugged in after it is heard, the arrival without
    // a node has had its turn.
    controller("0104", 1, "4", true);
    ASSERT_TRUE(pumpMessagesUntil([&] { return listener.events.size() >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"removal", "matching"}), listener.events);
    EXPECT_EQ(104, listener.versions.back()) << "the controller without a node was taken";
}

TEST_F(HidrawTest, DeviceTypeZeroLeavesTheControllerAlone)
{
    controller("0105", 1, "2");
    ASSERT_TRUE(ctrl.initialize(&listener, 0));
    EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);
}

TEST_F(HidrawTest, ArrivalAndRemovalReachTheListenerOnTheMessageThread)
{
    ASSERT_TRUE(ctrl.initialize(&listener, 1));
    EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);

    const auto device = controller("0210", 1, "4", true);
    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.events.empty(); }));
    EXPECT_EQ("matching", listener.events[0]);
    EXPECT_EQ(210, listener.versions[0]);
    EXPECT_EQ(HID_STATUS_MATCHED, ctrl.m_status);

    unplug(device);
    plugged.clear();
    ASSERT_TRUE(pumpMessagesUntil([&] { return listener.events.size() == 2; }));
    EXPECT_EQ("removal", listener.events[1]);
    EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);
    unsigned char report[64] = {0xF0};
    EXPECT_FALSE(ctrl.setData(report, sizeof(report)));
}

TEST_F(HidrawTest, ANonMatchingArrivalIsIgnored)
{
    ASSERT_TRUE(ctrl.initialize(&listener, 1));
    other("2b73", "003c", "0105", 1, "5", true);
    other("1234", "003b", "0105", 1, "6", true);
    // Events come in order: once the controller plugged in after them is heard, they have had
    // their turn.
    controller("0107", 1, "7", true);
    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.events.empty(); }));
    EXPECT_EQ(std::vector<std::string>{"matching"}, listener.events);
    EXPECT_EQ(107, ctrl.m_version) << "another device was taken";
}

TEST_F(HidrawTest, AHangUpOnTheNodeIsARemoval)
{
    const auto device = controller("0105", 1, "2");
    ASSERT_TRUE(ctrl.initialize(&listener, 1));

    ASSERT_NO_FATAL_FAILURE(hangUp(device));
    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.events.empty(); }));
    EXPECT_EQ("removal", listener.events[0]);
    EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);
}

TEST_F(HidrawTest, OneOutputReportIsReportIdZeroAndThe64Bytes)
{
    const auto device = controller("0105", 1, "2");
    ASSERT_TRUE(ctrl.initialize(&listener, 1));

    unsigned char report[64];
    for (int i = 0; i < 64; ++i)
        report[i] = static_cast<unsigned char>(0xF0 + i);
    ASSERT_TRUE(ctrl.setData(report, sizeof(report)));

    const auto written = readAll(deviceEnd(device));
    ASSERT_EQ(65u, written.size());
    EXPECT_EQ(0, written[0]);
    EXPECT_TRUE(std::equal(report, report + 64, written.begin() + 1));
}

TEST_F(HidrawTest, AnInputReportFromTheDeviceReachesTheListener)
{
    const auto device = controller("0105", 1, "2");
    ASSERT_TRUE(ctrl.initialize(&listener, 1));

    unsigned char answer[64] = {0xA1, 0x37};
    ASSERT_EQ(64, ::write(deviceEnd(device), answer, sizeof(answer)));
    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.events.empty(); }));
    EXPECT_EQ("input", listener.events[0]);
    EXPECT_EQ(std::vector<unsigned char>(answer, answer + 64), listener.reports[0]);
}

// --- Which nodes are open ---

namespace
{
struct Holding
{
    const char* name;
    int deviceType;      // 1 with a valid update file, 0 without
    bool arriving;       // plugged in after the start rather than attached at it
    int controllerNodes; // descriptors open on the controller's node once it is in place
};

const Holding holdings[] = {
    {"AtStart", 1, false, 1},
    {"AtStartWithoutAValidUpdateFile", 0, false, 0},
    {"OnArrival", 1, true, 1},
};

void PrintTo(const Holding& holding, std::ostream* out)
{
    *out << holding.name;
}

class HidrawNodesTest : public HidrawTest, public ::testing::WithParamInterface<Holding>
{
};
} // namespace

TEST_P(HidrawNodesTest, OnlyTheHeldControllersNodeIsOpen)
{
    const Holding& holding = GetParam();
    if (holding.arriving)
    {
        ASSERT_TRUE(ctrl.initialize(&listener, holding.deviceType));
    }

    // The keyboard comes first, in port order and in time.
    const auto keyboard = other("046d", "c31c", "6400", 1, "1", holding.arriving);
    const auto device = controller("0105", 1, "2", holding.arriving);
    if (holding.arriving)
    {
        ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.events.empty(); }));
    }
    else
    {
        EXPECT_EQ(0, openNodes(keyboard));
        EXPECT_EQ(0, openNodes(device));
        ASSERT_TRUE(ctrl.initialize(&listener, holding.deviceType));
    }

    EXPECT_EQ(holding.controllerNodes > 0 ? HID_STATUS_MATCHED : HID_STATUS_NONE, ctrl.m_status);
    EXPECT_EQ(holding.controllerNodes, openNodes(device));
    EXPECT_EQ(0, openNodes(keyboard));

    // The devices left alone are still known, by what sysfs says of them.
    bool keyboardListed = false;
    for (IOHIDDeviceRef d = HIDGetFirstDevice(); d != nullptr; d = HIDGetNextDevice(d))
        keyboardListed |= IOHIDDevice_GetVendorID(d) == 0x046D && IOHIDDevice_GetProductID(d) == 0xC31C &&
                          IOHIDDevice_GetVersionNumber(d) == 0x6400;
    EXPECT_EQ(!holding.arriving, keyboardListed);

    ctrl.finalize();
    EXPECT_EQ(0, openNodes(device));
    EXPECT_EQ(0, openNodes(keyboard));
}

INSTANTIATE_TEST_SUITE_P(Holdings, HidrawNodesTest, ::testing::ValuesIn(holdings),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
enum class Going
{
    Unplugged, // udev tells of the removal
    HungUp,    // the node itself reports the device gone
    Released   // the program lets go of it
};

std::string goingName(Going going)
{
    switch (going)
    {
    case Going::Unplugged:
        return "Unplugged";
    case Going::HungUp:
        return "HungUp";
    case Going::Released:
        return "Released";
    }
    return "Unknown";
}

void PrintTo(Going going, std::ostream* out)
{
    *out << goingName(going);
}

class HidrawGoingTest : public HidrawTest, public ::testing::WithParamInterface<Going>
{
};
} // namespace

TEST_P(HidrawGoingTest, TheControllersNodeClosesWhenItGoes)
{
    const auto device = controller("0105", 1, "2");
    ASSERT_TRUE(ctrl.initialize(&listener, 1));
    ASSERT_EQ(1, openNodes(device));

    switch (GetParam())
    {
    case Going::Unplugged:
        unplug(device);
        plugged.clear();
        break;
    case Going::HungUp:
        ASSERT_NO_FATAL_FAILURE(hangUp(device));
        break;
    case Going::Released:
        ctrl.finalize();
        break;
    }
    if (GetParam() != Going::Released)
    {
        ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.events.empty(); }));
        EXPECT_EQ("removal", listener.events[0]);
        EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);
    }
    EXPECT_EQ(0, openNodes(device));
}

INSTANTIATE_TEST_SUITE_P(Goings, HidrawGoingTest,
                         ::testing::Values(Going::Unplugged, Going::HungUp, Going::Released),
                         [](const auto& info) { return goingName(info.param); });

TEST_F(HidrawTest, ANodeThatWillNotOpenWhenTakenIsARemoval)
{
    const auto device = controller("0105", 1, "2");
    // access() finds it readable and writable, yet open() refuses it: a folder in its place.
    gchar* root = umockdev_testbed_get_root_dir(testbed());
    const std::string node = std::string(root) + device.devnode;
    g_free(root);
    ASSERT_EQ(0, ::unlink(node.c_str()));
    ASSERT_EQ(0, ::mkdir(node.c_str(), 0700));

    EXPECT_TRUE(ctrl.initialize(&listener, 1));
    EXPECT_TRUE(pumpMessagesUntil([&] { return !listener.events.empty(); }));
    ::rmdir(node.c_str());

    ASSERT_EQ(1u, listener.events.size());
    EXPECT_EQ("removal", listener.events[0]);
    EXPECT_EQ(HID_STATUS_NONE, ctrl.m_status);
    unsigned char report[64] = {0xF0};
    EXPECT_FALSE(ctrl.setData(report, sizeof(report)));
}

TEST_F(HidrawTest, AReportToADeviceNotHeldOpensItsNodeForThatReportOnly)
{
    const auto device = controller("0105", 1, "2");
    HidUtil util;
    ASSERT_TRUE(util.initialize(&listener, 0));
    IOHIDDeviceRef listed = HIDGetFirstDevice();
    ASSERT_NE(nullptr, listed);
    ASSERT_EQ(0, openNodes(device));

    const uint8_t report[64] = {0xF1, 0x02};
    EXPECT_EQ(kIOReturnSuccess,
              IOHIDDeviceSetReport(listed, kIOHIDReportTypeOutput, 0, report, sizeof(report)));
    EXPECT_EQ(65u, readAll(deviceEnd(device)).size());
    EXPECT_EQ(0, openNodes(device));
    util.finalize();
}

// --- One input report per read ---

namespace
{
// Answers each read of the node with one queued report. poll() sees only the node itself, so
// a wake-up byte stands on it while reports wait; the real read consumes it.
struct ReportQueue
{
    int deviceFd = -1;
    std::mutex lock;
    std::deque<std::vector<unsigned char>> reports;

    void push(std::vector<unsigned char> report)
    {
        std::lock_guard<std::mutex> guard(lock);
        reports.push_back(std::move(report));
        if (reports.size() == 1)
            wake();
    }
    void wake()
    {
        const unsigned char byte = 0;
        EXPECT_EQ(1, ::write(deviceFd, &byte, 1));
    }

    static gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        auto& queue = *static_cast<ReportQueue*>(self);
        int error = 0;
        umockdev_ioctl_client_execute(client, &error, nullptr); // takes the wake-up byte

        std::lock_guard<std::mutex> guard(queue.lock);
        if (queue.reports.empty())
        {
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        auto report = std::move(queue.reports.front());
        queue.reports.pop_front();
        UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
        const int length = std::min<int>(static_cast<int>(report.size()), buffer->data_len);
        umockdev_ioctl_data_update(buffer, 0, report.data(), length);
        umockdev_ioctl_client_complete(client, length, 0);
        if (!queue.reports.empty())
            queue.wake();
        return TRUE;
    }
};
} // namespace

TEST_F(HidrawTest, EachReadIsOneInputReport)
{
    ReportQueue queue;
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-read", G_CALLBACK(ReportQueue::onRead), &queue);

    const auto device = controller("0105", 1, "2");
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed(), device.devnode.c_str(), handler, &error))
        << (error != nullptr ? error->message : "");
    queue.deviceFd = deviceEnd(device);
    ASSERT_TRUE(ctrl.initialize(&listener, 1));

    // The fourth report only marks the end: once it is heard, every read of the first three is.
    for (unsigned char code : {0x11, 0x22, 0x33, 0x44})
    {
        std::vector<unsigned char> report(64, code);
        report[1] = static_cast<unsigned char>(code + 1);
        queue.push(report);
    }
    ASSERT_TRUE(pumpMessagesUntil(
        [&]
        {
            return !listener.reports.empty() && !listener.reports.back().empty() &&
                   listener.reports.back()[0] == 0x44;
        }));

    ASSERT_EQ(4u, listener.reports.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ("input", listener.events[i]);
        ASSERT_EQ(64u, listener.reports[i].size());
        EXPECT_EQ(0x11 * (i + 1), listener.reports[i][0]);
    }

    ctrl.finalize();
    umockdev_testbed_detach_ioctl(testbed(), device.devnode.c_str(), nullptr);
    g_object_unref(handler);
}
