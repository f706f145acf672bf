// The serial port on a Linux device file: termios2 for the line settings, an
// input buffer of our own in front of the driver, TIOCMBIS/TIOCMBIC for DTR and
// RTS, poll() for the waits, and a write that returns when its characters have
// left the driver.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "Clock.h"
#include "SerialPort.h"
#include "Termios2.h"

namespace elv {
namespace {

// The most the own input buffer holds; the largest reply is 8195 bytes, and a
// device that never stops talking must not grow it without end.
constexpr size_t kInputLimit = 1 << 16;

bool PortGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

// Where the system keeps UUCP-style lock files ($ELVBASE_LOCKDIR for tests that
// plant lock files of their own); none when it cannot be written.
std::string LockDir()
{
    const char *own = std::getenv("ELVBASE_LOCKDIR");
    return own && *own ? own : "/var/lock";
}

// "LCK.." and the device's path below /dev with "/" as "_": /dev/ttyUSB0 gives
// LCK..ttyUSB0. Symbolic names (/dev/serial/by-id/...) lock the device itself.
std::string LockFileOf(const std::string &path)
{
    const std::string dir = LockDir();
    if (access(dir.c_str(), W_OK) != 0)
        return {};
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return {};
    std::string name = real;
    if (name.compare(0, 5, "/dev/") == 0)
        name.erase(0, 5);
    std::replace(name.begin(), name.end(), '/', '_');
    return dir + "/LCK.." + name;
}

// The process id of a lock file in the HDB form (ten digits, blanks before them,
// a line end after), 0 when it holds anything else.
long LockFilePid(const char *text, size_t size)
{
    size_t i = 0;
    while (i < size && text[i] == ' ')
        ++i;
    long pid = 0;
    const size_t digits = i;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
        pid = pid * 10 + (text[i] - '0');
        if (pid > INT_MAX)
            return 0;
    }
    if (i == digits)
        return 0;
    while (i < size && (text[i] == '\n' || text[i] == '\r' || text[i] == ' '))
        ++i;
    return i == size ? pid : 0;
}

// The process pid still holds the device: it lives, is no zombie, and one of
// its descriptors (other than ownFd of our own) is the device. Process ids are
// reused, so a living id alone proves nothing. A process we may not look into
// counts as holding it.
bool HolderHasDevice(long pid, dev_t device, int ownFd)
{
    const auto gone = [pid] { return kill(pid_t(pid), 0) != 0 && errno == ESRCH; };
    if (gone())
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    if (FILE *stat = std::fopen((proc + "/stat").c_str(), "r")) {
        // "pid (comm) S ...": the state follows the last ")", as comm may hold one.
        char line[512] = {};
        const size_t n = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        const char *close = std::strrchr(line, ')');
        if (n > 0 && close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'))
            return false;
    }
    DIR *fds = opendir((proc + "/fd").c_str());
    if (!fds)
        return !gone();
    const bool self = pid == long(getpid());
    bool holds = false;
    while (const dirent *e = readdir(fds)) {
        if (e->d_name[0] == '.')
            continue;
        if (self && std::atoi(e->d_name) == ownFd)
            continue;
        struct stat st {};
        if (fstatat(dirfd(fds), e->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) {
            holds = true;
            break;
        }
    }
    closedir(fds);
    return holds;
}

// Why a lock file that is there keeps the port closed; empty when it is stale
// and may be taken over. The lock folder is everybody's: the file is opened
// without blocking (a FIFO would hold the start for ever) and without following
// a link, and only a regular file naming a process is judged. Anything else
// (a FIFO, a link, a folder, an empty file, text that is no process id) counts
// as held, as the lock convention has it: it may be a lock being written, and
// the operator is told what to remove.
std::string LockFileHolder(const std::string &file, dev_t device, int ownFd)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return errno == ELOOP ? "is a symbolic link" : std::string("cannot be read: ") + std::strerror(errno);
    }
    struct stat st {};
    char text[32];
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    const long pid = n > 0 && size_t(n) < sizeof text ? LockFilePid(text, size_t(n)) : 0;
    if (pid <= 0)
        return "names no process";
    if (HolderHasDevice(pid, device, ownFd))
        return "is held by process " + std::to_string(pid);
    return {};
}

// Takes the lock file for the device open at fd: false when another process
// holds it, which standard error tells with the file. A stale one is replaced;
// a folder we may not write leaves the port without a lock file.
bool TakeLockFile(const std::string &device, const std::string &file, int fd, bool &taken)
{
    taken = false;
    if (file.empty())
        return true;
    struct stat own {};
    if (fstat(fd, &own) != 0)
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int lock = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (lock >= 0) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%10ld\n", long(getpid()));
            const bool ok = ::write(lock, text, size_t(n)) == n;
            ::close(lock);
            taken = ok;
            if (!ok)
                ::unlink(file.c_str());
            return true;
        }
        if (errno != EEXIST)
            return true;
        const std::string holder = LockFileHolder(file, own.st_rdev, fd);
        if (!holder.empty()) {
            std::fprintf(stderr, "ELVBase: %s stays closed: its lock file %s %s.\n", device.c_str(), file.c_str(),
                         holder.c_str());
            return false;
        }
        ::unlink(file.c_str());
    }
    return false;
}

// An FTDI adapter's default latency timer of 16 ms is close to the 20 ms echo
// windows; drivers that know low latency shorten it. Others refuse quietly.
void AskForLowLatency(int fd)
{
    serial_struct s{};
    if (ioctl(fd, TIOCGSERIAL, &s) != 0 || (s.flags & ASYNC_LOW_LATENCY))
        return;
    s.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &s);
}

void SleepUs(long us)
{
    timespec t{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&t, nullptr);
}

class TermiosBackend : public ISerialBackend {
public:
    TermiosBackend(int fd, std::string lockFile) : fd_(fd), lockFile_(std::move(lockFile)) {}
    ~TermiosBackend() override
    {
        // Exclusive mode outlives the descriptor while another holds the device
        // open (a pty's server does); without this the next opening gets EBUSY.
        ioctl(fd_, TIOCNXCL);
        // The lock file goes first: once the descriptor is closed the device (a
        // pseudo-terminal's number) can be another program's at once, and a lock
        // file of ours still there would refuse it.
        if (!lockFile_.empty())
            ::unlink(lockFile_.c_str());
        ::close(fd_);
    }

    DCB Initial() override
    {
        DCB dcb;
        termios2::LineParams p;
        if (termios2::Read(fd_, p)) {
            dcb.BaudRate = p.baud;
            dcb.ByteSize = uint8_t(p.byteSize);
            dcb.Parity = uint8_t(p.parity);
            dcb.StopBits = p.stopBits ? TWOSTOPBITS : ONESTOPBIT;
            dcb.Flags = fBinary | (p.rtsCts ? (fRtsControlHandshake | fOutxCtsFlow) : 0) |
                        (p.xonXoff ? (fOutX | fInX) : 0) | (p.checkParity ? fParity : 0);
        }
        byteUs_ = ByteTimeUs(dcb);
        return dcb;
    }

    bool Setup(uint32_t, uint32_t) override { return true; } // the queues are our own

    bool Apply(const DCB &dcb) override
    {
        if (dead_)
            return false;
        termios2::LineParams p;
        p.baud = dcb.BaudRate;
        p.byteSize = dcb.ByteSize;
        p.parity = dcb.Parity;
        p.stopBits = dcb.StopBits == ONESTOPBIT ? 0 : 2;
        // CRTSCTS also holds output back while CTS is low, which RTS handshake
        // alone does not do; a cable without CTS would block every write.
        p.rtsCts = (dcb.Flags & fOutxCtsFlow) != 0;
        p.xonXoff = (dcb.Flags & (fOutX | fInX)) != 0;
        p.checkParity = (dcb.Flags & fParity) != 0;
        if (!termios2::Apply(fd_, p, applied_))
            return Failed(errno);
        byteUs_ = ByteTimeUs(dcb);
        return true;
    }

    bool Purge(uint32_t flags) override
    {
        const bool in = flags & (PURGE_RXABORT | PURGE_RXCLEAR);
        const bool out = flags & (PURGE_TXABORT | PURGE_TXCLEAR);
        if (in)
            input_.clear(), head_ = 0, readable_ = false;
        if (dead_)
            return false;
        if (!in && !out)
            return true;
        if (!termios2::Flush(fd_, in, out))
            return Failed(errno);
        outEmpty_ = outEmpty_ || out;
        return true;
    }

    int InQueue() override { return Fill() ? int(input_.size() - head_) : -1; }

    int InQueueFor(int enough) override
    {
        const size_t held = input_.size() - head_;
        if (!dead_ && enough > 0 && held >= size_t(enough))
            return int(std::min<size_t>(held, INT_MAX));
        return InQueue();
    }

    int OutQueue() override
    {
        if (dead_)
            return -1;
        if (outEmpty_)
            return 0;
        int n = 0;
        if (ioctl(fd_, TIOCOUTQ, &n) == 0) {
            outEmpty_ = n == 0;
            return n;
        }
        return PortGone(errno) ? (dead_ = true, -1) : 0;
    }

    int ReadAvailable(uint8_t *buffer, int max) override
    {
        if (max <= 0)
            return 0;
        // What the caller asks for is here already (a wait has just counted it).
        if (dead_ || input_.size() - head_ < size_t(max)) {
            if (!Fill())
                return -1;
        }
        const int n = int(std::min<size_t>(size_t(max), input_.size() - head_));
        std::copy_n(input_.begin() + long(head_), n, buffer);
        head_ += size_t(n);
        if (head_ == input_.size())
            input_.clear(), head_ = 0;
        return n;
    }

    void WaitInput(uint32_t ms) override
    {
        if (dead_ || head_ < input_.size())
            return;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(ms)) > 0) {
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                dead_ = true;
            readable_ = (p.revents & POLLIN) != 0;
        }
    }

    int Write(const uint8_t *data, int size, uint32_t timeoutMs) override
    {
        if (dead_)
            return -1;
        const uint32_t start = GetTickCount();
        const auto left = [&]() -> int {
            if (!timeoutMs)
                return 100;
            const uint32_t spent = GetTickCount() - start;
            return spent >= timeoutMs ? 0 : int(timeoutMs - spent);
        };
        int done = 0;
        outEmpty_ = false;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size_t(size - done));
            if (n > 0) {
                done += int(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                Failed(errno);
                return -1;
            }
            const int wait = left();
            if (!wait)
                break;
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, wait) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                return dead_ = true, -1;
        }
        // The driver's buffer, then the transmitter: a pause that follows, or a
        // parity switch, must not overtake characters still on their way.
        for (int queued = OutQueue(); queued != 0; queued = OutQueue()) {
            if (queued < 0)
                return -1;
            if (!left()) {
                termios2::Flush(fd_, false, true); // the rest is not sent later
                return std::max(done - queued, 0);
            }
            SleepUs(std::clamp<long>(long(queued) * byteUs_, 100, 1000));
        }
        if (!termios2::Drain(fd_) && PortGone(errno))
            return dead_ = true, -1;
        return done;
    }

    bool ModemLine(uint32_t function) override
    {
        int bits = 0;
        unsigned long request = 0;
        switch (function) {
        case SETDTR: bits = TIOCM_DTR; request = TIOCMBIS; break;
        case CLRDTR: bits = TIOCM_DTR; request = TIOCMBIC; break;
        case SETRTS: bits = TIOCM_RTS; request = TIOCMBIS; break;
        case CLRRTS: bits = TIOCM_RTS; request = TIOCMBIC; break;
        default: return false;
        }
        return !dead_ && ioctl(fd_, request, &bits) == 0; // a pseudo-terminal refuses: ENOTTY
    }

private:
    // A hang-up (an unplugged adapter, a closed pty master) leaves the port dead:
    // everything fails at once from then on, instead of waiting out its time.
    bool Failed(int err)
    {
        if (PortGone(err))
            dead_ = true;
        return false;
    }

    // Moves what the driver holds into the own buffer, whose size is not the
    // driver's line buffer (4095 bytes). A raw tty without VMIN reads 0 both
    // when it is empty and at a hang-up, which only a poll tells apart; so the
    // driver is asked first how much it holds (a hung-up port refuses that),
    // unless a wait has just seen input.
    bool Fill()
    {
        if (dead_)
            return false;
        if (!readable_) {
            int waiting = 0;
            if (ioctl(fd_, FIONREAD, &waiting) == 0) {
                if (waiting <= 0)
                    return true;
            } else if (PortGone(errno)) {
                dead_ = true;
                return false;
            }
        }
        readable_ = false;
        uint8_t chunk[4096];
        while (input_.size() - head_ < kInputLimit) {
            const size_t room = std::min(sizeof chunk, kInputLimit - (input_.size() - head_));
            const ssize_t n = ::read(fd_, chunk, room);
            if (n > 0) {
                input_.insert(input_.end(), chunk, chunk + n);
                if (size_t(n) < room)
                    break; // the driver had no more
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                break;
            if (n < 0) {
                Failed(errno);
                return !dead_;
            }
            // A raw, non-blocking tty reads 0 only at a hang-up.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                dead_ = true;
            break;
        }
        return !dead_;
    }

    int fd_;
    std::string lockFile_;
    bool dead_ = false;
    uint32_t byteUs_ = 1042;
    termios2::Applied applied_;
    bool outEmpty_ = false; // the driver's output queue, known empty since the last write
    bool readable_ = false; // the last wait's poll saw input
    std::vector<uint8_t> input_;
    size_t head_ = 0;
};

} // namespace

std::unique_ptr<ISerialBackend> OpenTermiosPort(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (!isatty(fd)) {
        ::close(fd);
        return nullptr;
    }
    // Not shared, as Windows opens a COM port. TIOCEXCL does not bind root, and a
    // second descriptor of our own would pass it; the advisory lock holds for
    // both, and the lock file for programs that keep that convention.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    const std::string lockFile = LockFileOf(path);
    bool taken = false;
    if (!TakeLockFile(path, lockFile, fd, taken)) {
        ::close(fd);
        return nullptr;
    }
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        ::close(fd);
        if (taken)
            ::unlink(lockFile.c_str());
        return nullptr;
    }
    AskForLowLatency(fd);
    auto backend = std::make_unique<TermiosBackend>(fd, taken ? lockFile : std::string());
    // Raw at once, so that nothing is echoed or translated before the settings come.
    backend->Apply(backend->Initial());
    return backend;
}

} // namespace elv
