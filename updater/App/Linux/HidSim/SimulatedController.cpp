/*
 * Plays an update-capable HID device on the simulated bus, for an updater to talk to. Output
 * reports reach onOutputReport through a hook on the attached device; it records them, runs them
 * through a small protocol state machine (mode, image, block, chunk, poll) and picks a reaction,
 * either its own or a scripted one. Reactions are lists of send, unplug and plug actions; the ones
 * that cannot go out at once are queued and performed in order by a thread of the controller. One
 * mutex guards the conversation state, the queue and the records, and the private helpers that
 * touch them expect it to be held. Protocol violations do not stop the conversation: they are
 * collected as texts for problems().
 */
#include "SimulatedController.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr long vendorId = 0x2B73;
constexpr long productId = 0x003B;
constexpr size_t reportSize = 64;
// A 64-byte chunk report spends byte 0 on the command and byte 1 on the block number, which leaves
// 62 for data.
constexpr size_t chunkPayloadSize = 62;

enum : unsigned char
{
    CMD_IMAGE = 0xF0,
    CMD_BLOCK = 0xF1,
    CMD_POLL = 0xF2,
    CMD_CHUNK = 0xF3,
    CMD_MODE = 0xF4,
    ANS_MODE = 0xF6,
    ANS_PROGRESS = 0xF7,
    ANS_ACCEPTED = 0xF8,
    ANS_READY = 0xF9,
    ANS_BLOCK_DONE = 0xFB,
    ANS_UPDATE_DONE = 0xFC
};

// Little-endian: the bytes 10 27 00 (hex) give 0x2710, which is 10000.
std::uint64_t length24(const unsigned char* at)
{
    return static_cast<std::uint64_t>(at[0]) | static_cast<std::uint64_t>(at[1]) << 8 |
           static_cast<std::uint64_t>(at[2]) << 16;
}

bool allZero(const unsigned char* from, const unsigned char* to)
{
    return std::all_of(from, to, [](unsigned char b) { return b == 0; });
}

std::string hex(unsigned char b)
{
    const char* digits = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 0xF]};
}
} // namespace

// The code goes in byte 0 and the value in byte 1, with zeros up to the full 64 bytes, unlike
// oneByte, whose report is a single byte long.
SimulatedController::Reaction SimulatedController::answer(unsigned char code, unsigned char value, int delayMs)
{
    Report report(reportSize, 0);
    report[0] = code;
    report[1] = value;
    return {Action{Action::send, report, delayMs}};
}

SimulatedController::Reaction SimulatedController::oneByte(unsigned char code, int delayMs)
{
    return {Action{Action::send, Report{code}, delayMs}};
}

SimulatedController::Reaction SimulatedController::unplugged(int delayMs)
{
    return {Action{Action::unplug, {}, delayMs}};
}

// The delay runs before the unplugging; the plugging has none of its own and follows directly,
// because the queue keeps the order of the actions.
SimulatedController::Reaction SimulatedController::replugged(int delayMs)
{
    return {Action{Action::unplug, {}, delayMs}, Action{Action::plug, {}, 0}};
}

SimulatedController::Reaction SimulatedController::plugged(int delayMs)
{
    return {Action{Action::plug, {}, delayMs}};
}

// Delays add up across the parts, since schedule starts each delay when the action before it is
// due.
SimulatedController::Reaction SimulatedController::sequence(std::initializer_list<Reaction> parts)
{
    Reaction all;
    for (const Reaction& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

SimulatedController::SimulatedController() : SimulatedController(Options()) {}

SimulatedController::SimulatedController(Options options) : m_options(std::move(options))
{
    // Started in the body, when the members that the loop uses have been constructed.
    m_actions = std::thread([this] { actionLoop(); });
}

SimulatedController::~SimulatedController()
{
    SimulatedHidBus::DeviceId device = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        // Once m_quit is set under the lock the action thread performs nothing more, so a queued
        // plug can no longer replace the device read here. Actions still queued are dropped.
        device = m_device;
    }
    m_wake.notify_all();
    m_actions.join();
    // The hook captures this, so it has to be off the bus before the object goes. An ID of 0 means
    // that nothing was ever attached.
    if (device != 0)
        SimulatedHidBus::setOutputHook(device, nullptr);
}

// The caller holds m_mutex and has checked that the controller is not plugged in. The hook belongs
// to one device ID, so it is set again at each attachment.
void SimulatedController::attachLocked()
{
    m_device = SimulatedHidBus::attach(vendorId, productId, m_options.releaseNumber, m_options.portPosition);
    m_pluggedIn = true;
    SimulatedHidBus::setOutputHook(m_device,
                                   [this](const unsigned char* data, size_t length) { onOutputReport(data, length); });
}

void SimulatedController::plugIn()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pluggedIn)
        attachLocked();
}

void SimulatedController::pullOut()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pluggedIn)
    {
        // m_device keeps its ID after the removal, so deviceId() still names the last device.
        // Queued actions stay queued: a send that falls due now is dropped, while a plug attaches
        // the controller again.
        SimulatedHidBus::remove(m_device);
        m_pluggedIn = false;
    }
}

bool SimulatedController::isPluggedIn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pluggedIn;
}

SimulatedHidBus::DeviceId SimulatedController::deviceId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_device;
}

// Occurrences count from 1 for each command byte; 0 stands for every occurrence without a script
// of its own. Scripting the same pair again replaces the earlier reaction.
void SimulatedController::script(unsigned char command, int occurrence, Reaction reaction)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[{command, occurrence}] = std::move(reaction);
}

void SimulatedController::sendReport(const Report& report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pluggedIn)
        SimulatedHidBus::sendInputReport(m_device, report.data(), report.size());
}

std::vector<SimulatedController::Report> SimulatedController::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<std::string> SimulatedController::problems() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_problems;
}

int SimulatedController::count(unsigned char command) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_counts.find(command);
    return found == m_counts.end() ? 0 : found->second;
}

std::vector<int> SimulatedController::completedBlocks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_completedBlocks;
}

std::chrono::microseconds SimulatedController::answerTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answerTime;
}

void SimulatedController::problem(std::string text)
{
    m_problems.push_back(std::move(text));
}

void SimulatedController::onOutputReport(const unsigned char* data, size_t length)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Report report(data, data + length);
    // Kept as it arrived, before the padding below, so received() shows the true length.
    m_received.push_back(report);
    if (length != reportSize)
        problem("report of " + std::to_string(length) + " bytes");
    if (length == 0)
        return;

    const unsigned char command = report[0];
    const int occurrence = ++m_counts[command];
    // The reactions read fixed offsets up to byte 63, so a short report is filled with zeros and a
    // long one is cut.
    report.resize(reportSize, 0);

    // The controller follows the conversation whatever it is scripted to answer.
    Reaction reaction = ownReaction(report);
    auto scripted = m_scripts.find({command, occurrence});
    // A script for this very occurrence wins over the one for all occurrences.
    if (scripted == m_scripts.end())
        scripted = m_scripts.find({command, 0});
    if (scripted != m_scripts.end())
        reaction = scripted->second;

    // An immediate answer with nothing queued before it goes straight onto the bus, which delivers it
    // later on the message thread; everything else waits its turn on the controller's own thread.
    if (m_pending.empty() && reaction.size() == 1 && reaction[0].kind == Action::send &&
        reaction[0].delayMs == 0 && m_pluggedIn)
    {
        SimulatedHidBus::sendInputReport(m_device, reaction[0].report.data(), reaction[0].report.size());
        return;
    }
    schedule(reaction);
    lock.unlock();
    m_wake.notify_all();
}

// Delays form a chain behind the last queued action, which keeps m_pending sorted by due time, so
// the loop need only look at its front. With the last action due at 50 ms, a reaction heard at 20
// ms with delays 10 and 5 falls due at 60 and 65 ms.
void SimulatedController::schedule(const Reaction& reaction)
{
    auto start = std::chrono::steady_clock::now();
    if (!m_pending.empty())
        start = std::max(start, m_pending.back().due);
    for (const Action& action : reaction)
    {
        const auto due = start + std::chrono::milliseconds(action.delayMs);
        m_pending.push_back(Pending{due, start, action});
        start = due;
    }
}

void SimulatedController::actionLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        if (m_quit)
            return;
        if (m_pending.empty())
        {
            // Both waits release the mutex and then go back to the top, so that a wake-up for
            // quitting, for a new action or for no reason at all is judged afresh.
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_pending.front().due;
        if (std::chrono::steady_clock::now() < due)
        {
            m_wake.wait_until(lock, due);
            continue;
        }
        const Pending next = m_pending.front();
        m_pending.pop_front();
        // Sums, for queued actions only, the time from the start of an action's own delay to its
        // performance, including any lateness of the thread. Answers sent straight from
        // onOutputReport add nothing.
        m_answerTime +=
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - next.heard);
        perform(next.action);
    }
}

// Runs with m_mutex held, like the direct send in onOutputReport. An action that does not fit the
// plug state, such as a send while unplugged, is silently skipped.
void SimulatedController::perform(const Action& action)
{
    switch (action.kind)
    {
    case Action::send:
        if (m_pluggedIn)
            SimulatedHidBus::sendInputReport(m_device, action.report.data(), action.report.size());
        break;
    case Action::unplug:
        if (m_pluggedIn)
        {
            SimulatedHidBus::remove(m_device);
            m_pluggedIn = false;
        }
        break;
    case Action::plug:
        if (!m_pluggedIn)
            attachLocked();
        break;
    }
}

SimulatedController::Reaction SimulatedController::ownAnswer(unsigned char code, unsigned char value) const
{
    return answer(code, value, m_options.answerDelayMs);
}

// Rounds down: 62 of 1000 bytes give 6. An image with nothing to send counts as done, which also
// avoids dividing by zero.
unsigned char SimulatedController::percentDone() const
{
    if (m_sendLength == 0)
        return 100;
    return static_cast<unsigned char>(std::min<std::uint64_t>(100, m_bytesReceived * 100 / m_sendLength));
}

SimulatedController::Reaction SimulatedController::ownReaction(const Report& report)
{
    switch (report[0])
    {
    case CMD_MODE:
        if (!allZero(report.data() + 1, report.data() + reportSize))
            problem("mode request with stray bytes");
        m_inUpdateMode = true;
        return ownAnswer(ANS_MODE, 1);
    case CMD_IMAGE:
        return reactToImage(report);
    case CMD_BLOCK:
        return reactToBlock(report);
    case CMD_CHUNK:
        return reactToChunk(report);
    case CMD_POLL:
        return reactToPoll();
    default:
        problem("unknown command " + hex(report[0]));
        return silence();
    }
}

SimulatedController::Reaction SimulatedController::reactToImage(const Report& report)
{
    if (!m_inUpdateMode)
        problem("image announcement before update mode");
    if (report[1] != 0 || !allZero(report.data() + 34, report.data() + reportSize))
        problem("image announcement with stray bytes");

    // A new announcement restarts the progress and the block order; the chunk and poll counts run
    // on.
    m_imageAnnounced = true;
    m_sendLength = length24(report.data() + 7);
    m_bytesReceived = 0;
    m_lastBlock = 0;
    m_completedBlocks.clear();
    for (int k = 0; k < 8; ++k)
    {
        // Eight entries of three bytes fill bytes 10 to 33: the block number with the send flag in
        // its top bit, then the CRC, low byte first. In place 3, 0x83 means block 3, to be sent.
        const unsigned char* entry = report.data() + 10 + 3 * k;
        if ((entry[0] & 0x7F) != k + 1)
            problem("image announcement names block " + std::to_string(entry[0] & 0x7F) + " in place " +
                    std::to_string(k + 1));
        m_announcedSend[static_cast<size_t>(k)] = (entry[0] & 0x80) != 0;
        m_announcedCrc[static_cast<size_t>(k)] = static_cast<std::uint16_t>(entry[1] | entry[2] << 8);
    }
    return ownAnswer(ANS_ACCEPTED, 0);
}

SimulatedController::Reaction SimulatedController::reactToBlock(const Report& report)
{
    const int block = report[1];
    if (!m_imageAnnounced)
        problem("block announcement before the image announcement");
    if (!allZero(report.data() + 5, report.data() + reportSize))
        problem("block announcement with stray bytes");
    if (block < 1 || block > 8)
    {
        problem("block announcement for block " + std::to_string(block));
        // No block is open now, so chunks that follow are reported as problems. Returning here
        // also keeps the number from indexing the eight-entry tables below.
        m_currentBlock = 0;
        return ownAnswer(ANS_ACCEPTED, 0);
    }
    // Numbers must rise but may skip: 1, 3, 8 is in order, while 3, 3 is not.
    if (block <= m_lastBlock)
        problem("block " + std::to_string(block) + " announced out of order");
    if (!m_announcedSend[static_cast<size_t>(block - 1)])
        problem("block " + std::to_string(block) + " announced but not flagged for sending");

    m_lastBlock = block;
    m_currentBlock = block;
    m_currentLength = length24(report.data() + 2);
    m_currentData.clear();
    if (m_currentLength == 0)
    {
        // crc16 of no bytes is 0, its starting value. An empty block is finished by its
        // announcement, so it is closed at once and expects no chunk.
        if (m_announcedCrc[static_cast<size_t>(block - 1)] != 0)
            problem("block " + std::to_string(block) + " is empty but its CRC is not");
        else
            m_completedBlocks.push_back(block);
        m_currentBlock = 0;
    }
    return ownAnswer(ANS_READY, percentDone());
}

SimulatedController::Reaction SimulatedController::reactToChunk(const Report& report)
{
    const int block = report[1];
    if (block != m_currentBlock || m_currentBlock == 0)
    {
        problem("data chunk for block " + std::to_string(block) + " while block " +
                std::to_string(m_currentBlock) + " is expected");
        // The bytes are not taken, but the sender still gets a ready answer and can carry on.
        return ownAnswer(ANS_READY, percentDone());
    }

    const size_t offset = m_currentData.size();
    // The subtraction cannot wrap, because a block is closed as soon as its length is reached. A
    // block of 100 bytes takes 62 and then 38, and the other 24 bytes of the second chunk must be
    // zero.
    const size_t count = static_cast<size_t>(std::min<std::uint64_t>(chunkPayloadSize, m_currentLength - offset));
    const unsigned char* bytes = report.data() + 2;
    if (!allZero(bytes + count, report.data() + reportSize))
        problem("data chunk of block " + std::to_string(block) + " with stray bytes after its payload");

    const Report& expected = m_options.expectedPayloads[static_cast<size_t>(block - 1)];
    // The size is compared first so that std::equal never reads past the expected payload. Bytes
    // that differ are still stored and counted.
    if (m_options.checkPayloads &&
        (expected.size() < offset + count || !std::equal(bytes, bytes + count, expected.begin() + offset)))
        problem("data chunk at " + std::to_string(offset) + " of block " + std::to_string(block) +
                " differs from the update file");

    m_currentData.insert(m_currentData.end(), bytes, bytes + count);
    m_bytesReceived += count;
    ++m_chunksSeen;

    Reaction reaction;
    // The progress report goes ahead of the acknowledgement and has its own delay: with
    // answerDelayMs at 5 they fall due after 5 and 10 ms. Being two actions, they go through the
    // queue even without a delay.
    if (m_options.progressReportEvery > 0 && m_chunksSeen % m_options.progressReportEvery == 0)
        reaction = ownAnswer(ANS_PROGRESS, percentDone());

    const bool blockComplete = m_currentData.size() == m_currentLength;
    if (blockComplete)
    {
        if (crc16(m_currentData.data(), m_currentData.size()) != m_announcedCrc[static_cast<size_t>(block - 1)])
            problem("block " + std::to_string(block) + " does not match its announced CRC");
        else
            m_completedBlocks.push_back(block);
        m_currentBlock = 0;
    }
    const Reaction acknowledgement = ownAnswer(blockComplete ? ANS_BLOCK_DONE : ANS_READY, percentDone());
    reaction.insert(reaction.end(), acknowledgement.begin(), acknowledgement.end());
    return reaction;
}

SimulatedController::Reaction SimulatedController::reactToPoll()
{
    ++m_pollsSeen;
    // With pollProgressReports at 2, the first two polls get progress and the third and later ones
    // get the final answer.
    if (m_pollsSeen <= m_options.pollProgressReports)
        return ownAnswer(ANS_PROGRESS, percentDone());
    return ownAnswer(ANS_UPDATE_DONE, 100);
}

// CRC-16 with polynomial 0x1021, starting at 0, highest bit first, without a final XOR. The single
// byte 0x01 becomes 0x0100, is shifted to 0x8000 and leaves 0x1021 after the eighth step.
std::uint16_t SimulatedController::crc16(const unsigned char* data, size_t length)
{
    std::uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
    {
        crc = static_cast<std::uint16_t>(crc ^ data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Walks the file's block records, which begin at offset 36: a 36-byte header whose last four bytes
// are the payload length (little-endian), the payload, then 2 more bytes. With a first length of
// 100, the payload is at 72, the next record at 174 and its payload at 210. The walk stops when a
// header no longer fits, and the blocks not reached keep length 0.
SimulatedController::Payloads SimulatedController::payloadsOf(const std::vector<unsigned char>& file)
{
    std::uint64_t lengths[8] = {};
    size_t start = 36;
    for (int k = 0; k < 8 && start + 36 <= file.size(); ++k)
    {
        const unsigned char* at = file.data() + start + 32;
        // The top byte is widened to unsigned before its shift, since shifting it by 24 as an int
        // could run into the sign bit.
        const std::uint32_t length = static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16) |
                                     static_cast<std::uint32_t>(at[3]) << 24;
        lengths[k] = length > 0x7FFFFFFF ? 0 : length;
        start += 38 + lengths[k];
    }
    return payloadsAt(file, lengths);
}

// blockLengths must point to eight lengths. The step of 38 is the 2 bytes after a payload plus the
// next 36-byte header, matching the walk in payloadsOf.
SimulatedController::Payloads SimulatedController::payloadsAt(const std::vector<unsigned char>& file,
                                                              const std::uint64_t* blockLengths)
{
    Payloads payloads;
    std::uint64_t position = 72;
    for (size_t k = 0; k < 8; ++k)
    {
        if (k > 0)
            position += blockLengths[k - 1] + 38;
        Report& payload = payloads[k];
        // Filled with 0xFF first, so a payload that runs past the end of the file keeps its full
        // length, with 0xFF for the bytes that are not there.
        payload.assign(static_cast<size_t>(blockLengths[k]), 0xFF);
        for (std::uint64_t i = 0; i < blockLengths[k] && position + i < file.size(); ++i)
            payload[static_cast<size_t>(i)] = file[static_cast<size_t>(position + i)];
    }
    return payloads;
}
