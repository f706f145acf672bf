#pragma once
// Virtual time for device tests, in microseconds. Every reading moves it on a
// little, so that a busy wait on the tick counter ends; the simulated line moves
// it on to its next event when the code polls an empty input queue.
#include <cstdint>

#include "Clock.h"

namespace elv::sim {

class VirtualClock : public IClock {
public:
    explicit VirtualClock(uint32_t stepUs = 10) : stepUs_(stepUs) {}
    uint32_t TickCount() override
    {
        nowUs_ += stepUs_;
        return static_cast<uint32_t>(nowUs_ / 1000);
    }
    uint64_t NowUs() const { return nowUs_; }
    void AdvanceTo(uint64_t us)
    {
        if (us > nowUs_)
            nowUs_ = us;
    }
    void Advance(uint64_t us) { nowUs_ += us; }

private:
    uint64_t nowUs_ = 1000000; // one second in, so that nothing starts at tick 0
    uint32_t stepUs_;
};

// Installs a virtual clock for the lifetime of the object.
class ScopedVirtualClock : public VirtualClock {
public:
    ScopedVirtualClock() { SetClock(this); }
    ~ScopedVirtualClock() override { SetClock(nullptr); }
};

} // namespace elv::sim
