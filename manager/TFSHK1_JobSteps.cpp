#include "TFSHK1.h"

#include "DeviceRows.h"
#include "DeviceTypes.h"
#include "Dialogs.h"
#include "Frames.h"
#include "Messages.h"
#include "Port.h"
#include "State.h"

// The step loops of the device jobs and their three ends.
namespace elv {

namespace {

QString PortError(const char *what) { return QStringLiteral("Ошибка RS-232 или неверный номер ") + QString::fromUtf8(what); }

// The message of a step that failed after its attempts.
QString StepFailureText(const DeviceTypeInfo *type, DeviceJob job)
{
    if (!type)
        return PortError("прибора");
    if (type->kind == DeviceKind::Kkm)
        return PortError("ККМ");
    if (job == DeviceJob::WriteBase || job == DeviceJob::ResetUchet)
        return PortError("прибора");
    switch (type->kind) {
    case DeviceKind::Zvn15:
    case DeviceKind::Zvn15v: return PortError("ЗВН 1.5");
    case DeviceKind::Zvn20: return PortError("ЗВН 2");
    default: return PortError(job == DeviceJob::ReadBase ? "ЗВН 3" : "ЗВН 3(+)");
    }
}

// The job ends as stopped when the program's close-down has closed the port
// under it: the remaining attempts could only fail, and no failure is reported
// to a program that is ending.
bool ClosedDown() { return StopRequested == 1 && ComHandle == INVALID_HANDLE_VALUE; }

// OperationStatus goes back to idle also when saving the table raises.
struct IdleAtEnd {
    ~IdleAtEnd() { OperationStatus = 2; }
};

ProductRow GridRow(const TStringGrid *grid, int row)
{
    ProductRow r;
    for (int c = 0; c < int(r.size()); ++c)
        r[c] = grid->Cells(c, row);
    return r;
}

} // namespace

TFSHK1::JobEnd TFSHK1::RunSteps(DeviceJob job)
{
    int row = 1; // the first table row of the step
    for (;;) {
        if (CurRecord > LastRecord)
            return JobEnd::Normal;
        ProcessMessages();
        StepDone = 0;
        // The program's end stops the job as "Стоп" does: no further exchange.
        if (StopRequested == 1 || ProgramEnding())
            return JobEnd::Stop;
        // The loop ran a moment ago: what was posted since is handled now, the
        // window system and the timers at the next step's turn.
        ProcessPostedMessages();
        const DeviceTypeInfo *type = FindDeviceType(DeviceType());
        jobFailure_ = StepFailureText(type, job);
        jobFailureBox_ = false;
        if (!type)
            return JobEnd::Failure;
        const DeviceKind kind = type->kind;
        const int count = RowsPerStep(kind, job);
        ProductRow rows[4];
        for (int i = 0; i < count; ++i)
            rows[i] = GridRow(StringGrid1, row + i);
        const bool oneAttempt =
            job == DeviceJob::ReadUchet && (kind == DeviceKind::Zvn15 || kind == DeviceKind::Zvn15v);
        const bool serveAfterFailure =
            job == DeviceJob::WriteBase || (job == DeviceJob::ReadBase && kind == DeviceKind::Zvn20);
        bool done = false;
        for (int attempt = 0; attempt < (oneAttempt ? 1 : 5) && !done; ++attempt) {
            if (ClosedDown())
                return JobEnd::Stop;
            switch (job) {
            case DeviceJob::ReadBase: done = ReadRowsStep(kind, CurRecord, rows); break;
            case DeviceJob::WriteBase: {
                CellFault fault;
                const WriteStep w = WriteRowsStep(kind, CurRecord, rows, &fault);
                if (w == WriteStep::Unbuildable) {
                    const QString text = fault.tooLong
                                             ? QStringLiteral("Товар %1, столбец \"%2\": в значении \"%3\" больше 12 цифр")
                                             : QStringLiteral("Товар %1, столбец \"%2\": значение \"%3\" не преобразуется в число");
                    jobFailure_ = text.arg(rows[fault.row][ColNumber], StringGrid1->Cells(fault.column, 0).trimmed(),
                                           rows[fault.row][fault.column]);
                    return JobEnd::Failure;
                }
                done = w == WriteStep::Done;
                break;
            }
            case DeviceJob::ReadUchet: done = ReadUchetStep(kind, CurRecord, rows[0][ColUchet]); break;
            case DeviceJob::ResetUchet: done = ResetUchetStep(kind, CurRecord); break;
            }
            if (!done && serveAfterFailure)
                ProcessMessages();
        }
        if (!done) {
            if (ClosedDown())
                return JobEnd::Stop;
            if (job == DeviceJob::ReadBase && kind == DeviceKind::Zvn20) {
                jobFailureBox_ = true;
                jobFailure_ = FrameBuffer[0] == 2
                                  ? QStringLiteral("Обнаружены некорректные данные в базе. Необходима перезапись базы.")
                                  : QStringLiteral("Ошибка RS-232 или неверный номер прибора.");
            }
            return JobEnd::Failure;
        }
        for (int i = 0; i < count; ++i) {
            for (int c = ColName; c <= Col7; ++c) {
                const bool put = job == DeviceJob::ReadBase ? ReadFillsColumn(kind, c)
                                                            : c == ColUchet && job != DeviceJob::WriteBase;
                if (put)
                    StringGrid1->SetCells(c, row + i,
                                          job == DeviceJob::ResetUchet ? QStringLiteral("0.000") : rows[i][c]);
            }
        }
        Gauge1->setValue(std::min(Gauge1->value() + 1, Gauge1->maximum()));
        ++CurRecord;
        row += count;
        StepDone = 1;
        Gauge1->repaint();
    }
}

void TFSHK1::ShowFullGauge()
{
    Gauge1->setMaximum(100);
    Gauge1->setValue(100);
    Gauge1->repaint();
    wdelay_ulmet(300);
}

void TFSHK1::ShowJobFailure()
{
    if (jobFailureBox_)
        Dialogs().MessageBox(jobFailure_, QStringLiteral("Ошибка"), mbOK, mbOK);
    else
        Dialogs().MessageDlg(jobFailure_, MsgType::Error, mbOK);
}

void TFSHK1::EndJob(DeviceJob job, JobEnd end)
{
    IdleAtEnd idle;
    const bool locks = job == DeviceJob::WriteBase || job == DeviceJob::ResetUchet;
    const bool saves = job != DeviceJob::WriteBase; // the write leaves the base file alone
    switch (end) {
    case JobEnd::Normal:
        ShowFullGauge();
        if (locks)
            SendLock(false);
        SetEnabledAll();
        if (job == DeviceJob::ReadBase && ReadUchetAfterBase == 1) {
            ReadUchetAfterBase = 0;
            if (StartJob(DeviceJob::ReadUchet, true))
                ReadUchetProc();
        }
        break;
    case JobEnd::Stop:
        SetEnabledAll();
        if (locks)
            SendLock(false);
        break;
    case JobEnd::Failure:
        ShowJobFailure();
        SetEnabledAll();
        if (locks)
            SendLock(false);
        return; // what the job put into the table stays in the table only
    }
    if (saves)
        WriteBase();
}

void TFSHK1::ReadBaseProc() { EndJob(DeviceJob::ReadBase, RunSteps(DeviceJob::ReadBase)); }
void TFSHK1::WriteBaseProc() { EndJob(DeviceJob::WriteBase, RunSteps(DeviceJob::WriteBase)); }
void TFSHK1::ReadUchetProc() { EndJob(DeviceJob::ReadUchet, RunSteps(DeviceJob::ReadUchet)); }
void TFSHK1::ResetUchetProc() { EndJob(DeviceJob::ResetUchet, RunSteps(DeviceJob::ResetUchet)); }

} // namespace elv
