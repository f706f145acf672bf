// The ЗВН 2.0 commands and the main window's record read against the device
// model over the simulated line.
#include <cstring>

#include "LinkBench.h"
#include "Models.h"
#include "Records.h"
#include "TFSHK1.h"
#include "TestSupport.h"
#include "Zvn20Commands.h"

using namespace elv;
using namespace elv::test;
using sim::NinthBit;

namespace {

class Zvn20Commands : public LinkBench {
protected:
    // The model is attached before the addresses and line settings are applied, so every test
    // starts with dev answering as device "0012" on a line set up for ЗВН 2.0.
    void SetUp() override
    {
        LinkBench::SetUp();
        sim.line.Attach(dev);
        SetDeviceAddresses("0012", "00000001");
        ApplyLineSettings(U("ЗВН 2.0"), false);
    }
    // The frame after the address byte: L, cmd, index low and high, data, Checksum8.
    static Bytes Frame(uint8_t cmd, uint16_t index, const Bytes &data = {})
    {
        // L counts the command byte, the two index bytes and the data. An empty request has L = 3,
        // and a 24-byte record gives L = 27 (0x1B).
        Bytes f{uint8_t(data.size() + 3), cmd, uint8_t(index), uint8_t(index >> 8)};
        for (uint8_t b : data)
            f.push_back(b);
        unsigned sum = 0;
        for (uint8_t b : f)
            sum += b;
        // The check byte is the complement of the low byte of the sum of L through the data. For
        // Frame(3, 0) the sum is 3 + 3 = 6, and ~6 gives 0xF9, the byte the hand-written case in
        // ReadRecordFrameAndReply spells out.
        f.push_back(uint8_t(~sum));
        return f;
    }
    // The address byte with mark parity, then the frame with space parity.
    void ExpectSent(const Bytes &frame)
    {
        const auto sent = SentWithBits();
        // The capture holds one address byte plus the frame; the ASSERT stops the helper before it
        // indexes past a short capture.
        ASSERT_EQ(sent.size(), frame.size() + 1);
        // 0x12 is the address byte expected for the device number "0012" set in SetUp.
        EXPECT_EQ(sent[0], std::make_pair(uint8_t(0x12), NinthBit::Mark));
        for (size_t i = 0; i < frame.size(); ++i)
            EXPECT_EQ(sent[i + 1], std::make_pair(frame[i], NinthBit::Space)) << i;
    }
    // The rest of a reply the command did not take goes by.
    void Settle() { sim.clock.Advance(100000); }
    // Byte i of the record is the low byte of index + 5i + 2, so different slots get different
    // contents; for index 0x0102 the first byte is 0x04. The bytes go into the model's slot and
    // are returned for comparison.
    Bytes FillRecord(int index)
    {
        Bytes r(24);
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = uint8_t(index + i * 5 + 2);
        std::memcpy(dev.records.At(index), r.data(), r.size());
        return r;
    }

    // As a member it exists before SetUp attaches it to the line.
    sim::Zvn20Model dev{"0012"};
};

// Builds a little-endian 16-bit value from two bytes, the order in which the replies carry their
// Checksum16.
uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

} // namespace

TEST_F(Zvn20Commands, ReadRecordFrameAndReply)
{
    struct Case {
        int index;
        Bytes frame;
    } cases[] = {{0, {0x03, 0x03, 0x00, 0x00, 0xF9}}, {0x0102, Frame(3, 0x0102)}, {4095, Frame(3, 4095)}};
    for (const Case &c : cases) {
        // Clears the capture so ExpectSent sees only this exchange.
        sim.line.sent.clear();
        const Bytes record = FillRecord(c.index);
        ASSERT_TRUE(Zvn20ReadRecord(c.index)) << c.index;
        ExpectSent(c.frame);
        // The reply lands in FrameBuffer as a status byte (1 here), the 24 record bytes, and then
        // a little-endian Checksum16 over those first 25 bytes.
        EXPECT_EQ(FrameBuffer[0], 1);
        EXPECT_EQ(Bytes(FrameBuffer + 1, FrameBuffer + 25), record);
        EXPECT_EQ(Le16(FrameBuffer + 25), Checksum16(FrameBuffer, 25));
    }
    EXPECT_FALSE(Zvn20ReadRecord(4096)); // outside the memory: no reply
    sim.line.sent.clear();
    EXPECT_FALSE(Zvn20ReadRecord(0x10000)); // does not fit the frame: nothing sent
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Zvn20Commands, RecordReplyLimitIsPerGap)
{
    // The reply limit applies to each gap between reply bytes, not to the whole reply: gaps of 100
    // and 140 ms pass, and 200 ms fails.
    FillRecord(3);
    struct Case {
        uint32_t gapUs;
        bool ok;
    } cases[] = {{100000, true}, {140000, true}, {200000, false}};
    for (const Case &c : cases) {
        dev.faults.gapUs = c.gapUs;
        const uint64_t start = sim.clock.NowUs();
        EXPECT_EQ(Zvn20ReadRecord(3), c.ok) << c.gapUs;
        if (c.ok) {
            // A 27-byte reply has 26 gaps. With 100 ms gaps the read lasts over 26 × 100000 / 1000
            // = 2600 ms and still succeeds.
            EXPECT_GT(MsSince(start), 26 * c.gapUs / 1000.0); // far past 150 ms in total
        }
        // Lets the rest of a reply that failed part-way go by before the next case.
        Settle();
    }
}

TEST_F(Zvn20Commands, DamagedDataLeaveStatusTwo)
{
    FillRecord(0);
    // The model answers with status 2 and a correct checksum, and the read still fails, so the
    // status is checked on its own. A wrong checksum with status 1 fails as well.
    dev.damaged = true;
    EXPECT_FALSE(Zvn20ReadRecord(0));
    EXPECT_EQ(FrameBuffer[0], 2);
    EXPECT_EQ(Le16(FrameBuffer + 25), Checksum16(FrameBuffer, 25)); // the checksum was right
    dev.damaged = false;
    dev.faults.wrongChecksum = true;
    EXPECT_FALSE(Zvn20ReadRecord(0));
    EXPECT_EQ(FrameBuffer[0], 1);
}

TEST_F(Zvn20Commands, EchoAndAcknowledgement)
{
    FillRecord(0);
    dev.faults.wrongEcho = true; // only has to arrive
    EXPECT_TRUE(Zvn20ReadRecord(0));
    // Clears every fault before the next case.
    dev.faults = {};

    dev.faults.wrongAck = true;
    // The 0xAA fill shows which bytes a command wrote; after a wrong acknowledgement none is
    // written.
    std::memset(FrameBuffer, 0xAA, sizeof FrameBuffer);
    std::memset(UchetBuffer, 0xAA, 8);
    EXPECT_FALSE(Zvn20ReadRecord(0));
    // Settling between commands keeps the leftovers of one failed exchange from reaching the next.
    Settle();
    EXPECT_FALSE(Zvn20ReadUchet(0));
    Settle();
    EXPECT_FALSE(Zvn20KkmLock());
    EXPECT_EQ(FrameBuffer[0], 0xAA); // nothing of the reply read
    EXPECT_EQ(UchetBuffer[0], 0xAA);
    dev.faults = {};
    Settle();

    // With no echo the command stops after the address byte.
    dev.faults.noEcho = true;
    sim.line.sent.clear();
    EXPECT_FALSE(Zvn20ReadRecord(0));
    EXPECT_EQ(Sent().size(), 1u); // no frame without an echo
}

TEST_F(Zvn20Commands, WriteRecordCarriesTheRecordInTheFrame)
{
    std::memset(FrameBuffer, 0, 24);
    // Record 0x0203 goes out as index bytes 03 02. The 24 record bytes come from FrameBuffer,
    // zeroed above.
    ASSERT_TRUE(Zvn20WriteRecord(0x0203));
    Bytes frame{0x1B, 0x04, 0x03, 0x02};
    frame.insert(frame.end(), 24, 0);
    // With zero data the check byte is the complement of 0x1B + 0x04 + 0x03 + 0x02 = 0x24, which
    // is 0xDB.
    frame.push_back(uint8_t(~(0x1B + 0x04 + 0x03 + 0x02)));
    ExpectSent(frame);
    // The three-byte acknowledgement overwrites the start of FrameBuffer, the same buffer the
    // record was taken from.
    EXPECT_EQ(Bytes(FrameBuffer, FrameBuffer + 3), (Bytes{0x01, 0xFE, 0xFF}));
    EXPECT_FALSE(Zvn20WriteRecord(4096)); // status 0
    EXPECT_EQ(FrameBuffer[0], 0);
}

TEST_F(Zvn20Commands, RecordRoundTripThroughTheMainWindowsRead)
{
    TFSHK1 window;
    struct Case {
        ProductRow row;
        const char *code, *price, *name, *section;
    } cases[] = {
        {{"8", U("Хлеб"), "1234567.89", "5", "0123", "", "", ""}, "123", "1234567.89", "ХЛЕБ        ", "5"},
        {{"9", U("Молоко 3.2% жирн."), "0.05", "7", U("нет товара"), "", "", ""}, "", "0.05",
         "МОЛОКО 3.2% ", "7"},
        {{"10", "abc", "12.50", "1", "999999999999", "", "", ""}, "999999999999", "12.50", "ABC         ",
         "1"},
    };
    // The cases show the encoding. Names come back upper-cased and cut or padded to 12 characters.
    // The code "0123" comes back as "123", and "нет товара" comes back empty. A price with seven
    // integer digits stays intact.
    for (const Case &c : cases) {
        TZvn20ProductRecord rec;
        EncodeZvn20Record(c.row, rec);
        std::memcpy(FrameBuffer, &rec, sizeof rec);
        // The number column is 1-based and the device slot is 0-based, so row "8" goes to index 7.
        const int index = c.row[ColNumber].toInt() - 1;
        ASSERT_TRUE(Zvn20WriteRecord(index));
        EXPECT_EQ(std::memcmp(dev.records.At(index), &rec, sizeof rec), 0);
        // Cleared so the values below can only come from the read.
        std::memset(FrameBuffer, 0, sizeof FrameBuffer);
        QString code, price, name, section;
        ASSERT_TRUE(window.ReadBaseSlot(index, code, price, name, section));
        EXPECT_EQ(code, U(c.code));
        EXPECT_EQ(price, U(c.price));
        EXPECT_EQ(name, U(c.name));
        EXPECT_EQ(section, U(c.section));
    }
    // A damaged device makes ReadBaseSlot fail without touching its outputs, so code keeps "x".
    dev.damaged = true;
    QString code = "x", price, name, section;
    EXPECT_FALSE(window.ReadBaseSlot(7, code, price, name, section));
    EXPECT_EQ(code, "x"); // nothing decoded from a failed read
}

TEST_F(Zvn20Commands, AccountingReadAndReset)
{
    const uint8_t value[4] = {0x00, 0x00, 0x30, 0xD4}; // 12500 thousandths
    std::memcpy(dev.uchet.At(9), value, 4);
    // The accounting reply is a status byte, the four value bytes and a Checksum16 of those five,
    // all in UchetBuffer.
    ASSERT_TRUE(Zvn20ReadUchet(9));
    ExpectSent(Frame(1, 9));
    TUchetValue v;
    std::memcpy(&v, UchetBuffer + 1, 4);
    EXPECT_EQ(UchetText(v, DeviceKind::Zvn20), "12.500");
    EXPECT_EQ(Le16(UchetBuffer + 5), Checksum16(UchetBuffer, 5));

    dev.faults.shortBy = 1; // 6 of 7 bytes
    const uint64_t start = sim.clock.NowUs();
    EXPECT_FALSE(Zvn20ReadUchet(9));
    // The short reply fails only after more than 200 ms spent waiting for the missing byte.
    EXPECT_GT(MsSince(start), 200.0);
    dev.faults = {};
    dev.faults.wrongChecksum = true;
    EXPECT_FALSE(Zvn20ReadUchet(9));
    dev.faults = {};

    sim.line.sent.clear();
    // The reset zeroes the four value bytes in the model and acknowledges with the same three
    // bytes as a record write.
    ASSERT_TRUE(Zvn20ResetUchet(9));
    ExpectSent(Frame(2, 9));
    EXPECT_EQ(Bytes(UchetBuffer, UchetBuffer + 3), (Bytes{0x01, 0xFE, 0xFF}));
    EXPECT_EQ(Bytes(dev.uchet.At(9), dev.uchet.At(9) + 4), Bytes(4, 0));
    // 4096 is one past the last slot, so the model does not acknowledge.
    EXPECT_FALSE(Zvn20ResetUchet(4096));
}

TEST_F(Zvn20Commands, CashRegisterLockAndBarCodeRequest)
{
    ASSERT_TRUE(Zvn20KkmLock());
    // Commands without data have L = 3 and index 0. Lock is 0x06, with check byte ~(3 + 6) = 0xF6;
    // unlock (0x07) and the bar-code request (0x05) follow the same rule.
    ExpectSent({0x03, 0x06, 0x00, 0x00, 0xF6});
    EXPECT_TRUE(dev.kkmLocked);
    sim.line.sent.clear();
    ASSERT_TRUE(Zvn20KkmUnlock());
    ExpectSent({0x03, 0x07, 0x00, 0x00, 0xF5});
    EXPECT_FALSE(dev.kkmLocked);

    // A 13-character scan; the reply below carries its last 12 characters.
    dev.Scan("2000000012345");
    sim.line.sent.clear();
    // Zvn20ShkRequest only sends the request and leaves its 16-byte reply on the line for the
    // caller.
    ASSERT_TRUE(Zvn20ShkRequest());
    ExpectSent({0x03, 0x05, 0x00, 0x00, 0xF7});
    // The bar-code window reads the reply itself with an idle limit of 50 ms.
    TShkReply16 reply;
    int got = 0;
    ASSERT_TRUE(ReadWithTimeout(ComHandle, reinterpret_cast<uint8_t *>(&reply), 16, 50, got));
    EXPECT_TRUE(ShkReply16Valid(reply));
    EXPECT_EQ(ShkReply16Code(reply), "000000012345");
}
