/*
 * Serves device models over a pseudo-terminal in one single-threaded loop. Open creates the master
 * and slave. Run polls the master and hands each byte it reads to every attached model through
 * Receive. Those models call back into Send, which queues their bytes in pending_ by time. Each
 * pass then writes every queued byte due within kEarlyUs, so replies leave up to 2 ms early rather
 * than late. A watched input descriptor is read on the same thread.
 */
#include "PtyRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace elv::sim {

namespace {
// How far ahead of its time a queued byte may go out, in microseconds; poll also wakes this much
// before the first pending byte.
constexpr uint64_t kEarlyUs = 2000;
} // namespace

PtyRunner::~PtyRunner()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

uint64_t PtyRunner::NowUs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

bool PtyRunner::Open()
{
    // Non-blocking, so a read with nothing left or a write into a full buffer returns instead of
    // stalling the loop.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return false;
    const char *name = ::ptsname(master_);
    if (!name)
        return false;
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0)
        return false;
    // Raw until the PC sets its own line: no echo, no line editing.
    termios t{};
    if (::tcgetattr(slave_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    return true;
}

void PtyRunner::Send(const DeviceModel &, const std::vector<uint8_t> &bytes, uint64_t atUs,
                     uint32_t gapUs)
{
    for (uint8_t v : bytes) {
        // No byte is queued before the latest one already queued: with bytes queued at 1000 and
        // 1200, a reply asked for at 500 starts at 1200, and the stable sort keeps it behind the
        // byte already there.
        const uint64_t t = std::max(atUs, txFree_);
        txFree_ = t;
        pending_.push_back(Pending{t, v});
        atUs = t + gapUs;
    }
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending &a, const Pending &b) { return a.atUs < b.atUs; });
}

void PtyRunner::ReadInput()
{
    char buf[512];
    // EAGAIN and EINTR keep the descriptor watched; end of input or any other error sets inputFd_
    // to -1, so Run stops polling it.
    const ssize_t n = ::read(inputFd_, buf, sizeof buf);
    if (n > 0)
        onInput_(buf, size_t(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        inputFd_ = -1;
}

void PtyRunner::Run(const std::atomic<bool> &stop)
{
    uint8_t buf[512];
    while (!stop.load()) {
        uint64_t now = NowUs();
        int timeoutMs = 50;
        // With the first pending byte due at now+10000, the wait is (10000-2000+999)/1000 = 8 ms;
        // one due within 2 ms gives 0, and an empty or distant queue waits at most 50 ms, so stop
        // is checked that often.
        if (!pending_.empty())
            timeoutMs = pending_.front().atUs <= now + kEarlyUs
                            ? 0
                            : int(std::min<uint64_t>((pending_.front().atUs - now - kEarlyUs + 999) / 1000, 50));
        pollfd fds[2] = {{master_, POLLIN, 0}, {inputFd_, POLLIN, 0}};
        const pollfd &p = fds[0];
        // The count of 1 leaves fds[1] out while no input is watched.
        const int r = ::poll(fds, inputFd_ >= 0 ? 2 : 1, timeoutMs);
        // EINTR just repeats the pass; any other poll failure ends Run.
        if (r < 0 && errno != EINTR)
            return;
        if (r > 0 && inputFd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            ReadInput();
        if (r > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            now = NowUs();
            for (ssize_t i = 0; i < n; ++i) {
                // The whole read shares one timestamp, since a pty carries no timing per
                // character.
                const LineByte b{buf[i], NinthBit::Unknown, 0, now};
                for (DeviceModel *m : models_)
                    m->Receive(b, *this);
            }
        }
        // A pty carries no timing, so what the models send within the next
        // moments goes out now: each sleep before a short delay is another chance
        // for a loaded machine to hold this process back past the PC's waits.
        now = NowUs() + kEarlyUs;
        size_t due = 0;
        // pending_ is in time order, so the due bytes are a prefix of it.
        while (due < pending_.size() && pending_[due].atUs <= now)
            ++due;
        if (due) {
            std::vector<uint8_t> out;
            for (size_t i = 0; i < due; ++i)
                out.push_back(pending_[i].value);
            pending_.erase(pending_.begin(), pending_.begin() + long(due));
            size_t done = 0;
            // Loops until every due byte is written, sleeping 200 µs while the master's buffer is
            // full; a hard write error ends Run.
            while (done < out.size()) {
                const ssize_t w = ::write(master_, out.data() + done, out.size() - done);
                if (w > 0)
                    done += size_t(w);
                else if (w < 0 && errno != EAGAIN && errno != EINTR)
                    return;
                else
                    ::usleep(200);
            }
        }
    }
}

} // namespace elv::sim
