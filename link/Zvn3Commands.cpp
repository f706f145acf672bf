/*
 * Builds ЗВН 3 and ЗВН 200 requests on SendRequest and AddressParityExchange, using the address
 * byte from ZvnAddressByte, and reads the checked replies into FrameBuffer, UchetBuffer or
 * KLBuffer. Each command picks its ExchangeRules: how the echo is handled, how long to wait for
 * it, and how long to wait for the acknowledgement. The Zvn3 functions turn a 1-based number into
 * the 0-based wire index. Zvn200 reads and accounting calls pass the index as given. The record
 * calls of the two families differ in echo handling, the echo wait and the record size.
 */
#include "Zvn3Commands.h"

#include <cstring>

#include "CommandSteps.h"
#include "Frames.h"
#include "Port.h"
#include "Records.h"

namespace elv {
namespace {

enum Command : uint8_t {
    kReadUchet = 1,
    kResetUchet = 2,
    kReadRecord = 3,
    kWriteRecord = 4,
    kKLInfo = 5,
    kKLSale = 6,
    kClearKL = 7,
    kBarcode = 8,
};

constexpr size_t kZvn3RecordSize = sizeof(TZvnProductRecord);
constexpr size_t kZvn200RecordSize = sizeof(TZvn200ProductRecord);

bool Request(uint8_t cmd, const uint8_t *params, size_t count, const ExchangeRules &rules)
{
    return SendRequest(ZvnAddressByte(), cmd, params, count, rules);
}

// An index that WireIndex cannot put into its two bytes ends the call before sending, for example
// n = 0 turned into -1. The reply is the record plus one checksum byte.
bool ReadRecord(long long index, const ExchangeRules &rules, size_t recordSize)
{
    uint8_t idx[2];
    return WireIndex(index, idx) && Request(kReadRecord, idx, 2, rules) &&
           ReadCheckedReply(FrameBuffer, kFrameBufferSize, 0, int(recordSize) + 1,
                            WaitThenRead(200));
}

// The frame is built in place around the record the caller left at byte 4; the
// acknowledgement lands in byte 0.
bool WriteRecord(long long index, EchoKind echo, size_t recordSize)
{
    uint8_t idx[2];
    if (PortBusy() || !WireIndex(index, idx))
        return false;
    // Length byte, command, two index bytes, the record, then one checksum byte over all before
    // it. For a 32-byte record, size is 37 and byte 0 holds 35.
    const size_t size = 4 + recordSize + 1;
    FrameBuffer[0] = uint8_t(3 + recordSize);
    FrameBuffer[1] = kWriteRecord;
    FrameBuffer[2] = idx[0];
    FrameBuffer[3] = idx[1];
    FrameBuffer[size - 1] = Checksum8(FrameBuffer, size - 1);
    // The short wait covers the echo and the longer one the acknowledgement, which ackInto writes
    // over byte 0.
    ExchangeRules rules = MakeRules(echo, WaitThenRead(20), WaitThenRead(250));
    rules.ackInto = FrameBuffer;
    return AddressParityExchange(ZvnAddressByte(), FrameBuffer, size, rules);
}

bool ReadUchet(long long index, EchoKind echo, WaitRule replyWait)
{
    uint8_t params[3] = {0, 0, 1};
    // Here the acknowledgement must arrive within 200, unlike a record read. The reply wait comes
    // from the caller: 2000 for ЗВН 200.
    return WireIndex(index, params) &&
           Request(kReadUchet, params, 3, MakeRules(echo, WaitThenRead(200), MustArrive(200))) &&
           ReadCheckedReply(UchetBuffer, kUchetBufferSize, 0, int(sizeof(TUchetValue)) + 1, replyWait);
}

bool ResetUchet(long long index, EchoKind echo)
{
    uint8_t params[3] = {0, 0, 1};
    // Only the request and its acknowledgement take place; no reply is read.
    return WireIndex(index, params) &&
           Request(kResetUchet, params, 3, MakeRules(echo, WaitThenRead(200), WaitThenRead(200)));
}

// The control-tape commands answer their echo quickly but may think long
// before they acknowledge.
ExchangeRules TapeRules() { return MakeRules(EchoKind::Compared, WaitThenRead(20), MustArrive(500)); }

} // namespace

bool Zvn3ReadRecord(int n)
{
    // n - 1LL is computed in long long, so n = INT_MIN cannot overflow before WireIndex rejects
    // it.
    return ReadRecord(n - 1LL, MakeRules(EchoKind::Compared, WaitThenRead(200), WaitThenRead(200)),
                      kZvn3RecordSize);
}

bool Zvn3WriteRecord(int n) { return WriteRecord(n - 1LL, EchoKind::Compared, kZvn3RecordSize); }

bool Zvn3ReadUchet(int n) { return ReadUchet(n - 1LL, EchoKind::Compared, WaitThenRead(200)); }

bool Zvn3ResetUchet(int n) { return ResetUchet(n - 1LL, EchoKind::Compared); }

bool Zvn3RequestBarcode()
{
    if (PortBusy())
        return false;
    ExchangeRules rules = MakeRules(EchoKind::Consumed, WaitThenRead(20), WaitThenRead(20));
    rules.ackCompared = false;
    // The result of Request is dropped, so after the PortBusy check the call returns true even
    // when the exchange failed.
    Request(kBarcode, nullptr, 0, rules);
    return true;
}

bool Zvn3ReadKLInfo(int k)
{
    // The block number goes on the wire as one byte, so only 1 to 255 pass.
    if (k < 1 || k > 0xFF)
        return false;
    const uint8_t block = uint8_t(k);
    return Request(kKLInfo, &block, 1, TapeRules()) &&
           ReadCheckedReply(KLBuffer, kKLBufferSize, 0, int(sizeof(TKLBlockInfo)) + 1, MustArrive(150));
}

bool Zvn3ReadKLRecord(int s, int k, uint16_t &code, QString &quantity)
{
    if (k < 1 || k > 0xFF || s < 1 || s > 0xFFFF)
        return false;
    // Block, then the sale number low byte and high byte, then 1. Sale 300 of block 2 sends 02 2C
    // 01 01.
    const uint8_t params[4] = {uint8_t(k), uint8_t(s & 0xFF), uint8_t(s >> 8), 1};
    if (!Request(kKLSale, params, 4, TapeRules()) ||
        !ReadCheckedReply(KLBuffer, kKLBufferSize, 0, int(sizeof(TKLSaleRecord)) + 1, MustArrive(150)))
        return false;
    // Copied out of KLBuffer into a local, so the fields are read from a properly aligned object.
    // code and quantity are set only after the checked reply.
    TKLSaleRecord sale;
    std::memcpy(&sale, KLBuffer, sizeof sale);
    code = KLSaleCode(sale);
    quantity = KLSaleQuantity(sale);
    return true;
}

// Only the acknowledgement is awaited, which TapeRules lets take up to 500.
bool Zvn3ClearKL() { return Request(kClearKL, nullptr, 0, TapeRules()); }

bool Zvn200ReadRecord(int index)
{
    // ЗВН 200 uses the loop echo with a short echo wait, and the index goes through unchanged as
    // 0-based.
    return ReadRecord(index, MakeRules(EchoKind::Loop, WaitThenRead(20), WaitThenRead(200)),
                      kZvn200RecordSize);
}

bool Zvn200WriteRecord(int n) { return WriteRecord(n - 1LL, EchoKind::Loop, kZvn200RecordSize); }

bool Zvn200ReadUchet(int index) { return ReadUchet(index, EchoKind::Loop, WaitThenRead(2000)); }

bool Zvn200ResetUchet(int index) { return ResetUchet(index, EchoKind::Loop); }

} // namespace elv
