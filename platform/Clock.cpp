/*
 * Supplies the process-wide millisecond tick counter. It defaults to the steady clock, cut to 32
 * bits so that it wraps; SetClock replaces it, and nullptr restores the default.
 */
#include "Clock.h"

#include <chrono>

namespace elv {
namespace {

class SteadyClock : public IClock {
public:
    uint32_t TickCount() override
    {
        using namespace std::chrono;
        return static_cast<uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

SteadyClock g_steady;
IClock *g_clock = &g_steady;

} // namespace

IClock &Clock() { return *g_clock; }
void SetClock(IClock *clock) { g_clock = clock ? clock : &g_steady; }

} // namespace elv
