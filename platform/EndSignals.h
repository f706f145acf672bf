#pragma once
// SIGTERM, SIGHUP and SIGINT end the program through its own end routine on
// the main thread: the handler only writes a byte into a pipe the event loop
// watches, so nothing unsafe runs inside the signal.
#include <functional>

namespace elv {

// Needs the application object. A signal the program was started with ignored
// (SIGHUP under nohup) stays ignored. False when the pipe cannot be had.
bool OnEndSignals(std::function<void()> end);

} // namespace elv
