#pragma once
// Commands of ЗВН 1.5 and ЗВН 1.5в: pages of four records, accounting, the last
// bar code, and the lock of the cash register attached to the device. Each
// returns true when the device did it and its reply is right; the reply stays in
// FrameBuffer or UchetBuffer.
#include <cstdint>

namespace elv {

// Page p (records 4p + 1 to 4p + 4): status, TZvn15Page, Checksum16 in
// FrameBuffer 0-130.
bool Zvn15ReadPage(int page);
// Writes the TZvn15Page the caller put into FrameBuffer 0-127; the status reply
// lands in FrameBuffer 0-2.
bool Zvn15WritePage(int page);
// Accounting of count records from the 0-based index: status, count TUchetValue,
// Checksum16 in UchetBuffer.
bool Zvn15ReadUchet(int index, int count);
// Resets the accounting of count records from the 0-based index; the status
// reply lands in UchetBuffer 0-2.
bool Zvn15ResetUchet(int index, int count);
// Asks for the last scanned bar code; the caller reads the TShkReply16 itself.
bool Zvn15ShkRequest();
// Blocks and releases the cash register attached to the device.
bool KkmLock();
bool KkmUnlock();

} // namespace elv
