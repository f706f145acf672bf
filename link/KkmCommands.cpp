#include "KkmCommands.h"

#include <cstring>

#include "CommandSteps.h"
#include "Frames.h"
#include "Port.h"
#include "Records.h"

namespace elv {
namespace {

enum Command : uint8_t {
    kWriteRecord = 1,
    kReadRecord = 2,
    kWriteUchet = 3,
    kReadUchet = 4,
    kReadMemory = 6,
};

constexpr int kUchetSize = int(sizeof(TUchetValue));
constexpr int kBarcodeSize = 12;
constexpr uint16_t kBarcodeAddress = 0x2AD9; // where the register keeps the last bar code

ExchangeRules Rules(int echoMs, int ackMs, bool byteByByte)
{
    ExchangeRules rules = MakeRules(EchoKind::Compared, MustArrive(echoMs), MustArrive(ackMs));
    rules.frameByteByByte = byteByByte;
    return rules;
}

bool Request(uint8_t cmd, const uint8_t *params, size_t count, const ExchangeRules &rules)
{
    return SendRequest(KkmAddressByte(), cmd, params, count, rules);
}

// The reply: the leading byte, size data bytes, the checksum over both. The data
// end up at FrameBuffer 0, whatever arrived, as the callers expect.
bool ReadData(int size)
{
    const bool ok = ReadCheckedReply(FrameBuffer, kFrameBufferSize, 0, size + 2, MustArrive(500));
    std::memmove(FrameBuffer, FrameBuffer + 1, size_t(size));
    return ok;
}

} // namespace

bool KkmReadRecord(int index)
{
    uint8_t idx[2];
    return WireIndex(index, idx) && Request(kReadRecord, idx, 2, Rules(500, 1500, false)) &&
           ReadData(int(sizeof(TKkmProductRecord)));
}

bool KkmWriteRecord(int index)
{
    constexpr size_t kRecord = sizeof(TKkmProductRecord);
    uint8_t frame[4 + kRecord + 1];
    if (PortBusy() || !WireIndex(index, frame + 2))
        return false;
    frame[0] = uint8_t(3 + kRecord);
    frame[1] = kWriteRecord;
    std::memcpy(frame + 4, FrameBuffer, kRecord);
    frame[sizeof frame - 1] = Checksum8(frame, sizeof frame - 1);

    PurgeComm(ComHandle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    const ExchangeRules rules = Rules(500, 500, true);
    if (!SendAddressByte(KkmAddressByte(), rules))
        return false;
    // The register needs its pauses: after the echo, and between the header and
    // the record, which it takes one byte at a time.
    PortDelay(5);
    SetSpaceParity();
    if (!WriteFrame(frame, 4, false))
        return false;
    PortDelay(5);
    if (!WriteFrame(frame + 4, kRecord + 1, true))
        return false;
    return ReadAcknowledgement(frame[sizeof frame - 1], rules);
}

bool KkmReadUchet(int index)
{
    uint8_t params[3] = {0, 0, uint8_t(kUchetSize)};
    return WireIndex(index, params) && Request(kReadUchet, params, 3, Rules(500, 500, true)) &&
           ReadData(kUchetSize);
}

bool KkmResetUchet(int index)
{
    uint8_t params[7] = {0, 0, uint8_t(kUchetSize), 0, 0, 0, 0};
    return WireIndex(index, params) && Request(kWriteUchet, params, 7, Rules(500, 500, true));
}

bool KkmReadLastBarcode()
{
    const uint8_t params[3] = {uint8_t(kBarcodeAddress & 0xFF), uint8_t(kBarcodeAddress >> 8),
                               uint8_t(kBarcodeSize)};
    return Request(kReadMemory, params, 3, Rules(50, 100, false)) && ReadData(kBarcodeSize);
}

} // namespace elv
