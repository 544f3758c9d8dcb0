/*
 * Sits between a HidUtil, which it creates and owns, and the handler given to initialize. Each
 * device callback first updates the stored state under HidUtil's device lock, then goes on to the
 * handler after that lock scope has ended, so the handler finds the new state in place.
 */
#include "HidCtrl.h"
#include "HidUtil.h"

#include <cstring>

HidCtrl::HidCtrl()
    : m_handler(nullptr), m_hidUtil(nullptr), m_status(HID_STATUS_NONE), m_version(0), m_inputLength(0)
{
    std::memset(m_inputData, 0, sizeof(m_inputData));
}

HidCtrl::~HidCtrl()
{
    finalize();
}

bool HidCtrl::initialize(HidHandler* handler, int deviceType)
{
    // Started once; a second start replaces the first binding rather than leaking it.
    if (m_hidUtil != nullptr)
        finalize();

    m_handler = handler;
    m_hidUtil = new HidUtil();
    m_status = HID_STATUS_NONE;
    m_version = 0;
    std::memset(m_inputData, 0, sizeof(m_inputData));
    m_inputLength = 0;

    if (!m_hidUtil->initialize(this, deviceType))
    {
        // Also clears the handler, so a failed start leaves the object as unbound as before and
        // initialize can be called again.
        finalize();
        return false;
    }

    // A controller that is already matched is recorded here directly; this block does not call the
    // handler.
    const juce::ScopedLock lock(m_hidUtil->m_deviceLock);
    if (m_hidUtil->deviceMatching())
    {
        m_status = HID_STATUS_MATCHED;
        m_version = m_hidUtil->deviceVersion();
    }
    return true;
}

void HidCtrl::finalize()
{
    // Cleared first, so a callback arriving during the teardown has no handler to reach.
    m_handler = nullptr;

    if (m_hidUtil != nullptr)
    {
        m_hidUtil->finalize();
        delete m_hidUtil;
        m_hidUtil = nullptr;
    }
}

bool HidCtrl::setData(unsigned char* data, unsigned int length)
{
    if (m_hidUtil == nullptr)
        return false;

    // Held until the report is out, so that a removal waits for it and a send after a removal
    // finds no controller.
    const juce::ScopedLock lock(m_hidUtil->m_deviceLock);
    if (m_status == HID_STATUS_NONE)
        return false;

    // Marks the attempt, not its success: the status stays at sent even if the output call returns
    // false.
    m_status = HID_STATUS_SENT;
    return m_hidUtil->deviceOutput(data, length);
}

void HidCtrl::removalCallBack()
{
    if (m_hidUtil != nullptr)
    {
        const juce::ScopedLock lock(m_hidUtil->m_deviceLock);
        m_status = HID_STATUS_NONE;
        m_version = 0;
        std::memset(m_inputData, 0, sizeof(m_inputData));
        m_inputLength = 0;
    }

    if (m_handler != nullptr)
        m_handler->removalCallBack();
}

void HidCtrl::matchingCallBack()
{
    if (m_hidUtil != nullptr)
    {
        const juce::ScopedLock lock(m_hidUtil->m_deviceLock);
        m_status = HID_STATUS_MATCHED;
        m_version = m_hidUtil->deviceVersion();
        std::memset(m_inputData, 0, sizeof(m_inputData));
        m_inputLength = 0;
    }

    if (m_handler != nullptr)
        m_handler->matchingCallBack();
}

void HidCtrl::inputCallBack()
{
    if (m_hidUtil != nullptr)
    {
        unsigned char report[HID_REPORT_BUFFER_SIZE];
        const juce::ScopedLock lock(m_hidUtil->m_deviceLock);
        const unsigned int count = m_hidUtil->deviceInput(report, sizeof(report));
        // Only count bytes are replaced, so m_inputLength tells how much of the buffer belongs to
        // this report.
        std::memcpy(m_inputData, report, count);
        m_inputLength = static_cast<int>(count);
    }

    if (m_handler != nullptr)
        m_handler->inputCallBack();
}
