// CPU time of one frame exchange over the simulated line: the ЗВН 3 record read
// (address byte, echo, frame, acknowledgement, 33-byte reply) at 115200 baud,
// and the ЗВН 1.5 marker frame. The time includes the models and the line.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "Frames.h"
#include "Models.h"
#include "Port.h"
#include "SimLine.h"
#include "TInit_Comm.h"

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

} // namespace
