/*
 * Runs the serial exchanges of every device over the shared port handle. The address-parity
 * exchange sends an address byte with mark parity and checks its echo, then switches to space
 * parity for the frame and reads a one-byte acknowledgement. ЗВН 1.5 and the cash-register lock
 * use their own fixed frames instead. Device addresses and the three buffers are globals: they are
 * set elsewhere, read here, and hold replies for callers. Each exchange first clears both port
 * queues and refuses while PortBusy reports a wait in progress.
 */
#include "Frames.h"

#include <algorithm>

#include "Port.h"
#include "Records.h"

namespace elv {

uint32_t ZvnAddress = 0;
uint16_t KkmAddress16 = 0;
uint8_t KkmAddress8 = 1;
uint8_t FrameBuffer[kFrameBufferSize];
uint8_t UchetBuffer[kUchetBufferSize];
uint8_t KLBuffer[kKLBufferSize];

uint8_t Checksum8(const uint8_t *data, size_t size)
{
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    // For example, bytes 01h and 02h sum to 3 and give FCh; a sum of 300 (12Ch) keeps its low byte
    // 2Ch and gives D3h.
    return uint8_t(0xFF - (sum & 0xFF));
}

uint16_t Checksum16(const uint8_t *data, size_t size)
{
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    return uint16_t(0xFFFF - (sum & 0xFFFF));
}

void SetDeviceAddresses(const QString &deviceNumber, const QString &kkmNumber)
{
    ZvnAddress = NumberToBcd(deviceNumber);
    KkmAddress16 = NumberToBcd(kkmNumber.mid(4, 4));
    KkmAddress8 = uint8_t(KkmAddress16 & 0xFF);
}

namespace {

bool SetParity(uint8_t parity)
{
    ComDCB.Parity = parity;
    return SetCommState(ComHandle, &ComDCB);
}

bool ReadBytes(uint8_t *into, int count, WaitRule rule)
{
    // Idle mode restarts its limit at every arriving byte. WaitThenRead still reads after a wait
    // that timed out, so bytes that came late can still make it succeed.
    if (rule.mode == WaitRule::Mode::Idle) {
        int got = 0;
        return ReadWithTimeout(ComHandle, into, count, rule.ms, got);
    }
    const bool arrived = WaitForBytes(count, rule.ms);
    if (rule.mode == WaitRule::Mode::MustArrive && !arrived)
        return false;
    uint32_t got = 0;
    ReadFile(ComHandle, into, uint32_t(count), &got);
    return got == uint32_t(count);
}

bool WriteAll(const uint8_t *data, size_t size)
{
    uint32_t written = 0;
    return WriteFile(ComHandle, data, uint32_t(size), &written) && written == size;
}

bool EchoLoop(uint8_t address)
{
    uint8_t echo = 0;
    for (int resends = 0;; ++resends) {
        // The address is re-sent on each pass. A 00h echo asks for another pass; any other echo
        // ends the loop and must equal the address. At most 33 sends are made (resends 0 through
        // 32).
        if (resends > kZvn200EchoResends || !WriteAll(&address, 1))
            return false;
        if (!ReadBytes(&echo, 1, MustArrive(20)))
            return false;
        if (echo != 0)
            return echo == address;
    }
}

} // namespace

bool SendAddressByte(uint8_t address, const ExchangeRules &rules)
{
    // Parity is switched before the address byte, so that byte goes out with mark parity.
    SetParity(MARKPARITY);
    if (rules.echo == EchoKind::Loop)
        return EchoLoop(address);
    if (!WriteAll(&address, 1))
        return false;
    uint8_t echo = 0;
    switch (rules.echo) {
    case EchoKind::Compared:
        return ReadBytes(&echo, 1, rules.echoWait) && echo == address;
    case EchoKind::Present:
        return ReadBytes(&echo, 1, IdleLimit(500));
    case EchoKind::Consumed:
        // Consumed goes on whether or not the echo byte came.
        ReadBytes(&echo, 1, WaitThenRead(20));
        return true;
    case EchoKind::Loop:
        break;
    }
    return false;
}

bool SetSpaceParity() { return SetParity(SPACEPARITY); }

bool WriteFrame(const uint8_t *data, size_t size, bool byteByByte)
{
    if (!byteByByte)
        return WriteAll(data, size);
    for (size_t i = 0; i < size; ++i)
        if (!WriteAll(data + i, 1))
            return false;
    return true;
}

bool ReadAcknowledgement(uint8_t checksum, const ExchangeRules &rules)
{
    uint8_t local = 0;
    uint8_t *into = rules.ackInto ? rules.ackInto : &local;
    const bool read = ReadBytes(into, 1, rules.ackWait);
    // With ackCompared false, the byte is still read (into ackInto if given), but the result is
    // true even when nothing arrived.
    if (!rules.ackCompared)
        return true;
    return read && *into == checksum;
}

bool ReadReply(uint8_t *buffer, size_t bufferSize, size_t offset, int count, WaitRule rule)
{
    // offset is checked first, so bufferSize - offset cannot wrap and offset + count stays within
    // the buffer.
    if (count < 0 || offset > bufferSize || size_t(count) > bufferSize - offset)
        return false;
    return ReadBytes(buffer + offset, count, rule);
}

bool AddressParityExchange(uint8_t address, const uint8_t *frame, size_t size,
                           const ExchangeRules &rules)
{
    if (PortBusy() || size < 2)
        return false;
    // Clearing the queues stops leftover bytes from an earlier exchange being taken as this echo
    // or acknowledgement.
    PurgeComm(ComHandle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    const uint8_t checksum = frame[size - 1];
    if (!SendAddressByte(address, rules))
        return false;
    // A negative pause, the default, skips the delay.
    if (rules.pauseAfterEchoMs >= 0)
        PortDelay(rules.pauseAfterEchoMs);
    SetSpaceParity();
    if (!WriteFrame(frame, size, rules.frameByteByByte))
        return false;
    return ReadAcknowledgement(checksum, rules);
}

size_t BuildFrame(uint8_t cmd, const uint8_t *params, size_t paramCount, uint8_t *out,
                  size_t outSize)
{
    const size_t length = paramCount + 1; // command and parameters
    // The length byte counts the command and the parameters only. For example, 2 parameters give
    // length 3 and a 5-byte frame: 03, cmd, p0, p1, then the checksum over the first four.
    if (length > 255 || outSize < length + 2)
        return 0;
    out[0] = uint8_t(length);
    out[1] = cmd;
    if (paramCount)
        std::copy(params, params + paramCount, out + 2);
    out[length + 1] = Checksum8(out, length + 1);
    return length + 2;
}

bool Zvn15SendFrame(uint8_t cmd, uint16_t b, uint16_t c)
{
    if (PortBusy())
        return false;
    PurgeComm(ComHandle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    // The address high byte follows F1h and the low byte follows F2h. B and C go low byte first,
    // and the checksum covers only the bytes from cmd through C (bytes 4-8).
    uint8_t frame[10] = {0xF1,         uint8_t(ZvnAddress >> 8), 0xF2,          uint8_t(ZvnAddress),
                         cmd,          uint8_t(b),               uint8_t(b >> 8), uint8_t(c),
                         uint8_t(c >> 8), 0};
    frame[9] = Checksum8(frame + 4, 5);
    if (!WriteAll(frame, sizeof frame))
        return false;
    uint8_t ack = 0;
    // The device acknowledges with the frame's checksum within 100 ms.
    return ReadBytes(&ack, 1, MustArrive(100)) && ack == frame[9];
}

bool Zvn15Command(uint8_t cmd, uint16_t b, uint16_t c)
{
    // Each attempt clears the queues again and re-sends the whole frame.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (Zvn15SendFrame(cmd, b, c))
            return true;
    return false;
}

bool Zvn20SendFrame(uint8_t cmd, uint16_t b, int n, const uint8_t *data)
{
    // The length byte N + 3 must hold: at most 252 data bytes.
    if (n < 0 || n > 252 || (n > 0 && !data))
        return false;
    // B takes two bytes and the data follow. With n = 252 the length byte is 255 and the frame is
    // 257 bytes.
    uint8_t params[2 + 252];
    params[0] = uint8_t(b);
    params[1] = uint8_t(b >> 8);
    std::copy(data, data + n, params + 2);
    uint8_t frame[257];
    const size_t size = BuildFrame(cmd, params, size_t(n) + 2, frame, sizeof frame);
    ExchangeRules rules;
    rules.echo = EchoKind::Present;
    rules.ackWait = IdleLimit(500);
    return AddressParityExchange(ZvnAddressByte(), frame, size, rules);
}

bool Zvn20Command(uint8_t cmd, uint16_t b, int n, const uint8_t *data)
{
    return Zvn20SendFrame(cmd, b, n, data);
}

bool KkmLockFrame(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    if (PortBusy())
        return false;
    PurgeComm(ComHandle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    // Pauses of 1, 6 and 8 ms pace the lead-in, the body and the answer. The answer is read at
    // once, with no wait, so it must already have come by the end of the last pause.
    PortDelay(1);
    const uint8_t lead[6] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
    WriteAll(lead, sizeof lead);
    PortDelay(6);
    // The first byte is a + 8 and the address goes low byte first. The checksum covers the first
    // six bytes.
    uint8_t body[7] = {uint8_t(a + 8), b, c, d, uint8_t(KkmAddress16), uint8_t(KkmAddress16 >> 8), 0};
    body[6] = Checksum8(body, 6);
    WriteAll(body, sizeof body);
    PortDelay(8);
    uint8_t answer = 0;
    uint32_t got = 0;
    ReadFile(ComHandle, &answer, 1, &got);
    return got == 1 && answer == body[6];
}

} // namespace elv
