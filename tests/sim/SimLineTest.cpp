// The simulated line itself: character times by speed and format, the ninth bit,
// and the jump of virtual time to the next event.
#include <gtest/gtest.h>

#include "Models.h"
#include "SimLine.h"

using namespace elv;
using namespace elv::sim;

// Time per character is rounded up from bits * 1000000 / baud; 10 bits at 9600 give 1041.7, so
// 1042; 11 bits at 115200 give 95.5, so 96.
TEST(SimLine, CharacterTimeByFormat)
{
    DCB d;
    d.BaudRate = 9600;
    EXPECT_EQ(ByteTimeUs(d), 1042u); // 10 bits
    d.Parity = MARKPARITY;
    EXPECT_EQ(ByteTimeUs(d), 1146u); // 11 bits
    d.BaudRate = 115200;
    EXPECT_EQ(ByteTimeUs(d), 96u);
    d.Parity = NOPARITY;
    d.BaudRate = 10416;
    d.StopBits = TWOSTOPBITS;
    EXPECT_EQ(ByteTimeUs(d), 1057u); // 11 bits
}

// The line opens only once while a port holds it. Mark and space parity set the ninth bit
// directly, and the clock advances by at least four 11-bit characters. With even parity, 0x01 has
// one set bit, so its parity bit is Mark, while 0x03 has two, so it is Space.
TEST(SimLine, WritesTakeTheirTimeAndCarryTheParity)
{
    SimBench bench;
    auto port = bench.line.Open();
    ASSERT_TRUE(port);
    EXPECT_FALSE(bench.line.Open()); // busy
    DCB d;
    d.BaudRate = 9600;
    d.Parity = MARKPARITY;
    port->Apply(d);
    const uint64_t t0 = bench.clock.NowUs();
    const uint8_t a = 0x12;
    port->Write(&a, 1, 0);
    d.Parity = SPACEPARITY;
    port->Apply(d);
    const uint8_t f[3] = {1, 2, 3};
    port->Write(f, 3, 0);
    ASSERT_EQ(bench.line.sent.size(), 4u);
    EXPECT_EQ(bench.line.sent[0].bit, NinthBit::Mark);
    EXPECT_EQ(bench.line.sent[3].bit, NinthBit::Space);
    EXPECT_GE(bench.clock.NowUs() - t0, 4u * 1146u);
    d.Parity = EVENPARITY;
    port->Apply(d);
    const uint8_t odd = 0x01, even = 0x03;
    port->Write(&odd, 1, 0);
    port->Write(&even, 1, 0);
    EXPECT_EQ(bench.line.sent[4].bit, NinthBit::Mark);
    EXPECT_EQ(bench.line.sent[5].bit, NinthBit::Space);
}

// A byte sent at t0+5000 arrives one character time later. Each empty poll moves the clock to the
// next event but by at most 1000 µs, so five or six polls are needed before it shows.
TEST(SimLine, PollingAQueueWithoutNewsJumpsToTheNextEventByAMillisecondAtMost)
{
    SimBench bench;
    Zvn3Model dev("0001");
    auto port = bench.line.Open();
    const uint64_t t0 = bench.clock.NowUs();
    const uint64_t arrival = t0 + 5000 + dev.ByteTimeUs();
    bench.line.Send(dev, {0x42}, t0 + 5000, 0);
    EXPECT_EQ(port->InQueue(), 0);
    EXPECT_NEAR(double(bench.clock.NowUs() - t0), 1000.0, 20.0);
    int polls = 1;
    while (port->InQueue() == 0)
        ++polls;
    EXPECT_GE(polls, 5);
    EXPECT_LE(polls, 6);
    // It arrives within the millisecond it was due in, never before that.
    EXPECT_EQ(bench.clock.NowUs() / 1000, arrival / 1000);
}

// At 9600 with 8N1, the parity device receives no frame; switched to 10416, the marker device gets
// its frame, and its acknowledgement is the one byte queued.
TEST(SimLine, DevicesHearOnlyTheirOwnSpeedAndFormat)
{
    SimBench bench;
    Zvn3Model parity("0001");
    Zvn15Model marker("0001");
    bench.line.Attach(parity);
    bench.line.Attach(marker);
    auto port = bench.line.Open();
    DCB d;
    d.BaudRate = 9600;
    d.Parity = NOPARITY; // a parity device cannot read 8N1 characters as address bytes
    port->Apply(d);
    const uint8_t frame[] = {0x01, 0x03, 0x03, 0x00, 0x00, 0xF9};
    port->Write(frame, 6, 0);
    EXPECT_TRUE(parity.framesReceived.empty());
    d.BaudRate = 10416;
    port->Apply(d);
    const uint8_t m[] = {0xF1, 0x00, 0xF2, 0x01, 0x05, 0, 0, 0, 0, 0xFA};
    port->Write(m, 10, 0);
    EXPECT_EQ(marker.framesReceived.size(), 1u);
    port->WaitInput(5);
    EXPECT_EQ(port->InQueue(), 1); // the acknowledgement
}

// The text is kind:address with an optional speed; "0012" gives address 0x12, a kkm takes 255
// minus its last two digits (255 - 0x78 = 135), and a short address, an unknown kind or a missing
// address is refused.
TEST(SimModels, ModelsFromText)
{
    std::string name;
    auto m = MakeModel("zvn3:0012:19200", &name);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->baud, 19200u);
    EXPECT_EQ(static_cast<ParityDevice &>(*m).address, 0x12);
    auto k = MakeModel("kkm:12345678");
    ASSERT_TRUE(k);
    EXPECT_EQ(static_cast<ParityDevice &>(*k).address, 255 - 0x78);
    EXPECT_FALSE(MakeModel("zvn3:12"));
    EXPECT_FALSE(MakeModel("zvn9:0012"));
    EXPECT_FALSE(MakeModel("zvn3"));
}
