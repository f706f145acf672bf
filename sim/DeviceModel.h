#pragma once
// Device models: they answer from the device's side of the line. A model gets
// every character the PC sends, in time order, and sends its answers through the
// line it is attached to. The address-parity and marker framing is done here;
// a family model only turns a complete frame into reply bytes (Command).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace elv::sim {

// The ninth bit of a character as the device receives it: parity none gives no
// ninth bit, mark 1, space 0. Over a pseudo-terminal it is not known.
enum class NinthBit { None, Space, Mark, Unknown };

struct LineByte {
    uint8_t value = 0;
    NinthBit bit = NinthBit::Unknown;
    uint32_t baud = 0; // 0: not known (pseudo-terminal)
    uint64_t timeUs = 0; // the moment the character has been received
};

// What a model sends after a frame: the first byte delayUs after the
// acknowledgement, each further one gapUs after the previous.
struct Reply {
    std::vector<uint8_t> bytes;
    uint32_t delayUs = 0;
    uint32_t gapUs = 0;
    // Marker devices: data bytes that follow the acknowledged frame (a page
    // write); they are passed to OnData once all have come.
    size_t expectData = 0;
    // Address-parity devices: false leaves a frame unacknowledged and unanswered
    // (a command the device cannot carry out).
    bool acknowledge = true;
};
inline Reply Unacknowledged()
{
    Reply r;
    r.acknowledge = false;
    return r;
}

class DeviceModel;

// The device side of a line.
class IDeviceLine {
public:
    virtual ~IDeviceLine() = default;
    // Sends bytes, the first not before atUs, each following one gapUs after the
    // previous has been sent.
    virtual void Send(const DeviceModel &from, const std::vector<uint8_t> &bytes, uint64_t atUs,
                      uint32_t gapUs) = 0;
};

// Misbehaviour on demand. Delays are from the end of the character answered.
struct Faults {
    bool silent = false;        // answers nothing at all
    int missFrames = 0;         // the next n exchanges go unanswered
    bool noEcho = false;
    bool wrongEcho = false;     // echoes the address byte with its bits inverted
    int echoZeros = 0;          // answers the address byte with 00h n times per exchange first
    bool noAck = false;
    bool wrongAck = false;      // acknowledges with the inverted checksum
    bool wrongChecksum = false; // the last byte of a reply is inverted
    int shortBy = 0;            // the reply lacks its last n bytes
    int extraBytes = 0;         // n bytes (55h) more behind the reply
    uint32_t echoDelayUs = 100;
    uint32_t ackDelayUs = 100;
    uint32_t replyDelayUs = 300;
    uint32_t gapUs = 0;         // between reply bytes
};

class DeviceModel {
public:
    DeviceModel(uint32_t baud, bool ninthBit) : baud(baud), ninthBit(ninthBit) {}
    virtual ~DeviceModel() = default;

    // Line speed of the device; characters at another speed are not understood.
    uint32_t baud;
    // Address-parity devices take 11-bit characters (8 data, the ninth bit, stop).
    bool ninthBit;
    Faults faults;

    // Character time of the device in microseconds.
    uint32_t ByteTimeUs() const;
    // Whether the device can read a character sent with these settings.
    bool Hears(const LineByte &b) const;
    // Called by the line with every character the PC sent.
    void Receive(const LineByte &b, IDeviceLine &line);

protected:
    virtual void OnByte(const LineByte &b, IDeviceLine &line) = 0;
    // Sends a reply at atUs plus its delay, with the reply faults applied.
    void SendReply(Reply r, uint64_t atUs, IDeviceLine &line);
    void SendByte(uint8_t value, uint64_t atUs, IDeviceLine &line);
    // After this much silence a device forgets a half-received frame.
    static constexpr uint64_t kSilenceResetUs = 100000;
    uint64_t lastByteUs_ = 0;
};

using FrameHandler = std::function<Reply(const std::vector<uint8_t> &frame)>;

// ЗВН 2.0, ЗВН 3, ЗВН 3+, ЗВН 200 and the cash register: an address byte with the
// ninth bit set, its echo, a frame L, command, parameters, data, Checksum8 with
// the ninth bit clear, the acknowledgement (the checksum), then the reply.
// Without a ninth bit (pseudo-terminal) the first byte after a finished frame is
// taken as the address byte.
class ParityDevice : public DeviceModel {
public:
    ParityDevice(uint8_t address, uint32_t baud) : DeviceModel(baud, true), address(address) {}

    uint8_t address;
    // Every frame addressed to this device, complete, in order.
    std::vector<std::vector<uint8_t>> framesReceived;
    // When set, answers frames instead of Command (tests script replies with it).
    FrameHandler onFrame;

protected:
    // The reply to a frame whose checksum is right; none by default.
    virtual Reply Command(const std::vector<uint8_t> &frame);
    void OnByte(const LineByte &b, IDeviceLine &line) override;

private:
    bool SkipMarkerTraffic(uint8_t value);
    enum class State { Idle, Addressed, Skipping };
    State state_ = State::Idle;
    std::vector<uint8_t> frame_;
    int zerosSent_ = 0;
    int skipLeft_ = 0;
    bool inLock_ = false;
};

// ЗВН 1.5 and 1.5в: the 10-byte marker frame F1 hi F2 lo cmd B C cs, acknowledged
// with its checksum byte; and the lock frame (six F0h, then A+8 B C D lo hi cs)
// of the cash register attached to the device, answered with its checksum.
class MarkerDevice : public DeviceModel {
public:
    MarkerDevice(uint16_t number, uint32_t baud = 10416) : DeviceModel(baud, false), number(number) {}

    uint16_t number;          // BCD device number, as in the frame
    uint16_t kkmNumber16 = 0x0001; // BCD digits 5-8 of the attached cash register's number
    bool kkmLocked = false;
    std::vector<std::vector<uint8_t>> framesReceived;     // the 10-byte frames for this device
    std::vector<std::vector<uint8_t>> lockFramesReceived; // the 7 bytes after the F0h
    std::vector<std::vector<uint8_t>> dataReceived;       // data phases
    FrameHandler onFrame; // gets the 10-byte frame

protected:
    virtual Reply Command(uint8_t cmd, uint16_t b, uint16_t c);
    virtual Reply OnData(const std::vector<uint8_t> &data);
    void OnByte(const LineByte &b, IDeviceLine &line) override;

private:
    void Frame(uint64_t t, IDeviceLine &line);
    void Lock(uint64_t t, IDeviceLine &line);
    enum class State { Hunt, Marker, Lock, Data };
    State state_ = State::Hunt;
    std::vector<uint8_t> buf_;
    int f0count_ = 0;
    size_t dataLeft_ = 0;
};

// Checksums as the devices compute them (kept apart from the link's own).
uint8_t Sum8Complement(const uint8_t *p, size_t n);
uint16_t Sum16Complement(const uint8_t *p, size_t n);
// "0012" -> 0012h: four digits as packed BCD.
uint16_t Bcd4(const std::string &digits);

} // namespace elv::sim
