#include "Port.h"

#include <QCoreApplication>
#include <algorithm>

#include "Clock.h"
#include "DeviceTypes.h"

namespace elv {

HANDLE ComHandle = INVALID_HANDLE_VALUE;
DCB ComDCB;
COMMTIMEOUTS ComTimeouts;

namespace {
int g_waitDepth = 0;
// A close asked for while an exchange waited (the window closed from the wait's
// message loop): done as soon as the wait is over, so the exchange is not cut
// off under its own feet and the port is still closed as asked.
bool g_closePending = false;
void CloseNow();
struct WaitScope {
    WaitScope() { ++g_waitDepth; }
    ~WaitScope()
    {
        if (--g_waitDepth == 0 && g_closePending)
            CloseNow();
    }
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

// Asked for no particular count, the port counts everything waiting.
int InQueueCount(HANDLE handle) { return std::max(CommInQueue(handle, 0), 0); }

bool ReadWithTimeout(HANDLE handle, uint8_t *buffer, int count, int idleMs, int &got)
{
    got = 0;
    if (count <= 0)
        return true;
    uint32_t silence = GetTickCount();
    while (got < count) {
        const int n = CommInQueue(handle, count - got);
        if (n < 0)
            return false;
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
    int n = CommInQueue(ComHandle, count);
    while (n >= 0 && n < count && GetTickCount() - start <= limit) {
        QCoreApplication::processEvents();
        SleepOnPort(ComHandle);
        n = CommInQueue(ComHandle, count);
    }
    return n >= count;
}

bool PortBusy() { return g_waitDepth > 0; }

bool OpenPort(int index)
{
    if (PortBusy())
        return false;
    ClosePort();
    if (index < 1 || index > 8)
        return false;
    const std::string name = "COM" + std::to_string(index);
    ComHandle = CreateFileA(name.c_str());
    return ComHandle != INVALID_HANDLE_VALUE;
}

void SetUpPort(uint32_t queues, const COMMTIMEOUTS &timeouts)
{
    if (PortBusy())
        return;
    SetupComm(ComHandle, queues, queues);
    GetCommState(ComHandle, &ComDCB);
    SetOpeningLineSettings(ComDCB);
    SetCommState(ComHandle, &ComDCB);
    SetPortTimeouts(timeouts);
    PurgeComm(ComHandle, PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void SetPortTimeouts(const COMMTIMEOUTS &timeouts)
{
    GetCommTimeouts(ComHandle, &ComTimeouts);
    ComTimeouts = timeouts;
    SetCommTimeouts(ComHandle, &ComTimeouts);
}

namespace {
void CloseNow()
{
    g_closePending = false;
    if (ComHandle == INVALID_HANDLE_VALUE)
        return;
    PurgeComm(ComHandle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    CloseHandle(ComHandle);
    ComHandle = INVALID_HANDLE_VALUE;
}
} // namespace

void ClosePort()
{
    if (PortBusy()) {
        g_closePending = ComHandle != INVALID_HANDLE_VALUE;
        return;
    }
    CloseNow();
}

uint32_t Zvn3FamilySpeed(const QString &text)
{
    for (const char *s : kZvn3Speeds)
        if (text == QLatin1String(s))
            return text.toUInt();
    return 0;
}

void SetLineSettings(const QString &deviceType, bool afterPortDialog, const QString &zvn3Speed)
{
    const DeviceTypeInfo *type = FindDeviceType(deviceType);
    if (!type || PortBusy())
        return;
    if (type->kind == DeviceKind::Kkm) {
        ComDCB.BaudRate = 9600;
        if (afterPortDialog)
            ComDCB.Flags = fBinary;
    } else {
        const uint32_t chosen = Zvn3FamilySpeed(zvn3Speed);
        ComDCB.BaudRate = type->baudRate ? uint32_t(type->baudRate) : chosen ? chosen : 9600u;
        ComDCB.Parity = NOPARITY;
    }
    SetCommState(ComHandle, &ComDCB);
    EscapeCommFunction(ComHandle, type->setDtr ? SETDTR : CLRDTR);
}

} // namespace elv
