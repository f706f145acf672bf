#pragma once
// Module-level state of the main window and the base files, shared with the
// automation server. Everything here is touched on the main thread only.
#include <QString>

namespace elv {

extern QString ExeDir;       // program folder, with a trailing separator
extern QString BaseDir;      // the same folder, for the base-slot dialog
extern QString BaseFileName; // "Base<N>.bsd" of the active slot
extern QString HelpFile;     // the program's help, below ExeDir
extern int OperationStatus;  // 1 busy, 2 idle
extern int StopRequested;
extern int CurRecord;
extern int LastRecord;
extern int EditRow;
extern int EditCol;
extern int TypedProductNumber;
extern int ShkInputState;
extern int StepDone;           // the step of a job succeeded within its attempts
extern int ReadUchetAfterBase; // the accounting is read when the base read ends
// 1 while the bar-code window's poll talks to the device: the poll does not set
// OperationStatus, so the job commands look at this too.
extern int ShkPollActive;
// 1 while the base-slot dialog is open: closing it switches the base, so no job
// may start beneath it.
extern int SlotDialogOpen;
extern int FirstActivationDone;
extern int KLReadRow; // the block-table row whose sales were read last, 0 for none

// A device job, a base-file load or a bar-code poll holds the port, the
// base-slot dialog is open, or the program's end has begun: no job may start
// (the window's job commands and the automation job starters ask this).
bool DeviceBusy();
// The folder with the base files, with a trailing separator.
QString BaseFolder();
// Back to the values at program start (tests start every window afresh).
void ResetManagerState();

} // namespace elv
