#pragma once

// A panel on the simulated bus with a simulated controller, for the tests of the panel and the
// transfer. The panel reads the sample update file that the build places beside the test binaries;
// no test writes that file. A test that needs other block lengths or send flags sets the panel's
// block table after construction: the payloads are then the sample file's bytes at the places the
// layout rule gives for those lengths, and the CRCs announced are computed over them, so the
// simulated controller can check every chunk and every block.

#include "AlineButton.h"
#include "AnswerWaitScale.h"
#include "Loader.h"
#include "MainComponent.h"
#include "SimulatedController.h"
#include "TransferReports.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// For tests that let waits run out: 10 s become 1 s, 20 s 2 s and 180 s 18 s, which still
// leaves an immediate answer room on a loaded machine. Under ThreadSanitizer the message thread
// that delivers answers stalls for the better part of a second whenever the sanitizer matches a
// new report against its suppressions, so there the waits are cut less.
#if defined(__SANITIZE_THREAD__)
constexpr int quickWaitDivisor = 4;
#else
constexpr int quickWaitDivisor = 10;
#endif

struct BlockTable
{
    std::array<std::uint64_t, 8> lengths;
    std::array<bool, 8> sends;
};

// Update version 105; block lengths 100, 0, 62, 63, 0, 0, 0, 0; blocks 0 and 3 sent.
inline const BlockTable exampleTable{{100, 0, 62, 63, 0, 0, 0, 0}, {true, false, false, true, false, false, false, false}};

inline juce::File sampleUpdateFile()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("VLX-KT40_UP.upd");
}

inline std::vector<unsigned char> sampleUpdateBytes()
{
    juce::MemoryBlock data;
    sampleUpdateFile().loadFileAsData(data);
    const auto* bytes = static_cast<const unsigned char*>(data.getData());
    return std::vector<unsigned char>(bytes, bytes + data.getSize());
}

inline double progressOf(MainComponent& panel)
{
    double value = 0;
    __atomic_load(&panel.m_progress, &value, __ATOMIC_RELAXED);
    return value;
}

// Pumps the message loop until the condition holds; false if it still fails after `limitMs`.
// The limit only keeps a broken test from hanging; no test depends on how long anything takes.
inline bool pumpUntil(const std::function<bool()>& condition, int limitMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limitMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

// Delivers everything already posted, and what that posts in turn, however loaded the machine:
// one pass of JUCE's loop on Linux empties its queue, and there is always one pass. The time only
// bounds how long it goes on waiting for more.
inline void pumpFor(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Command codes of the reports the controller received, with the block number of block
// announcements and data chunks: "F4 F0 F1:1 F3:1 F2".
inline std::string conversationOf(const std::vector<SimulatedController::Report>& reports)
{
    std::string text;
    for (const auto& report : reports)
    {
        if (!text.empty())
            text += ' ';
        text += juce::String::toHexString(report.empty() ? 0 : report[0]).toUpperCase().toStdString();
        if (report.size() > 1 && (report[0] == TransferReports::CMD_BLOCK_ANNOUNCEMENT ||
                                  report[0] == TransferReports::CMD_DATA_CHUNK))
            text += ':' + std::to_string(report[1]);
    }
    return text;
}

struct PanelSetup
{
    const BlockTable* table = nullptr; // null: the sample file's own table
    SimulatedController::Options controller;
    bool pluggedIn = true;
    int answerWaitDivisor = 1;
};

class PanelHarness
{
public:
    using Setup = PanelSetup;

    explicit PanelHarness(const Setup& setup = Setup())
    {
        SimulatedHidBus::reset();
        g_answerWaitDivisor = setup.answerWaitDivisor;

        const std::vector<unsigned char> file = sampleUpdateBytes();
        SimulatedController::Options options = setup.controller;
        options.checkPayloads = true;
        options.expectedPayloads = setup.table != nullptr ? SimulatedController::payloadsAt(file, setup.table->lengths.data())
                                                          : SimulatedController::payloadsOf(file);
        controller = std::make_unique<SimulatedController>(options);
        if (setup.pluggedIn)
            controller->plugIn();

        panel = std::make_unique<MainComponent>();
        if (setup.table != nullptr)
        {
            for (size_t k = 0; k < 8; ++k)
            {
                const auto& payload = options.expectedPayloads[k];
                panel->m_blockLength[k] = setup.table->lengths[k];
                panel->m_blockSend[k] = setup.table->sends[k];
                panel->m_blockCrc[k] = SimulatedController::crc16(payload.data(), payload.size());
            }
        }
    }

    ~PanelHarness()
    {
        // The panel sends to the controller, so it goes first.
        panel.reset();
        controller.reset();
        SimulatedHidBus::reset();
        g_answerWaitDivisor = 1;
    }

    void clickOk() { panel->buttonClicked(panel->m_okButton.get()); }
    void clickCancel() { panel->buttonClicked(panel->m_cancelButton.get()); }

    // From the language screen to the ready screen, then Start.
    void start()
    {
        clickOk();
        clickOk();
    }

    bool transferEnded(int limitMs = 60000)
    {
        return pumpUntil([this] { return !panel->isThreadRunning() && !panel->m_transferRunning.load(); }, limitMs);
    }

    // Lets every status the worker posted reach the screen.
    void settle() { pumpFor(20); }

    std::string conversation() const { return conversationOf(controller->received()); }

    std::unique_ptr<SimulatedController> controller;
    std::unique_ptr<MainComponent> panel;
};
