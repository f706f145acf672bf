#pragma once
// Line settings through termios2, so that any speed (10416 baud) can be set.
// <asm/termbits.h> clashes with <termios.h>; it is included only in Termios2.cpp,
// and this header uses plain types.
#include <cstdint>

namespace elv::termios2 {

struct LineParams {
    uint32_t baud = 9600;
    int byteSize = 8;
    int parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int stopBits = 0; // 0 one, else two
    bool rtsCts = false;
    bool xonXoff = false;
    bool checkParity = false;
};

// The settings last applied to a descriptor held by us alone: a change of one
// field then needs no read-back first, and settings the driver already has no
// call at all (a driver given its own settings again changes nothing).
struct Applied {
    bool valid = false;
    alignas(8) unsigned char raw[64];
};

// Raw mode with these settings; reads never block in the driver (VMIN = VTIME = 0).
bool Apply(int fd, const LineParams &p, Applied &last);
bool Read(int fd, LineParams &p);
bool Flush(int fd, bool input, bool output);
// tcdrain: until the transmitter is empty; bounded by the driver once its own
// output buffer is empty.
bool Drain(int fd);

} // namespace elv::termios2
