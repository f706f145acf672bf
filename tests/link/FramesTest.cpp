// The frames against the device models over the simulated line.
#include <cstring>

#include "LinkBench.h"
#include "Models.h"
#include "TestSupport.h"

using namespace elv;
using namespace elv::test;
using sim::NinthBit;

namespace {

// Fixture that adds one fixed read frame and two helpers to the bench; each test attaches its own
// device model and checks what went onto the simulated line through Sent() and SentWithBits(). The
// last byte of readFrame is the complement of the sum of the others: 03h + 03h + 00h + 00h = 06h,
// and ~06h = F9h.
class FramesTest : public LinkBench {
protected:
    // The read-record frame of the ЗВН 3 family for record index 0.
    const Bytes readFrame{0x03, 0x03, 0x00, 0x00, 0xF9};

    // Rules for a compared echo: the echo must equal what was sent, and the echo and the
    // acknowledgement are each waited for 200 ms and then read. That is why the silent case in
    // ComparedEchoFailures ends a little after 200 ms.
    ExchangeRules Compared()
    {
        ExchangeRules r;
        r.echo = EchoKind::Compared;
        r.echoWait = WaitThenRead(200);
        r.ackWait = WaitThenRead(200);
        return r;
    }
    // Sends the address byte with mark parity and then the frame with space parity, as
    // AddressWithMarkParityThenFrameWithSpaceParity checks. It returns whether the echo and the
    // acknowledgement passed the given rules.
    bool Exchange(uint8_t address, const Bytes &frame, const ExchangeRules &rules)
    {
        return AddressParityExchange(address, frame.data(), frame.size(), rules);
    }
};

// Reply hook that answers every frame with an empty reply, so that only the acknowledgement
// follows and no page or record bytes are left on the line for the next exchange.
sim::Reply NoReply(const Bytes &) { return {}; }

// Expected marker frame: F1h, the high address byte, F2h, the low address byte, then the tail. The
// ZVN number's four digits are read as two hex bytes, so "0012" gives 00h 12h and "1234" gives 12h
// 34h.
Bytes Marker(uint8_t hi, uint8_t lo, const Bytes &tail) // cmd, B, C, cs
{
    Bytes b(4 + tail.size());
    b[0] = 0xF1;
    b[1] = hi;
    b[2] = 0xF2;
    b[3] = lo;
    std::copy(tail.begin(), tail.end(), b.begin() + 4);
    return b;
}

} // namespace

// In the tail the last byte is the complement of the sum of the bytes before it, without the
// marker bytes. For command 3 with 8, that is 03h + 08h = 0Bh and ~0Bh = F4h; for command 3 with
// zeros it is ~03h = FCh. The loop checks that every marker-frame character goes out without a
// ninth bit at 10416 baud.
TEST_F(FramesTest, MarkerFrameBytesAndAcknowledgement)
{
    sim::Zvn15Model dev("0012");
    dev.onFrame = NoReply; // frames only: no page behind the acknowledgement
    Connect(dev, "0012", "00000001", "ЗВН 1.5");
    EXPECT_TRUE(Zvn15SendFrame(3, 8, 0));
    EXPECT_EQ(Sent(), Marker(0x00, 0x12, {0x03, 0x08, 0x00, 0x00, 0x00, 0xF4}));
    for (const auto &s : sim.line.sent) {
        EXPECT_EQ(s.bit, NinthBit::None);
        EXPECT_EQ(s.baud, 10416u);
    }
    EXPECT_EQ(sim.line.dtr, 1);
    sim.line.sent.clear();
    EXPECT_TRUE(Zvn15Command(3, 0, 0));
    EXPECT_EQ(Sent(), Marker(0x00, 0x12, {0x03, 0x00, 0x00, 0x00, 0x00, 0xFC}));
}

// Each attempt sends a whole frame of 10 bytes (4 marker + 6 tail). Three missed frames plus one
// acknowledged frame therefore give 40 bytes. With five missed frames the command gives up after
// its fifth frame, having waited 100 ms after each one.
TEST_F(FramesTest, MarkerCommandTriesFiveTimes)
{
    sim::Zvn15Model dev("1234");
    dev.onFrame = NoReply;
    Connect(dev, "1234", "00000001", "ЗВН 1.5в");
    dev.faults.missFrames = 3; // the fourth frame is acknowledged
    EXPECT_TRUE(Zvn15Command(1, 7, 1));
    EXPECT_EQ(dev.framesReceived.size(), 4u);
    const Bytes sent = Sent();
    EXPECT_EQ(sent.size(), 40u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), (Bytes{0xF1, 0x12, 0xF2, 0x34}));

    dev.framesReceived.clear();
    dev.faults.missFrames = 5;
    const uint64_t start = sim.clock.NowUs();
    EXPECT_FALSE(Zvn15Command(1, 7, 1));
    EXPECT_EQ(dev.framesReceived.size(), 5u);
    EXPECT_GT(MsSince(start), 5 * 100.0); // each unanswered frame waits 100 ms
}

// A wrong acknowledgement fails the send. After the line is switched to the ЗВН 2.0 speed, the
// model ignores the second frame, so it has counted only the first one.
TEST_F(FramesTest, MarkerFrameWithAWrongAcknowledgementOrAtTheWrongSpeed)
{
    sim::Zvn15Model dev("0012");
    Connect(dev, "0012", "00000001", "ЗВН 1.5");
    dev.faults.wrongAck = true;
    EXPECT_FALSE(Zvn15SendFrame(5, 0, 0));
    dev.faults.wrongAck = false;
    ApplyLineSettings(U("ЗВН 2.0"), false); // 19200: the device does not understand
    EXPECT_FALSE(Zvn15SendFrame(5, 0, 0));
    EXPECT_TRUE(dev.framesReceived.size() == 1);
}

// The frame carries the last four digits of the cash register number, low pair first: "12345678"
// gives 78h 56h and "00000001" gives 01h 00h. The last byte is the complement of the sum: 0Ah +
// 06h + 78h + 56h = DEh, and ~DEh = 21h. With 01h in the third byte the sum is DFh, giving 20h,
// and that frame clears the lock.
TEST_F(FramesTest, LockFrameCarriesTheCashRegisterNumber)
{
    sim::Zvn15Model dev("0012");
    dev.kkmNumber16 = 0x5678;
    Connect(dev, "0012", "12345678", "ЗВН 1.5");
    EXPECT_TRUE(KkmLockFrame(2, 6, 0, 0));
    EXPECT_TRUE(dev.kkmLocked);
    Bytes expected(6, 0xF0);
    for (uint8_t b : {0x0A, 0x06, 0x00, 0x00, 0x78, 0x56, 0x21})
        expected.push_back(b);
    EXPECT_EQ(Sent(), expected);
    // The seven bytes follow the six F0h after a pause of more than 6 ms.
    EXPECT_GT(sim.line.sent[6].endUs - sim.line.sent[5].endUs, 6000u);
    sim.line.sent.clear();
    EXPECT_TRUE(KkmLockFrame(2, 6, 1, 0));
    EXPECT_FALSE(dev.kkmLocked);
    Bytes sent = Sent();
    EXPECT_EQ(Bytes(sent.begin() + 6, sent.end()), (Bytes{0x0A, 0x06, 0x01, 0x00, 0x78, 0x56, 0x20}));

    // With another number the frame still goes out, but the model stays silent, so the lock call
    // fails.
    SetDeviceAddresses("0012", "00000001");
    EXPECT_FALSE(KkmLockFrame(2, 6, 0, 0)); // another cash register: no answer
    sent = Sent();
    EXPECT_EQ(Bytes(sent.end() - 3, sent.end() - 1), (Bytes{0x01, 0x00}));
}

// The ZVN address byte is the last two digits read as hex, so "1234" gives 34h, sent with mark
// parity. The five frame bytes follow with space parity, and the port's DCB is left at space
// parity afterwards.
TEST_F(FramesTest, AddressWithMarkParityThenFrameWithSpaceParity)
{
    sim::Zvn3Model dev("1234");
    Connect(dev, "1234", "00000001", "ЗВН 3");
    EXPECT_TRUE(Exchange(ZvnAddressByte(), readFrame, Compared()));
    const auto sent = SentWithBits();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0], std::make_pair(uint8_t(0x34), NinthBit::Mark));
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(sent[i], std::make_pair(readFrame[i - 1], NinthBit::Space));
    EXPECT_EQ(ComDCB.Parity, SPACEPARITY); // it stays at space
    ASSERT_EQ(dev.framesReceived.size(), 1u);
    EXPECT_EQ(dev.framesReceived[0], readFrame);
}

// Wrong echo: only the address byte goes out and the frame is held back. Silent device: the
// exchange fails once the echo wait ends. No acknowledgement: the frame is sent but the exchange
// fails. The final fault-free exchange shows that none of these left the line in a broken state.
TEST_F(FramesTest, ComparedEchoFailures)
{
    sim::Zvn3Model dev("0012");
    Connect(dev, "0012", "00000001", "ЗВН 3+");
    // Framing only: the device acknowledges and sends no reply that could run
    // into the next exchange.
    dev.onFrame = [](const Bytes &) { return sim::Reply{}; };

    dev.faults.wrongEcho = true;
    EXPECT_FALSE(Exchange(0x12, readFrame, Compared()));
    EXPECT_EQ(Sent().size(), 1u); // no frame after a wrong echo
    dev.faults = {};

    dev.faults.silent = true;
    sim.line.sent.clear();
    const uint64_t start = sim.clock.NowUs();
    EXPECT_FALSE(Exchange(0x12, readFrame, Compared()));
    // 200 ms of waiting plus the plain read's own time-out.
    EXPECT_GT(MsSince(start), 200.0);
    EXPECT_LT(MsSince(start), 230.0);
    dev.faults = {};

    dev.faults.noAck = true;
    EXPECT_FALSE(Exchange(0x12, readFrame, Compared()));
    dev.faults = {};
    EXPECT_TRUE(Exchange(0x12, readFrame, Compared()));
}

// The ЗВН 3 family takes its speed from the dialog's speed box. At 9600 the echo of the 19200
// model is not heard; with 19200 in the box the same exchange passes.
TEST_F(FramesTest, EchoAtAnotherSpeedIsNotHeard)
{
    sim::Zvn3Model dev("0012", false, 19200);
    sim.line.Attach(dev);
    SetDeviceAddresses("0012", "00000001");
    comm->ComboBox1->setEditText("9600");
    ApplyLineSettings(U("ЗВН 3"), false);
    EXPECT_FALSE(Exchange(0x12, readFrame, Compared()));
    comm->ComboBox1->setEditText("19200");
    ApplyLineSettings(U("ЗВН 3"), false);
    EXPECT_TRUE(Exchange(0x12, readFrame, Compared()));
}

// FrameBuffer is zeroed first so that any reply byte read into it would show. With a wrong
// acknowledgement, none of the 33 reply bytes may be read.
TEST_F(FramesTest, WrongAcknowledgementFailsAndNothingOfTheReplyIsRead)
{
    sim::Zvn3Model dev("0012");
    sim.line.Attach(dev);
    dev.onFrame = [](const Bytes &) {
        sim::Reply r;
        r.bytes = Bytes(33, 0x77);
        return r;
    };
    dev.faults.wrongAck = true;
    ApplyLineSettings(U("ЗВН 3"), false);
    std::memset(FrameBuffer, 0, sizeof FrameBuffer);
    EXPECT_FALSE(Exchange(0x12, readFrame, Compared()));
    EXPECT_EQ(FrameBuffer[0], 0);
    EXPECT_EQ(FrameBuffer[1], 0);
}

// In loop-echo mode, while the ЗВН 200 answers the address with 00h, the address is sent again.
// Two zero echoes give three address bytes with mark parity, then the five frame bytes with space
// parity: eight characters in all.
TEST_F(FramesTest, EchoLoopOfZvn200)
{
    sim::Zvn200Model dev("0001");
    sim.line.Attach(dev);
    ApplyLineSettings(U("ЗВН 200"), false);
    ExchangeRules loop = Compared();
    loop.echo = EchoKind::Loop;
    dev.faults.echoZeros = 2;
    EXPECT_TRUE(Exchange(0x01, readFrame, loop));
    const auto sent = SentWithBits();
    ASSERT_EQ(sent.size(), 8u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sent[i], std::make_pair(uint8_t(0x01), NinthBit::Mark));
    EXPECT_EQ(sent[3], std::make_pair(uint8_t(0x03), NinthBit::Space));
}

// The address is resent at most kZvn200EchoResends times after the first send. A device at address
// 00 echoes 00h, which cannot be told from a zero echo, so that exchange always fails without
// sending a frame. A silent device and a wrong echo fail too.
TEST_F(FramesTest, EchoLoopIsBounded)
{
    sim::Zvn200Model dev("0000"); // a device addressed as 00 echoes 00h for ever
    sim.line.Attach(dev);
    ApplyLineSettings(U("ЗВН 200"), false);
    ExchangeRules loop = Compared();
    loop.echo = EchoKind::Loop;
    EXPECT_FALSE(Exchange(0x00, readFrame, loop));
    EXPECT_EQ(Sent(), Bytes(size_t(kZvn200EchoResends + 1), 0x00)); // no frame

    sim::Zvn200Model other("0007");
    sim.line.Attach(other);
    other.faults.echoZeros = 1000;
    sim.line.sent.clear();
    EXPECT_FALSE(Exchange(0x07, readFrame, loop));
    EXPECT_EQ(Sent().size(), size_t(kZvn200EchoResends + 1));
    other.faults.echoZeros = 0;
    other.faults.silent = true;
    EXPECT_FALSE(Exchange(0x07, readFrame, loop)); // no byte within 20 ms
    other.faults.silent = false;
    other.faults.wrongEcho = true;
    EXPECT_FALSE(Exchange(0x07, readFrame, loop));
}

// In consumed mode the echo is read and dropped, and the acknowledgement is only waited for 20 ms
// and not compared. So a wrong echo and a wrong acknowledgement both still pass, and the device
// receives the frame.
TEST_F(FramesTest, EchoConsumedIsNotLookedAt)
{
    sim::Zvn3Model dev("0001");
    sim.line.Attach(dev);
    ApplyLineSettings(U("ЗВН 3"), false);
    ExchangeRules consumed;
    consumed.echo = EchoKind::Consumed;
    consumed.ackWait = WaitThenRead(20);
    consumed.ackCompared = false;
    dev.faults.wrongEcho = true;
    dev.faults.wrongAck = true;
    const Bytes barcode{0x01, 0x08, 0xF6};
    EXPECT_TRUE(Exchange(0x01, barcode, consumed));
    EXPECT_EQ(dev.framesReceived.back(), barcode);
}

// ЗВН 2.0: address 12h with mark parity, then the five-byte frame at 19200. With command 3 and no
// data this frame is the same as readFrame. The echo only has to arrive, a wrong acknowledgement
// fails, and a missing echo is waited for 500 ms.
TEST_F(FramesTest, Zvn20Exchange)
{
    sim::Zvn20Model dev("0012");
    dev.onFrame = NoReply;
    Connect(dev, "0012", "00000001", "ЗВН 2.0");
    EXPECT_TRUE(Zvn20Command(3, 0, 0, nullptr));
    const auto sent = SentWithBits();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0], std::make_pair(uint8_t(0x12), NinthBit::Mark));
    const Bytes bytes = Sent();
    EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.end()), (Bytes{0x03, 0x03, 0x00, 0x00, 0xF9}));
    EXPECT_EQ(sim.line.settings.BaudRate, 19200u);

    dev.faults.wrongEcho = true; // the echo only has to arrive
    EXPECT_TRUE(Zvn20SendFrame(5, 0, 0, nullptr));
    dev.faults = {};
    dev.faults.wrongAck = true;
    EXPECT_FALSE(Zvn20SendFrame(5, 0, 0, nullptr));
    dev.faults = {};
    dev.faults.noEcho = true;
    const uint64_t start = sim.clock.NowUs();
    EXPECT_FALSE(Zvn20SendFrame(5, 0, 0, nullptr));
    EXPECT_GT(MsSince(start), 500.0);
    EXPECT_LT(MsSince(start), 503.0);
}

// The 500 ms limit counts silence, not the whole exchange: an acknowledgement after 450 ms counts,
// one after 520 ms does not.
TEST_F(FramesTest, Zvn20AcknowledgementAfterALongSilenceStillCounts)
{
    sim::Zvn20Model dev("0012");
    Connect(dev, "0012", "00000001", "ЗВН 2.0");
    dev.faults.ackDelayUs = 450000; // within the 500 ms idle limit
    EXPECT_TRUE(Zvn20SendFrame(6, 0, 0, nullptr));
    dev.faults.ackDelayUs = 520000;
    EXPECT_FALSE(Zvn20SendFrame(6, 0, 0, nullptr));
}

// The length byte counts the command, the two index bytes and the data: 1 + 2 + 24 = 27 = 1Bh. The
// index goes low byte first, so 0102h gives 02h 01h. The checksum is the complement of the sum;
// the zero data adds nothing to it. With 253 data bytes the length would be 256, so the command is
// refused.
TEST_F(FramesTest, Zvn20FrameWithData)
{
    sim::Zvn20Model dev("0012");
    Connect(dev, "0012", "00000001", "ЗВН 2.0");
    const Bytes record(24, 0);
    EXPECT_TRUE(Zvn20Command(4, 0x0102, 24, record.data()));
    Bytes expected{0x1B, 0x04, 0x02, 0x01};
    expected.insert(expected.end(), 24, 0);
    expected.push_back(uint8_t(~(0x1B + 0x04 + 0x02 + 0x01)));
    const Bytes sent = Sent();
    EXPECT_EQ(Bytes(sent.begin() + 1, sent.end()), expected);
    EXPECT_FALSE(Zvn20Command(4, 0, 253, Bytes(253).data())); // would not fit the length byte
}

// The cash register's address byte for "00000001" is FEh, and the reply to the record read is 34
// bytes long. An acknowledgement 1.2 s late passes a 1500 ms MustArrive wait but fails a 500 ms
// one.
TEST_F(FramesTest, CashRegisterAddressAndEcho)
{
    sim::KkmModel dev("00000001");
    Connect(dev, "0001", "00000001", "ККМ ЭЛВ-200Ф");
    ExchangeRules kkm;
    kkm.echoWait = MustArrive(500);
    kkm.ackWait = MustArrive(1500);
    const Bytes frame{0x03, 0x02, 0x00, 0x00, 0xFA};
    EXPECT_TRUE(Exchange(KkmAddressByte(), frame, kkm));
    EXPECT_TRUE(ReadReply(FrameBuffer, kFrameBufferSize, 0, 34, MustArrive(500)));
    EXPECT_EQ(Sent()[0], 0xFE);
    dev.faults.ackDelayUs = 1200000; // 1.2 s: only the record read waits that long
    EXPECT_TRUE(Exchange(KkmAddressByte(), frame, kkm));
    EXPECT_TRUE(ReadReply(FrameBuffer, kFrameBufferSize, 0, 34, MustArrive(500)));
    kkm.ackWait = MustArrive(500);
    EXPECT_FALSE(Exchange(KkmAddressByte(), frame, kkm));
}

// BuildFrame gives the length (3 parameters + 1 = 4), the command, the parameters, then the
// complement of the sum: 04h + 04h + 04h = 0Ch, and ~0Ch = F3h. The 5 ms pause after the echo
// shows as a gap of more than 5 ms between the address byte and the first frame byte.
TEST_F(FramesTest, FrameByteByByteAndPauseAfterTheEcho)
{
    sim::KkmModel dev("00000001");
    Connect(dev, "0001", "00000001", "ККМ ЭЛВ-200Ф");
    ExchangeRules kkm;
    kkm.echoWait = MustArrive(500);
    kkm.ackWait = MustArrive(500);
    kkm.frameByteByByte = true;
    kkm.pauseAfterEchoMs = 5;
    uint8_t frame[16];
    const uint8_t params[] = {0x00, 0x00, 0x04};
    const size_t n = BuildFrame(0x04, params, 3, frame, sizeof frame);
    ASSERT_EQ(n, 6u);
    EXPECT_EQ(Bytes(frame, frame + n), (Bytes{0x04, 0x04, 0x00, 0x00, 0x04, 0xF3}));
    EXPECT_TRUE(AddressParityExchange(KkmAddressByte(), frame, n, kkm));
    EXPECT_GT(sim.line.sent[1].endUs - sim.line.sent[0].endUs, 5000u);
}

// ReadReply checks offset + count against the buffer size before reading anything. 0 + 33 fits a
// buffer of 33 and fills buf[0] to buf[32], leaving buf[33] untouched. 4 + 30 = 34 does not fit,
// so nothing is read. The last read takes a whole FrameBuffer from the bytes still queued.
TEST_F(FramesTest, RepliesNeverRunPastTheBuffer)
{
    sim::Zvn3Model dev("0012");
    sim.line.Attach(dev);
    dev.onFrame = [](const Bytes &) {
        sim::Reply r;
        r.bytes = Bytes(200, 0x33); // far more than asked for
        return r;
    };
    ApplyLineSettings(U("ЗВН 3"), false);
    ASSERT_TRUE(Exchange(0x12, readFrame, Compared()));
    uint8_t buf[40];
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_TRUE(ReadReply(buf, 33, 0, 33, WaitThenRead(200)));
    EXPECT_EQ(buf[32], 0x33);
    EXPECT_EQ(buf[33], 0xAA);
    EXPECT_FALSE(ReadReply(buf, 33, 4, 30, WaitThenRead(200))); // would run past: nothing read
    EXPECT_EQ(buf[33], 0xAA);
    EXPECT_TRUE(ReadReply(FrameBuffer, kFrameBufferSize, 0, int(kFrameBufferSize), MustArrive(300)));
}

// With shortBy = 1 only 4 of the 5 bytes arrive, and the read fails. With bytes 100 ms apart,
// IdleLimit(150) restarts at each byte and succeeds. MustArrive(200) bounds the whole reply, which
// needs 400 ms, so it fails.
TEST_F(FramesTest, ShortReplyWithGaps)
{
    sim::Zvn3Model dev("0012");
    sim.line.Attach(dev);
    dev.onFrame = [](const Bytes &) {
        sim::Reply r;
        r.bytes = Bytes(5, 0x01);
        return r;
    };
    dev.faults.shortBy = 1;
    ApplyLineSettings(U("ЗВН 3"), false);
    ASSERT_TRUE(Exchange(0x12, readFrame, Compared()));
    EXPECT_FALSE(ReadReply(UchetBuffer, kUchetBufferSize, 0, 5, WaitThenRead(200)));

    dev.faults = {};
    dev.faults.gapUs = 100000; // 100 ms between bytes: the whole reply needs 400 ms
    ASSERT_TRUE(Exchange(0x12, readFrame, Compared()));
    EXPECT_TRUE(ReadReply(UchetBuffer, kUchetBufferSize, 0, 5, IdleLimit(150)));
    ASSERT_TRUE(Exchange(0x12, readFrame, Compared()));
    EXPECT_FALSE(ReadReply(UchetBuffer, kUchetBufferSize, 0, 5, MustArrive(200)));
}

// Only the addressed model takes a frame. Nobody answers address 13h, and each model has received
// exactly one frame.
TEST_F(FramesTest, SeveralDevicesOnOneLine)
{
    sim::Zvn3Model a("0011"), b("0012");
    sim.line.Attach(a);
    sim.line.Attach(b);
    ApplyLineSettings(U("ЗВН 3"), false);
    EXPECT_TRUE(Exchange(0x12, readFrame, Compared()));
    EXPECT_TRUE(ReadReply(FrameBuffer, kFrameBufferSize, 0, 33, WaitThenRead(200)));
    EXPECT_TRUE(Exchange(0x11, readFrame, Compared()));
    EXPECT_TRUE(ReadReply(FrameBuffer, kFrameBufferSize, 0, 33, WaitThenRead(200)));
    EXPECT_FALSE(Exchange(0x13, readFrame, Compared()));
    EXPECT_EQ(a.framesReceived.size(), 1u);
    EXPECT_EQ(b.framesReceived.size(), 1u);
}
