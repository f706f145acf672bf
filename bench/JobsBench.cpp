// The main window's base read as the operator starts it.
//
// 1. 4096 ЗВН 3 records at 115200 baud on the simulated line: the job's virtual
//    time against the wire time of its characters plus the model's turnaround
//    and the 300 ms full gauge at the end, and the CPU time per step against the
//    byte time of the 33-byte reply.
// 2. 256 records against zvnsim on a pseudo-terminal in real time, against as
//    many bare write-and-read round trips of the same bytes on that terminal,
//    the two in turn; also the steps alone, timed by the job's gauge.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "BaseFile.h"
#include "Dialogs.h"
#include "Frames.h"
#include "Models.h"
#include "Port.h"
#include "SimLine.h"
#include "State.h"
#include "TFSHK1.h"
#include "TInit_Comm.h"
#include "JobsWindow.h"
#include "Paired.h"

using namespace elv;

namespace {

constexpr double kCharBits = 11; // start, 8 data, the ninth bit, stop

void BM_WindowReadBaseZvn3_4096(benchmark::State &state)
{
    constexpr int kRecords = 4096;
    sim::SimBench bench;
    sim::Zvn3Model dev("0012", false, kBaud);
    const uint32_t turnaroundUs = uint32_t(state.range(0));
    dev.faults.echoDelayUs = dev.faults.ackDelayUs = dev.faults.replyDelayUs = turnaroundUs;
    for (int i = 0; i < kRecords; ++i)
        std::memset(dev.records.At(i), 0x30 + i % 10, 32);
    bench.line.Attach(dev);
    Window w(kRecords);
    double virtualUs = 0, wireUs = 0;
    int64_t jobs = 0;
    for (auto _ : state) {
        const uint64_t v0 = bench.clock.NowUs();
        const uint64_t in0 = bench.line.arrivals;
        const size_t out0 = bench.line.sent.size();
        if (!w.Read()) {
            state.SkipWithError("base read failed");
            break;
        }
        state.PauseTiming();
        virtualUs += double(bench.clock.NowUs() - v0);
        const double chars = double(bench.line.sent.size() - out0 + (bench.line.arrivals - in0));
        wireUs += chars * kCharBits * 1e6 / kBaud;
        bench.line.sent.clear();
        dev.framesReceived.clear();
        ++jobs;
        state.ResumeTiming();
    }
    if (!jobs)
        return;
    // The device's three delays per record, and the full gauge shown at the end.
    const double requiredUs = 3.0 * turnaroundUs * kRecords + 300e3;
    const double job = virtualUs / double(jobs), wire = wireUs / double(jobs);
    state.counters["virtual_job_s"] = job / 1e6;
    state.counters["wire_plus_delays_s"] = (wire + requiredUs) / 1e6;
    state.counters["over_wire_pct"] = 100.0 * (job / (wire + requiredUs) - 1.0);
    state.counters["cpu_per_step"] = benchmark::Counter(
        double(kRecords), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["reply_byte_time_us"] = 33.0 * kCharBits * 1e6 / kBaud;
}
// The argument: the model's echo, acknowledgement and reply delay in us.
BENCHMARK(BM_WindowReadBaseZvn3_4096)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// One record read as bare bytes on the terminal: the address byte and its echo,
// the frame and its acknowledgement, then the 33-byte reply.
bool ReadExactly(int fd, int count)
{
    uint8_t buf[64];
    int got = 0;
    while (got < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            return false;
        const ssize_t n = ::read(fd, buf, size_t(count - got));
        if (n <= 0)
            return false;
        got += int(n);
    }
    return true;
}

bool BareRecordRead(int fd, int index)
{
    const uint8_t address = 0x12;
    uint8_t frame[] = {0x03, 0x03, uint8_t(index), uint8_t(index >> 8), 0};
    frame[4] = Checksum8(frame, 4);
    return ::write(fd, &address, 1) == 1 && ReadExactly(fd, 1) && ::write(fd, frame, 5) == 5 &&
           ReadExactly(fd, 1 + 33);
}

// The bare descriptor is opened before the window's port, which takes the
// terminal for itself from then on; the two sides then run in turn.
void BM_WindowReadBaseZvn3PtyRealTime_256(benchmark::State &state)
{
    constexpr int kRecords = 256;
    QProcess zvnsim;
    zvnsim.start(ZVNSIM_PATH, {"zvn3:0012:115200"});
    if (!zvnsim.waitForStarted(5000) || !zvnsim.waitForReadyRead(5000)) {
        state.SkipWithError("zvnsim did not start");
        return;
    }
    const QByteArray path = zvnsim.readLine().trimmed();
    qputenv("ELVBASE_COM1", path);
    SetSerialFactory(nullptr);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
    termios t{};
    bool ok = fd >= 0 && tcgetattr(fd, &t) == 0;
    if (ok) {
        cfmakeraw(&t);
        ok = tcsetattr(fd, TCSANOW, &t) == 0;
    }
    if (ok) {
        Window w(kRecords);
        // The gauge moves to 1 after the first step and is filled (maximum 100)
        // once the last is done: between the two lie the other 255 steps, without
        // the job's start, its full gauge and its save.
        using Clock = std::chrono::steady_clock;
        Clock::time_point firstStep, lastStep;
        QObject::connect(w.window->Gauge1, &QProgressBar::valueChanged, [&](int value) {
            if (value == 1)
                firstStep = Clock::now();
            else if (value == 100 && w.window->Gauge1->maximum() == 100)
                lastStep = Clock::now();
        });
        std::vector<double> steps;
        bench::Paired(
            state, 7,
            [&] {
                for (int i = 0; i < kRecords; ++i)
                    if (!BareRecordRead(fd, i))
                        return false;
                return true;
            },
            [&] {
                firstStep = lastStep = {};
                const bool read = w.Read();
                if (read && lastStep > firstStep)
                    steps.push_back(std::chrono::duration<double, std::milli>(lastStep - firstStep).count());
                return read;
            });
        if (!steps.empty() && state.counters.count("yardstick_ms") && state.counters["yardstick_ms"] > 0) {
            const double yardstick = state.counters["yardstick_ms"] * (kRecords - 1) / kRecords;
            state.counters["steps_ms"] = bench::Median(steps);
            state.counters["ratio_steps"] = bench::Median(steps) / yardstick;
        }
    } else {
        state.SkipWithError("the terminal could not be opened");
    }
    if (fd >= 0)
        ::close(fd);
    zvnsim.terminate();
    zvnsim.waitForFinished(5000);
    qunsetenv("ELVBASE_COM1");
    // The job less the 300 ms full gauge at its end.
    if (state.counters.count("yardstick_ms") && state.counters["yardstick_ms"] > 0)
        state.counters["ratio_steps_only"] =
            (state.counters["subject_ms"] - 300.0) / state.counters["yardstick_ms"];
}
BENCHMARK(BM_WindowReadBaseZvn3PtyRealTime_256)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
