#pragma once
// The millisecond tick counter. The program uses the steady clock; tests install
// a virtual clock so that time-outs run exactly and without sleeping.
#include <cstdint>

namespace elv {

class IClock {
public:
    virtual ~IClock() = default;
    virtual uint32_t TickCount() = 0;
};

// The installed clock, the steady clock unless a test installed another.
IClock &Clock();
// Installs a clock (nullptr restores the steady clock); the caller keeps ownership.
void SetClock(IClock *clock);

inline uint32_t GetTickCount() { return Clock().TickCount(); }

} // namespace elv
