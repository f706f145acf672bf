#include "Server.h"

#include <algorithm>
#include <cstring>

#include "ControlTape.h"
#include "DeviceRows.h"
#include "DeviceTypes.h"
#include "Errors.h"
#include "Frames.h"
#include "JobThread.h"
#include "KkmCommands.h"
#include "Messages.h"
#include "Records.h"
#include "State.h"
#include "TFSHK1.h"
#include "Zvn15Commands.h"
#include "Zvn20Commands.h"
#include "Zvn3Commands.h"

// The device jobs and the control-tape members. A job member checks its guards,
// prepares the main window and starts a job thread; the thread has the main
// thread run one step (one record, or one page of ЗВН 1.5) at a time until a
// step ends the job through its end routine.
namespace elv {

namespace {

TFSHK1 &Window() { return ServerWindow(); }
const DeviceTypeInfo *ActiveType() { return FindDeviceType(Window().DeviceType()); }

int BlockKLCount = 0;
int BlockKLCursor = 1;
int TovarKLCursor = 1;
QString KLNumberValue, KLDateValue, KLKolvoValue;
// The lock that WriteBase sent, released by its end routine.
LockCommand LockSent = LockCommand::None;
// The records of the running job's rows, saved to the base file at its end
// whatever the range fields hold by then.
int JobFirstRecord = 1, JobLastRecord = 0;

ProductRow TableRow(int row)
{
    ProductRow r;
    const TStringGrid *g = Window().StringGrid1;
    for (int c = 0; c < int(r.size()); ++c)
        r[c] = g->Cells(c, row);
    return r;
}

// Puts back the columns a read fills; rows beyond the table are dropped.
void PutTableRow(int row, const ProductRow &r, DeviceKind kind, bool keepCol6)
{
    TStringGrid *g = Window().StringGrid1;
    if (row < 1 || row >= g->RowCount())
        return;
    for (int c = 1; c < int(r.size()); ++c)
        if (ReadFillsColumn(kind, c) && !(keepCol6 && c == Col6))
            g->SetCells(c, row, r[c]);
}

bool IsZvn15(DeviceKind k) { return k == DeviceKind::Zvn15 || k == DeviceKind::Zvn15v; }
bool IsZvn3(DeviceKind k) { return k == DeviceKind::Zvn3 || k == DeviceKind::Zvn3Plus; }

void SendLock(LockCommand lock)
{
    if (lock == LockCommand::KkmLock)
        KkmLock();
    else if (lock == LockCommand::Zvn20KkmLock)
        Zvn20KkmLock();
}

void ReleaseLock()
{
    if (LockSent == LockCommand::KkmLock)
        KkmUnlock();
    else if (LockSent == LockCommand::Zvn20KkmLock)
        Zvn20KkmUnlock();
    LockSent = LockCommand::None;
}

// Everything a job start disables: the table and every way to start a device
// exchange or change the range from the main window.
void SetJobEntriesEnabled(bool on)
{
    TFSHK1 &w = Window();
    w.StringGrid1->setEnabled(on);
    w.SetDeviceCommandsEnabled(on);
}

void ShowBanner(bool on)
{
    TFSHK1 &w = Window();
    w.ProgressBar1->setValue(0);
    w.Panel1->setVisible(on);
}

void AdvanceBanner(int by, int wrapAbove)
{
    QProgressBar *p = Window().ProgressBar1;
    int v = p->value() + by;
    if (v > wrapAbove)
        v = 0;
    p->setValue(v);
}

// The range of a job: the range fields, or the range the table shows when the
// fields hold a change that was not applied, so that rows and records pair.
void TakeJobRange()
{
    TFSHK1 &w = Window();
    CurRecord = StrToInt(w.Edit11->text());
    LastRecord = StrToInt(w.Edit12->text());
    int first = 0;
    if (w.Button3->isEnabled() && TryStrToInt(w.StringGrid1->Cells(0, 1), first)) {
        CurRecord = first;
        LastRecord = first + w.StringGrid1->RowCount() - 2;
    }
}

// Whether the table's rows are the job's records: its first row the first
// record (of the first page), and a row for each record up to the last.
bool TableHoldsJobRecords(bool pages)
{
    if (CurRecord > LastRecord)
        return true; // no step runs
    JobFirstRecord = pages ? (CurRecord - 1) / 4 * 4 + 1 : CurRecord;
    JobLastRecord = pages ? ((LastRecord - 1) / 4 + 1) * 4 : LastRecord;
    const TFSHK1 &w = Window();
    return w.LoadedFile() == BaseFolder() + BaseFileName && w.LoadedFirst() == JobFirstRecord &&
           JobLastRecord - JobFirstRecord + 1 <= w.LoadedRows();
}

enum class Job { Write, Read, ReadUchet, ClearUchet };

// The window as a job leaves it: its entries enabled, idle, the banner hidden.
void ReleaseJobWindow()
{
    SetJobEntriesEnabled(true);
    OperationStatus = 2;
    Window().Panel1->hide();
}

// The same after a control-tape read, which leaves the product table enabled.
void ReleaseKLWindow()
{
    Window().SetDeviceCommandsEnabled(true);
    OperationStatus = 2;
    Window().Panel1->hide();
}

void EndJob(Job job)
{
    TFSHK1 &w = Window();
    int v = 0;
    CurRecord = TryStrToInt(w.Edit11->text(), v) ? v : CurRecord;
    LastRecord = TryStrToInt(w.Edit12->text(), v) ? v : LastRecord;
    if (job == Job::Write)
        ReleaseLock();
    ReleaseJobWindow();
    JobDone = 1;
}

// One exchange of the job; false when the device failed.
bool ExchangeStep(Job job, const DeviceTypeInfo &type)
{
    const DeviceKind kind = type.kind;
    switch (job) {
    case Job::Read: {
        const bool page = IsZvn15(kind);
        const int first = page ? 4 * JobGridRow + 1 : JobGridRow;
        ProductRow rows[4];
        for (int i = 0; i < (page ? 4 : 1); ++i)
            rows[i] = TableRow(first + i);
        if (!ReadRowsStep(kind, CurRecord, rows))
            return false;
        for (int i = 0; i < (page ? 4 : 1); ++i)
            PutTableRow(first + i, rows[i], kind, IsZvn3(kind)); // ЗВН 3 weight flags stay
        return true;
    }
    case Job::Write: {
        const bool page = IsZvn15(kind);
        const int first = page ? 4 * JobGridRow + 1 : JobGridRow;
        ProductRow rows[4];
        for (int i = 0; i < (page ? 4 : 1); ++i) {
            rows[i] = TableRow(first + i);
            if (IsZvn3(kind))
                rows[i][Col6].clear(); // the weight flag is not written from here
        }
        const int tries = kind == DeviceKind::Kkm ? 5 : 1;
        for (int t = 0; t < tries; ++t) {
            CellFault fault;
            switch (WriteRowsStep(kind, CurRecord, rows, &fault)) {
            case WriteStep::Done: return true;
            case WriteStep::Unbuildable:
                throw EConvertError(QStringLiteral("Строка %1, столбец %2: не число")
                                        .arg(first + fault.row)
                                        .arg(fault.column));
            case WriteStep::Failed: break;
            }
        }
        return false;
    }
    case Job::ReadUchet: {
        QString text;
        if (!ReadUchetStep(kind, CurRecord, text))
            return false;
        Window().StringGrid1->SetCells(ColUchet, JobGridRow, text);
        return true;
    }
    case Job::ClearUchet:
        if (!ResetUchetStep(kind, CurRecord))
            return false;
        Window().StringGrid1->SetCells(ColUchet, JobGridRow, QStringLiteral("0.000"));
        return true;
    }
    return false;
}

// One step of a job, on the main thread. Nothing escapes: an error inside the
// step ends the job through its end routine.
void JobStep(Job job)
{
    try {
        if (CurRecord > LastRecord) {
            BaseError = beOk;
            EndJob(job);
            if (job != Job::Write)
                Window().WriteRecords(JobFirstRecord, JobLastRecord);
            return;
        }
        const DeviceTypeInfo *type = ActiveType();
        if (!type || !type->automationJobs) {
            BaseError = beBadBase;
            EndJob(job);
            return;
        }
        if (!ExchangeStep(job, *type)) {
            BaseError = beSerial;
            EndJob(job);
            return;
        }
        ++CurRecord;
        ++JobGridRow;
        JobDone = 0;
        AdvanceBanner(5, 95);
    } catch (...) {
        // A cell that is no number, or a base file that cannot be written at the
        // final save: the device exchange did not complete as asked.
        BaseError = beSerial;
        if (OperationStatus == 1)
            EndJob(job);
        JobDone = 1;
    }
}

int StartJob(Job job, JobClass cls)
{
    if (DeviceBusy()) {
        BaseError = beBusy;
        return 0;
    }
    TFSHK1 &w = Window();
    if (!w.Set_Zvn()) {
        BaseError = beBadZvn;
        return 0;
    }
    const DeviceTypeInfo *type = ActiveType();
    if (!type || !type->automationJobs) {
        BaseError = beBadBase;
        return 0;
    }
    TakeJobRange();
    const bool pages = (job == Job::Read || job == Job::Write) && IsZvn15(type->kind);
    JobFirstRecord = 1;
    JobLastRecord = 0;
    // A step never reaches a row the table does not have or one of another record.
    if (!TableHoldsJobRecords(pages)) {
        BaseError = beBadRange;
        return 0;
    }
    JobGridRow = 1;
    if (pages) {
        CurRecord = (CurRecord - 1) / 4;
        LastRecord = (LastRecord - 1) / 4;
        JobGridRow = 0;
    }
    LockSent = LockCommand::None;
    if (job == Job::Write && w.CheckBox1->isChecked()) {
        SendLock(type->lock);
        LockSent = type->lock;
    }
    ShowBanner(true);
    SetJobEntriesEnabled(false);
    OperationStatus = 1;
    try {
        StartJobThread(cls, [job] { JobStep(job); });
    } catch (...) {
        EndJob(job);
        JobDone = 0;
        throw;
    }
    BaseError = beOk;
    return 1;
}

// Guards of the control-tape members: busy, then a type with control tapes.
bool KLGuards(bool checkNumbers)
{
    if (DeviceBusy()) {
        BaseError = beBusy;
        return false;
    }
    const DeviceTypeInfo *type = ActiveType();
    if (!type || !IsZvn3(type->kind)) {
        BaseError = beBadBase;
        return false;
    }
    if (checkNumbers && !Window().Set_Zvn()) {
        BaseError = beBadZvn;
        return false;
    }
    return true;
}

void EmptyTable(TStringGrid *g)
{
    g->SetFixedRows(0);
    g->SetRowCount(1);
}

void ReadKLStep()
{
    TFSHK1 &w = Window();
    TStringGrid *g = w.StringGrid3;
    auto end = [](int code) {
        BaseError = code;
        ReleaseJobWindow();
        JobDone = 1;
    };
    try {
        if (KLSaleNo > KLSaleCount) {
            if (KLSaleCount != 0)
                g->SetFixedRows(1);
            end(beOk);
            return;
        }
        if (!w.ReadKLSale(KLSaleNo, KLSlotNo)) {
            end(beSerial);
            return;
        }
        AdvanceBanner(1, 99);
        ++KLSaleNo;
        JobDone = 0;
    } catch (...) {
        end(beSerial);
    }
}

} // namespace

int TServer::WriteBase() { return StartJob(Job::Write, JobClass::WriteZvn); }
int TServer::ReadBase() { return StartJob(Job::Read, JobClass::ReadZvn); }
int TServer::ReadUchet() { return StartJob(Job::ReadUchet, JobClass::ReadUchetZvn); }
int TServer::ClearUchet() { return StartJob(Job::ClearUchet, JobClass::ClearUchetZvn); }

int TServer::ReadBlockKL()
{
    if (!KLGuards(true))
        return 0;
    TFSHK1 &w = Window();
    TStringGrid *g = w.StringGrid2;
    EmptyTable(g);
    ShowBanner(true);
    // Served messages reach the window while the blocks are read: its device
    // commands, the base choice and the range are closed to them, as in a job.
    w.SetDeviceCommandsEnabled(false);
    OperationStatus = 1;
    struct Idle {
        ~Idle() { ReleaseKLWindow(); }
    } idle;
    const int n = KLBlockCount(w.DeviceType());
    for (int k = 1; k <= n; ++k) {
        bool last = false;
        if (!w.ReadKLBlock(k, last)) {
            BaseError = beSerial;
            return 0;
        }
        if (last)
            break;
        // The block read's bar holds at 90 instead of wrapping.
        w.ProgressBar1->setValue(std::min(w.ProgressBar1->value() + 5, 90));
        ProcessMessages();
    }
    BaseError = beOk;
    w.MarkFirstKLBlock();
    BlockKLCount = g->RowCount() - 1;
    return 1;
}

int TServer::ReadKL(const QVariant &SlotNumber)
{
    if (!KLGuards(true))
        return 0;
    TFSHK1 &w = Window();
    int slot = 0;
    const com::Coercion c = com::ToInt32(SlotNumber, slot);
    if (c == com::Coercion::Mismatch)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(VariantText(SlotNumber)));
    if (c == com::Coercion::Overflow || slot < 1 || slot > w.StringGrid2->RowCount() - 1) {
        BaseError = beNoKLSlot;
        return 0;
    }
    const int count = StrToInt(w.StringGrid2->Cells(3, slot));
    KLSlotNo = slot;
    KLSaleCount = count;
    KLSaleNo = 1;
    EmptyTable(w.StringGrid3);
    JobDone = 0;
    ShowBanner(true);
    w.SetDeviceCommandsEnabled(false);
    OperationStatus = 1;
    try {
        StartJobThread(JobClass::ReadKL, [] { ReadKLStep(); });
    } catch (...) {
        ReleaseJobWindow();
        throw;
    }
    BaseError = beOk;
    return 1;
}

int TServer::SetTopBlockKL()
{
    if (!KLGuards(false))
        return 0;
    BlockKLCursor = 1;
    BaseError = beOk;
    return 1;
}

int TServer::SetTopTovarKL()
{
    if (!KLGuards(false))
        return 0;
    TovarKLCursor = 1;
    BaseError = beOk;
    return 1;
}

int TServer::GetNextBlockKL()
{
    if (!KLGuards(false))
        return 0;
    const TStringGrid *g = Window().StringGrid2;
    if (BlockKLCursor > g->RowCount() - 1) {
        BaseError = beEndOfTable;
        return 0;
    }
    KLNumberValue = g->Cells(1, BlockKLCursor);
    KLDateValue = g->Cells(2, BlockKLCursor);
    KLKolvoValue = g->Cells(3, BlockKLCursor);
    ++BlockKLCursor;
    BaseError = beOk;
    return 1;
}

int TServer::GetNextTovarKL()
{
    if (!KLGuards(false))
        return 0;
    const TStringGrid *g = Window().StringGrid3;
    if (TovarKLCursor > g->RowCount() - 1) {
        BaseError = beEndOfTable;
        return 0;
    }
    ServerPropValues.Number = g->Cells(0, TovarKLCursor);
    ServerPropValues.Name = g->Cells(1, TovarKLCursor);
    ServerPropValues.Price = g->Cells(2, TovarKLCursor);
    ServerPropValues.Uchet = g->Cells(3, TovarKLCursor);
    ++TovarKLCursor;
    BaseError = beOk;
    return 1;
}

QString TServer::KLNumber() { return KLNumberValue; }
QString TServer::KLDate() { return KLDateValue; }
QString TServer::KLKolvo() { return KLKolvoValue; }
int TServer::SlotKLCount() { return BlockKLCount; }

void ResetServerJobState()
{
    BlockKLCount = 0;
    BlockKLCursor = TovarKLCursor = 1;
    KLNumberValue.clear();
    KLDateValue.clear();
    KLKolvoValue.clear();
    LockSent = LockCommand::None;
    JobFirstRecord = 1;
    JobLastRecord = 0;
    JobDone = 0;
    JobGridRow = 0;
    KLSlotNo = KLSaleCount = KLSaleNo = 0;
}

} // namespace elv
