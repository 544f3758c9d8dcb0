// The demo: the updater on the simulated bus, where a simulated VLX-KT40 with firmware 1.04 plugs
// itself in a moment after start and answers at the pace of a real controller.
#include "RegularFile.h"
#include "SimulatedController.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int plugInDelayMs = 1500;

SimulatedController::Options demoOptions()
{
    SimulatedController::Options options;
    options.releaseNumber = 0x0104;
    options.answerDelayMs = 1;
    options.progressReportEvery = 32;
    options.pollProgressReports = 3;

    // Read as the panel reads it: a FIFO in its place must not hold the demo before its window.
    RegularFile file(
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("VLX-KT40_UP.upd"));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max<std::int64_t>(file.size(), 0)));
    bytes.resize(
        static_cast<std::size_t>(file.readAt(0, bytes.data(), static_cast<std::int64_t>(bytes.size()))));
    options.expectedPayloads = SimulatedController::payloadsOf(bytes);
    options.checkPayloads = true;
    return options;
}

// JUCE deletes it at shutdown, after the window and with it the panel that sends to it. The
// plug-in waits on its own timer, which goes with it when the program quits before it fires.
class DemoController : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    DemoController() : controller(demoOptions()) { startTimer(plugInDelayMs); }
    ~DemoController() override { stopTimer(); }

    SimulatedController controller;

private:
    void timerCallback() override
    {
        stopTimer();
        controller.plugIn();
    }
};

// Called by the bus when the panel's device link first looks for controllers.
void startDemo()
{
    new DemoController();
}

const bool registered = (SimulatedHidBus::setStartHook(&startDemo), true);
} // namespace
