/*
 * Simulated devices that listen to bytes on a shared line and answer through IDeviceLine. Receive
 * filters each byte by speed and ninth bit, passes it to the device's OnByte state machine and
 * only then records its time, so OnByte compares against the previous byte for the silence reset.
 * ParityDevice takes an address byte, echoes it and collects a length-prefixed frame; MarkerDevice
 * recognises ten-byte F1h marker frames, F0h lock frames and data blocks. A frame whose checksum
 * matches is acknowledged by sending the checksum back, and the reply from onFrame or Command goes
 * through SendReply, which applies the configured faults.
 */
#include "DeviceModel.h"

namespace elv::sim {

// Only the low byte of the sum counts: bytes 10h and 20h sum to 30h, giving CFh.
uint8_t Sum8Complement(const uint8_t *p, size_t n)
{
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i)
        s += p[i];
    return uint8_t(0xFF - (s & 0xFF));
}

uint16_t Sum16Complement(const uint8_t *p, size_t n)
{
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i)
        s += p[i];
    return uint16_t(0xFFFF - (s & 0xFFFF));
}

// Packs the first four characters as nibbles, the first highest; a shorter string is padded with
// '0' on the right, so "12" gives 1200h. Any other character keeps the low four bits of its
// distance from '0'.
uint16_t Bcd4(const std::string &digits)
{
    uint16_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        const char c = i < digits.size() ? digits[i] : '0';
        v = uint16_t((v << 4) | ((c - '0') & 0x0F));
    }
    return v;
}

uint32_t DeviceModel::ByteTimeUs() const
{
    const uint32_t bits = ninthBit ? 11 : 10;
    const uint32_t b = baud ? baud : 9600;
    // Rounded up: at 9600 baud without the ninth bit, (10000000 + 9599) / 9600 gives 1042 us.
    return (bits * 1000000u + b - 1) / b;
}

bool DeviceModel::Hears(const LineByte &b) const
{
    // A zero speed on either side counts as unknown and does not exclude the byte.
    if (b.baud && baud && b.baud != baud)
        return false;
    if (b.bit == NinthBit::Unknown)
        return true;
    // A device with the ninth bit hears only bytes that carry one (mark or space); one without it
    // hears only bytes without it.
    return ninthBit ? b.bit != NinthBit::None : b.bit == NinthBit::None;
}

void DeviceModel::Receive(const LineByte &b, IDeviceLine &line)
{
    if (!Hears(b))
        return;
    OnByte(b, line);
    lastByteUs_ = b.timeUs;
}

void DeviceModel::SendByte(uint8_t value, uint64_t atUs, IDeviceLine &line)
{
    line.Send(*this, {value}, atUs, 0);
}

void DeviceModel::SendReply(Reply r, uint64_t atUs, IDeviceLine &line)
{
    if (r.bytes.empty())
        return;
    // The last byte is spoilt before shortBy cuts from the end, so a cut of one or more removes
    // the spoilt byte again.
    if (faults.wrongChecksum)
        r.bytes.back() ^= 0xFF;
    const size_t cut = std::min<size_t>(r.bytes.size(), size_t(std::max(faults.shortBy, 0)));
    r.bytes.resize(r.bytes.size() - cut);
    r.bytes.insert(r.bytes.end(), size_t(std::max(faults.extraBytes, 0)), uint8_t(0x55));
    if (r.bytes.empty())
        return;
    line.Send(*this, r.bytes, atUs + faults.replyDelayUs + r.delayUs, faults.gapUs + r.gapUs);
}

Reply ParityDevice::Command(const std::vector<uint8_t> &) { return {}; }

// Without the ninth bit, marker and lock frames of ЗВН 1.5 devices on the same
// line would be read as address bytes and frames. They start with F1h or F0h,
// which are no address (not BCD), so they are recognised and passed over.
bool ParityDevice::SkipMarkerTraffic(uint8_t v)
{
    if (skipLeft_ > 0) {
        --skipLeft_;
        return true;
    }
    if (inLock_) {
        if (v == 0xF0)
            return true;
        inLock_ = false;
        skipLeft_ = 6; // the seven bytes after the F0h, this one included
        return true;
    }
    if (state_ != State::Idle)
        return false;
    if (v == 0xF1) {
        // A marker frame is ten bytes: F1h and the nine after it.
        skipLeft_ = 9;
        return true;
    }
    if (v == 0xF0) {
        inLock_ = true;
        return true;
    }
    return false;
}

void ParityDevice::OnByte(const LineByte &b, IDeviceLine &line)
{
    // More than kSilenceResetUs since the previous byte drops any half-received frame, pending
    // skip and echo-zero count.
    if (lastByteUs_ && b.timeUs - lastByteUs_ > kSilenceResetUs) {
        state_ = State::Idle;
        frame_.clear();
        zerosSent_ = 0;
        skipLeft_ = 0;
        inLock_ = false;
    }
    if (b.bit == NinthBit::Unknown && SkipMarkerTraffic(b.value))
        return;
    const bool isAddress =
        b.bit == NinthBit::Mark || (b.bit == NinthBit::Unknown && state_ == State::Idle);
    if (isAddress) {
        frame_.clear();
        const bool unknownBit = b.bit == NinthBit::Unknown;
        if (b.value != address || faults.silent) {
            // Without a ninth bit to mark the next address, a frame meant for another device is
            // counted off in Skipping so that its bytes are not taken for addresses.
            state_ = unknownBit ? State::Skipping : State::Idle;
            return;
        }
        if (faults.missFrames > 0) {
            --faults.missFrames;
            state_ = unknownBit ? State::Skipping : State::Idle;
            return;
        }
        // For the first echoZeros address bytes a 00h goes back instead of the echo; the count is
        // reset only when a frame for this device is complete.
        if (zerosSent_ < faults.echoZeros) {
            ++zerosSent_;
            SendByte(0x00, b.timeUs + faults.echoDelayUs, line);
            state_ = State::Idle; // the address byte comes again
            return;
        }
        if (!faults.noEcho)
            SendByte(faults.wrongEcho ? uint8_t(~address) : address, b.timeUs + faults.echoDelayUs,
                     line);
        state_ = State::Addressed;
        return;
    }
    if (state_ == State::Idle)
        return;
    frame_.push_back(b.value);
    // frame_[0] is the length: the frame is the length byte, that many bytes and a checksum, so a
    // length of 3 completes it at five bytes.
    if (frame_.size() < size_t(frame_[0]) + 2)
        return;
    const bool mine = state_ == State::Addressed;
    state_ = State::Idle;
    std::vector<uint8_t> frame;
    frame.swap(frame_);
    if (!mine)
        return;
    zerosSent_ = 0;
    framesReceived.push_back(frame);
    // The checksum covers every byte but the last, which must equal it.
    const uint8_t cs = Sum8Complement(frame.data(), frame.size() - 1);
    if (cs != frame.back())
        return; // a damaged frame is not acknowledged
    Reply r = onFrame ? onFrame(frame) : Command(frame);
    if (!r.acknowledge)
        return;
    const uint64_t ackAt = b.timeUs + faults.ackDelayUs;
    if (!faults.noAck)
        SendByte(faults.wrongAck ? uint8_t(~cs) : cs, ackAt, line);
    // The reply starts one byte time after the acknowledge byte.
    SendReply(std::move(r), ackAt + ByteTimeUs(), line);
}

Reply MarkerDevice::Command(uint8_t, uint16_t, uint16_t) { return {}; }
Reply MarkerDevice::OnData(const std::vector<uint8_t> &) { return {}; }

void MarkerDevice::OnByte(const LineByte &b, IDeviceLine &line)
{
    if (lastByteUs_ && b.timeUs - lastByteUs_ > kSilenceResetUs && state_ != State::Hunt) {
        state_ = State::Hunt;
        buf_.clear();
    }
    const uint8_t v = b.value;
    switch (state_) {
    case State::Data:
        buf_.push_back(v);
        if (--dataLeft_ == 0) {
            state_ = State::Hunt;
            dataReceived.push_back(buf_);
            SendReply(OnData(buf_), b.timeUs, line);
            buf_.clear();
        }
        return;
    case State::Marker:
        buf_.push_back(v);
        // The third byte of a marker frame must be F2h; otherwise this byte falls through to the
        // hunt below and may start a new frame itself.
        if (buf_.size() == 3 && buf_[2] != 0xF2) {
            state_ = State::Hunt;
            break; // look at this byte again as a possible start
        }
        if (buf_.size() == 10)
            Frame(b.timeUs, line);
        return;
    case State::Lock:
        // Counts the run of F0h; once a body byte is held, F0h is body data.
        if (v == 0xF0 && buf_.empty()) {
            ++f0count_;
            return;
        }
        // At least six F0h must come before the body; a shorter run makes this byte a possible
        // start again.
        if (f0count_ < 6) {
            state_ = State::Hunt;
            break;
        }
        buf_.push_back(v);
        if (buf_.size() == 7)
            Lock(b.timeUs, line);
        return;
    case State::Hunt:
        break;
    }
    buf_.clear();
    if (v == 0xF1) {
        buf_.push_back(v);
        state_ = State::Marker;
    } else if (v == 0xF0) {
        f0count_ = 1;
        state_ = State::Lock;
    } else {
        state_ = State::Hunt;
    }
}

void MarkerDevice::Frame(uint64_t t, IDeviceLine &line)
{
    std::vector<uint8_t> frame;
    frame.swap(buf_);
    state_ = State::Hunt;
    // The device number is byte 1 high and byte 3 low; the checksum of bytes 4 to 8 sits in byte
    // 9.
    if (((frame[1] << 8) | frame[3]) != number || faults.silent)
        return;
    framesReceived.push_back(frame);
    if (Sum8Complement(frame.data() + 4, 5) != frame[9])
        return;
    // A missed frame is dropped only after its checksum proved good, and it stays in
    // framesReceived.
    if (faults.missFrames > 0) {
        --faults.missFrames;
        return;
    }
    const uint64_t ackAt = t + faults.ackDelayUs;
    if (!faults.noAck)
        SendByte(faults.wrongAck ? uint8_t(~frame[9]) : frame[9], ackAt, line);
    // Command gets byte 4 and two little-endian values from bytes 5 and 6 and bytes 7 and 8.
    Reply r = onFrame ? onFrame(frame)
                      : Command(frame[4], uint16_t(frame[5] | (frame[6] << 8)),
                                uint16_t(frame[7] | (frame[8] << 8)));
    // A reply that expects data switches to Data, so the next expectData bytes form one block,
    // answered at its last byte without an acknowledge.
    if (r.expectData) {
        state_ = State::Data;
        dataLeft_ = r.expectData;
    }
    SendReply(r, ackAt + ByteTimeUs(), line);
}

void MarkerDevice::Lock(uint64_t t, IDeviceLine &line)
{
    std::vector<uint8_t> body;
    body.swap(buf_);
    state_ = State::Hunt;
    // The number is little-endian in bytes 4 and 5; the checksum of bytes 0 to 5 is byte 6, and
    // byte 2 being zero locks while any other value unlocks.
    if (((body[5] << 8) | body[4]) != kkmNumber16 || faults.silent)
        return;
    lockFramesReceived.push_back(body);
    const uint8_t cs = Sum8Complement(body.data(), 6);
    if (cs != body[6])
        return;
    kkmLocked = body[2] == 0;
    // A lock frame is acknowledged but gets no reply.
    if (!faults.noAck)
        SendByte(faults.wrongAck ? uint8_t(~cs) : cs, t + faults.ackDelayUs, line);
}

} // namespace elv::sim
