#pragma once

#include "HidPlatform.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct udev_device;

// Where a device is plugged in: the USB bus and the chain of hub ports (1-2.3 is bus 1, port 2,
// then port 3). It orders the device list the way the design platform's location IDs do.
struct PortPosition
{
    bool onUsb = false;
    int bus = 0;
    std::vector<int> ports;

    bool operator<(const PortPosition& other) const;
};

// One hidraw device the user may read and write, with what its USB device says about it (read
// from sysfs, so without opening anything) and what the binding has registered on it. Its node
// is open only while the binding holds the device. Everything but the node's descriptor is used
// on the message thread only.
struct PlatformHidDevice
{
    std::string syspath;
    std::string devnode;
    long vendorId = 0;
    long productId = 0;
    long versionNumber = 0;
    PortPosition port;

    IOHIDCallback removalCallback = nullptr;
    void* removalContext = nullptr;
    IOHIDReportCallback inputCallback = nullptr;
    void* inputContext = nullptr;
    uint8_t* inputBuffer = nullptr;
    CFIndex inputBufferSize = 0;
    bool scheduled = false;
    bool watched = false; // its descriptor is registered with the message loop
    bool inList = false;  // held by the kit's device list
    bool refused = false; // its node would not open when the binding took it

    std::atomic<bool> removed{false};
    std::mutex nodeLock; // between a send on the worker thread and the opening and closing of the node
    int fd = -1;         // -1 while the node is closed
};

// Reads the USB device's idVendor, idProduct, bcdDevice and port of a hidraw device; a value
// that cannot be read stays 0.
void readUsbProperties(udev_device* hidraw, PlatformHidDevice& device);

// Writes report ID 0 and then the report as one write; true once every byte was written.
bool writeOutputReport(int fd, const uint8_t* report, size_t length);
