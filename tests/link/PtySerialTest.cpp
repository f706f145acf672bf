// The termios layer on a pseudo-terminal whose master the test plays: read
// time-outs, writes that wait until the other side has the bytes, the settings
// as the driver holds them, exclusive use, a hang-up and a long input queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <csignal>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Dialogs.h"
#include "Frames.h"
#include "KkmCommands.h"
#include "Port.h"
#include "RealPort.h"
#include "TInit_Comm.h"
#include "Termios2.h"
#include "TestSupport.h"
#include "VirtualClock.h"

using namespace elv;
using elv::test::U;
using Bytes = std::vector<uint8_t>;

namespace {

uint64_t SteadyMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool OpenPty(int &master, std::string &slave)
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return false;
    slave = ptsname(master);
    return true;
}

// A child process that lives as long as this object, with path open (none for
// an empty path).
struct ChildHolding {
    explicit ChildHolding(const std::string &path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            if (!path.empty() && ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) < 0)
                _exit(1);
            (void)!::write(ready[1], "x", 1);
            for (;;)
                pause();
        }
        char c;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~ChildHolding()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

// Writes all of bytes to the master, waiting up to ms for room.
bool MasterWrite(int master, const Bytes &bytes, int ms)
{
    size_t done = 0;
    const uint64_t end = SteadyMs() + uint64_t(ms);
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (SteadyMs() >= end)
            return false;
        pollfd p{master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return true;
}

// Reads from the master until count bytes have come, stop is set or ms passed.
Bytes MasterRead(int master, size_t count, int ms, const std::atomic<bool> *stop = nullptr)
{
    Bytes got;
    uint8_t buf[4096];
    const uint64_t end = SteadyMs() + uint64_t(ms);
    while (got.size() < count && SteadyMs() < end && !(stop && stop->load())) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const ssize_t n = ::read(master, buf, std::min(sizeof buf, count - got.size()));
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
    }
    return got;
}

Bytes Pattern(size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

// Virtual time that moves on a whole millisecond at every reading, so that a
// read time-out on the real port ends after a few polls of the descriptor.
class MillisecondSteps : public sim::VirtualClock {
public:
    MillisecondSteps() : VirtualClock(1000) { SetClock(this); }
    ~MillisecondSteps() override { SetClock(nullptr); }
    double MsSince(uint64_t startUs) const { return double(NowUs() - startUs) / 1000.0; }
};

class PtySerial : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenPty(master, slave));
        ASSERT_TRUE(port.Open(slave));
        comm = port.comm.get();
    }
    void TearDown() override
    {
        port.Close();
        if (master >= 0)
            ::close(master);
    }
    // Bytes from the device side, taken into the port's input before a test starts
    // its clock. The wait is the ЗВН 1.5 accounting read's.
    void Arrived(const Bytes &bytes)
    {
        ASSERT_TRUE(MasterWrite(master, bytes, 200));
        ASSERT_TRUE(WaitForBytes(int(bytes.size()), 200));
    }

    int master = -1;
    std::string slave;
    ScriptedDialogs dialogs;
    test::RealPortAsCom1 port;
    TInit_Comm *comm = nullptr;
};

} // namespace

// A plain read's interval starts at a byte, its total limit is multiplier x n
// plus constant; nothing waits when the bytes are there.
TEST_F(PtySerial, ReadTimeoutsOnTheRealPort)
{
    struct Case {
        const char *what;
        COMMTIMEOUTS t;
        size_t waiting;
        uint32_t asked;
        double ms; // how long the read lasts
    } cases[] = {
        {"the opening's time-outs, nothing comes", kPortTimeouts, 0, 3, 29},
        {"constant alone", {0, 0, 50, 0, 0}, 0, 10, 50},
        {"multiplier alone", {0, 10, 0, 0, 0}, 0, 2, 20},
        {"no interval before the first byte", {5, 0, 40, 0, 0}, 0, 3, 40},
        {"interval after the last byte", {5, 0, 0, 0, 0}, 2, 10, 6},
        {"all there", kPortTimeouts, 4, 4, 0},
    };
    for (const Case &c : cases) {
        PurgeComm(ComHandle, PURGE_RXCLEAR);
        Arrived(Pattern(c.waiting));
        SetPortTimeouts(c.t);
        MillisecondSteps clock;
        const uint64_t start = clock.NowUs();
        uint8_t buf[16];
        uint32_t got = 99;
        EXPECT_TRUE(ReadFile(ComHandle, buf, c.asked, &got)) << c.what;
        EXPECT_EQ(got, c.waiting) << c.what;
        EXPECT_NEAR(clock.MsSince(start), c.ms, 2.5) << c.what;
    }
}

// The write returns once the other side has taken every byte: a side that takes
// nothing makes the write fail at its time-out, with the rest discarded; a side
// that reads gets the whole frame, and nothing is left queued when it returns.
TEST_F(PtySerial, WriteReturnsWhenTheBytesAreOut)
{
    const Bytes big = Pattern(64 * 1024); // more than a pseudo-terminal holds
    SetPortTimeouts({1, 3, 20, 0, 20});
    uint32_t written = 0;
    EXPECT_FALSE(WriteFile(ComHandle, big.data(), uint32_t(big.size()), &written));
    EXPECT_LT(written, big.size());
    COMSTAT stat;
    uint32_t errors = 0;
    ASSERT_TRUE(ClearCommError(ComHandle, &errors, &stat));
    EXPECT_EQ(stat.cbOutQue, 0u);
    MasterRead(master, big.size(), 50); // whatever went before the time-out

    SetPortTimeouts(kPortTimeouts);
    Bytes received;
    std::thread peer([&] { received = MasterRead(master, big.size(), 20 + 3 * int(big.size())); });
    EXPECT_TRUE(WriteFile(ComHandle, big.data(), uint32_t(big.size()), &written));
    EXPECT_EQ(written, big.size());
    ASSERT_TRUE(ClearCommError(ComHandle, &errors, &stat));
    EXPECT_EQ(stat.cbOutQue, 0u);
    peer.join();
    EXPECT_EQ(received, big);
}

// The speed and parity the driver holds, read back through the master: 10416
// baud needs BOTHER, mark and space parity CMSPAR. A pseudo-terminal drops
// PARENB, so the parity shows in CMSPAR and PARODD. Without a parity check no
// byte with a parity error is dropped (no IGNPAR).
TEST_F(PtySerial, SpeedAndParityAsTheDriverHoldsThem)
{
    struct Case {
        const char *type;
        const char *speed;
        uint32_t baud;
    } cases[] = {{"ЗВН 1.5", "", 10416}, {"ЗВН 2.0", "", 19200}, {"ЗВН 3", "115200", 115200},
                 {"ЗВН 200", "4800", 9600}, {"ККМ ЭЛВ-200Ф", "", 9600}};
    for (const Case &c : cases) {
        comm->ComboBox1->setEditText(c.speed);
        ApplyLineSettings(U(c.type), false);
        termios2::LineParams p;
        ASSERT_TRUE(termios2::Read(master, p));
        EXPECT_EQ(p.baud, c.baud) << c.type;
    }
    struct Parity {
        uint8_t parity;
        tcflag_t bits;
    } parities[] = {{MARKPARITY, CMSPAR | PARODD}, {SPACEPARITY, CMSPAR}, {NOPARITY, 0}};
    for (const Parity &q : parities) {
        ComDCB.Parity = q.parity;
        ASSERT_TRUE(SetCommState(ComHandle, &ComDCB));
        termios t{};
        ASSERT_EQ(tcgetattr(master, &t), 0);
        EXPECT_EQ(t.c_cflag & (CMSPAR | PARODD), q.bits) << int(q.parity);
        EXPECT_EQ(t.c_iflag & (IGNPAR | INPCK), 0u) << int(q.parity);
    }
    ComDCB.Flags |= fParity;
    ASSERT_TRUE(SetCommState(ComHandle, &ComDCB));
    termios t{};
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(t.c_iflag & (IGNPAR | INPCK), tcflag_t(IGNPAR | INPCK));
}

// A port held by us is refused to a second opener, root or not, in this process
// or another; its lock file names us. Closing frees the port and the lock file.
TEST_F(PtySerial, ExclusiveUseAgainstASecondOpener)
{
    EXPECT_EQ(OpenTermiosPort(slave), nullptr);
    EXPECT_EQ(CreateFileA("COM1"), INVALID_HANDLE_VALUE);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "another process got the port";

    std::string device = slave.substr(5); // below /dev, "/" as "_"
    std::replace(device.begin(), device.end(), '/', '_');
    const std::string lockFile = "/var/lock/LCK.." + device;
    const bool lockFiles = access("/var/lock", W_OK) == 0;
    if (lockFiles) {
        FILE *f = std::fopen(lockFile.c_str(), "r");
        ASSERT_NE(f, nullptr) << lockFile;
        long pid = 0;
        EXPECT_EQ(std::fscanf(f, "%ld", &pid), 1);
        std::fclose(f);
        EXPECT_EQ(pid, long(getpid()));
    }
    comm->ResetPort();
    if (lockFiles) {
        EXPECT_NE(access(lockFile.c_str(), F_OK), 0) << "lock file left behind";
    }
    comm->OpenAtStart();
    EXPECT_NE(ComHandle, INVALID_HANDLE_VALUE);
}

// A lock file left behind names a process id that may have been given to
// another process since: only a process that has the device open holds it.
TEST_F(PtySerial, ALockFileHoldsThePortOnlyForAProcessWithTheDeviceOpen)
{
    const QString lockFile = test::LockFileOf(QString::fromStdString(slave));
    if (access("/var/lock", W_OK) != 0)
        GTEST_SKIP() << "no lock files here";
    comm->ResetPort();
    int other = -1;
    std::string otherSlave;
    ASSERT_TRUE(OpenPty(other, otherSlave));
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const pid_t zombie = fork();
    if (zombie == 0)
        _exit(0);
    siginfo_t info{};
    waitid(P_PID, id_t(zombie), &info, WEXITED | WNOWAIT); // ended, not reaped
    ChildHolding holdsOther(otherSlave), holdsDevice(slave);
    struct Holder {
        const char *what;
        long pid;
        bool refused;
    } holders[] = {
        {"an ended process", long(gone), false},
        {"a zombie", long(zombie), false},
        {"a living process without the device (init)", 1, false},
        {"a living process with another pty open", long(holdsOther.pid), false},
        {"the process that has the device open", long(holdsDevice.pid), true},
    };
    for (const Holder &h : holders) {
        FILE *f = std::fopen(QFile::encodeName(lockFile).constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%10ld\n", h.pid);
        std::fclose(f);
        comm->OpenAtStart();
        EXPECT_EQ(ComHandle == INVALID_HANDLE_VALUE, h.refused) << h.what;
        // A port taken over writes our own id into the lock file.
        EXPECT_EQ(test::LockHolder(QString::fromStdString(slave)), h.refused ? h.pid : long(getpid())) << h.what;
        comm->ResetPort();
        ::unlink(QFile::encodeName(lockFile).constData());
    }
    waitpid(zombie, nullptr, 0);
    ::close(other);
}

// One whose process we may not look into counts as holding the port.
TEST_F(PtySerial, ALockFileOfAProcessThatCannotBeInspectedHoldsThePort)
{
    if (!test::RunningAsRoot() || access("/var/lock", W_OK) != 0)
        GTEST_SKIP() << "needs root and lock files";
    comm->ResetPort();
    const QString lockFile = test::LockFileOf(QString::fromStdString(slave));
    ChildHolding root(""); // root's, without the device
    FILE *f = std::fopen(QFile::encodeName(lockFile).constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%10ld\n", long(root.pid));
    std::fclose(f);
    ASSERT_TRUE(test::AsOtherUser::GiveAway(QString::fromStdString(slave)));
    {
        test::AsOtherUser other;
        ASSERT_TRUE(other.Switched());
        comm->OpenAtStart();
        EXPECT_EQ(ComHandle, INVALID_HANDLE_VALUE);
        comm->ResetPort();
    }
    ::unlink(QFile::encodeName(lockFile).constData());
    comm->OpenAtStart();
    EXPECT_NE(ComHandle, INVALID_HANDLE_VALUE);
}

// The lock folder is everybody's: what is planted there under the port's lock
// file neither hangs the opening nor is followed, and only a regular file that
// names an ended process is taken over. Whatever keeps the port closed is named
// on standard error, so the operator knows what to remove.
TEST_F(PtySerial, WhatIsPlantedAsTheLockFileNeitherHangsNorIsFollowed)
{
    comm->ResetPort();
    QTemporaryDir lockDir, elsewhere;
    qputenv("ELVBASE_LOCKDIR", QFile::encodeName(lockDir.path()));
    const QString lockFile = test::LockFileOf(QString::fromStdString(slave));
    const QByteArray path = QFile::encodeName(lockFile);
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const QByteArray endedId = QByteArray::number(qint64(gone));
    // A file elsewhere that names an ended process: followed, it would pass for stale.
    const QString target = elsewhere.path() + "/LCK..target";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(endedId + "\n");
    }
    const auto file = [&](const QByteArray &bytes) {
        return [&, bytes] {
            QFile f(lockFile);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
    };
    struct Case {
        const char *what;
        std::function<bool()> plant;
        const char *holder; // on standard error; nullptr: taken over
    } cases[] = {
        {"a FIFO", [&] { return mkfifo(path.constData(), 0666) == 0; }, "is not a regular file"},
        {"a link to a stale lock file", [&] { return symlink(QFile::encodeName(target).constData(), path.constData()) == 0; },
         "is a symbolic link"},
        {"a folder", [&] { return mkdir(path.constData(), 0755) == 0; }, "is not a regular file"},
        {"garbage", file("garbage\n"), "names no process"},
        {"an empty file, perhaps being written", file(""), "names no process"},
        {"a process id followed by garbage", file(endedId + "x\n"), "names no process"},
        {"a process id no process can have", file("99999999999\n"), "names no process"},
        {"an ended process, in the HDB form", file(QByteArray::number(qint64(gone)).rightJustified(10, ' ') + "\n"),
         nullptr},
        {"an ended process, without blanks or line end", file(endedId), nullptr},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.plant()) << c.what;
        const QFileInfo planted(lockFile);
        testing::internal::CaptureStderr();
        comm->OpenAtStart();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ComHandle == INVALID_HANDLE_VALUE, c.holder != nullptr) << c.what;
        if (c.holder) {
            EXPECT_NE(err.find(QFile::encodeName(lockFile).toStdString() + " " + c.holder), std::string::npos)
                << c.what << ": " << err;
            const QFileInfo kept(lockFile);
            EXPECT_EQ(kept.isSymLink(), planted.isSymLink()) << c.what;
            EXPECT_EQ(kept.isDir(), planted.isDir()) << c.what;
            EXPECT_EQ(kept.size(), planted.size()) << c.what;
        } else {
            EXPECT_EQ(err, "") << c.what;
            EXPECT_EQ(test::LockHolder(QString::fromStdString(slave)), long(getpid())) << c.what;
        }
        comm->ResetPort();
        if (::rmdir(path.constData()) != 0)
            ::unlink(path.constData());
        EXPECT_FALSE(QFileInfo(lockFile).exists() || QFileInfo(lockFile).isSymLink()) << c.what;
    }
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), endedId + "\n");
    }
    qunsetenv("ELVBASE_LOCKDIR");
}

// The device side goes away after the frame (an unplugged adapter): the command
// fails, the next one fails at once instead of waiting out its windows, and
// "Инициализация" opens the port again.
TEST_F(PtySerial, HangUpInTheMiddleOfAnExchange)
{
    SetDeviceAddresses("0001", "00000001");
    ApplyLineSettings(U("ККМ ЭЛВ-200Ф"), false);
    std::atomic<bool> done{false};
    std::thread peer([&] {
        const Bytes address = MasterRead(master, 1, 5000, &done);
        if (address.size() == 1 && MasterWrite(master, address, 500))
            MasterRead(master, 5, 5000, &done); // 03 02 lo hi cs
        ::close(master);
    });
    EXPECT_FALSE(KkmReadRecord(0));
    done = true;
    peer.join();
    master = -1;

    {
        sim::ScopedVirtualClock clock;
        const uint64_t start = clock.NowUs();
        EXPECT_FALSE(KkmReadRecord(0));
        EXPECT_FALSE(WaitForBytes(1, 500));
        uint8_t b = 0;
        uint32_t n = 0;
        EXPECT_FALSE(ReadFile(ComHandle, &b, 1, &n));
        EXPECT_FALSE(WriteFile(ComHandle, &b, 1, &n));
        int got = 0;
        EXPECT_FALSE(ReadWithTimeout(ComHandle, &b, 1, 500, got));
        EXPECT_LT(clock.NowUs() - start, 1000u) << "a wait ran on the dead port";
    }
    COMSTAT stat;
    uint32_t errors = 0;
    EXPECT_FALSE(ClearCommError(ComHandle, &errors, &stat));

    ASSERT_TRUE(OpenPty(master, slave));
    qputenv("ELVBASE_COM1", slave.c_str());
    comm->Button1->click(); // "Инициализация"
    EXPECT_EQ(dialogs.LastText(), U("Порт проинициализирован !"));
    EXPECT_TRUE(ClearCommError(ComHandle, &errors, &stat));
}

// The accounting read of 2048 ЗВН 1.5 records is 8195 bytes; the driver's line
// buffer stops at 4095, the port's own queue does not.
TEST_F(PtySerial, InputQueueBeyondTheDriversLineBuffer)
{
    const Bytes reply = Pattern(4 * 2048 + 3);
    ASSERT_TRUE(MasterWrite(master, reply, 200));
    EXPECT_TRUE(WaitForBytes(int(reply.size()), 200));
    EXPECT_EQ(InQueueCount(ComHandle), int(reply.size()));
    uint32_t got = 0;
    ASSERT_TRUE(ReadFile(ComHandle, UchetBuffer, uint32_t(reply.size()), &got));
    ASSERT_EQ(got, reply.size());
    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), UchetBuffer));
    EXPECT_EQ(InQueueCount(ComHandle), 0);
}

// The port keeps the settings it last gave the driver: every change reaches the
// driver, also one back to settings it had before, and settings given again
// leave it as it is.
TEST_F(PtySerial, EverySettingsChangeReachesTheDriverBackAndForth)
{
    struct Step {
        uint8_t parity;
        uint32_t baud;
        bool check;
        tcflag_t bits;
    } steps[] = {
        {MARKPARITY, 115200, false, CMSPAR | PARODD}, {SPACEPARITY, 115200, false, CMSPAR},
        {MARKPARITY, 115200, false, CMSPAR | PARODD}, {MARKPARITY, 115200, false, CMSPAR | PARODD},
        {NOPARITY, 9600, false, 0},                   {MARKPARITY, 9600, true, CMSPAR | PARODD},
        {MARKPARITY, 115200, false, CMSPAR | PARODD},
    };
    for (const Step &s : steps) {
        ComDCB.Parity = s.parity;
        ComDCB.BaudRate = s.baud;
        ComDCB.Flags = s.check ? ComDCB.Flags | fParity : ComDCB.Flags & ~fParity;
        ASSERT_TRUE(SetCommState(ComHandle, &ComDCB));
        termios t{};
        ASSERT_EQ(tcgetattr(master, &t), 0);
        termios2::LineParams p;
        ASSERT_TRUE(termios2::Read(master, p));
        EXPECT_EQ(t.c_cflag & (CMSPAR | PARODD), s.bits) << int(s.parity) << " " << s.baud;
        EXPECT_EQ(p.baud, s.baud) << int(s.parity) << " " << s.baud;
        EXPECT_EQ((t.c_iflag & INPCK) != 0, s.check) << int(s.parity) << " " << s.baud;
    }
}

// A wait for more bytes than the port holds takes what the driver has; the
// count of the input queue is every byte waiting, also while the port holds
// enough for a wait; and the bytes come out in the order they came.
TEST_F(PtySerial, TheInputQueueCountsWhatThePortHoldsAndWhatTheDriverHas)
{
    Arrived({1, 2});
    ASSERT_TRUE(MasterWrite(master, {3, 4, 5}, 200));
    EXPECT_TRUE(WaitForBytes(5, 500));
    ASSERT_TRUE(MasterWrite(master, {6}, 200));
    EXPECT_TRUE(WaitForBytes(1, 0));
    const uint64_t end = SteadyMs() + 2000;
    while (InQueueCount(ComHandle) < 6 && SteadyMs() < end)
        WaitCommInput(ComHandle, 1);
    EXPECT_EQ(InQueueCount(ComHandle), 6);
    uint8_t buf[8] = {};
    uint32_t got = 0;
    ASSERT_TRUE(ReadFile(ComHandle, buf, 6, &got));
    EXPECT_EQ(Bytes(buf, buf + got), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(InQueueCount(ComHandle), 0);
}
