#include "TFSHK1.h"

#include "DeviceRows.h"
#include "DeviceTypes.h"
#include "Dialogs.h"
#include "Port.h"
#include "State.h"
#include "Zvn15Commands.h"
#include "Zvn20Commands.h"

// Device jobs of the main window: the four job commands and their set-up, the
// busy state and its release. The busy state is shared with the control-tape
// reads and the automation jobs.
namespace elv {

namespace {

const char *JobCaption(DeviceJob job)
{
    switch (job) {
    case DeviceJob::ReadBase: return "Чтение базы";
    case DeviceJob::WriteBase: return "Запись базы";
    case DeviceJob::ReadUchet: return "Чтение учета";
    case DeviceJob::ResetUchet: return "Сброс учета";
    }
    return "";
}

// The job's question; false when the answer ends the command. The read's
// answer is kept apart until the job starts.
bool AskJobQuestion(DeviceJob job, int &readUchetAfterBase)
{
    switch (job) {
    case DeviceJob::ReadBase: {
        const int a = Dialogs().MessageDlg(QStringLiteral("Читать одновременно с товароучетом ?"),
                                           MsgType::Confirmation, mbYes | mbNo | mbCancel);
        if (a == mrCancel)
            return false;
        readUchetAfterBase = a == mrYes ? 1 : 0;
        return true;
    }
    case DeviceJob::WriteBase:
        return Dialogs().MessageDlg(QStringLiteral("Действительно хотите записать базу ?"),
                                    MsgType::Confirmation, mbYes | mbNo) != mrNo;
    case DeviceJob::ResetUchet:
        return Dialogs().MessageDlg(QStringLiteral("Хотите очистить блок товароучета ?"),
                                    MsgType::Confirmation, mbYes | mbNo) != mrNo;
    case DeviceJob::ReadUchet: return true;
    }
    return true;
}

// From its busy check to the start of its job a command holds the port: its
// messages and its question run the message loop, and nothing may start beside
// it or switch the base, the range or the numbers under what the operator
// confirms. Let go again unless the job starts.
class PortReservation {
public:
    explicit PortReservation(bool take) : held_(take)
    {
        if (held_)
            OperationStatus = 1;
    }
    ~PortReservation()
    {
        if (held_)
            OperationStatus = 2;
    }
    void Keep() { held_ = false; }
    PortReservation(const PortReservation &) = delete;
    PortReservation &operator=(const PortReservation &) = delete;

private:
    bool held_;
};

} // namespace

void SetGaugeMaximum(QProgressBar *gauge, int maximum)
{
    gauge->setMaximum(std::max(maximum, 1));
    gauge->setValue(0);
}

void TFSHK1::SetBusyState(const QString &caption)
{
    OperationStatus = 1;
    Gauge1->setValue(0);
    Gauge1->show();
    Label2->setText(caption);
    Label2->show();
    Button2->show();
    SetDeviceCommandsEnabled(false);
}

void TFSHK1::SetDeviceCommandsEnabled(bool on)
{
    ToolBar1->setEnabled(on);
    FileMM->setEnabled(on);
    ActionsMM->setEnabled(on);
    Actions3MM->setEnabled(on);
    Panel6->setEnabled(on);
    Button1->setEnabled(on);
}

void TFSHK1::SetEnabledAll()
{
    CurRecord = Edit11->text().trimmed().toInt();
    LastRecord = Edit12->text().trimmed().toInt();
    Gauge1->hide();
    Label2->hide();
    Button2->hide();
    SetDeviceCommandsEnabled(true);
    Panel7->repaint();
}

bool TFSHK1::StartJob(DeviceJob job, bool chained)
{
    // A command given while the bar-code poll talks to the device runs after it.
    if (!chained && DeferredWhilePolling([this, job] { RunJob(job); }))
        return false;
    // A command that comes while the port is held (a job, a base-file load) or
    // the program ends is ignored without a word; the accounting read that a
    // base read chains belongs to that job.
    if (DeviceBusy() && !chained)
        return false;
    PortReservation port(!chained);
    StopRequested = 0;
    ToolBar1->repaint();
    if (!Set_Zvn())
        return false;
    int readUchetAfterBase = 0;
    if (!AskJobQuestion(job, readUchetAfterBase))
        return false;
    // The end closed the question or came while it was open: no consent.
    if (ProgramEnding())
        return false;
    // The accounting read a base read chains runs on the rows that read filled.
    if (!(chained ? CheckBaseRange() : ApplyRange()))
        return false;
    if (job == DeviceJob::ReadBase)
        ReadUchetAfterBase = readUchetAfterBase;
    if (job == DeviceJob::WriteBase || job == DeviceJob::ResetUchet)
        SendLock(true);
    SetBusyState(QString::fromUtf8(JobCaption(job)));
    port.Keep();
    const DeviceTypeInfo *type = FindDeviceType(DeviceType());
    if (type && PageSteps(type->kind, job)) {
        CurRecord = (CurRecord - 1) / 4;
        LastRecord = (LastRecord - 1) / 4;
    }
    SetGaugeMaximum(Gauge1, LastRecord - CurRecord);
    return true;
}

void TFSHK1::RunJob(DeviceJob job)
{
    if (!StartJob(job, false))
        return;
    switch (job) {
    case DeviceJob::ReadBase: ReadBaseProc(); break;
    case DeviceJob::WriteBase: WriteBaseProc(); break;
    case DeviceJob::ReadUchet: ReadUchetProc(); break;
    case DeviceJob::ResetUchet: ResetUchetProc(); break;
    }
}

void TFSHK1::SendLock(bool lock)
{
    if (!CheckBox1->isChecked())
        return;
    const DeviceTypeInfo *type = FindDeviceType(DeviceType());
    if (!type)
        return;
    // The results are not looked at: a missing cash register does not stop the job.
    if (type->lock == LockCommand::KkmLock)
        lock ? KkmLock() : KkmUnlock();
    else if (type->lock == LockCommand::Zvn20KkmLock)
        lock ? Zvn20KkmLock() : Zvn20KkmUnlock();
}

void TFSHK1::wdelay_ulmet(int Ms) { PortDelay(Ms); }

void TFSHK1::SpeedButton1Click() { RunJob(DeviceJob::ReadBase); }
void TFSHK1::SpeedButton2Click() { RunJob(DeviceJob::WriteBase); }
void TFSHK1::SpeedButton3Click() { RunJob(DeviceJob::ResetUchet); }
void TFSHK1::SpeedButton4Click() { RunJob(DeviceJob::ReadUchet); }

void TFSHK1::Button2Click() { StopRequested = 1; }

} // namespace elv
