#pragma once

// A simulated VLX-KT40 on the simulated HID bus. It holds the update conversation as the
// controller does (mode answer, announcement accepted, ready for data, progress reports, block
// done, update done), checks what it is sent, and can be told to misbehave at any message.
//
// Output reports reach it on the sending thread; its answers go out as input reports through the
// bus, which delivers them on the message thread, never from inside the send. Destroy whatever
// sends to it (the panel) before the controller.

#include "SimulatedHidBus.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class SimulatedController
{
public:
    using Report = SimulatedHidBus::Report;
    using Payloads = std::array<Report, 8>;

    // One step of the controller's reaction to a message, after a pause of `delayMs` counted from
    // the step before it (or from the message).
    struct Action
    {
        enum Kind
        {
            send,   // send `report` as an input report (any length, 0 included)
            unplug, // the controller is pulled out
            plug    // the controller is plugged in (again)
        };
        Kind kind = send;
        Report report;
        int delayMs = 0;
    };
    using Reaction = std::vector<Action>;

    // Reactions for scripts.
    static Reaction silence() { return {}; }
    static Reaction answer(unsigned char code, unsigned char value, int delayMs = 0);
    static Reaction oneByte(unsigned char code, int delayMs = 0);
    static Reaction unplugged(int delayMs = 0);
    static Reaction replugged(int delayMs = 0); // pulled out and plugged in again
    static Reaction plugged(int delayMs = 0);   // a plug-in while still attached
    // Several reactions one after the other.
    static Reaction sequence(std::initializer_list<Reaction> parts);

    struct Options
    {
        long releaseNumber = 0x0104;
        unsigned int portPosition = 1;
        // The payloads each block must bring; a block whose entry is empty is checked only by CRC.
        Payloads expectedPayloads;
        bool checkPayloads = false;
        // Pause before each of its own answers (scripted reactions carry their own delays).
        int answerDelayMs = 0;
        // A progress report before the acknowledgement of every n-th data chunk (0: none).
        int progressReportEvery = 0;
        // Status polls answered with a progress report before update done.
        int pollProgressReports = 0;
    };

    explicit SimulatedController(Options options);
    SimulatedController();
    ~SimulatedController();

    void plugIn();  // attaches it to the bus (again)
    void pullOut(); // removes it from the bus
    bool isPluggedIn() const;
    SimulatedHidBus::DeviceId deviceId() const;

    // Replaces its own answer to occurrence `occurrence` (1, 2, ...) of messages with this command
    // code; occurrence 0 applies to every one of them that has no script of its own.
    void script(unsigned char command, int occurrence, Reaction reaction);

    // Sends an input report now, outside the conversation.
    void sendReport(const Report& report);

    // Everything it has been sent, oldest first, and every fault it found in what it was sent.
    std::vector<Report> received() const;
    std::vector<std::string> problems() const;
    int count(unsigned char command) const;
    // Blocks that arrived whole with the CRC that the image announcement gave them.
    std::vector<int> completedBlocks() const;
    // Time it spent before its own answers (the pauses of `answerDelayMs` and scripted delays).
    std::chrono::microseconds answerTime() const;

    // The payloads of a well-formed update file, found through its own block headers.
    static Payloads payloadsOf(const std::vector<unsigned char>& file);
    // The payloads of the given block lengths laid out as in an update file; bytes beyond its end
    // read as 0xFF.
    static Payloads payloadsAt(const std::vector<unsigned char>& file, const std::uint64_t* blockLengths);
    static std::uint16_t crc16(const unsigned char* data, size_t length);

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::chrono::steady_clock::time_point heard;
        Action action;
    };

    void onOutputReport(const unsigned char* data, size_t length);
    Reaction ownReaction(const Report& report);
    Reaction reactToImage(const Report& report);
    Reaction reactToBlock(const Report& report);
    Reaction reactToChunk(const Report& report);
    Reaction reactToPoll();
    Reaction ownAnswer(unsigned char code, unsigned char value) const;
    unsigned char percentDone() const;
    void problem(std::string text);
    void schedule(const Reaction& reaction);
    void perform(const Action& action);
    void attachLocked();
    void actionLoop();

    const Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pending> m_pending;
    bool m_quit = false;
    SimulatedHidBus::DeviceId m_device = 0;
    bool m_pluggedIn = false;

    std::map<std::pair<unsigned char, int>, Reaction> m_scripts;
    std::map<unsigned char, int> m_counts;
    std::vector<Report> m_received;
    std::vector<std::string> m_problems;
    std::chrono::microseconds m_answerTime{0};

    // The conversation as far as it went.
    bool m_inUpdateMode = false;
    bool m_imageAnnounced = false;
    std::uint64_t m_sendLength = 0;
    std::uint64_t m_bytesReceived = 0;
    std::array<bool, 8> m_announcedSend{};
    std::array<std::uint16_t, 8> m_announcedCrc{};
    int m_currentBlock = 0; // 1 to 8 while a block's data is coming, else 0
    std::uint64_t m_currentLength = 0;
    Report m_currentData;
    int m_lastBlock = 0;
    int m_chunksSeen = 0;
    int m_pollsSeen = 0;
    std::vector<int> m_completedBlocks;

    std::thread m_actions;
};
