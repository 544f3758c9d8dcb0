#pragma once

#include "includes.h"

class HidUtil;

// Listener of the device link: told of an arrival, a removal and an input report.
// The listener fetches what it needs from the object that called it.
class HidHandler
{
public:
    virtual void removalCallBack() = 0;
    virtual void matchingCallBack() = 0;
    virtual void inputCallBack() = 0;

protected:
    ~HidHandler() = default; // nothing is ever deleted through this interface
};

enum
{
    HID_STATUS_NONE = 0,    // no controller attached
    HID_STATUS_MATCHED = 1, // a controller is attached
    HID_STATUS_SENT = 2     // attached, and setData has been called since
};

// The device object that the panel owns: whether a controller is attached, its firmware
// version, a copy of its last input report, and the one way to send it an output report.
class HidCtrl : public HidHandler
{
public:
    HidCtrl();
    virtual ~HidCtrl();

    bool initialize(HidHandler* handler, int deviceType);
    void finalize();
    bool setData(unsigned char* data, unsigned int length);

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;

    // Read directly by the panel, on the message thread.
    HidHandler* m_handler;
    HidUtil* m_hidUtil;
    int m_status;
    int m_version;
    unsigned char m_inputData[HID_REPORT_BUFFER_SIZE];
    int m_inputLength;

private:
    JUCE_DECLARE_NON_COPYABLE(HidCtrl)
};
