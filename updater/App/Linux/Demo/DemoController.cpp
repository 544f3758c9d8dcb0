// The demo: the updater on the simulated bus, where a simulated VLX-KT40 with firmware 1.04 plugs
// itself in a moment after start and answers at the pace of a real controller.
#include "SimulatedController.h"

#include <juce_events/juce_events.h>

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

    juce::MemoryBlock file;
    juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getSiblingFile("VLX-KT40_UP.upd")
        .loadFileAsData(file);
    const auto* bytes = static_cast<const unsigned char*>(file.getData());
    options.expectedPayloads = SimulatedController::payloadsOf({bytes, bytes + file.getSize()});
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
