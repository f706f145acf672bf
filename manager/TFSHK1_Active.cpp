#include "TFSHK1.h"

#include <QScopeGuard>

#include "ActiveBase.h"
#include "Frames.h"
#include "Records.h"
#include "DeviceTypes.h"
#include "Dialogs.h"
#include "Errors.h"
#include "State.h"
#include "TInit_Comm.h"
#include "TZvn_select.h"

// The active base: copied from its slot, its type applied to the line, the table
// and the menus, then its base file loaded.
namespace elv {

bool TFSHK1::Set_Zvn()
{
    const NumberCheck r = CheckActiveNumbers(Edit1->text(), Edit13->text(), DeviceType());
    if (Edit1->text() != r.zvn)
        Edit1->setText(r.zvn);
    if (Edit13->text() != r.kkm)
        Edit13->setText(r.kkm);
    if (r.zvnAddressSet)
        ZvnAddress = r.zvnAddress;
    if (r.kkmAddressSet) {
        KkmAddress16 = r.kkmAddress16;
        KkmAddress8 = r.kkmAddress8;
    }
    if (!r.message.isEmpty())
        Dialogs().ShowMessage(r.message);
    return r.ok;
}

void TFSHK1::CapRange(int limit)
{
    if (StrToInt(Edit12->text()) <= limit)
        return;
    Edit11->setText(QStringLiteral("1"));
    Edit12->setText(QString::number(limit));
    CheckBaseRange();
    ReleaseRangeEditing();
}

void TFSHK1::SetControlTapeCommands(bool on)
{
    SetTabVisible(TabSheet2, on);
    SetTabVisible(TabSheet3, on);
    for (QAction *a : {ReadKLInfoMM, ReadKlMM, ClearKLMM, WarningMM, SaveBlockKLMM, SaveKLMM})
        a->setEnabled(on);
}

void TFSHK1::SelectZvn()
{
    if (Zvn_select) {
        for (int n = 1; n <= kSlotCount; ++n) {
            if (!Zvn_select->RadioButton[n - 1]->isChecked())
                continue;
            Edit1->setText(Zvn_select->ZvnEdit(n)->text());
            ComboBox1->setEditText(Zvn_select->ComboBox[n - 1]->currentText());
            Edit13->setText(Zvn_select->KkmEdit(n)->text());
            BaseFileName = QStringLiteral("Base%1.bsd").arg(n);
        }
    }
    // A text that is no device type leaves everything as the previous type set it.
    if (const DeviceTypeInfo *type = FindDeviceType(DeviceType())) {
        if (type->kind == DeviceKind::Kkm)
            Set_Zvn(); // reports a bad cash-register number now; the base loads anyway
        Edit1->setVisible(type->showsDeviceNo);
        Label7->setVisible(type->showsDeviceNo);
        Edit13->setVisible(type->showsKkmNo);
        Label8->setVisible(type->showsKkmNo);
        ApplyLineSettings(type->Text(), false);
        // ЗВН 1.5 keeps the weight flag's header ready for when ЗВН 1.5в shows it.
        if (type->kind == DeviceKind::Zvn15)
            StringGrid1->SetCells(Col6, 0, QStringLiteral("Весы"));
        ApplyTypeColumns(*type);
        CapRange(type->maxRecord);
        SetControlTapeCommands(type->klBlocks > 0);
        CheckBox1->setVisible(type->lockShown);
    }
    ReadBase();
}

void TFSHK1::Button1Click()
{
    if (Zvn_select) {
        SlotDialogOpen = 1;
        const auto closed = qScopeGuard([] { SlotDialogOpen = 0; });
        Dialogs().ExecModal(Zvn_select);
    }
    // The program's end closed the dialog: the window goes, and with it the
    // base it would load.
    if (ProgramEnding())
        return;
    SelectZvn();
}

} // namespace elv
