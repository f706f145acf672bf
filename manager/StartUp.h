#pragma once

namespace elv {

// Creates the program's windows in their fixed order, the main window first.
void CreateWindows();
// Destroys them again (tests start every window afresh).
void DestroyWindows();
// The program body: start-up, message loop, end. Returns the exit code.
int StartUp(int argc, char **argv);

} // namespace elv
