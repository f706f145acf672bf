#include "TFSHK1.h"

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
    const bool zvn3Family = type == QString::fromUtf8("ЗВН 3") || type == QString::fromUtf8("ЗВН 3+") ||
                            type == QString::fromUtf8("ЗВН 200");
    if (zvn3Family)
        Init_Comm->Label1->setText(type == QString::fromUtf8("ЗВН 200")
                                       ? QString::fromUtf8("Установка скорости обмена для ЗВН 200")
                                       : QString::fromUtf8("Установка скорости обмена для ЗВН 3"));
    Init_Comm->Label1->setVisible(zvn3Family);
    Init_Comm->ComboBox1->setVisible(zvn3Family);
    Dialogs().ExecModal(Init_Comm);
    ApplyLineSettings(type, true);
}

} // namespace elv
