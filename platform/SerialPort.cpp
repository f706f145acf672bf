/*
 * Carries the Windows serial calls over an ISerialBackend. CreateFileA takes a backend from the
 * installed factory or DefaultFactory and wraps it in a heap SerialPort holding the cached DCB and
 * time-outs; the HANDLE is that pointer, and CloseHandle deletes it. SetCommState applies settings
 * to the backend before caching them and then moves DTR and RTS. ReadFile enforces the Windows
 * read time-outs by polling ReadAvailable and sleeping in WaitInput; WriteFile hands the backend
 * one total time-out. SetCommTimeouts only caches; ReadFile and WriteFile read the cache.
 */
#include "SerialPort.h"

#include <algorithm>
#include <cstdlib>

#include "Clock.h"

namespace elv {

struct SerialPort {
    std::unique_ptr<ISerialBackend> backend;
    DCB dcb;
    // All zero until set: ReadFile then waits, with no limit, until size bytes have come.
    COMMTIMEOUTS timeouts;
    bool linesSet = false; // DTR and RTS have followed a flag word since the opening
};

namespace {

// Empty means DefaultFactory is used.
SerialFactory g_factory;

std::unique_ptr<ISerialBackend> DefaultFactory(const std::string &name)
{
    const std::string path = PortDevicePath(name);
    if (path.empty())
        return nullptr;
    return OpenTermiosPort(path);
}

// The interval limit counts from the last byte received and is never shorter
// than two characters at the current speed, so a reply at 9600 baud is not split.
uint32_t EffectiveInterval(const SerialPort &p)
{
    const uint32_t interval = p.timeouts.ReadIntervalTimeout;
    // 0 (no interval limit) and MAXDWORD (return at once) pass through unchanged.
    if (interval == 0 || interval == MAXDWORD)
        return interval;
    // At 9600 baud 8N1 a character takes 1042 us, two take 2084 us, rounded up to 3 ms, so an
    // interval of 1 ms becomes 3 ms.
    const uint32_t twoChars = (2 * ByteTimeUs(p.dcb) + 999) / 1000;
    return std::max(interval, twoChars);
}

// Raises or lowers DTR and RTS where the control mode of the flag word changed,
// or at the first settings after the opening.
void FollowModemLines(SerialPort &p, uint32_t oldFlags, uint32_t newFlags)
{
    const auto follow = [&](uint32_t mask, uint32_t set, uint32_t clear) {
        // Once the lines have been set, a mode field that did not change leaves its line alone;
        // any nonzero mode raises the line.
        if (p.linesSet && (oldFlags & mask) == (newFlags & mask))
            return;
        p.backend->ModemLine((newFlags & mask) ? set : clear);
    };
    follow(fDtrControlMask, SETDTR, CLRDTR);
    follow(fRtsControlMask, SETRTS, CLRRTS);
    p.linesSet = true;
}

} // namespace

uint32_t ByteTimeUs(const DCB &dcb)
{
    // A zero speed is counted as 9600 baud.
    const uint32_t baud = dcb.BaudRate ? dcb.BaudRate : 9600;
    // In half bits, so that one and a half stop bits count exactly.
    uint32_t halfBits = 2 * (1 + std::clamp<uint32_t>(dcb.ByteSize, 5, 8));
    if (dcb.Parity != NOPARITY)
        halfBits += 2;
    // Any StopBits value other than the first two counts as two stop bits. For 8E1.5 this gives 18
    // + 2 + 3 = 23 half bits, about 1198 us at 9600 baud.
    halfBits += dcb.StopBits == ONESTOPBIT ? 2 : dcb.StopBits == ONE5STOPBITS ? 3 : 4;
    // Rounded up to whole microseconds.
    return static_cast<uint32_t>((uint64_t(halfBits) * 1000000u / 2 + baud - 1) / baud);
}

void SetSerialFactory(SerialFactory factory) { g_factory = std::move(factory); }

std::string PortDevicePath(const std::string &name)
{
    // Only the single digits 1 to 8 are taken.
    if (name.size() != 4 || name.compare(0, 3, "COM") != 0 || name[3] < '1' || name[3] > '8')
        return {};
    const std::string var = "ELVBASE_" + name;
    if (const char *env = std::getenv(var.c_str()); env && *env)
        return env;
    // The digit drops by one: COM1 becomes /dev/ttyS0.
    return "/dev/ttyS" + std::string(1, char(name[3] - 1));
}

HANDLE CreateFileA(const char *name)
{
    if (!name)
        return INVALID_HANDLE_VALUE;
    std::unique_ptr<ISerialBackend> backend = g_factory ? g_factory(name) : DefaultFactory(name);
    if (!backend)
        return INVALID_HANDLE_VALUE;
    auto *port = new SerialPort;
    // The initial settings are read before the backend is moved into the port.
    port->dcb = backend->Initial();
    port->backend = std::move(backend);
    return port;
}

bool CloseHandle(HANDLE h)
{
    if (!h)
        return false;
    // The results of lowering the lines are not checked; the port is deleted anyway.
    h->backend->ModemLine(CLRDTR);
    h->backend->ModemLine(CLRRTS);
    delete h;
    return true;
}

bool SetupComm(HANDLE h, uint32_t inQueue, uint32_t outQueue)
{
    return h && h->backend->Setup(inQueue, outQueue);
}

bool GetCommState(HANDLE h, DCB *dcb)
{
    if (!h || !dcb)
        return false;
    *dcb = h->dcb;
    return true;
}

bool SetCommState(HANDLE h, const DCB *dcb)
{
    // The backend takes the settings first; when it refuses, the cache and the lines stay as they
    // were.
    if (!h || !dcb || !h->backend->Apply(*dcb))
        return false;
    const uint32_t oldFlags = h->dcb.Flags;
    h->dcb = *dcb;
    FollowModemLines(*h, oldFlags, dcb->Flags);
    return true;
}

bool GetCommTimeouts(HANDLE h, COMMTIMEOUTS *t)
{
    if (!h || !t)
        return false;
    *t = h->timeouts;
    return true;
}

bool SetCommTimeouts(HANDLE h, const COMMTIMEOUTS *t)
{
    if (!h || !t)
        return false;
    // The values are not checked; ReadFile and WriteFile interpret them.
    h->timeouts = *t;
    return true;
}

bool PurgeComm(HANDLE h, uint32_t flags) { return h && h->backend->Purge(flags); }

bool ClearCommError(HANDLE h, uint32_t *errors, COMSTAT *stat)
{
    if (errors)
        *errors = 0;
    if (!h)
        return false;
    const int in = h->backend->InQueue();
    // OutQueue is not asked once InQueue has failed; the counts then show 0 while the result is
    // false.
    const int out = in < 0 ? -1 : h->backend->OutQueue();
    if (stat) {
        stat->cbInQue = in > 0 ? uint32_t(in) : 0;
        stat->cbOutQue = out > 0 ? uint32_t(out) : 0;
    }
    return in >= 0 && out >= 0;
}

int CommInQueue(HANDLE h, int enough)
{
    if (!h)
        return -1;
    const int in = h->backend->InQueueFor(enough);
    if (in < 0 || h->backend->OutQueue() < 0)
        return -1;
    return in;
}

bool WaitCommInput(HANDLE h, uint32_t ms)
{
    if (!h)
        return false;
    // WaitInput returns nothing, so only a missing handle fails.
    h->backend->WaitInput(ms);
    return true;
}

bool EscapeCommFunction(HANDLE h, uint32_t function)
{
    return h && h->backend->ModemLine(function);
}

bool ReadFile(HANDLE h, void *buffer, uint32_t size, uint32_t *read)
{
    if (read)
        *read = 0;
    if (!h || (!buffer && size))
        return false;
    auto *out = static_cast<uint8_t *>(buffer);
    const COMMTIMEOUTS &t = h->timeouts;
    const uint32_t interval = EffectiveInterval(*h);
    // Computed in 64 bits so that it cannot overflow: a multiplier of 10, a size of 5 and a
    // constant of 100 give 150 ms.
    const uint64_t total = uint64_t(t.ReadTotalTimeoutMultiplier) * size + t.ReadTotalTimeoutConstant;
    // As on Windows, interval MAXDWORD with both read totals zero returns what is already waiting.
    const bool immediate = interval == MAXDWORD && total == 0;
    const uint32_t start = GetTickCount();
    uint32_t last = start;
    uint32_t got = 0;
    while (got < size) {
        // Each request is capped at 1 MiB so that its size fits in an int.
        const int n = h->backend->ReadAvailable(out + got, int(std::min<uint32_t>(size - got, 1u << 20)));
        if (n < 0) {
            if (read)
                *read = got;
            // On failure the bytes already taken are still counted in *read.
            return false;
        }
        if (n > 0) {
            got += uint32_t(n);
            last = GetTickCount();
            continue;
        }
        if (immediate)
            break;
        const uint32_t now = GetTickCount();
        // No sleep lasts more than 100 ms, so the limits are checked again regularly.
        uint64_t wait = 100;
        if (total) {
            if (now - start >= total)
                break;
            wait = std::min<uint64_t>(wait, total - (now - start));
        }
        // The interval limit counts only once a first byte has come.
        if (interval && interval != MAXDWORD && got > 0) {
            if (now - last > interval)
                break;
            // The extra millisecond makes the next round see more than interval elapsed and stop.
            wait = std::min<uint64_t>(wait, interval + 1 - (now - last));
        }
        h->backend->WaitInput(uint32_t(std::max<uint64_t>(wait, 1)));
    }
    if (read)
        *read = got;
    return true;
}

bool WriteFile(HANDLE h, const void *data, uint32_t size, uint32_t *written)
{
    if (written)
        *written = 0;
    if (!h || (!data && size))
        return false;
    const COMMTIMEOUTS &t = h->timeouts;
    const uint64_t total = uint64_t(t.WriteTotalTimeoutMultiplier) * size + t.WriteTotalTimeoutConstant;
    const int n = h->backend->Write(static_cast<const uint8_t *>(data), int(size),
                                    uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu)));
    if (n < 0)
        return false;
    if (written)
        *written = uint32_t(n);
    // A short write still reports its count in *written, but returns false.
    return uint32_t(n) == size;
}

} // namespace elv
