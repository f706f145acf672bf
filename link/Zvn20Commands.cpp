/*
 * Sends ЗВН 2.0 record, accounting, lock and bar-code commands through Zvn20Command, then reads
 * each reply back with ReadReply under an idle limit. Reads expect a status byte, then the
 * payload, then a Checksum16. Writes and resets expect a 3-byte status whose first byte is 1.
 */
#include "Zvn20Commands.h"

#include "Frames.h"
#include "Records.h"

namespace elv {

namespace {

enum : uint8_t {
    kReadUchet = 1,
    kResetUchet = 2,
    kReadRecord = 3,
    kWriteRecord = 4,
    kShk = 5,
    kLock = 6,
    kUnlock = 7,
};

constexpr int kRecordBytes = int(sizeof(TZvn20ProductRecord));

// Indexes go on the wire as uint16_t, so only 0 to 65535 pass; any other index is refused before
// anything is sent.
bool RecordIndex(int index) { return index >= 0 && index <= 0xFFFF; }

// The status reply of a write or reset: 3 bytes, the first 1.
bool StatusReply(uint8_t *buffer, size_t size, int idleMs)
{
    // The read and the status value must both pass; a status other than 1 gives false and leaves
    // the bytes read in buffer.
    return ReadReply(buffer, size, 0, 3, IdleLimit(idleMs)) && buffer[0] == 1;
}

} // namespace

bool Zvn20ReadRecord(int index)
{
    if (!RecordIndex(index) || !Zvn20Command(kReadRecord, uint16_t(index), 0, nullptr))
        return false;
    const int size = kRecordBytes + 3;
    // Checksum16Follows is given size - 2, the status byte plus the record; the status must also
    // be 1.
    return ReadReply(FrameBuffer, kFrameBufferSize, 0, size, IdleLimit(150)) &&
           FrameBuffer[0] == 1 && Checksum16Follows(FrameBuffer, size_t(size - 2));
}

bool Zvn20WriteRecord(int index)
{
    // The record is sent straight from FrameBuffer, and the status reply then overwrites its first
    // three bytes.
    if (!RecordIndex(index) || !Zvn20Command(kWriteRecord, uint16_t(index), kRecordBytes, FrameBuffer))
        return false;
    return StatusReply(FrameBuffer, kFrameBufferSize, 500);
}

bool Zvn20ReadUchet(int index)
{
    if (!RecordIndex(index) || !Zvn20Command(kReadUchet, uint16_t(index), 0, nullptr))
        return false;
    // A 7-byte reply: Checksum16Follows gets the first 5 bytes, the status and the 4-byte value.
    // The status value itself is not compared here.
    return ReadReply(UchetBuffer, kUchetBufferSize, 0, 7, IdleLimit(200)) &&
           Checksum16Follows(UchetBuffer, size_t(5));
}

bool Zvn20ResetUchet(int index)
{
    if (!RecordIndex(index) || !Zvn20Command(kResetUchet, uint16_t(index), 0, nullptr))
        return false;
    return StatusReply(UchetBuffer, kUchetBufferSize, 100);
}

// No reply is read by this call or by the two below it; the result is Zvn20Command's alone.
bool Zvn20KkmLock() { return Zvn20Command(kLock, 0, 0, nullptr); }

bool Zvn20KkmUnlock() { return Zvn20Command(kUnlock, 0, 0, nullptr); }

bool Zvn20ShkRequest() { return Zvn20Command(kShk, 0, 0, nullptr); }

} // namespace elv
