#include "MainComponent.h"

#include "ExecutableFile.h"
#include "RegularFile.h"
#include "TransferReports.h"

#include <cstring>
#include <new>

using namespace TransferReports;

// Only tests change it (tests/support/AnswerWaitScale.h); the program waits the full time-outs.
int g_answerWaitDivisor = 1;

namespace
{
constexpr int modeRequestLimit = 50;
constexpr int requestTimeoutMs = 10000;
constexpr int firstChunkAnswerTimeoutMs = 180000;
constexpr int nextProgressAnswerTimeoutMs = 20000;
constexpr int pollPauseMs = 100;
constexpr std::int64_t firstPayloadPosition = 72;
constexpr std::int64_t blockFramingSize = 38; // the next block's header and this block's CRC

// The answer that the worker took after its latest wake. It belongs to the worker thread alone.
struct AnswerAtHand
{
    unsigned char code = 0;
    unsigned char value = 0;
};
thread_local AnswerAtHand answerAtHand;

enum class WaitResult
{
    answered,
    timedOut,
    stopped
};

enum class LoopResult
{
    succeeded,
    failed,
    stopped
};

WaitResult waitForAnswer(MainComponent& panel, int timeoutMs)
{
    const int divisor = g_answerWaitDivisor > 0 ? g_answerWaitDivisor : 1;
    const int scaledMs = timeoutMs / divisor > 0 ? timeoutMs / divisor : 1;
    const bool signalled = panel.m_answerEvent.wait(scaledMs);

    if (panel.threadShouldExit())
        return WaitResult::stopped;
    if (!signalled)
        return WaitResult::timedOut;

    // Code and value are taken as one pair, together with the reset of the wake-up they came with.
    const juce::ScopedLock lock(panel.m_answerLock);
    panel.m_answerEvent.reset();
    answerAtHand.code = panel.m_answerBuffer[0];
    answerAtHand.value = panel.m_answerBuffer[1];
    return WaitResult::answered;
}

// Sends one request unless a stop was asked; a report that does not go out shows as a time-out.
bool sendRequest(MainComponent& panel, unsigned char* report)
{
    if (panel.threadShouldExit())
        return false;
    panel.m_hidCtrl->setData(report, reportSize);
    return true;
}

void storeProgress(MainComponent& panel, unsigned char percent)
{
    // The progress bar reads it on the message thread without a lock: always store one whole double.
    double value = percent / 100.0;
    __atomic_store(&panel.m_progress, &value, __ATOMIC_RELAXED);
}

void postStatus(MainComponent& panel, MainComponent::UpdaterStatus_t status)
{
    const juce::ScopedLock lock(panel.m_statusLock);
    panel.m_pendingStatus = status;
    panel.triggerAsyncUpdate();
}

// The last act of every road out of the worker: from here on device events no longer reach it.
void endWorker(MainComponent& panel)
{
    panel.m_transferRunning.store(false);
}

void endWithStatus(MainComponent& panel, MainComponent::UpdaterStatus_t status)
{
    postStatus(panel, status);
    endWorker(panel);
}

juce::File updateFile()
{
    return getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile("VLX-KT40_UP.upd");
}

// Reads one block's payload into `buffer`; bytes that a short read leaves keep their 0xFF. Only a
// regular file is read, so the worker never waits in the open and a stop always finds it.
bool readPayload(std::int64_t position, unsigned char* buffer, std::uint64_t length)
{
    RegularFile file(updateFile());
    if (!file.openedOk())
        return false;
    file.readAt(position, buffer, static_cast<std::int64_t>(length));
    return true;
}

LoopResult sendChunks(MainComponent& panel, int blockNumber, const unsigned char* payload, std::uint64_t length)
{
    unsigned char report[reportSize];
    const std::uint64_t chunks = chunkCount(length);
    for (std::uint64_t i = 0; i < chunks; ++i)
    {
        buildDataChunk(report, blockNumber, payload, length, i);
        if (!sendRequest(panel, report))
            return LoopResult::stopped;

        const WaitResult waited = waitForAnswer(panel, firstChunkAnswerTimeoutMs);
        if (waited == WaitResult::stopped)
            return LoopResult::stopped;
        if (waited == WaitResult::timedOut)
            return LoopResult::failed;

        const int progress = panel.recieveProgress();
        if (panel.threadShouldExit())
            return LoopResult::stopped;
        if (progress != 0)
            return LoopResult::failed;

        const bool lastChunk = i + 1 == chunks;
        const unsigned char code = answerAtHand.code;
        const bool acknowledged = lastChunk ? (code == ANSWER_BLOCK_DONE || code == ANSWER_BLOCK_DONE_ALT)
                                            : code == ANSWER_READY_FOR_DATA;
        if (!acknowledged)
            return LoopResult::failed;
        storeProgress(panel, answerAtHand.value);
    }
    return LoopResult::succeeded;
}

LoopResult sendBlocks(MainComponent& panel)
{
    unsigned char report[reportSize];
    std::int64_t position = firstPayloadPosition;
    for (int k = 0; k < blockCount; ++k)
    {
        const std::uint64_t length = panel.m_blockLength[k];
        if (k > 0)
            position += static_cast<std::int64_t>(panel.m_blockLength[k - 1]) + blockFramingSize;

        // One extra byte, as the firmware image has always been read; a failed allocation fails the loop.
        std::unique_ptr<unsigned char[]> payload(new (std::nothrow) unsigned char[length + 1]);
        if (payload == nullptr)
            return LoopResult::failed;
        std::memset(payload.get(), 0xFF, static_cast<size_t>(length + 1));
        if (!readPayload(position, payload.get(), length))
            return LoopResult::failed;

        if (!panel.m_blockSend[k])
            continue;

        const int blockNumber = k + 1;
        buildBlockAnnouncement(report, blockNumber, length);
        if (!sendRequest(panel, report))
            return LoopResult::stopped;
        const WaitResult waited = waitForAnswer(panel, requestTimeoutMs);
        if (waited == WaitResult::stopped)
            return LoopResult::stopped;
        if (waited == WaitResult::timedOut)
            return LoopResult::failed;
        // A controller that does not want this block passes it over; the transfer goes on.
        if (answerAtHand.code != ANSWER_READY_FOR_DATA)
            continue;

        const LoopResult chunks = sendChunks(panel, blockNumber, payload.get(), length);
        if (chunks != LoopResult::succeeded)
            return chunks;
    }
    return LoopResult::succeeded;
}

enum class PollResult
{
    updateDone,
    notDone,
    stopped
};

PollResult pollStatus(MainComponent& panel)
{
    unsigned char report[reportSize];
    buildStatusPoll(report);
    for (;;)
    {
        if (!sendRequest(panel, report))
            return PollResult::stopped;
        const WaitResult waited = waitForAnswer(panel, requestTimeoutMs);
        if (waited == WaitResult::stopped)
            return PollResult::stopped;
        if (waited == WaitResult::timedOut)
            return PollResult::notDone;

        const unsigned char code = answerAtHand.code;
        if (code != ANSWER_PROGRESS && code != ANSWER_UPDATE_DONE)
            return PollResult::notDone;

        storeProgress(panel, answerAtHand.value);
        panel.wait(pollPauseMs);
        if (panel.threadShouldExit())
            return PollResult::stopped;
        if (code == ANSWER_UPDATE_DONE)
            return PollResult::updateDone;
    }
}
} // namespace

void MainComponent::run()
{
    if (threadShouldExit())
        return endWorker(*this);
    postStatus(*this, STATUS_UPDATING);
    storeProgress(*this, 0);

    if (m_payloadTotal == 0)
        return endWithStatus(*this, STATUS_ERROR);

    const int mode = sendUpdateMode();
    if (threadShouldExit())
        return endWorker(*this);
    if (mode != 0)
        return endWithStatus(*this, STATUS_ERROR);

    unsigned char report[reportSize];
    buildImageAnnouncement(report, m_updateVersion, m_blockLength, m_blockCrc, m_blockSend);
    if (!sendRequest(*this, report))
        return endWorker(*this);
    const WaitResult announced = waitForAnswer(*this, requestTimeoutMs);
    if (announced == WaitResult::stopped)
        return endWorker(*this);
    if (announced == WaitResult::timedOut || answerAtHand.code != ANSWER_ACCEPTED)
        return endWithStatus(*this, STATUS_ERROR);

    const LoopResult blocks = sendBlocks(*this);
    if (blocks == LoopResult::stopped)
        return endWorker(*this);

    // The poll follows a failed block loop too: the controller is asked to finish either way.
    const PollResult poll = pollStatus(*this);
    if (poll == PollResult::stopped)
        return endWorker(*this);

    const bool complete = blocks == LoopResult::succeeded && poll == PollResult::updateDone;
    endWithStatus(*this, complete ? STATUS_COMPLETE : STATUS_ERROR);
}

int MainComponent::sendUpdateMode()
{
    unsigned char report[reportSize];
    buildModeRequest(report);
    for (int request = 0; request < modeRequestLimit; ++request)
    {
        if (!sendRequest(*this, report))
            return -1;
        const WaitResult waited = waitForAnswer(*this, requestTimeoutMs);
        if (waited != WaitResult::answered)
            return -1;

        if (answerAtHand.code != ANSWER_MODE)
            continue;
        if (answerAtHand.value == MODE_ENTERED)
            return 0;
        if (answerAtHand.value != MODE_NOT_YET)
            return -1;
    }
    return -1;
}

int MainComponent::recieveProgress()
{
    while (answerAtHand.code == ANSWER_PROGRESS)
    {
        storeProgress(*this, answerAtHand.value);
        if (waitForAnswer(*this, nextProgressAnswerTimeoutMs) != WaitResult::answered)
            return -1;
    }
    return 0;
}
