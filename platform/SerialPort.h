#pragma once
// The Windows serial-port calls the device link is written against, over a
// backend: termios for a real port, a simulated line for tests. Only what the
// device link relies on is carried over; results nobody examines may fail quietly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace elv {

// Line settings. Flags is the DCB flag word (fBinary, fParity, ..., fRtsControl).
struct DCB {
    uint32_t BaudRate = 9600;
    uint32_t Flags = 0x0001;
    uint16_t XonLim = 2048;
    uint16_t XoffLim = 512;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;   // NOPARITY ... SPACEPARITY
    uint8_t StopBits = 0; // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
};

constexpr uint32_t fBinary = 0x0001;
constexpr uint32_t fParity = 0x0002;
constexpr uint32_t fOutxCtsFlow = 0x0004;
constexpr uint32_t fOutxDsrFlow = 0x0008;
constexpr uint32_t fDtrControlMask = 0x0030; // 0: DTR_CONTROL_DISABLE
constexpr uint32_t fTXContinueOnXoff = 0x0080;
constexpr uint32_t fOutX = 0x0100;
constexpr uint32_t fInX = 0x0200;
constexpr uint32_t fRtsControlMask = 0x3000; // 0: RTS_CONTROL_DISABLE
constexpr uint32_t fRtsControlHandshake = 0x2000; // RTS_CONTROL_HANDSHAKE in fRtsControl

constexpr uint8_t NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
constexpr uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

struct COMMTIMEOUTS {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};
constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;

struct COMSTAT {
    uint32_t cbInQue = 0;
    uint32_t cbOutQue = 0;
};

constexpr uint32_t PURGE_TXABORT = 1, PURGE_RXABORT = 2, PURGE_TXCLEAR = 4, PURGE_RXCLEAR = 8;
constexpr uint32_t SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6;

// Microseconds one character takes on the line: start, data, parity and stop bits.
uint32_t ByteTimeUs(const DCB &dcb);

// One open port. The port functions below carry the Windows semantics (time-outs,
// flag word) on top of these primitives.
class ISerialBackend {
public:
    virtual ~ISerialBackend() = default;
    // The settings the port has when opened.
    virtual DCB Initial() = 0;
    virtual bool Setup(uint32_t inQueue, uint32_t outQueue) = 0;
    virtual bool Apply(const DCB &dcb) = 0;
    virtual bool Purge(uint32_t flags) = 0;
    // Bytes waiting to be read; -1 when the port fails.
    virtual int InQueue() = 0;
    // The same where only whether enough are waiting matters: a backend that
    // holds that many already need not ask its driver for more.
    virtual int InQueueFor(int enough)
    {
        (void)enough;
        return InQueue();
    }
    // Bytes written but not yet sent; -1 when the port fails.
    virtual int OutQueue() { return 0; }
    // Takes at most max waiting bytes without waiting; -1 when the port fails.
    virtual int ReadAvailable(uint8_t *buffer, int max) = 0;
    // Returns when input may be waiting or after ms milliseconds.
    virtual void WaitInput(uint32_t ms) = 0;
    // Writes within timeoutMs (0: no limit) and returns when the characters have
    // left the driver; returns the bytes sent, -1 when the port fails. What was
    // not sent when the time is up is discarded.
    virtual int Write(const uint8_t *data, int size, uint32_t timeoutMs) = 0;
    virtual bool ModemLine(uint32_t function) = 0;
};

struct SerialPort; // an open port with its cached settings and time-outs
using HANDLE = SerialPort *;
inline const HANDLE INVALID_HANDLE_VALUE = nullptr;

// How "COM1".."COM8" become backends. The default opens the device file that
// PortDevicePath names; tests install a simulated line. nullptr: port missing or busy.
using SerialFactory = std::function<std::unique_ptr<ISerialBackend>(const std::string &name)>;
void SetSerialFactory(SerialFactory factory); // empty restores the default
// "COMn": $ELVBASE_COMn when set, else /dev/ttyS(n-1); "" for another name.
std::string PortDevicePath(const std::string &name);
// The termios backend on a device file; nullptr when it cannot be opened or
// another program holds it (advisory lock, lock file, exclusive mode).
std::unique_ptr<ISerialBackend> OpenTermiosPort(const std::string &path);

// Opens "COM1".."COM8" (read and write, not shared); INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(const char *name);
// Lowers DTR and RTS and closes, as a serial driver's close does.
bool CloseHandle(HANDLE h);
bool SetupComm(HANDLE h, uint32_t inQueue, uint32_t outQueue);
bool GetCommState(HANDLE h, DCB *dcb);
// DTR and RTS follow the flag word's control modes at the first call after the
// opening and whenever a mode changes: disabled lowers the line, any other mode
// raises it (our own input buffer never fills, so handshake keeps RTS up).
bool SetCommState(HANDLE h, const DCB *dcb);
bool GetCommTimeouts(HANDLE h, COMMTIMEOUTS *t);
bool SetCommTimeouts(HANDLE h, const COMMTIMEOUTS *t);
bool PurgeComm(HANDLE h, uint32_t flags);
// False once the port has failed (a hang-up): the handle stays useless until
// it is closed and the port opened again.
bool ClearCommError(HANDLE h, uint32_t *errors, COMSTAT *stat);
// The input queue as ClearCommError counts it, -1 where that fails; once enough
// bytes are waiting it may leave out what has come since.
int CommInQueue(HANDLE h, int enough);
bool EscapeCommFunction(HANDLE h, uint32_t function);
// Sleeps until input may be waiting or ms have passed; false without a port.
bool WaitCommInput(HANDLE h, uint32_t ms);
// Reads under the port's time-outs; *read may be fewer than size.
bool ReadFile(HANDLE h, void *buffer, uint32_t size, uint32_t *read);
bool WriteFile(HANDLE h, const void *data, uint32_t size, uint32_t *written);

} // namespace elv
