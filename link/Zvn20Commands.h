#pragma once
// Commands of ЗВН 2.0: records, accounting, the last bar code, and the lock of
// the cash register attached to the device. Each returns true when the device
// did it and its reply is right; the reply stays in FrameBuffer or UchetBuffer.
#include <cstdint>

namespace elv {

// Record by 0-based index: status, TZvn20ProductRecord, Checksum16 in
// FrameBuffer 0-26. After a failure byte 0 still holds the status read, 2 for
// damaged device data.
bool Zvn20ReadRecord(int index);
// Writes the TZvn20ProductRecord the caller put into FrameBuffer 0-23; the
// status reply lands in FrameBuffer 0-2.
bool Zvn20WriteRecord(int index);
// Accounting of one record: status, TUchetValue, Checksum16 in UchetBuffer 0-6.
bool Zvn20ReadUchet(int index);
// Resets the accounting of one record; the status reply lands in UchetBuffer 0-2.
bool Zvn20ResetUchet(int index);
bool Zvn20KkmLock();
bool Zvn20KkmUnlock();
// Asks for the last scanned bar code; the caller reads the TShkReply16 itself.
bool Zvn20ShkRequest();

} // namespace elv
