#include "TFSHK1.h"

#include "State.h"

// Device jobs of the main window. The busy state and its release are shared with
// the control-tape reads and the automation jobs.
namespace elv {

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

void TFSHK1::SpeedButton1Click() {}
void TFSHK1::SpeedButton2Click() {}
void TFSHK1::SpeedButton3Click() {}
void TFSHK1::SpeedButton4Click() {}
void TFSHK1::Button2Click() { StopRequested = 1; }

} // namespace elv
