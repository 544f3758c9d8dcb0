// The worker's conversation with the controller: every wait, every kind of answer, and what
// follows, as scripted conversations with the reports the controller saw and the final status.
#include "PanelHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace TransferReports;
using Controller = SimulatedController;
using Status = MainComponent::UpdaterStatus_t;
using testing::IsEmpty;

namespace
{
struct Script
{
    unsigned char command;
    int occurrence;
    Controller::Reaction reaction;
};

struct ConversationCase
{
    const char* name;
    std::vector<Script> scripts;
    const char* conversation;
    Status status;
};

// The example file: block 1 takes two chunks (100 bytes), block 4 two chunks (63 bytes).
const char* const whole = "F4 F0 F1:1 F3:1 F3:1 F1:4 F3:4 F3:4 F2";
const char* const block1Skipped = "F4 F0 F1:1 F1:4 F3:4 F3:4 F2";
const char* const failsAtFirstChunk = "F4 F0 F1:1 F3:1 F2";
const char* const failsAtSecondChunk = "F4 F0 F1:1 F3:1 F3:1 F2";

constexpr int waitDivisor = quickWaitDivisor;
// beyond a scaled 20 s, well within a scaled 180 s
constexpr int betweenProgressAndFirstAnswerMs = 20000 * 5 / 2 / quickWaitDivisor;

Controller::Reaction none()
{
    return Controller::silence();
}

Controller::Reaction emptyReport()
{
    return {Controller::Action{Controller::Action::send, {}, 0}};
}

const ConversationCase conversationCases[] = {
    {"AllAnswered", {}, whole, MainComponent::STATUS_COMPLETE},
    // mode request
    {"ModeNotYetTwice", {{CMD_MODE_REQUEST, 1, Controller::answer(ANSWER_MODE, 0)},
                         {CMD_MODE_REQUEST, 2, Controller::answer(ANSWER_MODE, 0)}},
     "F4 F4 F4 F0 F1:1 F3:1 F3:1 F1:4 F3:4 F3:4 F2", MainComponent::STATUS_COMPLETE},
    {"ModeAnsweredByAnotherCode", {{CMD_MODE_REQUEST, 1, Controller::answer(ANSWER_READY_FOR_DATA, 1)}},
     "F4 F4 F0 F1:1 F3:1 F3:1 F1:4 F3:4 F3:4 F2", MainComponent::STATUS_COMPLETE},
    {"ModeAnsweredByCodeZero", {{CMD_MODE_REQUEST, 1, Controller::answer(0, 1)}},
     "F4 F4 F0 F1:1 F3:1 F3:1 F1:4 F3:4 F3:4 F2", MainComponent::STATUS_COMPLETE},
    {"ModeRefused", {{CMD_MODE_REQUEST, 1, Controller::answer(ANSWER_MODE, 2)}}, "F4", MainComponent::STATUS_ERROR},
    {"ModeRefusedWith255", {{CMD_MODE_REQUEST, 1, Controller::answer(ANSWER_MODE, 255)}}, "F4",
     MainComponent::STATUS_ERROR},
    {"ModeUnanswered", {{CMD_MODE_REQUEST, 1, none()}}, "F4", MainComponent::STATUS_ERROR},
    // the removal wakes the worker with code 0; the next request finds no controller and times out
    {"ControllerRemovedAfterModeRequest", {{CMD_MODE_REQUEST, 1, Controller::unplugged()}}, "F4",
     MainComponent::STATUS_ERROR},
    // image announcement: anything but accepted ends without a status poll
    {"ImageAnsweredByReady", {{CMD_IMAGE_ANNOUNCEMENT, 1, Controller::answer(ANSWER_READY_FOR_DATA, 0)}}, "F4 F0",
     MainComponent::STATUS_ERROR},
    {"ImageAnsweredByCodeZero", {{CMD_IMAGE_ANNOUNCEMENT, 1, Controller::answer(0, 0)}}, "F4 F0",
     MainComponent::STATUS_ERROR},
    {"ImageUnanswered", {{CMD_IMAGE_ANNOUNCEMENT, 1, none()}}, "F4 F0", MainComponent::STATUS_ERROR},
    // block announcement: anything but ready for data skips the block without failing
    {"BlockAnsweredByAccepted", {{CMD_BLOCK_ANNOUNCEMENT, 1, Controller::answer(ANSWER_ACCEPTED, 0)}},
     block1Skipped, MainComponent::STATUS_COMPLETE},
    {"BlockAnsweredByBlockDone", {{CMD_BLOCK_ANNOUNCEMENT, 1, Controller::answer(ANSWER_BLOCK_DONE, 0)}},
     block1Skipped, MainComponent::STATUS_COMPLETE},
    {"BlockAnsweredByCodeZero", {{CMD_BLOCK_ANNOUNCEMENT, 1, Controller::answer(0, 0)}}, block1Skipped,
     MainComponent::STATUS_COMPLETE},
    {"BlockUnanswered", {{CMD_BLOCK_ANNOUNCEMENT, 1, none()}}, "F4 F0 F1:1 F2", MainComponent::STATUS_ERROR},
    // skipped, then the next announcement and the poll go to a missing controller and time out
    {"ControllerRemovedAfterBlockAnnouncement", {{CMD_BLOCK_ANNOUNCEMENT, 1, Controller::unplugged()}},
     "F4 F0 F1:1", MainComponent::STATUS_ERROR},
    // data chunks: a wrong or missing acknowledgement fails the loop; the poll still follows
    {"ChunkUnanswered", {{CMD_DATA_CHUNK, 1, none()}}, failsAtFirstChunk, MainComponent::STATUS_ERROR},
    {"ChunkAnsweredByEmptyReport", {{CMD_DATA_CHUNK, 1, emptyReport()}}, failsAtFirstChunk,
     MainComponent::STATUS_ERROR},
    {"EarlierChunkAnsweredByBlockDone", {{CMD_DATA_CHUNK, 1, Controller::answer(ANSWER_BLOCK_DONE, 50)}},
     failsAtFirstChunk, MainComponent::STATUS_ERROR},
    {"LastChunkAnsweredByReady", {{CMD_DATA_CHUNK, 2, Controller::answer(ANSWER_READY_FOR_DATA, 50)}},
     failsAtSecondChunk, MainComponent::STATUS_ERROR},
    {"ChunkAnsweredByCodeZero", {{CMD_DATA_CHUNK, 1, Controller::answer(0, 0)}}, failsAtFirstChunk,
     MainComponent::STATUS_ERROR},
    {"LastChunkAnsweredByAlternativeBlockDone", {{CMD_DATA_CHUNK, 2, Controller::answer(ANSWER_BLOCK_DONE_ALT, 50)}},
     whole, MainComponent::STATUS_COMPLETE},
    // a one-byte report changes the code and keeps the value of the answer before it
    {"LastChunkAnsweredByOneByteBlockDone", {{CMD_DATA_CHUNK, 2, Controller::oneByte(ANSWER_BLOCK_DONE)}}, whole,
     MainComponent::STATUS_COMPLETE},
    {"ChunkAnsweredLate", {{CMD_DATA_CHUNK, 1, Controller::answer(ANSWER_READY_FOR_DATA, 10, betweenProgressAndFirstAnswerMs)}},
     whole, MainComponent::STATUS_COMPLETE},
    {"ChunkProgressThenReady",
     {{CMD_DATA_CHUNK, 1,
       Controller::sequence({Controller::answer(ANSWER_PROGRESS, 10), Controller::answer(ANSWER_READY_FOR_DATA, 20, 20)})}},
     whole, MainComponent::STATUS_COMPLETE},
    {"ChunkProgressThenSilence", {{CMD_DATA_CHUNK, 1, Controller::answer(ANSWER_PROGRESS, 10)}}, failsAtFirstChunk,
     MainComponent::STATUS_ERROR},
    {"ChunkProgressThenAnotherCode",
     {{CMD_DATA_CHUNK, 1,
       Controller::sequence({Controller::answer(ANSWER_PROGRESS, 10), Controller::answer(ANSWER_ACCEPTED, 20, 20)})}},
     failsAtFirstChunk, MainComponent::STATUS_ERROR},
    {"ChunkProgressThenLateAnswer",
     {{CMD_DATA_CHUNK, 1,
       Controller::sequence({Controller::answer(ANSWER_PROGRESS, 10),
                             Controller::answer(ANSWER_READY_FOR_DATA, 20, betweenProgressAndFirstAnswerMs)})}},
     failsAtFirstChunk, MainComponent::STATUS_ERROR},
    {"ControllerRemovedAfterChunk", {{CMD_DATA_CHUNK, 1, Controller::unplugged()}}, "F4 F0 F1:1 F3:1",
     MainComponent::STATUS_ERROR},
    // status poll
    {"PollAnsweredByProgressTwice", {{CMD_STATUS_POLL, 1, Controller::answer(ANSWER_PROGRESS, 97)},
                                     {CMD_STATUS_POLL, 2, Controller::answer(ANSWER_PROGRESS, 99)}},
     "F4 F0 F1:1 F3:1 F3:1 F1:4 F3:4 F3:4 F2 F2 F2", MainComponent::STATUS_COMPLETE},
    {"PollUnanswered", {{CMD_STATUS_POLL, 1, none()}}, whole, MainComponent::STATUS_ERROR},
    {"PollAnsweredByReady", {{CMD_STATUS_POLL, 1, Controller::answer(ANSWER_READY_FOR_DATA, 100)}}, whole,
     MainComponent::STATUS_ERROR},
    {"PollAnsweredByCodeZero", {{CMD_STATUS_POLL, 1, Controller::answer(0, 100)}}, whole,
     MainComponent::STATUS_ERROR},
};

void PrintTo(const ConversationCase& c, std::ostream* os)
{
    *os << c.name;
}

class Conversation : public testing::TestWithParam<ConversationCase>
{
};

PanelHarness::Setup exampleSetup(int divisor)
{
    PanelHarness::Setup setup;
    setup.table = &exampleTable;
    setup.answerWaitDivisor = divisor;
    return setup;
}
} // namespace

TEST_P(Conversation, EndsWithTheExpectedReportsAndStatus)
{
    PanelHarness harness(exampleSetup(waitDivisor));
    for (const Script& script : GetParam().scripts)
        harness.controller->script(script.command, script.occurrence, script.reaction);

    harness.start();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();

    EXPECT_EQ(harness.conversation(), GetParam().conversation);
    EXPECT_EQ(harness.panel->m_updaterStatus, GetParam().status);
    EXPECT_EQ(harness.panel->m_pendingStatus, MainComponent::STATUS_NONE);
    EXPECT_THAT(harness.controller->problems(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(WaitsAndAnswers, Conversation, testing::ValuesIn(conversationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Mode requests ---

TEST(ModeRequests, FiftiethAnswerStillCounts)
{
    PanelHarness harness(exampleSetup(waitDivisor));
    harness.controller->script(CMD_MODE_REQUEST, 0, Controller::answer(ANSWER_MODE, 0));
    harness.controller->script(CMD_MODE_REQUEST, 50, Controller::answer(ANSWER_MODE, 1));
    harness.start();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();
    EXPECT_EQ(harness.controller->count(CMD_MODE_REQUEST), 50);
    EXPECT_EQ(harness.panel->m_updaterStatus, MainComponent::STATUS_COMPLETE);
}

TEST(ModeRequests, NeverMoreThanFifty)
{
    PanelHarness harness(exampleSetup(waitDivisor));
    harness.controller->script(CMD_MODE_REQUEST, 0, Controller::answer(ANSWER_MODE, 0));
    harness.start();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();
    EXPECT_EQ(harness.controller->count(CMD_MODE_REQUEST), 50);
    EXPECT_EQ(harness.controller->count(CMD_IMAGE_ANNOUNCEMENT), 0);
    EXPECT_EQ(harness.panel->m_updaterStatus, MainComponent::STATUS_ERROR);
}

// --- Progress ---

// The test answers by hand and waits for each value to show before it sends the next; the waits
// keep their full length so that nothing here depends on how quickly the test pumps.
TEST(Progress, FollowsEachProgressReportAndTheAcknowledgement)
{
    PanelHarness harness(exampleSetup(1));
    harness.controller->script(CMD_DATA_CHUNK, 1, none());
    harness.controller->script(CMD_DATA_CHUNK, 2, none());
    harness.start();
    ASSERT_TRUE(pumpUntil([&] { return harness.controller->count(CMD_DATA_CHUNK) == 1; }));
    EXPECT_EQ(progressOf(*harness.panel), 0.0);

    const std::pair<unsigned char, double> steps[] = {
        {10, 0.10}, {20, 0.20}, {30, 0.30}};
    for (const auto& [percent, expected] : steps)
    {
        harness.controller->sendReport(Controller::answer(ANSWER_PROGRESS, percent)[0].report);
        EXPECT_TRUE(pumpUntil([&] { return progressOf(*harness.panel) == expected; })) << "after " << int(percent);
    }
    harness.controller->sendReport(Controller::answer(ANSWER_READY_FOR_DATA, 31)[0].report);
    EXPECT_TRUE(pumpUntil([&] { return progressOf(*harness.panel) == 0.31; }));
    ASSERT_TRUE(pumpUntil([&] { return harness.controller->count(CMD_DATA_CHUNK) == 2; }));

    harness.controller->sendReport(Controller::answer(ANSWER_BLOCK_DONE, 61)[0].report);
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();
    EXPECT_EQ(harness.panel->m_updaterStatus, MainComponent::STATUS_COMPLETE);
    EXPECT_EQ(progressOf(*harness.panel), 1.0);
}

TEST(Progress, IsNotClamped)
{
    PanelHarness harness(exampleSetup(1));
    harness.controller->script(CMD_STATUS_POLL, 0, none());
    harness.start();
    ASSERT_TRUE(pumpUntil([&] { return harness.controller->count(CMD_STATUS_POLL) == 1; }));
    harness.controller->sendReport(Controller::answer(ANSWER_PROGRESS, 150)[0].report);
    EXPECT_TRUE(pumpUntil([&] { return progressOf(*harness.panel) == 1.5; }));
}

TEST(Progress, StartsAtZero)
{
    PanelHarness harness(exampleSetup(waitDivisor));
    harness.panel->m_progress = 0.75;
    harness.controller->script(CMD_MODE_REQUEST, 1, none());
    harness.start();
    ASSERT_TRUE(pumpUntil([&] { return harness.controller->count(CMD_MODE_REQUEST) == 1; }));
    EXPECT_EQ(progressOf(*harness.panel), 0.0);
    ASSERT_TRUE(harness.transferEnded());
}

// --- The update file during the transfer ---

TEST(Transfer, FailsWithoutPayloadTotal)
{
    PanelHarness harness(exampleSetup(waitDivisor));
    harness.panel->m_payloadTotal = 0;
    harness.start();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();
    EXPECT_EQ(harness.conversation(), "");
    EXPECT_EQ(harness.panel->m_updaterStatus, MainComponent::STATUS_ERROR);
}

// Bytes beyond the end of the file go out as 0xFF: the controller checks the chunk against the
// file padded that way, and the CRC the panel announces is computed over the same bytes.
TEST(Transfer, PayloadBeyondTheFileGoesOutAsFF)
{
    const std::uint64_t fileSize = sampleUpdateBytes().size();
    ASSERT_GT(fileSize, 200u);
    // Block 1's payload starts 72 + L0 + 38 bytes into the file: here 20 bytes before its end...
    const BlockTable partlyPastTheEnd{{fileSize - 130, 62, 0, 0, 0, 0, 0, 0}, {false, true}};
    // ...and here beyond it
    const BlockTable whollyPastTheEnd{{fileSize, 62, 0, 0, 0, 0, 0, 0}, {false, true}};
    for (const BlockTable* table : {&partlyPastTheEnd, &whollyPastTheEnd})
    {
        PanelHarness::Setup setup;
        setup.table = table;
        setup.answerWaitDivisor = waitDivisor;
        PanelHarness harness(setup);
        harness.start();
        ASSERT_TRUE(harness.transferEnded());
        harness.settle();
        EXPECT_EQ(harness.conversation(), "F4 F0 F1:2 F3:2 F2");
        EXPECT_EQ(harness.panel->m_updaterStatus, MainComponent::STATUS_COMPLETE);
        EXPECT_THAT(harness.controller->problems(), IsEmpty());
    }
    const auto partly = SimulatedController::payloadsAt(sampleUpdateBytes(), partlyPastTheEnd.lengths.data());
    EXPECT_THAT(std::vector<unsigned char>(partly[1].begin() + 20, partly[1].end()), testing::Each(0xFF));
    const auto wholly = SimulatedController::payloadsAt(sampleUpdateBytes(), whollyPastTheEnd.lengths.data());
    EXPECT_THAT(wholly[1], testing::Each(0xFF));
}

// The sample file as it is, with progress reports along the way: every flagged block arrives
// whole, chunk by chunk as in the file, with the CRC it was announced with.
TEST(Transfer, TheSampleFileArrivesWhole)
{
    PanelHarness::Setup setup;
    setup.controller.progressReportEvery = 7;
    setup.controller.pollProgressReports = 2;
    PanelHarness harness(setup);
    harness.start();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();

    std::vector<int> flagged;
    for (int k = 0; k < 8; ++k)
        if (harness.panel->m_blockSend[k])
            flagged.push_back(k + 1);
    ASSERT_FALSE(flagged.empty());
    EXPECT_EQ(harness.panel->m_updaterStatus, MainComponent::STATUS_COMPLETE);
    EXPECT_THAT(harness.controller->problems(), IsEmpty());
    EXPECT_EQ(harness.controller->completedBlocks(), flagged);
    EXPECT_EQ(harness.controller->count(CMD_STATUS_POLL), 3);
    EXPECT_EQ(progressOf(*harness.panel), 1.0);
}

// The file that was checked at start-up is no regular file any more when the transfer reads it:
// the first block fails at its opening, though it is not flagged, and the status poll still follows.
// Nothing in its place may hold the worker in that opening (a FIFO without a writer would), so a quit
// that comes after the failure ends the worker at once. The sample beside the test binaries is
// shared, so each case runs a copy of this binary from a folder of its own and replaces the copy's
// file there.
struct ReplacedFileCase
{
    const char* name;
    bool (*replace)(const char* path); // what takes the place of the deleted file
};

const ReplacedFileCase replacedFileCases[] = {
    {"Deleted", [](const char*) { return true; }},
    {"Fifo", [](const char* path) { return mkfifo(path, 0600) == 0; }},
    {"Directory", [](const char* path) { return mkdir(path, 0700) == 0; }},
    {"LinkToDevNull", [](const char* path) { return symlink("/dev/null", path) == 0; }},
};

void PrintTo(const ReplacedFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplacedUpdateFile : public testing::TestWithParam<ReplacedFileCase>
{
protected:
    static constexpr const char* childFlag = "VLX_REPLACED_FILE_CHILD";

    static bool inCopy() { return std::getenv(childFlag) != nullptr; }

    static bool replaceTheFile()
    {
        const juce::File file = sampleUpdateFile();
        return file.deleteFile() && GetParam().replace(file.getFullPathName().toRawUTF8());
    }

    // Runs this test in a copy of the binary beside a file of its own; the copy's verdict counts.
    static void runInCopy()
    {
        // Named after the process: two runs of the suite at once must not share the folder.
        const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                      .getNonexistentChildFile("vlx-replaced-file-" + juce::String(getpid()), "");
        ASSERT_TRUE(folder.createDirectory());
        const juce::File self = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
        const juce::File copy = folder.getChildFile(self.getFileName());
        ASSERT_TRUE(self.copyFileTo(copy));
        ASSERT_TRUE(copy.setExecutePermission(true));
        ASSERT_TRUE(sampleUpdateFile().copyFileTo(folder.getChildFile("VLX-KT40_UP.upd")));

        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        const juce::String filter =
            juce::String("--gtest_filter=") + info->test_suite_name() + "." + info->name();
        setenv(childFlag, "1", 1);
        juce::ChildProcess child;
        const bool started = child.start(juce::StringArray{copy.getFullPathName(), filter});
        unsetenv(childFlag);
        ASSERT_TRUE(started);
        const juce::String output = child.readAllProcessOutput();
        EXPECT_TRUE(child.waitForProcessToFinish(60000));
        EXPECT_EQ(child.getExitCode(), 0u) << output;
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
        folder.deleteRecursively();
    }
};

TEST_P(ReplacedUpdateFile, FailsTheFirstBlockAndThePollStillGoesOut)
{
    if (!inCopy())
        return runInCopy();

    PanelHarness::Setup setup;
    setup.answerWaitDivisor = waitDivisor;
    PanelHarness harness(setup);
    ASSERT_EQ(harness.panel->m_fileValid, 1);
    ASSERT_TRUE(replaceTheFile());
    harness.start();
    ASSERT_TRUE(harness.transferEnded());
    harness.settle();
    EXPECT_EQ(harness.conversation(), "F4 F0 F2");
    EXPECT_EQ(harness.panel->m_updaterStatus, MainComponent::STATUS_ERROR);
}

TEST_P(ReplacedUpdateFile, QuitAfterTheFailedBlockEndsTheWorker)
{
    if (!inCopy())
        return runInCopy();

    PanelHarness harness(exampleSetup(1)); // full waits: the quit must be what ends the poll's wait
    harness.controller->script(CMD_STATUS_POLL, 1, none());
    ASSERT_TRUE(replaceTheFile());
    harness.start();
    ASSERT_TRUE(pumpUntil([&] { return harness.controller->count(CMD_STATUS_POLL) == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return harness.panel->m_updaterStatus == MainComponent::STATUS_UPDATING; }));

    harness.clickCancel();
    EXPECT_FALSE(harness.panel->isThreadRunning());
    EXPECT_FALSE(harness.panel->m_transferRunning.load());
    harness.settle();
    EXPECT_EQ(harness.conversation(), "F4 F0 F2");
    EXPECT_EQ(harness.panel->m_pendingStatus, MainComponent::STATUS_NONE);
    EXPECT_EQ(harness.panel->m_updaterStatus, MainComponent::STATUS_UPDATING);
}

INSTANTIATE_TEST_SUITE_P(AfterStartUp, ReplacedUpdateFile, testing::ValuesIn(replacedFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Stop requests ---

struct StopCase
{
    const char* name;
    unsigned char command; // the wait follows this request...
    int occurrence;
    Controller::Reaction reaction; // ...answered like this
};

const StopCase stopCases[] = {
    {"WaitAfterModeRequest", CMD_MODE_REQUEST, 1, Controller::silence()},
    {"WaitAfterImageAnnouncement", CMD_IMAGE_ANNOUNCEMENT, 1, Controller::silence()},
    {"WaitAfterBlockAnnouncement", CMD_BLOCK_ANNOUNCEMENT, 1, Controller::silence()},
    {"WaitAfterDataChunk", CMD_DATA_CHUNK, 1, Controller::silence()},
    {"WaitAfterProgressReport", CMD_DATA_CHUNK, 1, Controller::answer(ANSWER_PROGRESS, 10)},
    {"WaitAfterStatusPoll", CMD_STATUS_POLL, 1, Controller::silence()},
    // progress reports without end: the worker is waiting or pausing when the stop comes
    {"EndlessStatusPolls", CMD_STATUS_POLL, 0, Controller::answer(ANSWER_PROGRESS, 99)},
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopRequest : public testing::TestWithParam<StopCase>
{
};

TEST_P(StopRequest, QuitEndsTheWorkerWithNothingMoreSentAndNoStatus)
{
    PanelHarness harness(exampleSetup(1)); // full waits: the stop must be what ends them
    harness.controller->script(GetParam().command, GetParam().occurrence, GetParam().reaction);
    harness.start();
    // an endless exchange is caught after a few rounds
    const int reached = GetParam().occurrence == 0 ? 3 : GetParam().occurrence;
    ASSERT_TRUE(pumpUntil([&] { return harness.controller->count(GetParam().command) >= reached; }));
    ASSERT_TRUE(pumpUntil([&] { return harness.panel->m_updaterStatus == MainComponent::STATUS_UPDATING; }));

    harness.clickCancel();
    EXPECT_FALSE(harness.panel->isThreadRunning());
    EXPECT_FALSE(harness.panel->m_transferRunning.load());
    const size_t sent = harness.controller->received().size();

    harness.settle();
    EXPECT_EQ(harness.controller->received().size(), sent);
    EXPECT_EQ(harness.panel->m_pendingStatus, MainComponent::STATUS_NONE);
    EXPECT_EQ(harness.panel->m_updaterStatus, MainComponent::STATUS_UPDATING);
}

INSTANTIATE_TEST_SUITE_P(EachKindOfWait, StopRequest, testing::ValuesIn(stopCases),
                         [](const auto& info) { return std::string(info.param.name); });
