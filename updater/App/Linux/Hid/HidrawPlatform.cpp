// The HID platform calls on libudev and hidraw. The manager is a udev monitor of hidraw
// devices plus every hidraw device the user may read and write; scheduling puts the monitor's
// and the held node's descriptors on JUCE's message loop, so every callback comes on the
// message thread. Only the device the binding holds has its node open: the keyboards, mice and
// security keys beside the controller are known by their sysfs properties alone.
#include "HidrawDevice.h"

#include <juce_events/juce_events.h>

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

struct PlatformHidManager
{
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    IOHIDDeviceCallback arrivalCallback = nullptr;
    void* arrivalContext = nullptr;
    bool scheduled = false;

    // Shared with the message loop's callbacks, which may still be called once in the round
    // in which a device was removed.
    std::vector<std::shared_ptr<PlatformHidDevice>> devices; // attached
    std::vector<std::shared_ptr<PlatformHidDevice>> retired; // removed, still in the device list
    std::vector<PlatformHidDevice*> list;
};

struct PlatformRunLoop
{
};
struct PlatformRunLoopMode
{
};

IOHIDManagerRef gIOHIDManagerRef = nullptr;
static const PlatformRunLoopMode defaultMode{};
const CFStringRef kCFRunLoopDefaultMode = &defaultMode;

namespace
{
// Once created, the manager lives as long as the process; a later kit user gets it again.
PlatformHidManager* processManager = nullptr;

// The most a single read takes: the size of every input-report buffer of the program.
constexpr size_t kLongestInputReport = 1024;

void watch(PlatformHidDevice* device);
void unwatch(PlatformHidDevice* device);

void removeDevice(PlatformHidManager& manager, PlatformHidDevice* device);

PlatformHidDevice* findAttached(PlatformHidManager& manager, const char* syspath)
{
    for (auto& device : manager.devices)
        if (device->syspath == syspath)
            return device.get();
    return nullptr;
}

std::shared_ptr<PlatformHidDevice> shared(PlatformHidDevice* device)
{
    if (processManager != nullptr)
        for (auto& attached : processManager->devices)
            if (attached.get() == device)
                return attached;
    return nullptr;
}

int openNode(const std::string& devnode)
{
    return ::open(devnode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// Knows a hidraw device without opening its node; one the user may not read and write is not
// known at all. access() asks the kernel the question open() would (root passes, and so does a
// uaccess ACL), where opening the node would start every keyboard's and security key's input.
PlatformHidDevice* addDevice(PlatformHidManager& manager, udev_device* hidraw)
{
    const char* syspath = udev_device_get_syspath(hidraw);
    const char* devnode = udev_device_get_devnode(hidraw);
    if (syspath == nullptr || devnode == nullptr || findAttached(manager, syspath) != nullptr)
        return nullptr;
    if (::access(devnode, R_OK | W_OK) != 0)
        return nullptr;

    auto device = std::make_shared<PlatformHidDevice>();
    device->syspath = syspath;
    device->devnode = devnode;
    readUsbProperties(hidraw, *device);
    manager.devices.push_back(std::move(device));
    return manager.devices.back().get();
}

void closeNode(PlatformHidDevice* device)
{
    std::lock_guard<std::mutex> lock(device->nodeLock);
    if (device->fd >= 0)
        ::close(device->fd);
    device->fd = -1;
}

// The binding takes the device: its node opens. A node that will not open after all (gone in
// the meantime, or refused beyond what access() saw) makes the device gone, told once the
// binding has finished taking it.
void holdNode(PlatformHidDevice* device)
{
    if (device->removed || device->refused)
        return;
    {
        std::lock_guard<std::mutex> lock(device->nodeLock);
        if (device->fd >= 0)
            return;
        device->fd = openNode(device->devnode);
        if (device->fd >= 0)
            return;
    }
    device->refused = true;

    std::weak_ptr<PlatformHidDevice> unopened = shared(device);
    juce::MessageManager::callAsync(
        [unopened]
        {
            if (auto gone = unopened.lock(); gone != nullptr && processManager != nullptr)
                removeDevice(*processManager, gone.get());
        });
}

// The binding has let go of the device: nothing of it is registered or scheduled any more.
void releaseNodeIfUnheld(PlatformHidDevice* device)
{
    if (device->removalCallback == nullptr && device->inputCallback == nullptr && !device->scheduled)
        closeNode(device);
}

// The device is gone: its removal callback comes first, then the node is closed.
void removeDevice(PlatformHidManager& manager, PlatformHidDevice* device)
{
    if (device->removed.exchange(true))
        return;

    unwatch(device);
    if (device->scheduled && device->removalCallback != nullptr)
        device->removalCallback(device->removalContext, kIOReturnSuccess, device);

    closeNode(device);
    device->scheduled = false;

    auto it = std::find_if(manager.devices.begin(), manager.devices.end(),
                           [device](auto& d) { return d.get() == device; });
    if (it == manager.devices.end())
        return;
    std::shared_ptr<PlatformHidDevice> owned = std::move(*it);
    manager.devices.erase(it);
    if (owned->inList)
        manager.retired.push_back(std::move(owned));
}

void readMonitor(PlatformHidManager& manager)
{
    while (udev_device* event = udev_monitor_receive_device(manager.monitor))
    {
        const char* action = udev_device_get_action(event);
        const char* syspath = udev_device_get_syspath(event);
        if (action != nullptr && syspath != nullptr)
        {
            if (std::strcmp(action, "add") == 0)
            {
                PlatformHidDevice* device = addDevice(manager, event);
                if (device != nullptr && manager.scheduled && manager.arrivalCallback != nullptr)
                    manager.arrivalCallback(manager.arrivalContext, kIOReturnSuccess, &manager, device);
            }
            else if (std::strcmp(action, "remove") == 0)
            {
                if (PlatformHidDevice* device = findAttached(manager, syspath))
                    removeDevice(manager, device);
            }
        }
        udev_device_unref(event);
    }
}

// One read is one input report; end of file or an error means the device is gone.
void readDevice(const std::weak_ptr<PlatformHidDevice>& watched)
{
    // A call left over from the round in which the device was let go finds it unwatched.
    const std::shared_ptr<PlatformHidDevice> device = watched.lock();
    if (device == nullptr || device->removed || !device->watched || processManager == nullptr)
        return;

    uint8_t scratch[kLongestInputReport];
    uint8_t* buffer =
        device->inputBuffer != nullptr && device->inputBufferSize > 0 ? device->inputBuffer : scratch;
    const size_t size = buffer == scratch ? sizeof(scratch)
                                          : std::min<size_t>(static_cast<size_t>(device->inputBufferSize),
                                                             kLongestInputReport);

    const ssize_t count = ::read(device->fd, buffer, size);
    if (count > 0)
    {
        if (device->inputCallback != nullptr && buffer != scratch)
            device->inputCallback(device->inputContext, kIOReturnSuccess, device.get(), kIOHIDReportTypeInput,
                                  0, buffer, static_cast<CFIndex>(count));
        return;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    removeDevice(*processManager, device.get());
}

void watch(PlatformHidDevice* device)
{
    if (device->watched || device->removed || device->fd < 0 || processManager == nullptr)
        return;

    std::weak_ptr<PlatformHidDevice> watched = shared(device);
    if (watched.expired())
        return;

    device->watched = true;
    juce::LinuxEventLoop::registerFdCallback(
        device->fd, [watched](int) { readDevice(watched); }, POLLIN);
}

void unwatch(PlatformHidDevice* device)
{
    if (!device->watched)
        return;
    device->watched = false;
    juce::LinuxEventLoop::unregisterFdCallback(device->fd);
}

PlatformHidManager* createManager()
{
    auto manager = std::make_unique<PlatformHidManager>();
    manager->context = udev_new();
    if (manager->context == nullptr)
        return nullptr;

    // Listening starts before the scan, so that no device falls between the two.
    manager->monitor = udev_monitor_new_from_netlink(manager->context, "udev");
    if (manager->monitor == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(manager->monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(manager->monitor) < 0)
    {
        if (manager->monitor != nullptr)
            udev_monitor_unref(manager->monitor);
        udev_unref(manager->context);
        return nullptr;
    }

    udev_enumerate* scan = udev_enumerate_new(manager->context);
    if (scan != nullptr)
    {
        udev_enumerate_add_match_subsystem(scan, "hidraw");
        udev_enumerate_scan_devices(scan);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan))
        {
            if (udev_device* hidraw =
                    udev_device_new_from_syspath(manager->context, udev_list_entry_get_name(entry)))
            {
                addDevice(*manager, hidraw);
                udev_device_unref(hidraw);
            }
        }
        udev_enumerate_unref(scan);
    }
    return manager.release();
}

void releaseList(PlatformHidManager& manager)
{
    for (auto* device : manager.list)
        device->inList = false;
    manager.list.clear();
    manager.retired.clear();
}
} // namespace

// --- The kit ---

bool HIDBuildDeviceList(uint32_t, uint32_t)
{
    if (gIOHIDManagerRef == nullptr)
    {
        if (processManager == nullptr)
            processManager = createManager();
        if (processManager == nullptr)
            return false;
        gIOHIDManagerRef = processManager;
    }

    PlatformHidManager& manager = *gIOHIDManagerRef;
    readMonitor(manager); // catch up with what happened while nobody listened
    releaseList(manager);
    for (auto& device : manager.devices)
    {
        device->inList = true;
        manager.list.push_back(device.get());
    }
    std::stable_sort(manager.list.begin(), manager.list.end(),
                     [](auto* a, auto* b) { return a->port < b->port; });
    return true;
}

IOHIDDeviceRef HIDGetFirstDevice()
{
    if (gIOHIDManagerRef == nullptr || gIOHIDManagerRef->list.empty())
        return nullptr;
    return gIOHIDManagerRef->list.front();
}

IOHIDDeviceRef HIDGetNextDevice(IOHIDDeviceRef device)
{
    if (gIOHIDManagerRef == nullptr)
        return nullptr;
    auto& list = gIOHIDManagerRef->list;
    auto it = std::find(list.begin(), list.end(), device);
    if (it == list.end() || ++it == list.end())
        return nullptr;
    return *it;
}

void HIDReleaseDeviceList()
{
    if (gIOHIDManagerRef != nullptr)
        releaseList(*gIOHIDManagerRef);
}

long IOHIDDevice_GetVendorID(IOHIDDeviceRef device)
{
    return device != nullptr ? device->vendorId : 0;
}

long IOHIDDevice_GetProductID(IOHIDDeviceRef device)
{
    return device != nullptr ? device->productId : 0;
}

long IOHIDDevice_GetVersionNumber(IOHIDDeviceRef device)
{
    return device != nullptr ? device->versionNumber : 0;
}

// --- The manager, the devices and the run loop ---

void IOHIDManagerRegisterDeviceMatchingCallback(IOHIDManagerRef manager, IOHIDDeviceCallback callback,
                                                void* context)
{
    if (manager == nullptr)
        return;
    manager->arrivalCallback = callback;
    manager->arrivalContext = callback != nullptr ? context : nullptr;
}

void IOHIDManagerScheduleWithRunLoop(IOHIDManagerRef manager, CFRunLoopRef, CFStringRef)
{
    if (manager == nullptr || manager->scheduled)
        return;
    manager->scheduled = true;
    juce::LinuxEventLoop::registerFdCallback(
        udev_monitor_get_fd(manager->monitor), [manager](int) { readMonitor(*manager); }, POLLIN);
}

void IOHIDDeviceRegisterRemovalCallback(IOHIDDeviceRef device, IOHIDCallback callback, void* context)
{
    if (device == nullptr)
        return;
    device->removalCallback = callback;
    device->removalContext = callback != nullptr ? context : nullptr;
    if (callback != nullptr)
        holdNode(device);
    else
        releaseNodeIfUnheld(device);
}

void IOHIDDeviceRegisterInputReportCallback(IOHIDDeviceRef device, uint8_t* report, CFIndex reportLength,
                                            IOHIDReportCallback callback, void* context)
{
    if (device == nullptr)
        return;
    device->inputBuffer = report;
    device->inputBufferSize = reportLength;
    device->inputCallback = callback;
    device->inputContext = callback != nullptr ? context : nullptr;
    if (callback != nullptr)
        holdNode(device);
    else
        releaseNodeIfUnheld(device);
}

void IOHIDDeviceScheduleWithRunLoop(IOHIDDeviceRef device, CFRunLoopRef, CFStringRef)
{
    if (device == nullptr || device->removed)
        return;
    device->scheduled = true;
    holdNode(device);
    watch(device);
}

void IOHIDDeviceUnscheduleFromRunLoop(IOHIDDeviceRef device, CFRunLoopRef, CFStringRef)
{
    if (device == nullptr)
        return;
    device->scheduled = false;
    unwatch(device);
    releaseNodeIfUnheld(device);
}

IOReturn IOHIDDeviceSetReport(IOHIDDeviceRef device, IOHIDReportType reportType, CFIndex reportID,
                              const uint8_t* report, CFIndex reportLength)
{
    if (device == nullptr)
        return kIOReturnNotAttached;
    if (reportType != kIOHIDReportTypeOutput || reportID != 0 || report == nullptr || reportLength <= 0)
        return kIOReturnBadArgument;

    std::lock_guard<std::mutex> lock(device->nodeLock);
    if (device->removed)
        return kIOReturnNotAttached;

    // A device the binding does not hold has its node open for this one report only.
    const bool held = device->fd >= 0;
    const int fd = held ? device->fd : openNode(device->devnode);
    if (fd < 0)
        return kIOReturnNotAttached;
    const bool sent = writeOutputReport(fd, report, static_cast<size_t>(reportLength));
    if (!held)
        ::close(fd);
    return sent ? kIOReturnSuccess : kIOReturnError;
}

CFRunLoopRef CFRunLoopGetCurrent()
{
    static PlatformRunLoop messageThreadLoop;
    return &messageThreadLoop;
}
