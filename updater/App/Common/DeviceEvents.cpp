#include "MainComponent.h"

#include <algorithm>
#include <cstring>

namespace
{
// An arrival or a removal during a transfer: the waiting worker wakes to answer code 0. The signal is
// given inside the lock so the worker never takes a wake-up without the content that goes with it.
void wakeWorkerWithEmptyAnswer(MainComponent& panel)
{
    const juce::ScopedLock lock(panel.m_answerLock);
    std::memset(panel.m_answerBuffer, 0, sizeof(panel.m_answerBuffer));
    panel.m_answerEvent.signal();
}

// A plug or unplug outside a transfer changes the screen, but never replaces the worker's status.
void postDeviceStatus(MainComponent& panel, MainComponent::UpdaterStatus_t status)
{
    if (panel.m_transferRunning.load() || panel.m_updaterStatus == MainComponent::STATUS_UPDATING)
        return;

    const juce::ScopedLock lock(panel.m_statusLock);
    if (MainComponent::isWorkerStatus(panel.m_pendingStatus))
        return;
    panel.m_pendingStatus = status;
    panel.triggerAsyncUpdate();
}

void deviceChanged(MainComponent& panel, MainComponent::UpdaterStatus_t statusOutsideTransfer)
{
    if (panel.m_transferRunning.load())
        wakeWorkerWithEmptyAnswer(panel);
    else
        postDeviceStatus(panel, statusOutsideTransfer);
}
} // namespace

void MainComponent::removalCallBack()
{
    m_deviceVersion = -1;
    deviceChanged(*this, STATUS_NOT_RECOGNIZED);
}

void MainComponent::matchingCallBack()
{
    m_deviceVersion = m_hidCtrl->m_version;
    deviceChanged(*this, STATUS_READY);
}

void MainComponent::inputCallBack()
{
    const int length = std::min(m_hidCtrl->m_inputLength, HID_REPORT_BUFFER_SIZE);
    if (length <= 0)
        return;

    // A short report replaces only its own bytes: the rest of the last answer stays in place.
    const juce::ScopedLock lock(m_answerLock);
    std::memcpy(m_answerBuffer, m_hidCtrl->m_inputData, static_cast<size_t>(length));
    if (m_transferRunning.load())
        m_answerEvent.signal();
}
