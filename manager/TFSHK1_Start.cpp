#include "TFSHK1.h"

#include <QFileInfo>
#include <QScopeGuard>

#include "DeviceTypes.h"
#include "Dialogs.h"
#include "Errors.h"
#include "HelpWindow.h"
#include "SafeFile.h"
#include "Settings.h"
#include "StartUp.h"
#include "State.h"
#include "TAboutBox.h"
#include "TInit_Comm.h"
#include "TZvn_select.h"

// Start-up and close-down: the first activation reads the settings, opens the
// port and loads the active base; the close-down writes the settings back.
namespace elv {

void TFSHK1::FormActivate()
{
    if (FirstActivationDone == 1)
        return;
    // Set first: message boxes and the base load below activate the window again.
    FirstActivationDone = 1;
    // Until the active base is loaded the fields hold no base: automation calls
    // served meanwhile (while a message below is open) are refused as during a
    // load, and so is every job command.
    OperationStatus = 1;
    const auto loaded = qScopeGuard([] { OperationStatus = 2; });

    // What a run killed while it wrote the settings or made a base file left
    // beside them; never a file of anyone else.
    QStringList baseNames;
    for (int n = 1; n <= kSlotCount; ++n)
        baseNames << QStringLiteral("Base%1.bsd").arg(n);
    RemoveLeftovers(ExeDir, {ini::FileName()});
    RemoveLeftovers(BaseFolder(), baseNames);

    const QString iniPath = ExeDir + ini::FileName();
    if (!QFileInfo::exists(iniPath))
        Dialogs().MessageDlg(QStringLiteral("Не удалось открыть файл ELVBase.ini\r"
                                            "все установки программы будут приведены в исходные."),
                             MsgType::Information, mbOK);
    IniFile = std::make_unique<TIniFile>(iniPath);

    ReadPortSettings();
    if (Init_Comm)
        Init_Comm->OpenAtStart();

    for (const QString &name : baseNames) {
        if (!QFileInfo::exists(BaseFolder() + name) && Zvn_select)
            Zvn_select->CreateBase(name);
    }

    if (Zvn_select)
        Zvn_select->LoadSlots(*IniFile);
    ReadWindowSettings();
    SettingsRead = true;

    // The base is loaded whatever the check said, but never the refused range: a
    // range end from the settings far past the type's limit would ask for rows
    // by the million. The reset fields name what is loaded.
    if (!CheckBaseRange())
        if (const DeviceTypeInfo *type = FindDeviceType(DeviceType())) {
            CurRecord = 1;
            LastRecord = type->maxRecord;
        }
    ReleaseRangeEditing();
    SelectZvn();
    if (PageControl1->currentWidget() == TabSheet1)
        StringGrid1->setFocus();
}

QString ComServerWarningText()
{
    return QStringLiteral("There are still active COM objects in this application.  One or more clients may "
                          "have references to these objects, so manually closing") +
           ' ' + QStringLiteral("this application may cause those client application(s) to fail.") +
           QStringLiteral("\n\nAre you sure you want to close this application?");
}

void TFSHK1::FormClose()
{
    if (AutomationObjectCount && AutomationObjectCount() > 0 &&
        Dialogs().MessageBox(ComServerWarningText(), QStringLiteral("COM Server Warning"), mbYes | mbNo, mbNo) == mrNo)
        return;
    StopRequested = 1;
    // Settings that cannot be written are reported, and the program still ends:
    // a read-only program folder must not keep it from closing.
    Guarded([this] { SavePos(); });
    // Leaving the message loop closes every question open now: none of them, nor
    // one asked later, may start a device command.
    BeginProgramEnd();
    if (Init_Comm)
        Init_Comm->ResetPort();
    if (EndProgram)
        EndProgram();
}

void TFSHK1::SpeedButton11Click()
{
    ToolBar1->repaint();
    if (Dialogs().MessageDlg(QStringLiteral("Выйти из программы ?"), MsgType::Confirmation, mbYes | mbNo) == mrNo)
        return;
    FormClose();
}

void TFSHK1::SpeedButton8Click()
{
    ToolBar1->repaint();
    ShowHelp(HelpFile, QStringLiteral("Cont"));
}

void TFSHK1::N2Click()
{
    if (AboutBox)
        Dialogs().ExecModal(AboutBox);
}

} // namespace elv
