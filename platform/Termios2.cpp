/*
 * Translates LineParams to and from the kernel's termios2 structure and wraps the ioctl calls that
 * set, read, drain and flush a port. Set fills a structure for raw mode with a speed given as a
 * number. Apply starts from the caller's saved copy of the last applied settings, or from the
 * driver's when there is none, and calls TCSETS2 only when Set changed something. Read maps the
 * driver's flags back with the same parity numbering.
 */
#include "Termios2.h"

#include <asm/termbits.h>
#include <cstring>
#include <sys/ioctl.h>

namespace elv::termios2 {

namespace {

void Set(struct termios2 &t, const LineParams &p)
{
    // Input flags other than flow control and the parity check are cleared, so no CR/NL
    // translation or stripping of the eighth bit happens.
    t.c_iflag = p.xonXoff ? (IXON | IXOFF) : 0;
    // Without a parity check a character with a parity or framing error is
    // delivered as received (IGNPAR would make the driver drop it), so that the
    // checksum sees it; mark and space parity depend on that.
    if (p.checkParity)
        t.c_iflag |= INPCK | IGNPAR;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // BOTHER makes the driver take the output speed from c_ospeed instead of a speed code, so any
    // number of baud can be set.
    t.c_cflag = CREAD | CLOCAL | BOTHER;
    switch (p.byteSize) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    if (p.stopBits)
        t.c_cflag |= CSTOPB;
    switch (p.parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    // CMSPAR with PARODD gives mark parity, CMSPAR alone space parity; Read maps them back to 3
    // and 4.
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (p.rtsCts)
        t.c_cflag |= CRTSCTS;
    t.c_ispeed = p.baud;
    t.c_ospeed = p.baud;
    // The same for the input speed, whose code sits IBSHIFT bits higher.
    t.c_cflag |= BOTHER << IBSHIFT;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

} // namespace

bool Apply(int fd, const LineParams &p, Applied &last)
{
    static_assert(sizeof(struct termios2) <= sizeof last.raw);
    struct termios2 t {};
    if (last.valid)
        std::memcpy(&t, last.raw, sizeof t);
    else if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    Set(t, p);
    // Settings equal to the saved copy need no ioctl at all.
    if (last.valid && std::memcmp(&t, last.raw, sizeof t) == 0)
        return true;
    // Marked invalid before the call, so a failed TCSETS2 makes the next Apply read the driver's
    // settings again instead of trusting a copy it never got.
    last.valid = false;
    if (ioctl(fd, TCSETS2, &t) != 0)
        return false;
    std::memcpy(last.raw, &t, sizeof t);
    last.valid = true;
    return true;
}

bool Read(int fd, LineParams &p)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    p.baud = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5: p.byteSize = 5; break;
    case CS6: p.byteSize = 6; break;
    case CS7: p.byteSize = 7; break;
    default: p.byteSize = 8; break;
    }
    p.stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    if (!(t.c_cflag & PARENB))
        p.parity = 0;
    else if (t.c_cflag & CMSPAR)
        p.parity = (t.c_cflag & PARODD) ? 3 : 4;
    else
        p.parity = (t.c_cflag & PARODD) ? 1 : 2;
    p.rtsCts = (t.c_cflag & CRTSCTS) != 0;
    p.xonXoff = (t.c_iflag & IXON) != 0;
    p.checkParity = (t.c_iflag & INPCK) != 0;
    return true;
}

bool Drain(int fd) { return ioctl(fd, TCSBRK, 1) == 0; }

bool Flush(int fd, bool input, bool output)
{
    const int what = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ioctl(fd, TCFLSH, what) == 0;
}

} // namespace elv::termios2
