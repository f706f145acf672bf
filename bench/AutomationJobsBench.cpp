// An automation ReadBase of 4096 ЗВН 3 records at 115200 baud on the simulated
// line against the main window's own read of the same range, in the same run:
// the same exchanges, so the same virtual job time; what the job thread adds is
// the hand-over of each step to the main thread, in CPU time per step.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <memory>

#include "BaseFile.h"
#include "Dialogs.h"
#include "JobThread.h"
#include "Models.h"
#include "Port.h"
#include "Server.h"
#include "SimLine.h"
#include "State.h"
#include "TFSHK1.h"
#include "TInit_Comm.h"
#include "JobsWindow.h"

using namespace elv;

namespace {

constexpr int kRecords = 4096;

struct Bench {
    Bench()
    {
        for (int i = 0; i < kRecords; ++i)
            std::memset(dev.records.At(i), 0x30 + i % 10, 32);
        line.line.Attach(dev);
        ResetServerState();
        w = std::make_unique<Window>(kRecords);
    }
    bool WindowRead() { return w->Read(); }
    bool AutomationRead()
    {
        if (server.ReadBase() != 1)
            return false;
        while (OperationStatus != 2 || JobThreadRunning())
            QCoreApplication::processEvents();
        return BaseError == 0;
    }
    sim::SimBench line;
    sim::Zvn3Model dev{"0012", false, kBaud};
    std::unique_ptr<Window> w;
    TServer server;
};

void Report(benchmark::State &state, double virtualUs, int64_t jobs)
{
    state.counters["virtual_job_s"] = virtualUs / double(jobs) / 1e6;
    state.counters["cpu_per_step"] = benchmark::Counter(
        double(kRecords), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One base read after another, by the window or by the automation member.
void ReadBase(benchmark::State &state, bool (Bench::*read)())
{
    Bench b;
    double virtualUs = 0;
    int64_t jobs = 0;
    for (auto _ : state) {
        const uint64_t v0 = b.line.clock.NowUs();
        if (!(b.*read)()) {
            state.SkipWithError("base read failed");
            return;
        }
        virtualUs += double(b.line.clock.NowUs() - v0);
        ++jobs;
    }
    Report(state, virtualUs, jobs);
}

void BM_WindowReadBase(benchmark::State &state) { ReadBase(state, &Bench::WindowRead); }
void BM_AutomationReadBase(benchmark::State &state) { ReadBase(state, &Bench::AutomationRead); }

} // namespace

BENCHMARK(BM_WindowReadBase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AutomationReadBase)->Unit(benchmark::kMillisecond)->Iterations(3);
