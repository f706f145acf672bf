/*
 * Installs handlers for SIGTERM, SIGHUP and SIGINT that hand the signal to the Qt event loop
 * through a self-pipe. The handler writes one byte into the pipe, and a QSocketNotifier on the
 * read end runs the end callback on the main thread.
 */
#include "EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace elv {

namespace {

int g_pipe[2] = {-1, -1};

void Handler(int signal)
{
    // write may change errno, and the interrupted code may still be reading errno.
    const int saved = errno;
    const char c = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}

} // namespace

bool OnEndSignals(std::function<void()> end)
{
    // The pipe is made once and kept for later calls; O_NONBLOCK means a full pipe makes the
    // handler's write fail instead of blocking inside the signal.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [end = std::move(end)] {
        char drained[16];
        // Reads until the nonblocking read fails, so a burst of signals calls end only once per
        // wakeup.
        while (::read(g_pipe[0], drained, sizeof drained) > 0) {
        }
        end();
    });
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = Handler;
        sigemptyset(&sa.sa_mask);
        // SA_RESTART resumes system calls that the signal interrupted instead of failing them with
        // EINTR.
        sa.sa_flags = SA_RESTART;
        sigaction(s, &sa, nullptr);
    }
    return true;
}

} // namespace elv
