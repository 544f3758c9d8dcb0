/*
 * Stands in for the platform's HID calls with an in-memory bus, so that code written against those
 * calls can run with no hardware. The platform functions and the bus's own controls work on one
 * shared state: a test attaches, removes or sends, and the caller sees the result through its
 * registered callbacks. Arrivals, removals and input reports are posted to the JUCE message thread
 * and run there in the order they were posted. Output reports go the other way, straight to a hook
 * on the sending thread. Device records last until reset, which also drops deliveries still
 * waiting.
 */
#include "SimulatedHidBus.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

// The record behind a device handle. It outlives removal, so a late call with an old handle still
// finds it until the bus is reset.
struct PlatformHidDevice
{
    SimulatedHidBus::DeviceId id = 0;
    long vendorId = 0;
    long productId = 0;
    long versionNumber = 0;
    unsigned int portPosition = 0;
    // Drawn from the same counter as the manager's createdSerial, so comparing the two tells which
    // came first.
    uint64_t attachSerial = 0;

    // Goes false as soon as remove is called, while released follows only when the removal has run
    // on the message thread. Between the two, sends already fail but input reports posted earlier
    // are still delivered.
    bool attached = true;
    bool released = false; // its removal has been delivered: the platform has let it go
    bool sendsFail = false;
    SimulatedHidBus::OutputHook outputHook;
    SimulatedHidBus::UnscheduleHook unscheduleHook;
    std::vector<SimulatedHidBus::Report> outputReports;

    IOHIDCallback removalCallback = nullptr;
    void* removalContext = nullptr;
    IOHIDReportCallback inputCallback = nullptr;
    void* inputContext = nullptr;
    // Belongs to whoever registered the input callback. It is written on the message thread, so it
    // must stay valid while the callback is registered and the device scheduled.
    uint8_t* inputBuffer = nullptr;
    CFIndex inputBufferSize = 0;
    bool scheduled = false;
};

struct PlatformHidManager
{
    uint64_t createdSerial = 0;
    IOHIDDeviceCallback arrivalCallback = nullptr;
    void* arrivalContext = nullptr;
    bool scheduled = false;
};

// Run loops and modes carry no state here; only their addresses are handed around.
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
// Everything the bus knows, behind one mutex. No callback of the binding or hook of a test
// is ever called with it held: the binding takes its own lock inside them.
struct Bus
{
    std::mutex mutex;
    std::vector<std::unique_ptr<PlatformHidDevice>> devices; // kept until reset: handles stay valid
    std::unique_ptr<PlatformHidManager> manager;
    bool managerFails = false;
    bool hasList = false;
    std::vector<PlatformHidDevice*> list;
    uint64_t serial = 0;
    // Each posted delivery carries the value current when it was posted and runs only if it is
    // still the same.
    uint64_t generation = 0; // deliveries posted before a reset are dropped
};

// Built on first use, so it is ready however early the first call comes.
Bus& bus()
{
    static Bus instance;
    return instance;
}

PlatformHidDevice* find(Bus& b, SimulatedHidBus::DeviceId id)
{
    for (auto& device : b.devices)
        if (device->id == id)
            return device.get();
    return nullptr;
}

// Compares addresses without reading through the handle, so a null or outdated one can be asked
// about.
bool isKnown(Bus& b, IOHIDDeviceRef device)
{
    return std::any_of(b.devices.begin(), b.devices.end(), [device](auto& d) { return d.get() == device; });
}

// Constant-initialised, so a registration made during static initialisation always finds it.
std::atomic<SimulatedHidBus::StartHook> startHook{nullptr};

// Runs the delivery on the message thread, unless the bus has been reset in between.
void post(uint64_t generation, std::function<void(Bus&, std::unique_lock<std::mutex>&)> delivery)
{
    juce::MessageManager::callAsync(
        [generation, delivery = std::move(delivery)]
        {
            Bus& b = bus();
            std::unique_lock<std::mutex> lock(b.mutex);
            if (b.generation != generation)
                return;
            delivery(b, lock);
        });
}

// Conditions are checked when the delivery runs, not when the device was attached, so a callback
// registered in between still hears of it. Example: a device attached with serial 1, a manager
// created with 2 and a second device with 3 lead to one arrival, for the second; the first is
// found only through the device list.
void deliverArrival(PlatformHidDevice* device, Bus& b, std::unique_lock<std::mutex>& lock)
{
    PlatformHidManager* manager = b.manager.get();
    // The manager reports only devices that arrive after it was created.
    if (manager == nullptr || !manager->scheduled || manager->arrivalCallback == nullptr ||
        device->attachSerial < manager->createdSerial || device->released)
        return;

    const IOHIDDeviceCallback callback = manager->arrivalCallback;
    void* context = manager->arrivalContext;
    lock.unlock();
    callback(context, kIOReturnSuccess, manager, device);
}

// The callback runs before the device is marked released, so it can still unschedule or query the
// device as usual. The release happens even if nobody was listening, and the final state is
// written under the lock again.
void deliverRemoval(PlatformHidDevice* device, Bus&, std::unique_lock<std::mutex>& lock)
{
    const IOHIDCallback callback = device->scheduled ? device->removalCallback : nullptr;
    void* context = device->removalContext;
    lock.unlock();
    if (callback != nullptr)
        callback(context, kIOReturnSuccess, device);

    lock.lock();
    device->released = true;
    device->scheduled = false;
    device->removalCallback = nullptr;
    device->inputCallback = nullptr;
}

void deliverInput(PlatformHidDevice* device, const SimulatedHidBus::Report& report, Bus&,
                  std::unique_lock<std::mutex>& lock)
{
    if (device->released || !device->scheduled || device->inputCallback == nullptr ||
        device->inputBuffer == nullptr)
        return;

    // A negative buffer size counts as 0. With a 64-byte buffer and a 70-byte report, 64 bytes are
    // copied but the callback is given the length 70.
    const size_t stored =
        std::min(report.size(), static_cast<size_t>(std::max<CFIndex>(device->inputBufferSize, 0)));
    // An empty report may have a null data pointer, which memcpy must not be given even for 0
    // bytes. The callback still runs, with length 0.
    if (stored > 0)
        std::memcpy(device->inputBuffer, report.data(), stored);

    const IOHIDReportCallback callback = device->inputCallback;
    void* context = device->inputContext;
    uint8_t* buffer = device->inputBuffer;
    lock.unlock();
    callback(context, kIOReturnSuccess, device, kIOHIDReportTypeInput, 0, buffer,
             static_cast<CFIndex>(report.size()));
}
} // namespace

// --- The platform calls ---

bool HIDBuildDeviceList(uint32_t, uint32_t)
{
    // The exchange makes the hook run once per setting, even if two threads start together. It
    // runs before the mutex is taken, so it may use the bus's controls.
    if (const SimulatedHidBus::StartHook hook = startHook.exchange(nullptr))
        hook();

    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);

    if (gIOHIDManagerRef == nullptr)
    {
        if (b.managerFails)
            return false;
        // If the global reference was cleared while the manager still exists, the same manager is
        // handed out again with its callback and its original serial.
        if (!b.manager)
        {
            b.manager = std::make_unique<PlatformHidManager>();
            b.manager->createdSerial = ++b.serial;
        }
        gIOHIDManagerRef = b.manager.get();
    }

    // The list is a snapshot: a device removed later stays in it until the next build, release or
    // reset. The stable sort leaves devices with equal port positions in the order they were
    // attached.
    b.list.clear();
    for (auto& device : b.devices)
        if (device->attached)
            b.list.push_back(device.get());
    std::stable_sort(b.list.begin(), b.list.end(),
                     [](auto* x, auto* y) { return x->portPosition < y->portPosition; });
    b.hasList = true;
    return true;
}

IOHIDDeviceRef HIDGetFirstDevice()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.list.empty() ? nullptr : b.list.front();
}

// Gives null both after the last device and for a handle that is not in the current list.
IOHIDDeviceRef HIDGetNextDevice(IOHIDDeviceRef device)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = std::find(b.list.begin(), b.list.end(), device);
    if (it == b.list.end() || ++it == b.list.end())
        return nullptr;
    return *it;
}

void HIDReleaseDeviceList()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.list.clear();
    b.hasList = false;
}

// This and the two getters below answer 0 for an unknown handle. They do not look at attached, so
// a removed device still reports its numbers.
long IOHIDDevice_GetVendorID(IOHIDDeviceRef device)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return isKnown(b, device) ? device->vendorId : 0;
}

long IOHIDDevice_GetProductID(IOHIDDeviceRef device)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return isKnown(b, device) ? device->productId : 0;
}

long IOHIDDevice_GetVersionNumber(IOHIDDeviceRef device)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return isKnown(b, device) ? device->versionNumber : 0;
}

void IOHIDManagerRegisterDeviceMatchingCallback(IOHIDManagerRef manager, IOHIDDeviceCallback callback,
                                                void* context)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (manager == nullptr || manager != b.manager.get())
        return;
    manager->arrivalCallback = callback;
    manager->arrivalContext = callback != nullptr ? context : nullptr;
}

void IOHIDManagerScheduleWithRunLoop(IOHIDManagerRef manager, CFRunLoopRef, CFStringRef)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (manager != nullptr && manager == b.manager.get())
        manager->scheduled = true;
}

// A removal is delivered once per device, so a callback registered after that is stored but not
// called.
void IOHIDDeviceRegisterRemovalCallback(IOHIDDeviceRef device, IOHIDCallback callback, void* context)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!isKnown(b, device))
        return;
    device->removalCallback = callback;
    device->removalContext = callback != nullptr ? context : nullptr;
}

void IOHIDDeviceRegisterInputReportCallback(IOHIDDeviceRef device, uint8_t* report, CFIndex reportLength,
                                            IOHIDReportCallback callback, void* context)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!isKnown(b, device))
        return;
    device->inputBuffer = report;
    device->inputBufferSize = reportLength;
    device->inputCallback = callback;
    device->inputContext = callback != nullptr ? context : nullptr;
}

void IOHIDDeviceScheduleWithRunLoop(IOHIDDeviceRef device, CFRunLoopRef, CFStringRef)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // A released device cannot be scheduled again; one that is removed but whose removal is still
    // waiting can.
    if (isKnown(b, device) && !device->released)
        device->scheduled = true;
}

void IOHIDDeviceUnscheduleFromRunLoop(IOHIDDeviceRef device, CFRunLoopRef, CFStringRef)
{
    SimulatedHidBus::UnscheduleHook hook;
    {
        Bus& b = bus();
        std::lock_guard<std::mutex> lock(b.mutex);
        if (!isKnown(b, device))
            return;
        device->scheduled = false;
        // Copied under the lock and called after it is dropped. By then scheduled is already
        // false, which the hook sees if it asks isScheduled.
        hook = device->unscheduleHook;
    }

    if (hook)
        hook();
}

IOReturn IOHIDDeviceSetReport(IOHIDDeviceRef device, IOHIDReportType reportType, CFIndex reportID,
                              const uint8_t* report, CFIndex reportLength)
{
    SimulatedHidBus::OutputHook hook;
    {
        Bus& b = bus();
        std::lock_guard<std::mutex> lock(b.mutex);
        // The checks have a fixed order: a removed device answers not attached even for bad
        // arguments, and a forced failure shows only for a well-formed report. Only reports that
        // pass all three are recorded and reach the hook.
        if (!isKnown(b, device) || !device->attached)
            return kIOReturnNotAttached;
        if (reportType != kIOHIDReportTypeOutput || reportID != 0 || report == nullptr || reportLength <= 0)
            return kIOReturnBadArgument;
        if (device->sendsFail)
            return kIOReturnError;
        device->outputReports.emplace_back(report, report + reportLength);
        hook = device->outputHook;
    }

    // Runs inside the send, on the caller's thread, with the caller's own bytes. A hook that needs
    // them after it returns must copy them.
    if (hook)
        hook(report, static_cast<size_t>(reportLength));
    return kIOReturnSuccess;
}

CFRunLoopRef CFRunLoopGetCurrent()
{
    // Every thread gets the same loop, since deliveries run on the message thread whichever loop
    // was named when scheduling.
    static PlatformRunLoop messageThreadLoop;
    return &messageThreadLoop;
}

// --- The bus's own controls ---

namespace SimulatedHidBus
{
DeviceId attach(long vendorId, long productId, long versionNumber, unsigned int portPosition)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);

    auto device = std::make_unique<PlatformHidDevice>();
    // Records are not erased before reset, so the count gives a fresh number: the first device
    // gets 1, the next 2, even if the first was removed. 0 never names a device. After reset the
    // numbering starts at 1 again.
    device->id = static_cast<DeviceId>(b.devices.size()) + 1;
    device->vendorId = vendorId;
    device->productId = productId;
    device->versionNumber = versionNumber;
    device->portPosition = portPosition;
    device->attachSerial = ++b.serial;
    PlatformHidDevice* raw = device.get();
    b.devices.push_back(std::move(device));

    post(b.generation, [raw](Bus& bs, std::unique_lock<std::mutex>& l) { deliverArrival(raw, bs, l); });
    return raw->id;
}

// Sends fail from here on, but the removal callback comes later, on the message thread. A second
// call does nothing, so one removal is posted per device.
void remove(DeviceId id)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    PlatformHidDevice* device = find(b, id);
    if (device == nullptr || !device->attached)
        return;

    device->attached = false;
    post(b.generation, [device](Bus& bs, std::unique_lock<std::mutex>& l) { deliverRemoval(device, bs, l); });
}

void sendInputReport(DeviceId id, const unsigned char* data, size_t length)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    PlatformHidDevice* device = find(b, id);
    if (device == nullptr || !device->attached || (data == nullptr && length > 0))
        return;

    // Copied before returning, so the caller may reuse its buffer at once. Null data is accepted
    // with length 0 and gives an empty report.
    Report report(data, data + length);
    post(b.generation, [device, report = std::move(report)](Bus& bs, std::unique_lock<std::mutex>& l)
         { deliverInput(device, report, bs, l); });
}

std::vector<Report> outputReports(DeviceId id)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    PlatformHidDevice* device = find(b, id);
    return device != nullptr ? device->outputReports : std::vector<Report>();
}

void setSendsFail(DeviceId id, bool fail)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (PlatformHidDevice* device = find(b, id))
        device->sendsFail = fail;
}

// A send on another thread that has already copied the old hook may still run it after this
// returns, so whatever the old hook uses must outlive such a send.
void setOutputHook(DeviceId id, OutputHook hook)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (PlatformHidDevice* device = find(b, id))
        device->outputHook = std::move(hook);
}

void setUnscheduleHook(DeviceId id, UnscheduleHook hook)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (PlatformHidDevice* device = find(b, id))
        device->unscheduleHook = std::move(hook);
}

// Takes effect only while the global manager reference is null; a start that already has its
// manager goes on succeeding.
void setManagerFails(bool fail)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.managerFails = fail;
}

IOHIDDeviceRef deviceRef(DeviceId id)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return find(b, id);
}

bool isAttached(DeviceId id)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    PlatformHidDevice* device = find(b, id);
    return device != nullptr && device->attached;
}

// Stays true after remove until the removal has been delivered, unless the device is unscheduled
// first.
bool isScheduled(DeviceId id)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    PlatformHidDevice* device = find(b, id);
    return device != nullptr && device->scheduled;
}

bool hasRemovalCallback(DeviceId id)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    PlatformHidDevice* device = find(b, id);
    return device != nullptr && device->removalCallback != nullptr;
}

bool hasInputCallback(DeviceId id)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    PlatformHidDevice* device = find(b, id);
    return device != nullptr && device->inputCallback != nullptr;
}

bool hasArrivalCallback()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.manager && b.manager->arrivalCallback != nullptr;
}

bool isManagerScheduled()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.manager && b.manager->scheduled;
}

bool hasDeviceList()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.hasList;
}

void setStartHook(StartHook hook)
{
    startHook.store(hook);
}

// Invalidates every device handle, id and manager reference given out so far. Waiting deliveries
// hold raw device pointers, and the new generation makes them return before touching these. The
// serial counter runs on, and a start hook that has not run yet stays set.
void reset()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    ++b.generation;
    b.list.clear();
    b.hasList = false;
    b.devices.clear();
    b.manager.reset();
    b.managerFails = false;
    gIOHIDManagerRef = nullptr;
}
} // namespace SimulatedHidBus
