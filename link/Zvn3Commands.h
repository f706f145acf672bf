#pragma once
// Commands of ЗВН 3, ЗВН 3+ and ЗВН 200: product records, accounting, the last
// scanned bar code and the control tape. Each is one address-parity exchange
// with the address byte of ZvnAddress; replies stay in the exchange buffers.
// All refuse while another exchange waits (PortBusy) and for a record, block or
// sale number that does not fit its field on the wire.
#include <QString>
#include <cstdint>

namespace elv {

// Record number n (1-based). The 32-byte record and its checksum into
// FrameBuffer 0-32.
bool Zvn3ReadRecord(int n);
// Record number n; the caller has put the TZvnProductRecord into FrameBuffer 4-35.
bool Zvn3WriteRecord(int n);
// Record number n: the TUchetValue and its checksum into UchetBuffer 0-4.
bool Zvn3ReadUchet(int n);
bool Zvn3ResetUchet(int n);
// Also for ЗВН 200. The caller reads the 13-byte TShkReply13 itself. The echo
// and the acknowledgement are not looked at; false only when the request could
// not be sent (the port is busy with another exchange).
bool Zvn3RequestBarcode();
// Block k (1-based, also for ЗВН 200): the TKLBlockInfo and checksum into KLBuffer.
bool Zvn3ReadKLInfo(int k);
// Sale s (1-based) of block k: the TKLSaleRecord and checksum into KLBuffer; on
// success code (bit 15 a return, the low 15 bits the product index) and quantity
// ("0.250") are set, else they are left alone.
bool Zvn3ReadKLRecord(int s, int k, uint16_t &code, QString &quantity);
bool Zvn3ClearKL();

// ЗВН 200. Reads take the 0-based index, the write the 1-based record number.
// The record and its checksum into FrameBuffer 0-35.
bool Zvn200ReadRecord(int index);
// The caller has put the TZvn200ProductRecord into FrameBuffer 4-38.
bool Zvn200WriteRecord(int n);
bool Zvn200ReadUchet(int index);
bool Zvn200ResetUchet(int index);

} // namespace elv
