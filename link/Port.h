#pragma once
// The one serial port of the program and the primitives every device command
// rests on.
//
// Where the time-outs live:
// - the command's wait: each command says how long it waits for its echo,
//   acknowledgement and reply (WaitRule in Frames.h, given by the command files);
//   WaitForBytes and ReadWithTimeout carry them out, PortDelay the fixed pauses;
// - the port's time-outs: kPortTimeouts below, set on every opening by
//   SetPortTimeouts; they bound a plain ReadFile (interval, 3 ms a byte plus 20)
//   and a WriteFile, which returns once its characters have left the driver;
// - the interval rule: ReadFile's interval counts from the last byte received
//   and is never shorter than two characters at the current speed
//   (platform/SerialPort.cpp).
#include <QString>
#include <cstdint>

#include "SerialPort.h"

namespace elv {

extern HANDLE ComHandle;          // INVALID_HANDLE_VALUE while no port is open
extern DCB ComDCB;                // the line settings the protocol changes field by field
extern COMMTIMEOUTS ComTimeouts;

// Line settings of every opening, with the flag word 2081h (binary, continue on
// XOFF, RTS handshake).
constexpr uint32_t kOpeningFlags = fBinary | fTXContinueOnXoff | fRtsControlHandshake;
void SetOpeningLineSettings(DCB &dcb);

// The time-outs of every opening: interval 1, read 3 x n + 20, write 3 x n + 20.
constexpr COMMTIMEOUTS kPortTimeouts = {1, 3, 20, 3, 20};

// The set-up of the port from plain values; the port dialog's methods call them
// with its choice.
// Opens "COM<index>" (1 to 8) into ComHandle, closing what was open first; index
// 0 opens none. False when the port cannot be had.
bool OpenPort(int index);
// On the open port: queues, the opening line settings, the time-outs, both
// queues cleared.
void SetUpPort(uint32_t queues, const COMMTIMEOUTS &timeouts);
void SetPortTimeouts(const COMMTIMEOUTS &timeouts);
// Aborts and clears both directions, then closes.
void ClosePort();
// The speeds of the ЗВН 3 family, as the port dialog lists them.
inline constexpr const char *kZvn3Speeds[] = {"9600", "19200", "38400", "57600", "115200"};
// The speed of the ЗВН 3 family from its text; 0 for a text that is not exactly
// one of the list.
uint32_t Zvn3FamilySpeed(const QString &text);
// The line settings of a device type (nothing for a text that is none);
// afterPortDialog selects the cash register's flag word of the dialog column,
// zvn3Speed the speed of the ЗВН 3 family (9600 for a text not in the list).
void SetLineSettings(const QString &deviceType, bool afterPortDialog, const QString &zvn3Speed);

// Bytes waiting in the input queue (clears a pending line error); 0 without a port.
int InQueueCount(HANDLE handle);
// Reads Count bytes, failing only after a silence of more than IdleMs; no messages.
bool ReadWithTimeout(HANDLE handle, uint8_t *buffer, int count, int idleMs, int &got);
// Busy-waits until the tick counter has moved by more than Ms + 1.
void PortDelay(int ms);
// Waits until Count bytes wait on ComHandle or Ms have passed, running the message
// loop meanwhile; reads nothing.
bool WaitForBytes(int count, int ms);

// True while a wait of an exchange runs the message loop: whatever a handler
// starts meanwhile must not use the port. The frame routines refuse then, and
// so do the port set-up functions (no new speed, parity or port under a running
// exchange); callers (device jobs, the bar-code poll) test it before they start.
bool PortBusy();

} // namespace elv
