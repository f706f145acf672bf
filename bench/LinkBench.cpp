// CPU time of one frame exchange over the simulated line: the ЗВН 3 record read
// (address byte, echo, frame, acknowledgement, 33-byte reply) at 115200 baud,
// the ЗВН 1.5 marker frame, and a whole base read of a ЗВН 3+. The time
// includes the models and the line.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>
#include <memory>

#include "Frames.h"
#include "Models.h"
#include "Port.h"
#include "SimLine.h"
#include "TInit_Comm.h"
#include "Zvn3Commands.h"

using namespace elv;

namespace {

struct Bench {
    Bench()
    {
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
    }
    ~Bench() { comm->ResetPort(); }
    sim::SimBench sim;
    std::unique_ptr<TInit_Comm> comm;
};

void BM_Zvn3RecordExchange115200(benchmark::State &state)
{
    Bench b;
    sim::Zvn3Model dev("0012", false, 115200);
    dev.faults.echoDelayUs = dev.faults.ackDelayUs = dev.faults.replyDelayUs = 50;
    dev.onFrame = [](const std::vector<uint8_t> &) {
        sim::Reply r;
        r.bytes.assign(33, 0x30);
        return r;
    };
    b.sim.line.Attach(dev);
    b.comm->ComboBox1->setEditText("115200");
    ApplyLineSettings(QString::fromUtf8("ЗВН 3"), false);
    const uint8_t frame[] = {0x03, 0x03, 0x00, 0x00, 0xF9};
    ExchangeRules rules;
    const uint64_t v0 = b.sim.clock.NowUs();
    int64_t n = 0;
    for (auto _ : state) {
        bool ok = AddressParityExchange(0x12, frame, sizeof frame, rules) &&
                  ReadReply(FrameBuffer, kFrameBufferSize, 0, 33, WaitThenRead(200));
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("exchange failed");
        ++n;
        b.sim.line.sent.clear();
        dev.framesReceived.clear();
    }
    state.counters["virtual_ms_per_exchange"] = double(b.sim.clock.NowUs() - v0) / 1000.0 / double(n);
    // 33 characters of 11 bits at 115200 baud.
    state.counters["reply_byte_time_us"] = 33.0 * 11 * 1e6 / 115200;
}
BENCHMARK(BM_Zvn3RecordExchange115200)->Unit(benchmark::kMicrosecond);

void BM_Zvn15MarkerFrame(benchmark::State &state)
{
    Bench b;
    sim::Zvn15Model dev("0012");
    // The frame and its acknowledgement alone, without the page behind them.
    dev.onFrame = [](const std::vector<uint8_t> &) { return sim::Reply{}; };
    b.sim.line.Attach(dev);
    SetDeviceAddresses("0012", "00000001");
    ApplyLineSettings(QString::fromUtf8("ЗВН 1.5"), false);
    for (auto _ : state) {
        bool ok = Zvn15Command(3, 8, 0);
        benchmark::DoNotOptimize(ok);
        b.sim.line.sent.clear();
        dev.framesReceived.clear();
    }
}
BENCHMARK(BM_Zvn15MarkerFrame)->Unit(benchmark::kMicrosecond);

// A whole base read of a ЗВН 3+ (12288 records through Zvn3ReadRecord) at
// 115200 baud: the job's virtual time against the pure wire time of the
// characters exchanged plus the model's own turnaround (echo, acknowledgement
// and reply delays), and the real CPU time per record.
constexpr int kRecords = 12288;
constexpr uint32_t kBaud = 115200;

void BM_Zvn3PlusReadBase115200(benchmark::State &state)
{
    Bench b;
    sim::Zvn3Model dev("0012", true, kBaud);
    const uint32_t turnaroundUs = uint32_t(state.range(0));
    dev.faults.echoDelayUs = dev.faults.ackDelayUs = dev.faults.replyDelayUs = turnaroundUs;
    for (int i = 0; i < kRecords; ++i)
        std::memset(dev.records.At(i), 0x30 + i % 10, 32);
    b.sim.line.Attach(dev);
    SetDeviceAddresses("0012", "00000001");
    b.comm->ComboBox1->setEditText("115200");
    ApplyLineSettings(QString::fromUtf8("ЗВН 3+"), false);

    double virtualUs = 0, wireUs = 0;
    int64_t jobs = 0;
    for (auto _ : state) {
        const uint64_t v0 = b.sim.clock.NowUs();
        const uint64_t in0 = b.sim.line.arrivals;
        for (int n = 1; n <= kRecords; ++n) {
            if (!Zvn3ReadRecord(n)) {
                state.SkipWithError("record read failed");
                break;
            }
        }
        state.PauseTiming();
        virtualUs += double(b.sim.clock.NowUs() - v0);
        const double chars = double(b.sim.line.sent.size() + (b.sim.line.arrivals - in0));
        wireUs += chars * 11 * 1e6 / kBaud; // 8 data bits, the ninth bit, start and stop
        b.sim.line.sent.clear();
        dev.framesReceived.clear();
        ++jobs;
        state.ResumeTiming();
    }
    const double turnaround = 3.0 * turnaroundUs * kRecords; // per job
    state.counters["virtual_job_s"] = virtualUs / double(jobs) / 1e6;
    state.counters["wire_s"] = wireUs / double(jobs) / 1e6;
    state.counters["turnaround_s"] = turnaround / 1e6;
    state.counters["over_wire_pct"] = 100.0 * (virtualUs / (wireUs + turnaround * double(jobs)) - 1.0);
    state.counters["cpu_per_record"] = benchmark::Counter(
        double(kRecords), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The argument: the model's echo, acknowledgement and reply delay in us (0: the
// wire alone).
BENCHMARK(BM_Zvn3PlusReadBase115200)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
