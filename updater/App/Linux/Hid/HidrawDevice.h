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

// One opened hidraw node with what its USB device says about it, and what the binding has
// registered on it. Everything but the node's descriptor is used on the message thread only.
struct PlatformHidDevice
{
    std::string syspath;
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

    std::atomic<bool> removed{false};
    std::mutex nodeLock; // between a send on the worker thread and the closing of the node
    int fd = -1;
};

// Reads the USB device's idVendor, idProduct, bcdDevice and port of a hidraw device; a value
// that cannot be read stays 0.
void readUsbProperties(udev_device* hidraw, PlatformHidDevice& device);

// Writes report ID 0 and then the report as one write; true once every byte was written.
bool writeOutputReport(int fd, const uint8_t* report, size_t length);
