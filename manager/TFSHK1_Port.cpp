#include "TFSHK1.h"

#include "DeviceTypes.h"
#include "Dialogs.h"
#include "TInit_Comm.h"

// The port dialog from the tool bar and the menu; the line settings of the active
// type come back when it closes.
namespace elv {

void TFSHK1::SpeedButton9Click()
{
    if (!Init_Comm)
        new TInit_Comm(this);
    const QString type = DeviceType();
    // The types whose speed is chosen in the dialog name its caption in the table.
    const DeviceTypeInfo *info = FindDeviceType(type);
    const char *caption = info ? info->speedCaption : nullptr;
    if (caption)
        Init_Comm->Label1->setText(QString::fromUtf8(caption));
    Init_Comm->Label1->setVisible(caption != nullptr);
    Init_Comm->ComboBox1->setVisible(caption != nullptr);
    Dialogs().ExecModal(Init_Comm);
    Init_Comm->LineSettings(type, true);
}

} // namespace elv
