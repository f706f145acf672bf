// The real termios layer on a pseudo-terminal: one ЗВН 3 record exchange
// against zvnsim (address byte, echo, frame, acknowledgement, 33-byte reply),
// and what the wait for the drain costs a write. Real time includes zvnsim's
// turnaround; the CPU time is this process's.
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QString>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "Frames.h"
#include "Port.h"
#include "TInit_Comm.h"
#include "Termios2.h"
#include "Zvn3Commands.h"

using namespace elv;

namespace {

void BM_Zvn3RecordExchangeOnPty(benchmark::State &state)
{
    QProcess sim;
    sim.start(ZVNSIM_PATH, {"zvn3:0012"});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        state.SkipWithError("zvnsim did not start");
        return;
    }
    const QByteArray path = sim.readLine().trimmed();
    qputenv("ELVBASE_COM1", path);
    SetSerialFactory(nullptr);
    auto comm = std::make_unique<TInit_Comm>();
    comm->OpenAtStart();
    SetDeviceAddresses("0012", "00000001");
    comm->ComboBox1->setEditText("115200");
    ApplyLineSettings(QString::fromUtf8("ЗВН 3"), false);
    for (auto _ : state) {
        const bool ok = Zvn3ReadRecord(1);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    comm->ResetPort();
    qunsetenv("ELVBASE_COM1");
    sim.terminate();
    sim.waitForFinished(3000);
}
BENCHMARK(BM_Zvn3RecordExchangeOnPty)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A pty whose master a thread empties, so that writes never block.
struct DrainedPty {
    DrainedPty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        path = ptsname(master);
        reader = std::thread([this] {
            char buf[4096];
            while (!stop) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0)
                    while (::read(master, buf, sizeof buf) > 0) {
                    }
            }
        });
    }
    ~DrainedPty()
    {
        stop = true;
        reader.join();
        ::close(master);
    }
    int master = -1;
    std::string path;
    std::atomic<bool> stop{false};
    std::thread reader;
};

// One byte through WriteFile, its drain included.
void BM_WriteFileOneByte(benchmark::State &state)
{
    DrainedPty pty;
    qputenv("ELVBASE_COM1", pty.path.c_str());
    SetSerialFactory(nullptr);
    auto comm = std::make_unique<TInit_Comm>();
    comm->OpenAtStart();
    const uint8_t b = 0x55;
    for (auto _ : state) {
        uint32_t written = 0;
        benchmark::DoNotOptimize(WriteFile(ComHandle, &b, 1, &written));
    }
    comm->ResetPort();
    qunsetenv("ELVBASE_COM1");
}
BENCHMARK(BM_WriteFileOneByte)->Unit(benchmark::kMicrosecond);

// The drain alone: the output queue read back and tcdrain, as every write ends.
void BM_DrainOfAWrite(benchmark::State &state)
{
    DrainedPty pty;
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    for (auto _ : state) {
        int queued = 0;
        ioctl(fd, TIOCOUTQ, &queued);
        benchmark::DoNotOptimize(queued);
        benchmark::DoNotOptimize(termios2::Drain(fd));
    }
    ::close(fd);
}
BENCHMARK(BM_DrainOfAWrite)->Unit(benchmark::kMicrosecond);

// The bare write of one byte, for comparison.
void BM_RawWriteOneByte(benchmark::State &state)
{
    DrainedPty pty;
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const uint8_t b = 0x55;
    for (auto _ : state)
        benchmark::DoNotOptimize(::write(fd, &b, 1));
    ::close(fd);
}
BENCHMARK(BM_RawWriteOneByte)->Unit(benchmark::kMicrosecond);

} // namespace
