#pragma once
// Commands of the cash register ЭЛВ-200Ф: one address-parity exchange each with
// the address byte 255 - KkmAddress8. Its replies begin with a leading byte that
// the checksum covers; the data are left at the start of FrameBuffer. All refuse
// while another exchange waits (PortBusy) and for an index above 16 bits.
namespace elv {

// Record index (0-based): the TKkmProductRecord into FrameBuffer 0-31.
bool KkmReadRecord(int index);
// The caller has put the TKkmProductRecord into FrameBuffer 0-31.
bool KkmWriteRecord(int index);
// The 4-byte TUchetValue into FrameBuffer 0-3.
bool KkmReadUchet(int index);
bool KkmResetUchet(int index);
// The 12 characters of the last scanned bar code into FrameBuffer 0-11.
bool KkmReadLastBarcode();

} // namespace elv
