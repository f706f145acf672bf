#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "FolderLock.h"

namespace elv {

// Creates the program's nine windows in their fixed order, the main window first.
void CreateWindows();
// Destroys them again (tests start every window afresh).
void DestroyWindows();
// Qt's own texts (file dialogs, buttons, edit menus) in Russian whatever the
// locale: the program speaks Russian, so no window mixes two languages. False
// when Qt's Russian translations are not installed.
bool InstallProgramTranslations();
// The message of a start on a program folder that another program holds.
QString FolderInUseText(const QString &folder);
// Holds the program folder for this program until the lock is destroyed.
// nullptr when another program holds it: the operator is told in a message,
// which goes to standard error as well, and there alone without an operator.
std::unique_ptr<FolderLock> TakeProgramFolder(const QString &folder, bool operatorPresent);
// The program body: start-up, message loop, end. Returns the exit code.
int StartUp(int argc, char **argv);

// The number of automation objects alive; the automation server installs its
// count here. With none installed there are none, and closing asks nothing.
extern std::function<int()> AutomationObjectCount;
// The automation start-up, when the automation server is linked in. Before the
// application object: the start switches, and the whole run of register and
// unregister (an exit code; -1 goes on). After it, before any window: the
// registration and the class object (an exit code; -1 goes on).
extern std::function<int(int, char **)> AutomationBeforeApplication;
extern std::function<int()> AutomationStartUp;
// The text of the "COM Server Warning" box of the close-down.
QString ComServerWarningText();
// Ends the message loop, and so the program (tests install their own).
extern std::function<void()> EndProgram;
// Ends the program without the close-down (no settings written): every event
// loop ends, also one a dialog opens after this. The last release of an
// automation start, SIGTERM, SIGHUP and SIGINT, and the loss of the session bus
// of an automation start end the program so; the port is closed on the way out.
void EndWithoutCloseDown();

} // namespace elv
