#include "Zvn15Commands.h"

#include "Frames.h"
#include "Port.h"

namespace elv {

namespace {

enum : uint8_t { kReadUchet = 1, kResetUchet = 2, kReadPage = 3, kWritePage = 4, kShk = 5 };

constexpr int kPageBytes = 128;
constexpr int kPageReply = kPageBytes + 3; // status, page, Checksum16


// The page's first record index must fit the 16-bit field of the frame.
bool PageIndex(int page, uint16_t &index)
{
    if (page < 0 || page > 0xFFFF / 4)
        return false;
    index = uint16_t(4 * page);
    return true;
}

// count records from index: both in the frame's 16-bit fields, and the reply of
// 4 bytes a record in UchetBuffer.
bool UchetRange(int index, int count)
{
    return index >= 0 && index <= 0xFFFF && count >= 1 &&
           size_t(count) <= (kUchetBufferSize - 3) / 4;
}

void ClearQueues() { PurgeComm(ComHandle, PURGE_TXCLEAR | PURGE_RXCLEAR); }

bool PlainRead(uint8_t *into, uint32_t count)
{
    uint32_t got = 0;
    ReadFile(ComHandle, into, count, &got);
    return got == count;
}

} // namespace

bool Zvn15ReadPage(int page)
{
    uint16_t index = 0;
    if (PortBusy() || !PageIndex(page, index))
        return false;
    ClearQueues();
    if (!Zvn15Command(kReadPage, index, 0))
        return false;
    if (!WaitForBytes(kPageReply, 300))
        return false;
    // One byte more than the reply is asked for, so that a longer reply shows.
    uint32_t got = 0;
    ReadFile(ComHandle, FrameBuffer, uint32_t(kFrameBufferSize), &got);
    return got == uint32_t(kPageReply) &&
           Checksum16Follows(FrameBuffer, kPageBytes + 1);
}

bool Zvn15WritePage(int page)
{
    uint16_t index = 0;
    if (PortBusy() || !PageIndex(page, index))
        return false;
    ClearQueues();
    const uint16_t sum = Checksum16(FrameBuffer, kPageBytes);
    FrameBuffer[kPageBytes] = uint8_t(sum);
    FrameBuffer[kPageBytes + 1] = uint8_t(sum >> 8);
    if (!Zvn15Command(kWritePage, index, 0))
        return false;
    PortDelay(10);
    ClearQueues();
    if (!WriteFrame(FrameBuffer, kPageBytes + 2, true))
        return false;
    return ReadReply(FrameBuffer, kFrameBufferSize, 0, 3, WaitThenRead(300)) && FrameBuffer[0] == 1;
}

bool Zvn15ReadUchet(int index, int count)
{
    if (PortBusy() || !UchetRange(index, count))
        return false;
    ClearQueues();
    if (!Zvn15Command(kReadUchet, uint16_t(index), uint16_t(count)))
        return false;
    const int size = 4 * count + 3;
    return ReadReply(UchetBuffer, kUchetBufferSize, 0, size, WaitThenRead(200)) &&
           Checksum16Follows(UchetBuffer, size_t(size - 2));
}

bool Zvn15ResetUchet(int index, int count)
{
    if (!UchetRange(index, count) || !Zvn15Command(kResetUchet, uint16_t(index), uint16_t(count)))
        return false;
    // No wait for the reply: the port's read time-outs bound it.
    PortDelay(1);
    return PlainRead(UchetBuffer, 3) && UchetBuffer[0] == 1;
}

bool Zvn15ShkRequest() { return Zvn15Command(kShk, 0, 0); }

bool KkmLock() { return KkmLockFrame(2, 6, 0, 0); }

bool KkmUnlock() { return KkmLockFrame(2, 6, 1, 0); }

} // namespace elv
