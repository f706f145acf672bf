// The serial port on a Linux device file: termios2 for the line settings, FIONREAD
// for the input queue, TIOCMBIS/TIOCMBIC for DTR and RTS, poll() for the waits.
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "Clock.h"
#include "SerialPort.h"
#include "Termios2.h"

namespace elv {
namespace {

class TermiosBackend : public ISerialBackend {
public:
    explicit TermiosBackend(int fd) : fd_(fd) {}
    ~TermiosBackend() override
    {
        // Exclusive mode outlives the descriptor while another holds the device
        // open (a pty's server does); without this the next opening gets EBUSY.
        ioctl(fd_, TIOCNXCL);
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
        return dcb;
    }

    bool Setup(uint32_t, uint32_t) override { return true; } // the driver's queues are its own

    bool Apply(const DCB &dcb) override
    {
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
        return termios2::Apply(fd_, p);
    }

    bool Purge(uint32_t flags) override
    {
        const bool in = flags & (PURGE_RXABORT | PURGE_RXCLEAR);
        const bool out = flags & (PURGE_TXABORT | PURGE_TXCLEAR);
        if (!in && !out)
            return true;
        return termios2::Flush(fd_, in, out);
    }

    int InQueue() override
    {
        int n = 0;
        return ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
    }

    int ReadAvailable(uint8_t *buffer, int max) override
    {
        if (max <= 0)
            return 0;
        const ssize_t n = ::read(fd_, buffer, size_t(max));
        if (n >= 0)
            return int(n);
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    }

    void WaitInput(uint32_t ms) override
    {
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, int(ms));
    }

    int Write(const uint8_t *data, int size, uint32_t timeoutMs) override
    {
        const uint32_t start = GetTickCount();
        int done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size_t(size - done));
            if (n > 0) {
                done += int(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return done ? done : -1;
            const uint32_t spent = GetTickCount() - start;
            if (timeoutMs && spent >= timeoutMs)
                break;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, timeoutMs ? int(timeoutMs - spent) : 100);
        }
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
        return ioctl(fd_, request, &bits) == 0; // a pseudo-terminal refuses: ENOTTY
    }

private:
    int fd_;
};

} // namespace

std::unique_ptr<ISerialBackend> OpenTermiosPort(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Not shared, as Windows opens a COM port.
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        ::close(fd);
        return nullptr;
    }
    if (!isatty(fd)) {
        ::close(fd);
        return nullptr;
    }
    auto backend = std::make_unique<TermiosBackend>(fd);
    // Raw at once, so that nothing is echoed or translated before the settings come.
    backend->Apply(backend->Initial());
    return backend;
}

} // namespace elv
