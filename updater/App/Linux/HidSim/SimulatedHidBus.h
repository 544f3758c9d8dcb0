#pragma once

// An in-process USB HID bus behind the platform calls of HidPlatform.h, for the tests and the
// demo. Devices are attached and removed, and send their input reports, from any thread;
// arrivals, removals and input reports reach the registered callbacks on the message thread
// (through juce::MessageManager::callAsync), in the order they happened, and wait while no
// message loop runs. Output reports are taken synchronously on the sending thread.

#include "HidPlatform.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace SimulatedHidBus
{
using DeviceId = int; // 1, 2, ... in attach order; never reused until reset
using Report = std::vector<unsigned char>;
// Called on the sending thread inside IOHIDDeviceSetReport, after the report has been taken,
// with no lock of the bus held: it may call sendInputReport to answer.
using OutputHook = std::function<void(const unsigned char* data, size_t length)>;
// Called on the calling thread when the binding unschedules the device from its run loop (it lets
// go of the device: after a removal, or when the link is finalised), with no lock of the bus held.
using UnscheduleHook = std::function<void()>;

// Plugs in a device. Port positions order the kit's device list (ascending).
DeviceId attach(long vendorId, long productId, long versionNumber, unsigned int portPosition);
// Unplugs it: from now on every send to it fails; its removal callback follows.
void remove(DeviceId device);
// The device sends an input report of any length, 0 included.
void sendInputReport(DeviceId device, const unsigned char* data, size_t length);

// Copies of the output reports the device has taken, oldest first.
std::vector<Report> outputReports(DeviceId device);
// While set, every send to the device fails and is not taken.
void setSendsFail(DeviceId device, bool fail);
void setOutputHook(DeviceId device, OutputHook hook);
void setUnscheduleHook(DeviceId device, UnscheduleHook hook);
// While set, the manager cannot be created, so HIDBuildDeviceList fails.
void setManagerFails(bool fail);

// What the binding has registered, for tests of the binding.
IOHIDDeviceRef deviceRef(DeviceId device); // null for an unknown id
bool isAttached(DeviceId device);
bool isScheduled(DeviceId device);
bool hasRemovalCallback(DeviceId device);
bool hasInputCallback(DeviceId device);
bool hasArrivalCallback();
bool isManagerScheduled();
bool hasDeviceList();

// A program that links the bus may register, during static initialisation, one function that
// is called once, with no lock of the bus held, when the device list is first built (on the
// message thread in a program): the demo plugs in its simulated controller from there.
using StartHook = void (*)();
void setStartHook(StartHook hook);

// Forgets every device, the manager and the device list, and drops every delivery still
// waiting. Call it between tests, with no binding live.
void reset();
} // namespace SimulatedHidBus
