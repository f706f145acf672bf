#pragma once
#include <functional>

namespace elv {

// Creates the program's nine windows in their fixed order, the main window first.
void CreateWindows();
// Destroys them again (tests start every window afresh).
void DestroyWindows();
// The program body: start-up, message loop, end. Returns the exit code.
int StartUp(int argc, char **argv);

// The number of automation objects alive; the automation server installs its
// count here. With none installed there are none, and closing asks nothing.
extern std::function<int()> AutomationObjectCount;
// Ends the message loop, and so the program (tests install their own).
extern std::function<void()> EndProgram;

} // namespace elv
