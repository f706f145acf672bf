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

// The job's question; false when the answer ends the command.
bool AskJobQuestion(DeviceJob job)
{
    switch (job) {
    case DeviceJob::ReadBase: {
        const int a = Dialogs().MessageDlg(QStringLiteral("Читать одновременно с товароучетом ?"),
                                           MsgType::Confirmation, mbYes | mbNo | mbCancel);
        if (a == mrCancel)
            return false;
        ReadUchetAfterBase = a == mrYes ? 1 : 0;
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
    // A command that comes while the port is held (a job, a base-file load, the
    // bar-code poll) is ignored without a word; the accounting read that a base
    // read chains belongs to that job.
    if (DeviceBusy() && !chained)
        return false;
    StopRequested = 0;
    ToolBar1->repaint();
    if (!Set_Zvn())
        return false;
    if (!AskJobQuestion(job))
        return false;
    // The accounting read a base read chains runs on the rows that read filled.
    if (!(chained ? CheckBaseRange() : ApplyRange()))
        return false;
    // The question's own message loop may have let another job start meanwhile.
    if (DeviceBusy() && !chained)
        return false;
    if (job == DeviceJob::WriteBase || job == DeviceJob::ResetUchet)
        SendLock(true);
    SetBusyState(QString::fromUtf8(JobCaption(job)));
    const DeviceTypeInfo *type = FindDeviceType(DeviceType());
    if (type && PageSteps(type->kind, job)) {
        CurRecord = (CurRecord - 1) / 4;
        LastRecord = (LastRecord - 1) / 4;
    }
    SetGaugeMaximum(Gauge1, LastRecord - CurRecord);
    return true;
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

void TFSHK1::SpeedButton1Click()
{
    if (StartJob(DeviceJob::ReadBase, false))
        ReadBaseProc();
}

void TFSHK1::SpeedButton2Click()
{
    if (StartJob(DeviceJob::WriteBase, false))
        WriteBaseProc();
}

void TFSHK1::SpeedButton3Click()
{
    if (StartJob(DeviceJob::ResetUchet, false))
        ResetUchetProc();
}

void TFSHK1::SpeedButton4Click()
{
    if (StartJob(DeviceJob::ReadUchet, false))
        ReadUchetProc();
}

void TFSHK1::Button2Click() { StopRequested = 1; }

} // namespace elv
