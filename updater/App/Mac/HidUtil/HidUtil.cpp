/*
 * Binds one matching device to the platform's HID callbacks and passes its events to a handler.
 * initialize claims the process-wide instance and builds the device list; deviceMatching then
 * searches the devices already present and registers for later arrivals. Both routes end in
 * checkID, which takes the device and hooks up its callbacks, and deviceRemoval undoes that after
 * an unplugging or from finalize. m_deviceLock guards the held device and its report, and the
 * static callbacks give up their own hold on it before they call the handler.
 */
#include "HidUtil.h"
#include "HidCtrl.h"

#include <algorithm>
#include <cstring>

const int HidDeviceType[2] = {0x0000, 0x003B};

HidUtil* HidUtil::m_pinstance = nullptr;

HidUtil::HidUtil()
    : m_handler(nullptr), m_deviceType(0), m_device(nullptr),
      m_report(new unsigned char[HID_REPORT_BUFFER_SIZE]), m_reportLength(0), m_registered(false),
      m_wasLive(false)
{
    std::memset(m_report, 0, HID_REPORT_BUFFER_SIZE);
}

HidUtil::~HidUtil()
{
    finalize();
    delete[] m_report;
    m_report = nullptr;

    // The manager stays open for the process; only the reference to it is dropped, and only by
    // the instance that used it, while no other instance has taken it over.
    if (m_wasLive && m_pinstance == nullptr)
        gIOHIDManagerRef = nullptr;
}

bool HidUtil::initialize(HidHandler* handler, int deviceType)
{
    // A second instance is refused while one is live, and its deviceMatching then returns false as
    // well.
    if (m_pinstance != nullptr)
        return false;

    // Claimed before the list is built and kept even if that fails, until finalize gives it up.
    m_pinstance = this;
    m_wasLive = true;
    m_handler = handler;
    m_deviceType = deviceType;

    return HIDBuildDeviceList(0, 0);
}

bool HidUtil::deviceMatching()
{
    if (m_pinstance != this)
        return false;
    if (m_device != nullptr)
        return true;

    // Stops at the first device that checkID accepts; later matches in the list are left alone.
    for (IOHIDDeviceRef device = HIDGetFirstDevice(); device != nullptr; device = HIDGetNextDevice(device))
    {
        if (checkID(device))
            break;
    }

    // Done even when a device was found, so that one plugged in after a removal is noticed.
    registerDeviceMatching();
    return m_device != nullptr;
}

// True only when this very call took the device. Handle_DeviceMatchingCallback relies on that: an
// arrival while another device is held, or one with other IDs, does not reach the handler.
bool HidUtil::checkID(IOHIDDeviceRef device)
{
    const juce::ScopedLock lock(m_deviceLock);

    if (m_device != nullptr || device == nullptr)
        return false;
    if (IOHIDDevice_GetVendorID(device) != HID_VENDOR_ID)
        return false;
    if (m_deviceType < 0 || m_deviceType > 1 ||
        IOHIDDevice_GetProductID(device) != HidDeviceType[m_deviceType])
        return false;

    // The device is set and the buffer cleared before the callbacks are registered, so a report
    // left from an earlier device cannot pass for one of this device.
    m_device = device;
    std::memset(m_report, 0, HID_REPORT_BUFFER_SIZE);
    m_reportLength = 0;

    IOHIDDeviceRegisterRemovalCallback(device, Handle_IOHIDDeviceRemovalCallback, this);
    IOHIDDeviceRegisterInputReportCallback(device, m_report, HID_REPORT_BUFFER_SIZE,
                                           Handle_IOHIDDeviceIOHIDReportCallback, nullptr);
    // Events are delivered through the run loop of the thread that calls this, so that thread has
    // to be the one that runs the loop.
    IOHIDDeviceScheduleWithRunLoop(device, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
    return true;
}

void HidUtil::registerDeviceMatching()
{
    // The flag keeps repeated deviceMatching calls from registering twice. Without a manager it
    // stays false, so a later call can still register.
    if (m_registered || gIOHIDManagerRef == nullptr)
        return;

    m_registered = true;
    IOHIDManagerRegisterDeviceMatchingCallback(gIOHIDManagerRef, Handle_DeviceMatchingCallback, m_pinstance);
    IOHIDManagerScheduleWithRunLoop(gIOHIDManagerRef, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
}

// True only if a device was held, so a repeated call does nothing and a removal is reported to the
// handler once.
bool HidUtil::deviceRemoval()
{
    const juce::ScopedLock lock(m_deviceLock);

    if (m_device == nullptr)
        return false;

    // The callbacks are detached while m_device still names the device; from then on m_report is
    // no longer the target of its reports.
    IOHIDDeviceRegisterRemovalCallback(m_device, nullptr, nullptr);
    IOHIDDeviceRegisterInputReportCallback(m_device, m_report, HID_REPORT_BUFFER_SIZE, nullptr, nullptr);
    IOHIDDeviceUnscheduleFromRunLoop(m_device, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);

    m_device = nullptr;
    std::memset(m_report, 0, HID_REPORT_BUFFER_SIZE);
    m_reportLength = 0;
    return true;
}

int HidUtil::deviceVersion()
{
    const juce::ScopedLock lock(m_deviceLock);

    if (m_device == nullptr)
        return 0;

    // The release number's four hex digits each count as one decimal digit: 0x0105 is 1.05.
    const int v = static_cast<int>(IOHIDDevice_GetVersionNumber(m_device) & 0xFFFF);
    // Traced for 0x0123, which is 291: 291 / 4096 gives 0, 291 / 256 = 1 gives 100, 35 / 16 = 2
    // gives 20 and 291 % 16 gives 3, so the result is 123.
    return (v / 4096) * 1000 + ((v % 4096) / 256) * 100 + ((v % 256) / 16) * 10 + (v % 16);
}

unsigned int HidUtil::deviceInput(unsigned char* buffer, unsigned int size)
{
    const juce::ScopedLock lock(m_deviceLock);

    if (buffer == nullptr || size == 0 || m_device == nullptr)
        return 0;

    // Copies the latest report, cut to the caller's size, and does not use it up: a second call
    // returns the same bytes until a new report arrives. Before the first report the length is 0,
    // and so is the result.
    const unsigned int count = std::min(m_reportLength, size);
    std::memcpy(buffer, m_report, count);
    return count;
}

bool HidUtil::deviceOutput(unsigned char* data, unsigned int length)
{
    // Held for the whole request, so that a removal waits for a send in progress.
    const juce::ScopedLock lock(m_deviceLock);

    if (data == nullptr || length == 0 || m_device == nullptr)
        return false;

    return IOHIDDeviceSetReport(m_device, kIOHIDReportTypeOutput, 0, data, static_cast<CFIndex>(length)) ==
           kIOReturnSuccess;
}

// Can be called more than once, as the destructor does after an owner's own call: by then no
// device is held and the instance is no longer live.
void HidUtil::finalize()
{
    // The device is let go first, while the list it may have come from still exists.
    deviceRemoval();

    // A refused instance never owned the device list or the arrival callback: those stay with
    // the live one.
    if (m_pinstance == this)
    {
        HIDReleaseDeviceList();
        if (gIOHIDManagerRef != nullptr)
            IOHIDManagerRegisterDeviceMatchingCallback(gIOHIDManagerRef, nullptr, nullptr);
        m_pinstance = nullptr;
    }
    m_handler = nullptr;
}

void HidUtil::Handle_DeviceMatchingCallback(void* context, int, void*, IOHIDDeviceRef device)
{
    auto* self = static_cast<HidUtil*>(context);
    if (self == nullptr)
        return;

    if (self->checkID(device) && self->m_handler != nullptr)
        self->m_handler->matchingCallBack();
}

void HidUtil::Handle_IOHIDDeviceRemovalCallback(void* context, int, void* sender)
{
    auto* self = static_cast<HidUtil*>(context);
    if (self == nullptr || sender == nullptr)
        return;

    // Only the held device has this callback, so the sender is not compared with it.
    if (self->deviceRemoval() && self->m_handler != nullptr)
        self->m_handler->removalCallBack();
}

void HidUtil::Handle_IOHIDDeviceIOHIDReportCallback(void*, int, void*, IOHIDReportType, unsigned int,
                                                    unsigned char*, long reportLength)
{
    // This callback is registered with a null context, so the live instance is found through
    // m_pinstance; after finalize that is null and a late report is dropped.
    HidUtil* self = m_pinstance;
    if (self == nullptr)
        return;

    {
        // The platform has already written the report's bytes, at most the buffer's size.
        const juce::ScopedLock lock(self->m_deviceLock);
        self->m_reportLength = std::min(static_cast<unsigned int>(reportLength),
                                        static_cast<unsigned int>(HID_REPORT_BUFFER_SIZE));
    }

    // Called outside the block above, with the new length already stored, so the handler can fetch
    // the report through deviceInput.
    if (self->m_handler != nullptr)
        self->m_handler->inputCallBack();
}
