#pragma once

#include "HidPlatform.h"
#include "includes.h"

class HidHandler;

#define HID_VENDOR_ID 0x2B73

// Product ID to match, by device type: without a valid update file (type 0) nothing the
// controller carries is matched.
extern const int HidDeviceType[2];

// The device link's binding to the platform's HID manager: holds at most one controller,
// receives its input reports into a fixed buffer, sends it output reports and tells its
// handler (the HidCtrl that owns it) of every arrival, removal and input report.
// One instance is live per process; it is no singleton, its owner creates it with new.
class HidUtil
{
public:
    HidUtil();
    virtual ~HidUtil();

    bool initialize(HidHandler* handler, int deviceType);
    bool deviceMatching();
    int deviceVersion();
    unsigned int deviceInput(unsigned char* buffer, unsigned int size);
    bool deviceOutput(unsigned char* data, unsigned int length);
    void finalize();

    bool checkID(IOHIDDeviceRef device);
    bool deviceRemoval();
    void registerDeviceMatching();

    static void Handle_DeviceMatchingCallback(void* context, int result, void* sender, IOHIDDeviceRef device);
    static void Handle_IOHIDDeviceRemovalCallback(void* context, int result, void* sender);
    static void Handle_IOHIDDeviceIOHIDReportCallback(void* context, int result, void* sender,
                                                      IOHIDReportType type, unsigned int reportID,
                                                      unsigned char* report, long reportLength);

    // Read by the owner, which holds m_deviceLock around a whole send and while it handles
    // an event (re-entrant: it calls deviceVersion and deviceInput while holding it).
    HidHandler* m_handler;
    int m_deviceType;
    IOHIDDeviceRef m_device;
    unsigned char* m_report;
    unsigned int m_reportLength;
    bool m_registered;
    juce::CriticalSection m_deviceLock;

    static HidUtil* m_pinstance; // the live instance; null when none

private:
    bool m_wasLive; // has been the live instance: only such an instance drops the manager reference

    JUCE_DECLARE_NON_COPYABLE(HidUtil)
};
