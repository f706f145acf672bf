#pragma once
// A serial line in virtual time between the PC's port and device models. Each
// character takes the byte time of its sender's settings and carries its ninth
// bit (the parity the PC set when it wrote it); devices hear only characters at
// their own speed, and the PC only those at its own. A poll of the input queue
// that finds nothing new moves virtual time on to the next event.
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "DeviceModel.h"
#include "SerialPort.h"
#include "VirtualClock.h"

namespace elv::sim {

class SimLine : public IDeviceLine {
public:
    explicit SimLine(VirtualClock &clock) : clock_(clock) {}

    void Attach(DeviceModel &model) { models_.push_back(&model); }

    // The PC side; nullptr while it is open already (the port is busy).
    std::unique_ptr<ISerialBackend> Open();
    // A factory that opens this line as the port with the given name; every
    // other name is missing.
    SerialFactory Factory(const std::string &portName = "COM1");

    struct Sent {
        uint8_t value;
        NinthBit bit;
        uint32_t baud;
        uint64_t endUs;
    };
    std::vector<Sent> sent;       // every character the PC wrote, in order
    std::vector<uint8_t> SentBytes() const;
    int dtr = -1;                 // -1 never switched, else the last DTR state
    int rts = -1;
    bool isOpen = false;
    // Every call of the open port fails from now on, as with an unplugged USB
    // adapter (EIO); time still moves on, so that waits end.
    bool failing = false;
    DCB settings;                 // the PC port's line settings now
    uint32_t setupIn = 0, setupOut = 0;
    int purges = 0;
    uint64_t droppedAtPc = 0;     // device characters the PC could not read (speed)

    // For the port backend.
    void Pump();
    bool HasEvent() const { return !events_.empty(); }
    uint64_t NextEventUs() const { return events_.empty() ? UINT64_MAX : events_.top().t; }
    void PcWrite(const uint8_t *data, int size);
    // Moves virtual time on to us, and on through the events of that millisecond.
    void JumpTo(uint64_t us);
    VirtualClock &Clock() { return clock_; }
    std::deque<uint8_t> input; // the PC's input queue
    uint64_t arrivals = 0;     // characters that have reached it

    void Send(const DeviceModel &from, const std::vector<uint8_t> &bytes, uint64_t atUs,
              uint32_t gapUs) override;

private:
    struct Event {
        uint64_t t;
        uint64_t seq;
        bool toPc;
        uint8_t value;
        NinthBit bit;
        uint32_t baud;
        bool operator>(const Event &o) const { return t != o.t ? t > o.t : seq > o.seq; }
    };
    VirtualClock &clock_;
    std::vector<DeviceModel *> models_;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events_;
    uint64_t seq_ = 0;
    uint64_t pcTxFree_ = 0;
    uint64_t devTxFree_ = 0;
};

// The usual test bench: a virtual clock installed, a line, and the line as
// "COM1" for CreateFileA. Restores the steady clock and the real ports after.
class SimBench {
public:
    SimBench();
    ~SimBench();
    ScopedVirtualClock clock;
    SimLine line{clock};
};

} // namespace elv::sim
