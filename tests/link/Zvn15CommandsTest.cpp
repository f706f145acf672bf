// The ЗВН 1.5 and ЗВН 1.5в commands against their device model over the
// simulated line.
#include <QTimer>
#include <cstring>

#include "LinkBench.h"
#include "Models.h"
#include "Records.h"
#include "TestSupport.h"
#include "Zvn15Commands.h"
#include "Zvn20Commands.h"

using namespace elv;
using namespace elv::test;

namespace {

class Zvn15Commands : public LinkBench {
protected:
    void SetUp() override
    {
        LinkBench::SetUp();
        // The cash-register number set here matches the 16-bit form of "12345678", so the model
        // takes the lock commands.
        dev.kkmNumber16 = 0x5678;
        sim.line.Attach(dev);
        SetDeviceAddresses("0012", "12345678");
        ApplyLineSettings(U("ЗВН 1.5"), false);
    }
    // The marker frame to this device.
    static Bytes Frame(uint8_t cmd, uint16_t b, uint16_t c)
    {
        // Marker bytes F1 00 F2, then the device address 0x12, the command and two 16-bit
        // parameters, low byte first.
        Bytes f{0xF1, 0x00, 0xF2, 0x12, cmd, uint8_t(b), uint8_t(b >> 8), uint8_t(c), uint8_t(c >> 8)};
        // Only the command and parameters are summed. For page 0, command 3 sums to 3 and ~3 =
        // 0xFC. For page 2, 3 + 8 = 11 and the checksum is 0xF4.
        f.push_back(uint8_t(~(f[4] + f[5] + f[6] + f[7] + f[8])));
        return f;
    }
    // Records 4p + 1 to 4p + 4 of the model filled with a pattern.
    Bytes FillPage(int page)
    {
        // The pattern gives each page and offset a different byte, so a reply from the wrong page
        // or position shows up.
        Bytes bytes(128);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(page * 7 + i * 3 + 1);
        std::memcpy(dev.records.At(4 * page), bytes.data(), bytes.size());
        return bytes;
    }
    // 0xAA marks bytes the command never wrote.
    static void Sentinel() { std::memset(FrameBuffer, 0xAA, sizeof FrameBuffer); }

    sim::Zvn15Model dev{"0012"};
};

uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

} // namespace

TEST_F(Zvn15Commands, ReadPageSendsTheFirstRecordIndexAndLeavesTheReply)
{
    struct Case {
        int page;
        Bytes frame;
    } cases[] = {
        {0, {0xF1, 0x00, 0xF2, 0x12, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFC}},
        {2, {0xF1, 0x00, 0xF2, 0x12, 0x03, 0x08, 0x00, 0x00, 0x00, 0xF4}},
        {1023, Frame(3, 4092, 0)}, // the last page of the memory
    };
    for (const Case &c : cases) {
        sim.line.sent.clear();
        const Bytes page = FillPage(c.page);
        Sentinel();
        ASSERT_TRUE(Zvn15ReadPage(c.page)) << c.page;
        EXPECT_EQ(Sent(), c.frame);
        // The reply is a status byte, 128 data bytes and a little-endian checksum over the status
        // and data.
        EXPECT_EQ(FrameBuffer[0], 1);
        EXPECT_EQ(Bytes(FrameBuffer + 1, FrameBuffer + 129), page);
        EXPECT_EQ(Le16(FrameBuffer + 129), Checksum16(FrameBuffer, 129));
        EXPECT_EQ(FrameBuffer[131], 0xAA); // 131 bytes, not one more
    }
}

TEST_F(Zvn15Commands, ReadPageFailsOnAReplyThatIsNotExactlyRight)
{
    FillPage(0);
    struct Case {
        const char *what;
        sim::Faults faults;
        double atLeastMs;
    } cases[] = {
        {"one byte short", [] { sim::Faults f; f.shortBy = 1; return f; }(), 300.0},
        {"one byte long", [] { sim::Faults f; f.extraBytes = 1; return f; }(), 0.0},
        {"far too long", [] { sim::Faults f; f.extraBytes = 40; return f; }(), 0.0},
        {"wrong checksum", [] { sim::Faults f; f.wrongChecksum = true; return f; }(), 0.0},
        {"too late", [] { sim::Faults f; f.replyDelayUs = 200000; return f; }(), 300.0},
    };
    for (const Case &c : cases) {
        dev.faults = c.faults;
        Sentinel();
        const uint64_t start = sim.clock.NowUs();
        EXPECT_FALSE(Zvn15ReadPage(0)) << c.what;
        EXPECT_GE(MsSince(start), c.atLeastMs) << c.what;
        EXPECT_LT(MsSince(start), 1000.0) << c.what;
        // The clock is moved on so that stray bytes from this case cannot reach the next one.
        sim.clock.Advance(300000); // let the line fall silent
    }
    dev.faults = {};
    EXPECT_TRUE(Zvn15ReadPage(0));
}

TEST_F(Zvn15Commands, CommandAcknowledgedAtTheFourthTryGoesOnWithItsData)
{
    const Bytes page = FillPage(3);
    // The model ignores the first three frames. The fourth is acknowledged, and the read still
    // returns page 3 (index 12).
    dev.faults.missFrames = 3;
    ASSERT_TRUE(Zvn15ReadPage(3));
    EXPECT_EQ(dev.framesReceived.size(), 4u);
    Bytes fourTimes;
    for (int i = 0; i < 4; ++i) {
        const Bytes f = Frame(3, 12, 0);
        fourTimes.insert(fourTimes.end(), f.begin(), f.end());
    }
    EXPECT_EQ(Sent(), fourTimes);
    EXPECT_EQ(Bytes(FrameBuffer + 1, FrameBuffer + 129), page);

    dev.framesReceived.clear();
    // Five misses exhaust the tries: five 10-byte frames and no data phase.
    dev.faults.missFrames = 5;
    sim.line.sent.clear();
    EXPECT_FALSE(Zvn15WritePage(3));
    EXPECT_EQ(dev.framesReceived.size(), 5u);
    EXPECT_EQ(Sent().size(), 50u); // five frames and no data phase
    EXPECT_TRUE(dev.dataReceived.empty());
}

TEST_F(Zvn15Commands, WrongAcknowledgementFailsBeforeAnyReplyIsRead)
{
    FillPage(0);
    dev.faults.wrongAck = true;
    std::memset(UchetBuffer, 0xAA, 16);
    Sentinel();
    EXPECT_FALSE(Zvn15ReadPage(0));
    EXPECT_FALSE(Zvn15ReadUchet(0, 1));
    EXPECT_FALSE(Zvn15WritePage(0));
    // Both buffers still hold the sentinel, so nothing was copied from a rejected exchange.
    EXPECT_EQ(FrameBuffer[0], 0xAA);
    EXPECT_EQ(UchetBuffer[0], 0xAA);
    EXPECT_TRUE(dev.dataReceived.empty());
}

TEST_F(Zvn15Commands, WritePageSendsTheBytesOneByOneAfterAPause)
{
    std::memset(FrameBuffer, 0, 128);
    ASSERT_TRUE(Zvn15WritePage(2));
    const Bytes sent = Sent();
    // 10 frame bytes, 128 data bytes and a 2-byte checksum.
    ASSERT_EQ(sent.size(), 140u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 10), Frame(4, 8, 0));
    EXPECT_EQ(Bytes(sent.begin() + 10, sent.begin() + 138), Bytes(128, 0));
    // An all-zero page sums to 0, and its complement is FF FF.
    EXPECT_EQ(Bytes(sent.begin() + 138, sent.end()), (Bytes{0xFF, 0xFF})); // all-zero page
    // The data phase starts more than 10 ms after the acknowledged frame.
    EXPECT_GT(sim.line.sent[10].endUs - sim.line.sent[9].endUs, 10000u);
    ASSERT_EQ(dev.dataReceived.size(), 1u);
    EXPECT_EQ(dev.dataReceived[0], Bytes(sent.begin() + 10, sent.end()));
    // The device reply is status 01 and a checksum of 0xFFFE (the complement of 1), low byte
    // first.
    EXPECT_EQ(Bytes(FrameBuffer, FrameBuffer + 3), (Bytes{0x01, 0xFE, 0xFF}));

    // A page outside the memory: the device answers status 0.
    EXPECT_FALSE(Zvn15WritePage(1024));
    EXPECT_EQ(FrameBuffer[0], 0);
    EXPECT_FALSE(Zvn15WritePage(-1));
    // 4 * 0x4000 = 0x10000 needs more than 16 bits.
    EXPECT_FALSE(Zvn15ReadPage(0x4000)); // 4p no longer fits the frame
}

TEST_F(Zvn15Commands, PageRoundTripThroughTheRecordEncodings)
{
    struct Case {
        const char *type;
        DeviceKind kind;
        const char *flagBack;
    } cases[] = {{"ЗВН 1.5", DeviceKind::Zvn15, "0"}, {"ЗВН 1.5в", DeviceKind::Zvn15v, "1"}};
    for (const Case &c : cases) {
        ApplyLineSettings(U(c.type), false);
        ProductRow rows[4];
        // Column order is row number, name, price, section, code, an empty column, the weight flag
        // and an empty column.
        rows[0] = {"9", U("Молоко 3.2%"), "1234567.89", "7", "0123", "", "1", ""};
        rows[1] = {"10", U("Хлеб"), "12.50", "1", "4600000000017", "", "0", ""};
        rows[2] = {"11", "", "0.00", "0", "", "", "1", ""};
        rows[3] = {"12", U("ёжик"), "9999999.99", "3", "1", "", "0", ""};
        TZvn15Page page;
        for (int i = 0; i < 4; ++i)
            EncodeZvnRecord(rows[i], c.kind, page.Records[i]);
        std::memcpy(FrameBuffer, &page, sizeof page);
        ASSERT_TRUE(Zvn15WritePage(2)) << c.type;
        // The write must land byte for byte in records 8 to 11 of the model.
        EXPECT_EQ(std::memcmp(dev.records.At(8), &page, sizeof page), 0);
        std::memset(FrameBuffer, 0, sizeof FrameBuffer);
        ASSERT_TRUE(Zvn15ReadPage(2)) << c.type;
        TZvn15Page back;
        std::memcpy(&back, FrameBuffer + 1, sizeof back);
        ProductRow got[4];
        for (int i = 0; i < 4; ++i)
            DecodeZvnRecord(back.Records[i], c.kind, got[i]);
        EXPECT_EQ(got[0][ColName], U("МОЛОКО 3.2% "));
        EXPECT_EQ(got[0][ColPrice], "1234567.89"); // seven integer digits survive
        EXPECT_EQ(got[0][ColShCode], "0123");
        EXPECT_EQ(got[0][ColSection], "7");
        EXPECT_EQ(got[0][Col6], c.flagBack);
        EXPECT_EQ(got[1][ColName], U("ХЛЕБ        "));
        EXPECT_EQ(got[1][ColPrice], "12.50");
        EXPECT_EQ(got[1][ColShCode], "460000000001"); // cut to 12 characters
        EXPECT_EQ(got[2][ColShCode], "");
        EXPECT_EQ(got[2][ColName], QString(12, ' '));
        EXPECT_EQ(got[3][ColPrice], "9999999.99");
        EXPECT_EQ(got[3][ColShCode], "1");
        EXPECT_EQ(got[3][Col6], "0");
    }
}

TEST_F(Zvn15Commands, AccountingReadAndReset)
{
    const uint8_t value[4] = {0x00, 0x25, 0x01, 0x00}; // 12.500, little-endian BCD
    std::memcpy(dev.uchet.At(5), value, 4);
    ASSERT_TRUE(Zvn15ReadUchet(5, 1));
    // Command 1 carries the first record index and the count.
    EXPECT_EQ(Sent(), Frame(1, 5, 1));
    EXPECT_EQ(UchetBuffer[0], 1);
    TUchetValue v;
    std::memcpy(&v, UchetBuffer + 1, 4);
    EXPECT_EQ(UchetText(v, DeviceKind::Zvn15), "12.500");
    // For one value the reply is a status byte, four value bytes and a checksum over those five
    // bytes.
    EXPECT_EQ(Le16(UchetBuffer + 5), Checksum16(UchetBuffer, 5)); // status and value

    std::memcpy(dev.uchet.At(6), value, 4);
    ASSERT_TRUE(Zvn15ReadUchet(5, 2));
    // Each added value adds four bytes, so the checksum moves to offset 9.
    EXPECT_EQ(Le16(UchetBuffer + 9), Checksum16(UchetBuffer, 9));

    dev.faults.wrongChecksum = true;
    EXPECT_FALSE(Zvn15ReadUchet(5, 1));
    dev.faults = {};
    dev.faults.shortBy = 1;
    EXPECT_FALSE(Zvn15ReadUchet(5, 1));
    dev.faults = {};

    sim.line.sent.clear();
    ASSERT_TRUE(Zvn15ResetUchet(5, 1));
    EXPECT_EQ(Sent(), Frame(2, 5, 1));
    EXPECT_EQ(Bytes(UchetBuffer, UchetBuffer + 3), (Bytes{0x01, 0xFE, 0xFF}));
    EXPECT_EQ(Bytes(dev.uchet.At(5), dev.uchet.At(5) + 4), Bytes(4, 0));
    // Only record 5 is cleared. Record 6 keeps its value.
    EXPECT_EQ(dev.uchet.At(6)[1], 0x25); // only the one record
    EXPECT_FALSE(Zvn15ResetUchet(4096, 1)); // outside the memory: status 0
    EXPECT_EQ(UchetBuffer[0], 0);

    // Counts whose reply would not fit the accounting buffer are not sent.
    sim.line.sent.clear();
    EXPECT_FALSE(Zvn15ReadUchet(0, 0));
    EXPECT_FALSE(Zvn15ReadUchet(0, 2049));
    EXPECT_FALSE(Zvn15ResetUchet(-1, 1));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Zvn15Commands, LastBarCodeRequest)
{
    dev.Scan("4600123");
    ASSERT_TRUE(Zvn15ShkRequest());
    EXPECT_EQ(Sent(), Frame(5, 0, 0));
    // The bar-code window reads the reply itself, 20 ms later.
    PortDelay(20);
    TShkReply16 reply;
    uint32_t got = 0;
    ReadFile(ComHandle, &reply, sizeof reply, &got);
    ASSERT_EQ(got, sizeof reply);
    EXPECT_TRUE(ShkReply16Valid(reply));
    EXPECT_EQ(ShkReply16Code(reply), "4600123");
}

TEST_F(Zvn15Commands, CashRegisterLockThroughTheDevice)
{
    ASSERT_TRUE(KkmLock());
    EXPECT_TRUE(dev.kkmLocked);
    Bytes expected(6, 0xF0);
    // Six 0xF0 bytes lead in, then 0A 06, the lock byte, 00, the number 0x5678 low byte first, and
    // a checksum: 0A + 06 + 78 + 56 = 0xDE, and its complement is 0x21. Unlocking adds 1, which
    // gives 0x20.
    for (uint8_t b : {0x0A, 0x06, 0x00, 0x00, 0x78, 0x56, 0x21})
        expected.push_back(b);
    EXPECT_EQ(Sent(), expected);
    sim.line.sent.clear();
    ASSERT_TRUE(KkmUnlock());
    EXPECT_FALSE(dev.kkmLocked);
    const Bytes sent = Sent();
    EXPECT_EQ(Bytes(sent.begin() + 6, sent.end()), (Bytes{0x0A, 0x06, 0x01, 0x00, 0x78, 0x56, 0x20}));
    dev.faults.wrongAck = true;
    EXPECT_FALSE(KkmLock());
}

TEST_F(Zvn15Commands, ACommandStartedWhileAnotherWaitsIsRefused)
{
    const Bytes page = FillPage(1);
    bool nested15 = true, nested20 = true;
    int purgesBefore = -1, purgesAfter = -1;
    // The timer fires from the event loop while the outer read waits for its reply.
    QTimer::singleShot(0, [&] {
        purgesBefore = sim.line.purges;
        nested15 = Zvn15ReadPage(0);
        nested20 = Zvn20ReadRecord(0);
        purgesAfter = sim.line.purges;
    });
    ASSERT_TRUE(Zvn15ReadPage(1)); // its reply is not wiped by the others
    EXPECT_FALSE(nested15);
    EXPECT_FALSE(nested20);
    EXPECT_NE(purgesBefore, -1);
    // An unchanged purge count shows that the refused calls did not purge the line under the
    // waiting read.
    EXPECT_EQ(purgesAfter, purgesBefore);
    EXPECT_EQ(Bytes(FrameBuffer + 1, FrameBuffer + 129), page);
}
