/*
 * Moves one job step between product-table rows and each device kind's commands. Reads decode the
 * record bytes that a command leaves in FrameBuffer or UchetBuffer into rows or accounting text.
 * Writes encode rows into FrameBuffer at the offset each command expects, then send. Record
 * structs are copied in and out with memcpy, so an offset such as FrameBuffer + 1 needs no
 * alignment. For ЗВН 1.5 and 1.5в, base jobs move four 32-byte records per step; every other case
 * moves one.
 */
#include "DeviceRows.h"

#include <cstring>

#include "Frames.h"
#include "KkmCommands.h"
#include "Zvn15Commands.h"
#include "Zvn20Commands.h"
#include "Zvn3Commands.h"

namespace elv {

namespace {

bool IsZvn15(DeviceKind kind) { return kind == DeviceKind::Zvn15 || kind == DeviceKind::Zvn15v; }

// The record is copied out by value rather than cast in place, because it may start at an odd
// offset.
template <typename Record>
Record RecordAt(const uint8_t *bytes)
{
    Record rec;
    std::memcpy(&rec, bytes, sizeof rec);
    return rec;
}

template <typename Record>
void PutRecord(const Record &rec, uint8_t *at)
{
    std::memcpy(at, &rec, sizeof rec);
}

TUchetValue UchetAt(const uint8_t *bytes) { return RecordAt<TUchetValue>(bytes); }

} // namespace

bool PageSteps(DeviceKind kind, DeviceJob job)
{
    return IsZvn15(kind) && (job == DeviceJob::ReadBase || job == DeviceJob::WriteBase);
}

// Gives 4 only for ЗВН 1.5/1.5в base read and write. Accounting read and reset always step one
// record.
int RowsPerStep(DeviceKind kind, DeviceJob job) { return PageSteps(kind, job) ? 4 : 1; }

bool ReadFillsColumn(DeviceKind kind, int column)
{
    switch (column) {
    case ColName:
    case ColPrice:
    case ColSection:
    case ColShCode: return true;
    // Column 6 is filled by every kind except ЗВН 2.0; column 7 only by ЗВН 200.
    case Col6: return kind != DeviceKind::Zvn20;
    case Col7: return kind == DeviceKind::Zvn200;
    default: return false;
    }
}

bool ReadZvn20Row(int index, ProductRow &row)
{
    // Byte 0 tells damaged device data (status 2) after a failure; a read that
    // gets no reply must not show the status of an earlier one.
    FrameBuffer[0] = 0;
    if (!Zvn20ReadRecord(index))
        return false;
    DecodeZvn20Record(RecordAt<TZvn20ProductRecord>(FrameBuffer + 1), row);
    return true;
}

bool ReadKkmRow(int index, ProductRow &row)
{
    if (!KkmReadRecord(index))
        return false;
    DecodeKkmRecord(RecordAt<TKkmProductRecord>(FrameBuffer), row); // an unreadable record still gives its row
    return true;
}

bool ReadRowsStep(DeviceKind kind, int n, ProductRow *rows)
{
    switch (kind) {
    case DeviceKind::Zvn15:
    case DeviceKind::Zvn15v:
        if (!Zvn15ReadPage(n))
            return false;
        // A page reply has one leading byte, then four 32-byte records. Record i starts at 1 +
        // 32·i, so the third (i = 2) starts at 65.
        for (int i = 0; i < 4; ++i)
            DecodeZvnRecord(RecordAt<TZvnProductRecord>(FrameBuffer + 1 + 32 * i), kind, rows[i]);
        return true;
    case DeviceKind::Zvn3:
    case DeviceKind::Zvn3Plus:
        if (!Zvn3ReadRecord(n))
            return false;
        // A ЗВН 3 record sits at FrameBuffer 0, with no leading byte.
        DecodeZvnRecord(RecordAt<TZvnProductRecord>(FrameBuffer), kind, rows[0]);
        return true;
    case DeviceKind::Zvn200:
        if (!Zvn200ReadRecord(n - 1))
            return false;
        DecodeZvn200Record(RecordAt<TZvn200ProductRecord>(FrameBuffer), rows[0]);
        return true;
    case DeviceKind::Zvn20: return ReadZvn20Row(n - 1, rows[0]);
    case DeviceKind::Kkm: return ReadKkmRow(n - 1, rows[0]);
    }
    // Reached only for a kind value outside the enum.
    return false;
}

WriteStep WriteRowsStep(DeviceKind kind, int n, const ProductRow *rows, CellFault *fault)
{
    // Every row is checked before anything is encoded. A bad cell in any of the four page rows
    // therefore leaves FrameBuffer untouched and sends nothing.
    const int count = PageSteps(kind, DeviceJob::WriteBase) ? 4 : 1;
    for (int i = 0; i < count; ++i) {
        const int col = UnconvertibleColumn(rows[i], kind);
        if (col >= 0) {
            if (fault)
                *fault = {i, col, kind == DeviceKind::Kkm && col == ColShCode && KkmCodeTooLong(rows[i][col])};
            return WriteStep::Unbuildable;
        }
    }
    bool ok = false;
    switch (kind) {
    case DeviceKind::Zvn15:
    case DeviceKind::Zvn15v: {
        TZvnProductRecord rec;
        for (int i = 0; i < 4; ++i) {
            EncodeZvnRecord(rows[i], kind, rec);
            // Unlike the read, the write puts the four records back to back at FrameBuffer 0-127,
            // with no leading byte; this fits the 132-byte buffer.
            PutRecord(rec, FrameBuffer + 32 * i);
        }
        ok = Zvn15WritePage(n);
        break;
    }
    case DeviceKind::Zvn3:
    case DeviceKind::Zvn3Plus: {
        TZvnProductRecord rec;
        EncodeZvnRecord(rows[0], kind, rec);
        // The ЗВН 3 and ЗВН 200 records go four bytes in, at FrameBuffer 4; the ЗВН 2.0 and
        // cash-register records go at 0.
        PutRecord(rec, FrameBuffer + 4);
        ok = Zvn3WriteRecord(n);
        break;
    }
    case DeviceKind::Zvn200: {
        TZvn200ProductRecord rec;
        EncodeZvn200Record(rows[0], rec);
        PutRecord(rec, FrameBuffer + 4);
        ok = Zvn200WriteRecord(n);
        break;
    }
    case DeviceKind::Zvn20: {
        TZvn20ProductRecord rec;
        EncodeZvn20Record(rows[0], rec);
        PutRecord(rec, FrameBuffer);
        ok = Zvn20WriteRecord(n - 1);
        break;
    }
    case DeviceKind::Kkm: {
        TKkmProductRecord rec;
        if (!EncodeKkmRecord(rows[0], rec)) // the cell check above has already caught it
            return WriteStep::Unbuildable;
        PutRecord(rec, FrameBuffer);
        ok = KkmWriteRecord(n - 1);
        break;
    }
    }
    // Failed means the command was sent but did not succeed. A retry calls this again, which
    // rebuilds the record.
    return ok ? WriteStep::Done : WriteStep::Failed;
}

bool ReadUchetStep(DeviceKind kind, int n, QString &uchet)
{
    const uint8_t *value = nullptr;
    switch (kind) {
    case DeviceKind::Zvn15:
    case DeviceKind::Zvn15v:
        // ЗВН 1.5 and ЗВН 2.0 leave the value one byte in, at UchetBuffer + 1. ЗВН 3 and ЗВН 200
        // leave it at 0, and the cash register leaves it in FrameBuffer.
        if (Zvn15ReadUchet(n - 1, 1))
            value = UchetBuffer + 1;
        break;
    case DeviceKind::Zvn3:
    case DeviceKind::Zvn3Plus:
        if (Zvn3ReadUchet(n))
            value = UchetBuffer;
        break;
    case DeviceKind::Zvn200:
        if (Zvn200ReadUchet(n - 1))
            value = UchetBuffer;
        break;
    case DeviceKind::Zvn20:
        if (Zvn20ReadUchet(n - 1))
            value = UchetBuffer + 1;
        break;
    case DeviceKind::Kkm:
        if (KkmReadUchet(n - 1))
            value = FrameBuffer;
        break;
    }
    // value stays null when the command fails, so uchet is left as it was whenever this returns
    // false.
    if (!value)
        return false;
    uchet = UchetText(UchetAt(value), kind);
    return true;
}

bool ResetUchetStep(DeviceKind kind, int n)
{
    switch (kind) {
    case DeviceKind::Zvn15:
    case DeviceKind::Zvn15v: return Zvn15ResetUchet(n - 1, 1);
    case DeviceKind::Zvn3:
    case DeviceKind::Zvn3Plus: return Zvn3ResetUchet(n);
    case DeviceKind::Zvn200: return Zvn200ResetUchet(n - 1);
    case DeviceKind::Zvn20: return Zvn20ResetUchet(n - 1);
    case DeviceKind::Kkm: return KkmResetUchet(n - 1);
    }
    // Reached only for a kind outside the enum.
    return false;
}

} // namespace elv
