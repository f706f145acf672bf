/*
 * Defines the shared state with its start values. ResetManagerState writes every one of them back,
 * drops the settings object and clears the program-end mark, so its values must match the
 * initialisers above.
 */
#include "State.h"

#include "Dialogs.h"
#include "Settings.h"

namespace elv {

QString ExeDir;
QString BaseDir;
QString BaseFileName = QStringLiteral("Base1.bsd");
QString HelpFile;
int OperationStatus = 2;
int StopRequested = 0;
int CurRecord = 1;
int LastRecord = 4096;
int EditRow = 1;
int EditCol = 1;
int TypedProductNumber = 0;
int ShkInputState = 0;
int StepDone = 0;
int ReadUchetAfterBase = 0;
int ShkPollActive = 0;
int SlotDialogOpen = 0;
int FirstActivationDone = 0;
int KLReadRow = 0;

bool DeviceBusy()
{
    // ShkPollActive and SlotDialogOpen are checked as well, because neither sets OperationStatus.
    return OperationStatus == 1 || ShkPollActive != 0 || SlotDialogOpen != 0 || ProgramEnding();
}

// BaseDir carries its trailing separator, so "Base/" is appended directly.
QString BaseFolder() { return BaseDir + QStringLiteral("Base/"); }

void ResetManagerState()
{
    ExeDir.clear();
    BaseDir.clear();
    BaseFileName = QStringLiteral("Base1.bsd");
    HelpFile.clear();
    OperationStatus = 2;
    StopRequested = 0;
    CurRecord = 1;
    LastRecord = 4096;
    EditRow = 1;
    EditCol = 1;
    TypedProductNumber = 0;
    ShkInputState = 0;
    StepDone = 0;
    ReadUchetAfterBase = 0;
    ShkPollActive = 0;
    SlotDialogOpen = 0;
    FirstActivationDone = 0;
    KLReadRow = 0;
    // Destroys the settings object; it is made again at the next first activation.
    IniFile.reset();
    SettingsRead = false;
    ResetProgramEnd();
}

} // namespace elv
