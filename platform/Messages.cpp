/*
 * Runs the Qt event loop from inside long operations and records when it last did so. That time
 * lets loops rate-limit full event processing.
 */
#include "Messages.h"

#include <QCoreApplication>
#include <chrono>

namespace elv {

namespace {
// Starts at the clock's epoch, so the first MessagesDue is true.
std::chrono::steady_clock::time_point g_last;
}

void ProcessMessages()
{
    QCoreApplication::processEvents();
    g_last = std::chrono::steady_clock::now();
}

bool MessagesDue()
{
    return std::chrono::steady_clock::now() - g_last >= std::chrono::milliseconds(1);
}

void ProcessPostedMessages()
{
    if (MessagesDue())
        ProcessMessages();
    else
        QCoreApplication::sendPostedEvents();
}

} // namespace elv
