/*
 * Implements the simulated line as a time-ordered event queue of characters. PcWrite feeds it from
 * the PC side and Send from device models. Pump drains it, delivering each due character either to
 * the PC's input queue or to every attached model. SimPort is the ISerialBackend that Open hands
 * out: each of its calls first pumps due events, and polls or waits that find nothing move the
 * virtual clock on through JumpTo. Only one SimPort can exist at a time, since its constructor
 * sets isOpen and its destructor clears it.
 */
#include "SimLine.h"

#include <algorithm>

namespace elv::sim {
namespace {

NinthBit BitOf(uint8_t parity, uint8_t value)
{
    // __builtin_parity is 1 for an odd number of set bits, and the ninth bit makes the nine bits
    // carry the parity asked for. For example, 0x01 under ODDPARITY already has one set bit, so
    // its ninth bit is Space.
    const bool odd = __builtin_parity(value);
    switch (parity) {
    case MARKPARITY: return NinthBit::Mark;
    case SPACEPARITY: return NinthBit::Space;
    case ODDPARITY: return odd ? NinthBit::Space : NinthBit::Mark;
    case EVENPARITY: return odd ? NinthBit::Mark : NinthBit::Space;
    default: return NinthBit::None;
    }
}

class SimPort : public ISerialBackend {
public:
    explicit SimPort(SimLine &line) : line_(line) { line_.isOpen = true; }
    ~SimPort() override
    {
        // Closing drops whatever the PC had not read, so a reopened port starts with an empty
        // input queue.
        line_.isOpen = false;
        line_.input.clear();
    }

    DCB Initial() override { return line_.settings; }
    bool Setup(uint32_t in, uint32_t out) override
    {
        line_.setupIn = in;
        line_.setupOut = out;
        return true;
    }
    bool Apply(const DCB &dcb) override
    {
        if (line_.failing)
            return false;
        line_.Pump();
        line_.settings = dcb;
        return true;
    }
    bool Purge(uint32_t flags) override
    {
        if (line_.failing)
            return false;
        line_.Pump();
        ++line_.purges;
        if (flags & (PURGE_RXABORT | PURGE_RXCLEAR))
            line_.input.clear();
        return true;
    }
    int InQueue() override
    {
        if (line_.failing) {
            line_.Clock().Advance(1000);
            return -1;
        }
        line_.Pump();
        if (line_.arrivals == seenArrivals_) {
            // Nothing new since the last poll: on to the next event, but by a
            // millisecond at most, so that the caller's time limits are looked at
            // on the way.
            line_.JumpTo(std::min(line_.NextEventUs(), line_.Clock().NowUs() + 1000));
        }
        // Remembering the count means the next poll jumps again only if no character arrived in
        // between.
        seenArrivals_ = line_.arrivals;
        return int(line_.input.size());
    }
    int ReadAvailable(uint8_t *buffer, int max) override
    {
        if (line_.failing)
            return -1;
        line_.Pump();
        int n = 0;
        while (n < max && !line_.input.empty()) {
            buffer[n++] = line_.input.front();
            line_.input.pop_front();
        }
        return n;
    }
    void WaitInput(uint32_t ms) override
    {
        if (line_.failing) {
            line_.Clock().Advance(uint64_t(ms) * 1000);
            return;
        }
        line_.Pump();
        if (!line_.input.empty())
            return;
        // Jumps to the earlier of the next event and the end of the wait: a 50 ms wait with a
        // character due in 3 ms returns after about 3 ms.
        line_.JumpTo(std::min(line_.NextEventUs(), line_.Clock().NowUs() + uint64_t(ms) * 1000));
    }
    int Write(const uint8_t *data, int size, uint32_t) override
    {
        if (line_.failing)
            return -1;
        line_.PcWrite(data, size);
        // Every byte is reported as written, and PcWrite has already moved the clock to the moment
        // the last one is out.
        return size;
    }
    bool ModemLine(uint32_t f) override
    {
        switch (f) {
        case SETDTR: line_.dtr = 1; return true;
        case CLRDTR: line_.dtr = 0; return true;
        case SETRTS: line_.rts = 1; return true;
        case CLRRTS: line_.rts = 0; return true;
        default: return false;
        }
    }

private:
    SimLine &line_;
    uint64_t seenArrivals_ = 0;
};

} // namespace

std::unique_ptr<ISerialBackend> SimLine::Open()
{
    // A second Open while a SimPort lives returns nullptr, as a busy port would.
    if (isOpen)
        return nullptr;
    return std::make_unique<SimPort>(*this);
}

SerialFactory SimLine::Factory(const std::string &portName)
{
    // The lambda holds this, so the line must outlive every use of the factory; SimBench's
    // destructor clears the factory before its line member is destroyed.
    return [this, portName](const std::string &name) -> std::unique_ptr<ISerialBackend> {
        return name == portName ? Open() : nullptr;
    };
}

std::vector<uint8_t> SimLine::SentBytes() const
{
    std::vector<uint8_t> v;
    v.reserve(sent.size());
    for (const Sent &s : sent)
        v.push_back(s.value);
    return v;
}

void SimLine::Pump()
{
    const uint64_t now = clock_.NowUs();
    // Events leave in order of time and, at equal times, of seq, so characters due at the same
    // moment keep their sending order. Events pushed during the loop are taken too if they are
    // already due.
    while (!events_.empty() && events_.top().t <= now) {
        const Event e = events_.top();
        events_.pop();
        if (e.toPc) {
            // A character reaches the PC only while the port is open and set to the sender's baud.
            // Otherwise it is lost and counted in droppedAtPc.
            if (isOpen && e.baud == settings.BaudRate) {
                input.push_back(e.value);
                ++arrivals;
            } else
                ++droppedAtPc;
            continue;
        }
        // A PC character goes to every attached model with its baud, ninth bit and end time, so
        // each model can judge whether it hears it.
        const LineByte b{e.value, e.bit, e.baud, e.t};
        for (DeviceModel *m : models_)
            m->Receive(b, *this);
    }
}

void SimLine::JumpTo(uint64_t us)
{
    clock_.AdvanceTo(us);
    Pump();
    // What else happens within the same millisecond comes too: code that reads a
    // millisecond counter cannot tell, and it saves a poll per character.
    const uint64_t tick = clock_.NowUs() / 1000;
    while (HasEvent() && NextEventUs() / 1000 == tick) {
        clock_.AdvanceTo(NextEventUs());
        Pump();
    }
}

void SimLine::PcWrite(const uint8_t *data, int size)
{
    Pump();
    const uint32_t byteUs = ByteTimeUs(settings);
    for (int i = 0; i < size; ++i) {
        // The PC's characters queue behind its transmitter, each starting when the previous one
        // ends. With a byte time of 1000 µs, three bytes written at t end at t+1000, t+2000 and
        // t+3000; each event is timed at that end.
        const uint64_t start = std::max(clock_.NowUs(), pcTxFree_);
        pcTxFree_ = start + byteUs;
        const NinthBit bit = BitOf(settings.Parity, data[i]);
        events_.push(Event{pcTxFree_, seq_++, false, data[i], bit, settings.BaudRate});
        sent.push_back(Sent{data[i], bit, settings.BaudRate, pcTxFree_});
    }
    // The write returns when the characters are out, as a serial driver's does.
    clock_.AdvanceTo(pcTxFree_);
    Pump();
}

void SimLine::Send(const DeviceModel &from, const std::vector<uint8_t> &bytes, uint64_t atUs,
                   uint32_t gapUs)
{
    const uint32_t byteUs = from.ByteTimeUs();
    for (uint8_t v : bytes) {
        // Device characters use their own transmitter time, apart from the PC's, and gapUs adds
        // idle time between the characters of one Send. With a byte time of 1000, a gap of 500,
        // atUs 0 and a free line, the ends are 1000 and then 2500.
        const uint64_t start = std::max(atUs, devTxFree_);
        devTxFree_ = start + byteUs;
        events_.push(Event{devTxFree_, seq_++, true, v, NinthBit::Unknown, from.baud});
        atUs = devTxFree_ + gapUs;
    }
}

SimBench::SimBench() { SetSerialFactory(line.Factory("COM1")); }
SimBench::~SimBench() { SetSerialFactory(nullptr); }

} // namespace elv::sim
