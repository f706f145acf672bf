#pragma once
// The one serial port of the program and the primitives every device command
// rests on.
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
// callers (device jobs, the bar-code poll) test it before they start.
bool PortBusy();

} // namespace elv
