#pragma once
// Letting the message loop handle pending messages from inside a long operation.

namespace elv {

// Handles the pending messages now.
void ProcessMessages();

// For loops that step through thousands of rows: true when a millisecond has passed
// since messages were last handled. Asking the system for events costs a system
// call, and every repaint of a progress bar a text layout; once a millisecond is
// far below what an operator or a client notices.
bool MessagesDue();

// For loops that must answer at every step: what is already posted to the
// program (a key sent to a window, an automation call) is handled now, the
// window system's input and the timers once MessagesDue says so.
void ProcessPostedMessages();

} // namespace elv
