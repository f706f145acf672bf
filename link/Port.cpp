#include "Port.h"

#include <QCoreApplication>
#include <algorithm>

#include "Clock.h"

namespace elv {

HANDLE ComHandle = INVALID_HANDLE_VALUE;
DCB ComDCB;
COMMTIMEOUTS ComTimeouts;

namespace {
int g_waitDepth = 0;
struct WaitScope {
    WaitScope() { ++g_waitDepth; }
    ~WaitScope() { --g_waitDepth; }
};
// A wait that spins is scheduled like any busy process: on a loaded machine it
// gets the processor back only after the others' time slices, tens of
// milliseconds after the device's bytes came. Asleep on the port it is woken
// as they arrive. One millisecond at most, so that the limits are still looked at.
void SleepOnPort(HANDLE handle) { WaitCommInput(handle, 1); }

} // namespace

void SetOpeningLineSettings(DCB &dcb)
{
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonLim = 1;
    dcb.XoffLim = 1;
    dcb.Flags = kOpeningFlags;
}

int InQueueCount(HANDLE handle)
{
    uint32_t errors = 0;
    COMSTAT stat;
    if (!ClearCommError(handle, &errors, &stat))
        return 0;
    return int(std::min<uint32_t>(stat.cbInQue, 0x7FFFFFFF));
}

bool ReadWithTimeout(HANDLE handle, uint8_t *buffer, int count, int idleMs, int &got)
{
    got = 0;
    if (count <= 0)
        return true;
    uint32_t silence = GetTickCount();
    while (got < count) {
        const int n = InQueueCount(handle);
        if (n > 0) {
            uint32_t read = 0;
            ReadFile(handle, buffer + got, uint32_t(std::min(n, count - got)), &read);
            if (read > 0) {
                got += int(read);
                silence = GetTickCount();
                continue;
            }
        }
        // A port that reports bytes but yields none counts as silent.
        if (GetTickCount() - silence > uint32_t(std::max(idleMs, 0)))
            return false;
        SleepOnPort(handle);
    }
    return true;
}

void PortDelay(int ms)
{
    const uint32_t start = GetTickCount();
    const uint32_t limit = uint32_t(std::max(ms, 0)) + 1;
    while (GetTickCount() - start <= limit) {
    }
}

bool WaitForBytes(int count, int ms)
{
    const uint32_t start = GetTickCount();
    const uint32_t limit = uint32_t(std::max(ms, 0));
    const WaitScope scope;
    int n = InQueueCount(ComHandle);
    while (GetTickCount() - start <= limit && n < count) {
        QCoreApplication::processEvents();
        SleepOnPort(ComHandle);
        n = InQueueCount(ComHandle);
    }
    return n >= count;
}

bool PortBusy() { return g_waitDepth > 0; }

} // namespace elv
