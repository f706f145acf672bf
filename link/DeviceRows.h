#pragma once
// One step of a device job: one record, or one page of four records for the base
// read and write of ЗВН 1.5 and ЗВН 1.5в, between the device and product-table
// rows, for every device type. The main window's job loops and the automation
// job steps both go through these; each runs its device command once, and
// retrying is the caller's.
#include <QString>

#include "DeviceTypes.h"
#include "Records.h"

namespace elv {

enum class DeviceJob { ReadBase, WriteBase, ReadUchet, ResetUchet };

// Whether the job goes by pages of four records on this type, and the rows one
// of its steps handles (4 or 1).
bool PageSteps(DeviceKind kind, DeviceJob job);
int RowsPerStep(DeviceKind kind, DeviceJob job);

// Base read of record n (1-based), or of page n (0-based) into rows[0..3]: the
// columns the device has are decoded into the rows, the others are left alone.
bool ReadRowsStep(DeviceKind kind, int n, ProductRow *rows);
// Whether a base read of this type fills the column (the device has the field).
bool ReadFillsColumn(DeviceKind kind, int column);
// One record each, for ReadBaseSlot and ReadBaseSlot200 (0-based index). After
// a failed ЗВН 2.0 read FrameBuffer[0] is 2 only when this read got status 2.
bool ReadZvn20Row(int index, ProductRow &row);
bool ReadKkmRow(int index, ProductRow &row);

// Base write of record (page) n built afresh from the rows into FrameBuffer: the
// write commands of ЗВН 1.5 and ЗВН 2.0 read their reply over the record, so a
// retry must build it again.
enum class WriteStep { Done, Failed, Unbuildable };
struct CellFault {
    int row = -1;    // index into the step's rows
    int column = -1; // ProductColumn
    bool tooLong = false; // a cash-register bar code of more than 12 digits
};
// Unbuildable (nothing sent) when a cell that the record takes as a number does
// not convert; fault then names it.
WriteStep WriteRowsStep(DeviceKind kind, int n, const ProductRow *rows, CellFault *fault = nullptr);

// Accounting of record n (1-based) as the table shows it ("12.500").
bool ReadUchetStep(DeviceKind kind, int n, QString &uchet);
bool ResetUchetStep(DeviceKind kind, int n);

} // namespace elv
