#include "TFSHK1.h"

#include <QButtonGroup>

#include "Settings.h"
#include "TInit_Comm.h"
#include "TReadKLWarning.h"
#include "TZvn_select.h"

// The settings file: what the first activation reads into the main window and the
// port dialog, and SavePos, which writes every key from the controls.
namespace elv {

namespace {

// The port radios are one group: ticking one unticks the others, unticking one
// ticks none, so a file with every port off leaves none chosen.
void SetGroupRadio(QAbstractButton *b, bool on)
{
    if (on || !b->isChecked()) {
        b->setChecked(on);
        return;
    }
    QButtonGroup *group = b->group();
    const bool exclusive = group ? group->exclusive() : b->autoExclusive();
    if (group)
        group->setExclusive(false);
    else
        b->setAutoExclusive(false);
    b->setChecked(false);
    if (group)
        group->setExclusive(exclusive);
    else
        b->setAutoExclusive(exclusive);
}

} // namespace

void TFSHK1::ReadPortSettings()
{
    if (!Init_Comm)
        return;
    for (int i = 0; i < 8; ++i)
        SetGroupRadio(Init_Comm->RadioButton[i], IniFile->ReadBool(ini::Port(), ini::PortKey(i + 1), i == 0));
    Init_Comm->ComboBox1->setEditText(IniFile->ReadString(ini::Port(), ini::BaudRate(), QStringLiteral("9600")));
}

void TFSHK1::ReadWindowSettings()
{
    const TIniFile &f = *IniFile;
    Edit1->setText(f.ReadString(ini::ActiveBase(), ini::Zvn(), QStringLiteral("0001")));
    Edit13->setText(f.ReadString(ini::ActiveBase(), ini::Kkm(), QStringLiteral("00000001")));
    ComboBox1->setEditText(f.ReadString(ini::ActiveBase(), ini::Version(), ini::DefaultType()));
    Edit11->setText(f.ReadString(ini::Range(), ini::RangeBegin(), QStringLiteral("0001")));
    Edit12->setText(f.ReadString(ini::Range(), ini::RangeEnd(), QStringLiteral("4096")));
    CheckBox1->setChecked(f.ReadBool(ini::General(), ini::BlockKkm(), false));
    const int reminder = f.ReadInteger(ini::General(), ini::Reminder(), 1);
    if (reminder >= 1 && reminder <= 3) {
        if (ReadKLWarning)
            ReadKLWarning->Choice(reminder)->setChecked(true);
        WarningMM->setChecked(reminder == 1);
    }
}

void TFSHK1::WriteActiveBaseSettings()
{
    IniFile->WriteString(ini::ActiveBase(), ini::Zvn(), Edit1->text());
    IniFile->WriteString(ini::ActiveBase(), ini::Kkm(), Edit13->text());
    IniFile->WriteString(ini::ActiveBase(), ini::Version(), ComboBox1->currentText());
}

void TFSHK1::SavePos()
{
    if (!IniFile || !SettingsRead)
        return;
    TIniFile &f = *IniFile;
    // Every key in one replacement of the file.
    f.Update([&] {
        if (Init_Comm)
            for (int i = 0; i < 8; ++i)
                f.WriteBool(ini::Port(), ini::PortKey(i + 1), Init_Comm->RadioButton[i]->isChecked());
        f.WriteString(ini::Range(), ini::RangeBegin(), Edit11->text());
        f.WriteString(ini::Range(), ini::RangeEnd(), Edit12->text());
        f.WriteBool(ini::General(), ini::BlockKkm(), CheckBox1->isChecked());
        f.WriteInteger(ini::General(), ini::Reminder(), ReadKLWarning ? ReadKLWarning->ChoiceNumber() : 1);
        WriteActiveBaseSettings();
        if (Zvn_select)
            Zvn_select->WriteSlots(f);
        if (Init_Comm)
            f.WriteString(ini::Port(), ini::BaudRate(), Init_Comm->ComboBox1->currentText());
        if (Zvn_select)
            Zvn_select->WriteActivePage(f);
    });
}

} // namespace elv
