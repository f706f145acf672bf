#pragma once
// Device addresses, the exchange buffers, the checksums and the three frames:
// the address-parity exchange, the ЗВН 1.5 marker frame and the cash register's
// lock frame.
#include <cstddef>
#include <cstdint>

#include <QString>

namespace elv {

extern uint32_t ZvnAddress;  // BCD device number, low 16 bits used
extern uint16_t KkmAddress16; // BCD digits 5-8 of the cash-register number
extern uint8_t KkmAddress8;   // BCD digits 7-8, initially 1

constexpr size_t kFrameBufferSize = 132;
constexpr size_t kUchetBufferSize = 8196;
constexpr size_t kKLBufferSize = 8;
extern uint8_t FrameBuffer[kFrameBufferSize];
extern uint8_t UchetBuffer[kUchetBufferSize];
extern uint8_t KLBuffer[kKLBufferSize];

// FFh minus the 8-bit sum; FFFFh minus the 16-bit sum (sent low byte first).
uint8_t Checksum8(const uint8_t *data, size_t size);
uint16_t Checksum16(const uint8_t *data, size_t size);
// True when the two bytes after the first size bytes are their Checksum16, low byte first.
inline bool Checksum16Follows(const uint8_t *data, size_t size)
{
    return uint16_t(data[size] | (data[size + 1] << 8)) == Checksum16(data, size);
}

// The address bytes of the address-parity frame.
inline uint8_t ZvnAddressByte() { return uint8_t(ZvnAddress & 0xFF); }
inline uint8_t KkmAddressByte() { return uint8_t(255 - KkmAddress8); }
// Sets the three addresses from the padded device number (4 digits) and
// cash-register number (8 digits), as the number check does.
void SetDeviceAddresses(const QString &deviceNumber, const QString &kkmNumber);

// How a step waits for its bytes. WaitThenRead: wait up to ms, then a plain read
// whatever the wait gave; MustArrive: fail at once when they do not come within
// ms; Idle: read with an inactivity limit of ms (ReadWithTimeout).
struct WaitRule {
    enum class Mode { WaitThenRead, MustArrive, Idle };
    int ms;
    Mode mode;
};
inline WaitRule WaitThenRead(int ms) { return {ms, WaitRule::Mode::WaitThenRead}; }
inline WaitRule MustArrive(int ms) { return {ms, WaitRule::Mode::MustArrive}; }
inline WaitRule IdleLimit(int ms) { return {ms, WaitRule::Mode::Idle}; }

// The four echoes of the address byte.
enum class EchoKind {
    Compared, // 1 byte by echoWait; it must equal the address byte
    Loop,     // ЗВН 200: 1 byte within 20 ms; 00h: the address byte again
    Present,  // ЗВН 2.0: 1 byte within an idle limit of 500 ms, not compared
    Consumed, // bar-code request: wait 20 ms, read 1, not looked at
};

// A ЗВН 200 that keeps echoing 00h (one addressed as 00 does) would hold the
// echo loop for ever; after this many re-sent address bytes the command fails.
constexpr int kZvn200EchoResends = 32;

struct ExchangeRules {
    EchoKind echo = EchoKind::Compared;
    WaitRule echoWait = WaitThenRead(200);
    WaitRule ackWait = WaitThenRead(200);
    bool ackCompared = true;    // the bar-code request reads it without looking
    bool frameByteByByte = false;
    int pauseAfterEchoMs = -1;  // PortDelay before space parity (cash-register write)
    uint8_t *ackInto = nullptr; // where the acknowledgement is read to (a local by default)
};

// The steps of the address-parity exchange, for commands that pace their frame
// themselves: mark parity, the address byte and its echo; then space parity.
bool SendAddressByte(uint8_t address, const ExchangeRules &rules);
bool SetSpaceParity();
// One write of size bytes, or one write per byte.
bool WriteFrame(const uint8_t *data, size_t size, bool byteByByte);
// The acknowledgement: 1 byte by the rule, equal to the checksum when compared.
bool ReadAcknowledgement(uint8_t checksum, const ExchangeRules &rules);
// Waits by the rule for count bytes and reads them into buffer + offset; never
// past bufferSize. True when all count bytes were read.
bool ReadReply(uint8_t *buffer, size_t bufferSize, size_t offset, int count, WaitRule rule);

// The whole exchange up to the acknowledgement: clear both queues, the address
// byte with its echo, the frame (length byte to checksum) with space parity, the
// acknowledgement. The frame's last byte is its checksum.
bool AddressParityExchange(uint8_t address, const uint8_t *frame, size_t size,
                           const ExchangeRules &rules);

// Builds L, Cmd, params, data, Checksum8 into out (room for size + 2); returns the
// frame length, 0 when it would not fit in a length byte or in out.
size_t BuildFrame(uint8_t cmd, const uint8_t *params, size_t paramCount, uint8_t *out,
                  size_t outSize);

// ЗВН 1.5/1.5в marker frame F1 hi F2 lo Cmd B C Checksum8; true when acknowledged.
bool Zvn15SendFrame(uint8_t cmd, uint16_t b, uint16_t c);
// Up to five marker frames until one is acknowledged.
bool Zvn15Command(uint8_t cmd, uint16_t b, uint16_t c);
// ЗВН 2.0 exchange: length N + 3, Cmd, B (low byte first), N data bytes, Checksum8.
bool Zvn20SendFrame(uint8_t cmd, uint16_t b, int n, const uint8_t *data);
bool Zvn20Command(uint8_t cmd, uint16_t b, int n, const uint8_t *data);
// Six F0h, then A + 8, B, C, D, KkmAddress16 low and high, Checksum8; true when
// the answer byte equals that checksum.
bool KkmLockFrame(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

} // namespace elv
