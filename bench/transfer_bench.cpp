// The whole path of one data chunk through the program's own code: the worker's send, the
// simulated controller's answer delivered on the message thread, inputCallBack, the worker's wake
// and its taking of the answer.
//
//   round_trips_per_s   data chunks a second with a controller that answers at once
//   host_us_per_chunk   for a 256 KiB block with a controller that answers 1 ms after each report:
//                       wall time less the controller's own time before answering, per chunk
#include "PanelHarness.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace juce
{
// JUCE's own message pump step: blocks until the next event and dispatches it, as the program's
// message loop does. MessageManager::runDispatchLoopUntil would sleep a whole millisecond each
// time the queue runs dry and so measure itself rather than the path.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;
using TransferReports::CMD_DATA_CHUNK;
using TransferReports::CMD_STATUS_POLL;

template <typename Condition>
void pumpUntil(Condition condition)
{
    while (!condition())
        juce::dispatchNextMessageOnSystemQueue(false);
}

BlockTable oneBlock(std::uint64_t length)
{
    BlockTable table{};
    table.lengths[0] = length;
    table.sends[0] = true;
    return table;
}

void roundTrips(benchmark::State& state)
{
    constexpr int chunks = 4096;
    const BlockTable table = oneBlock(chunks * 62);
    double trips = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        PanelSetup setup;
        setup.table = &table;
        PanelHarness harness(setup);
        SimulatedController& controller = *harness.controller;
        harness.start();

        pumpUntil([&] { return controller.count(CMD_DATA_CHUNK) >= 1; });
        const auto start = Clock::now();
        pumpUntil([&] { return controller.count(CMD_DATA_CHUNK) >= chunks; });
        const std::chrono::duration<double> elapsed = Clock::now() - start;

        state.SetIterationTime(elapsed.count());
        trips += chunks - 1;
        seconds += elapsed.count();
    }
    state.counters["round_trips_per_s"] = trips / seconds;
}

void hostTimePerChunk(benchmark::State& state)
{
    constexpr std::uint64_t length = 256 * 1024;
    const BlockTable table = oneBlock(length);
    const double chunks = static_cast<double>(TransferReports::chunkCount(length));
    double hostSeconds = 0;
    double chunksSent = 0;
    for (auto _ : state)
    {
        PanelSetup setup;
        setup.table = &table;
        setup.controller.answerDelayMs = 1;
        PanelHarness harness(setup);
        SimulatedController& controller = *harness.controller;
        harness.start();

        // From the first chunk on the wire to the status poll that follows the last one.
        pumpUntil([&] { return controller.count(CMD_DATA_CHUNK) >= 1; });
        const auto start = Clock::now();
        const auto controllerBefore = controller.answerTime();
        pumpUntil([&] { return controller.count(CMD_STATUS_POLL) >= 1; });
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        const std::chrono::duration<double> controllerTime = controller.answerTime() - controllerBefore;

        if (!controller.problems().empty() || controller.completedBlocks().size() != 1)
            state.SkipWithError("the controller did not receive the block whole");
        state.SetIterationTime(elapsed.count());
        hostSeconds += elapsed.count() - controllerTime.count();
        chunksSent += chunks;
    }
    state.counters["host_us_per_chunk"] = hostSeconds * 1e6 / chunksSent;
}
} // namespace

BENCHMARK(roundTrips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(hostTimePerChunk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
