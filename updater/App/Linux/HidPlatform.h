#pragma once

// The HID platform calls that the device binding (HidUtil) makes, under the names of the
// design platform, declared here by this program. Two forms implement them and a program
// picks one when it is linked: Linux/Hid (libudev and hidraw) and Linux/HidSim (an
// in-process bus for tests and the demo).
//
// Every callback of the platform comes on the message thread, the thread whose run loop
// the manager and the devices are scheduled on.

#include <cstdint>

typedef int IOReturn;
enum
{
    kIOReturnSuccess = 0,
    kIOReturnError = -1,       // the report was not delivered
    kIOReturnNotAttached = -2, // the device is gone
    kIOReturnBadArgument = -3
};

typedef long CFIndex;

// Opaque handles. A device handle stays valid until the list that holds it is released and
// the device is gone; the binding neither opens nor retains it.
typedef struct PlatformHidDevice* IOHIDDeviceRef;
typedef struct PlatformHidManager* IOHIDManagerRef;
typedef struct PlatformRunLoop* CFRunLoopRef;
typedef const struct PlatformRunLoopMode* CFStringRef;

typedef enum
{
    kIOHIDReportTypeInput = 0,
    kIOHIDReportTypeOutput = 1,
    kIOHIDReportTypeFeature = 2
} IOHIDReportType;

// A device has arrived (manager), with the context given at registration.
typedef void (*IOHIDDeviceCallback)(void* context, IOReturn result, void* sender, IOHIDDeviceRef device);
// The device given as sender has been removed; it comes before the device is let go.
typedef void (*IOHIDCallback)(void* context, IOReturn result, void* sender);
// An input report has been written into the registered buffer (at most its size); the length
// is the report's own, which may exceed the buffer.
typedef void (*IOHIDReportCallback)(void* context, IOReturn result, void* sender, IOHIDReportType type,
                                    uint32_t reportID, uint8_t* report, CFIndex reportLength);

// --- The kit over the manager ---

// The process's HID manager; null until HIDBuildDeviceList creates it.
extern IOHIDManagerRef gIOHIDManagerRef;

// Creates and opens the manager when gIOHIDManagerRef is null (matching every HID device for
// usage page 0 and usage 0; every attached device is open to the binding, and so is each later
// arrival), then takes a snapshot of the attached devices in ascending port position.
// False when the manager cannot be created or opened. Devices the user may not read and write
// are left out. A device's properties are known without touching it; what stands behind it (a
// hidraw node) is open only while the binding holds it: from the first callback registered on
// it or its scheduling, until it is removed or the binding has cleared and unscheduled
// everything of it. A report sent to a device not held opens it for that report alone.
bool HIDBuildDeviceList(uint32_t usagePage, uint32_t usage);
// The snapshot's first device, and the device after the given one; null at the end or
// without a snapshot.
IOHIDDeviceRef HIDGetFirstDevice();
IOHIDDeviceRef HIDGetNextDevice(IOHIDDeviceRef device);
// Releases the snapshot; the manager stays.
void HIDReleaseDeviceList();

// The device's vendor ID, product ID and release number; 0 when the property is missing.
long IOHIDDevice_GetVendorID(IOHIDDeviceRef device);
long IOHIDDevice_GetProductID(IOHIDDeviceRef device);
long IOHIDDevice_GetVersionNumber(IOHIDDeviceRef device);

// --- The manager, the devices and the run loop ---

// A null callback clears the registration.
void IOHIDManagerRegisterDeviceMatchingCallback(IOHIDManagerRef manager, IOHIDDeviceCallback callback,
                                                void* context);
void IOHIDManagerScheduleWithRunLoop(IOHIDManagerRef manager, CFRunLoopRef runLoop, CFStringRef runLoopMode);

void IOHIDDeviceRegisterRemovalCallback(IOHIDDeviceRef device, IOHIDCallback callback, void* context);
void IOHIDDeviceRegisterInputReportCallback(IOHIDDeviceRef device, uint8_t* report, CFIndex reportLength,
                                            IOHIDReportCallback callback, void* context);
void IOHIDDeviceScheduleWithRunLoop(IOHIDDeviceRef device, CFRunLoopRef runLoop, CFStringRef runLoopMode);
void IOHIDDeviceUnscheduleFromRunLoop(IOHIDDeviceRef device, CFRunLoopRef runLoop, CFStringRef runLoopMode);

// Sends one report synchronously, from any thread: kIOReturnSuccess once all the bytes were
// delivered.
IOReturn IOHIDDeviceSetReport(IOHIDDeviceRef device, IOHIDReportType reportType, CFIndex reportID,
                              const uint8_t* report, CFIndex reportLength);

// The calling thread's run loop; here always the message thread's.
CFRunLoopRef CFRunLoopGetCurrent();
extern const CFStringRef kCFRunLoopDefaultMode;
