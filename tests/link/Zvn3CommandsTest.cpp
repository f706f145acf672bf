// The commands of ЗВН 3, ЗВН 3+ and ЗВН 200 against their device models over the
// simulated line, in virtual time.
#include <QTimer>
#include <cstring>
#include <functional>

#include "LinkBench.h"
#include "Models.h"
#include "ProductRows.h"
#include "Records.h"
#include "TestSupport.h"
#include "Zvn3Commands.h"

using namespace elv;
using namespace elv::test;
using sim::NinthBit;

namespace {

// Several models can share the one simulated line; SetDeviceAddresses picks which of them a
// command reaches.
class Zvn3CommandsTest : public LinkBench {
protected:
    // The device on the line at the speed of the port dialog; the commands go to
    // the device number given.
    void Use(sim::DeviceModel &dev, const char *type, const char *speed = "9600",
             const char *number = "0012")
    {
        sim.line.Attach(dev);
        SetDeviceAddresses(number, "00000001");
        // The speed goes into the port dialog before ApplyLineSettings. The models in the
        // round-trip tests are built for the same speed that is passed here.
        comm->ComboBox1->setEditText(speed);
        ApplyLineSettings(U(type), false);
    }
    // What went out after the address bytes (mark parity) of the last exchange;
    // every frame byte with space parity.
    Bytes FrameSent() const
    {
        Bytes frame;
        // Each mark-parity byte restarts the frame. The repeated address bytes of a busy ЗВН 200
        // and any earlier exchange still in the log are therefore dropped, and only the last frame
        // is returned.
        for (const auto &s : sim.line.sent) {
            if (s.bit == NinthBit::Mark) {
                // Every address byte must be the one for the current device number.
                EXPECT_EQ(s.value, ZvnAddressByte());
                frame.clear();
            } else {
                EXPECT_EQ(s.bit, NinthBit::Space);
                frame.push_back(s.value);
            }
        }
        return frame;
    }
    void Restart()
    {
        sim.line.sent.clear();
        // The 0xAA fill shows which bytes a command wrote; only the first 16 bytes of UchetBuffer
        // are filled and watched.
        std::memset(FrameBuffer, 0xAA, sizeof FrameBuffer);
        std::memset(UchetBuffer, 0xAA, 16);
        std::memset(KLBuffer, 0xAA, sizeof KLBuffer);
    }
};

using Sale = std::array<uint8_t, 5>;

// A ЗВН 3 whose tape holds one closed block with two sales, then the open tape,
// then the end marker.
void FillTape(sim::RecordStore &sales, sim::RecordStore &blocks)
{
    // Block 0 holds tape 7, three date bytes and two five-byte sales. Block 1 has tape number
    // 0x00FF and no sales; it reads back as "Текущая".
    sim::SetKLBlock(blocks, sales, 0, 7, 0x05, 0x03, 0x24,
                    {Sale{0x80, 0x05, 0x00, 0x02, 0x50}, Sale{0x00, 0x0B, 0x01, 0x50, 0x00}});
    sim::SetKLBlock(blocks, sales, 1, 0x00FF, 0x06, 0x03, 0x24, {});
}

// Each case holds a label, whether the request goes to the ЗВН 200, the call, and the frame
// expected after the address byte.
struct FrameCase {
    const char *what;
    bool zvn200;
    std::function<bool()> command;
    Bytes frame;
};

} // namespace

TEST_F(Zvn3CommandsTest, RequestFramesOnTheWire)
{
    // ЗВН 3 record and accounting numbers are 1-based in the call and 0-based on the wire, so
    // record 4096 goes out as FF 0F; ЗВН 200 indexes go out as given. Accounting frames add a 0x01
    // after the index. The sale frame carries the block, the sale number as two bytes, and then
    // 0x01.
    const FrameCase cases[] = {
        {"read record 1", false, [] { return Zvn3ReadRecord(1); }, {0x03, 0x03, 0x00, 0x00, 0xF9}},
        {"read record 4096", false, [] { return Zvn3ReadRecord(4096); }, {0x03, 0x03, 0xFF, 0x0F, 0xEB}},
        {"read accounting 1", false, [] { return Zvn3ReadUchet(1); }, {0x04, 0x01, 0x00, 0x00, 0x01, 0xF9}},
        {"reset accounting 2", false, [] { return Zvn3ResetUchet(2); }, {0x04, 0x02, 0x01, 0x00, 0x01, 0xF7}},
        {"block 3", false, [] { return Zvn3ReadKLInfo(3); }, {0x02, 0x05, 0x03, 0xF5}},
        {"sale 2 of block 1", false,
         [] {
             uint16_t code;
             QString q;
             return Zvn3ReadKLRecord(2, 1, code, q);
         },
         {0x05, 0x06, 0x01, 0x02, 0x00, 0x01, 0xF0}},
        {"clear tape", false, [] { return Zvn3ClearKL(); }, {0x01, 0x07, 0xF7}},
        {"bar code", false,
         [] {
             const bool sent = Zvn3RequestBarcode();
             uint8_t reply[13];
             // Zvn3RequestBarcode only sends, so the case reads the 13-byte reply itself to finish
             // the exchange before the next case.
             return sent && ReadReply(reply, sizeof reply, 0, 13, WaitThenRead(20));
         },
         {0x01, 0x08, 0xF6}},
        {"200 read index 0", true, [] { return Zvn200ReadRecord(0); }, {0x03, 0x03, 0x00, 0x00, 0xF9}},
        {"200 read accounting 5", true, [] { return Zvn200ReadUchet(5); }, {0x04, 0x01, 0x05, 0x00, 0x01, 0xF4}},
        {"200 reset accounting 0", true, [] { return Zvn200ResetUchet(0); }, {0x04, 0x02, 0x00, 0x00, 0x01, 0xF8}},
        {"200 block 8", true, [] { return Zvn3ReadKLInfo(8); }, {0x02, 0x05, 0x08, 0xF0}},
    };
    // Both models share the line under numbers "0012" and "0034"; each case picks one with
    // SetDeviceAddresses.
    sim::Zvn3Model zvn3("0012");
    sim::Zvn200Model zvn200("0034");
    FillTape(zvn3.klSales, zvn3.klBlocks);
    Use(zvn3, "ЗВН 3");
    sim.line.Attach(zvn200);
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.what);
        SetDeviceAddresses(c.zvn200 ? "0034" : "0012", "00000001");
        Restart();
        EXPECT_TRUE(c.command());
        EXPECT_EQ(FrameSent(), c.frame);
        // The frame must also have reached the model the case addresses, as the last frame it
        // received.
        const sim::ParityDevice &dev = c.zvn200 ? static_cast<sim::ParityDevice &>(zvn200) : zvn3;
        ASSERT_FALSE(dev.framesReceived.empty());
        EXPECT_EQ(dev.framesReceived.back(), c.frame);
    }
}

TEST_F(Zvn3CommandsTest, RecordRoundTripKeepsSevenPriceDigits)
{
    // Both models are built for 19200 baud; the one constructed with true is the ЗВН 3+.
    sim::Zvn3Model zvn3("0012", false, 19200), zvn3plus("0034", true, 19200);
    Use(zvn3, "ЗВН 3", "19200");
    sim.line.Attach(zvn3plus);
    for (const bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "ЗВН 3+" : "ЗВН 3");
        sim::Zvn3Model &dev = plus ? zvn3plus : zvn3;
        SetDeviceAddresses(plus ? "0034" : "0012", "00000001");
        // Using the last record of each model (index 4095, bytes FF 0F; index 12287, bytes FF 2F)
        // puts real values in the high index byte.
        const int n = plus ? 12288 : 4096;
        const DeviceKind kind = plus ? DeviceKind::Zvn3Plus : DeviceKind::Zvn3;
        TZvnProductRecord rec;
        EncodeZvnRecord(Row("Молоко 3.2%", "1234567.89", "5", "4601234567890", "1"), kind, rec);
        Restart();
        // Zvn3WriteRecord takes the record from offset 4 of FrameBuffer.
        std::memcpy(FrameBuffer + 4, &rec, sizeof rec);
        ASSERT_TRUE(Zvn3WriteRecord(n));
        // 23 04 and the index, the record, the complement of the sum of all 36.
        Bytes frame{0x23, 0x04, uint8_t((n - 1) & 0xFF), uint8_t((n - 1) >> 8)};
        const auto *recBytes = reinterpret_cast<const uint8_t *>(&rec);
        frame.insert(frame.end(), recBytes, recBytes + 32);
        // 0x23 = 35 is L for 32 record bytes plus the command and two index bytes; the check byte
        // covers the first 36 bytes.
        frame.push_back(Checksum8(frame.data(), 36));
        EXPECT_EQ(FrameSent(), frame);
        EXPECT_EQ(FrameBuffer[0], frame.back()); // the acknowledgement lands in byte 0
        EXPECT_EQ(0, std::memcmp(dev.records.At(n - 1), recBytes, 32));
        EXPECT_EQ(Bytes(dev.records.At(n - 1) + 19, dev.records.At(n - 1) + 31),
                  (Bytes{0x6D, 0x6F, 0x6C, 0x6F, 0x6B, 0x6F, 0x20, 0x33, 0x2E, 0x32, 0x25, 0x00}));

        Restart();
        // The read reply is the 32 record bytes followed by their Checksum8 at byte 32.
        ASSERT_TRUE(Zvn3ReadRecord(n));
        EXPECT_EQ(FrameBuffer[32], Checksum8(FrameBuffer, 32));
        TZvnProductRecord back;
        std::memcpy(&back, FrameBuffer, sizeof back);
        ProductRow row;
        DecodeZvnRecord(back, kind, row);
        EXPECT_EQ(row[ColName], U("МОЛОКО 3.2% "));
        // All seven integer digits of the price survive on both models.
        EXPECT_EQ(row[ColPrice], U("1234567.89"));
        EXPECT_EQ(row[ColSection], U("5"));
        EXPECT_EQ(row[ColShCode], U("460123456789")); // the first 12 characters
        EXPECT_EQ(row[Col6], U("1"));
        sim.line.sent.clear();
    }
}

TEST_F(Zvn3CommandsTest, Zvn200RoundTripThroughItsEchoLoopDropsTheFirstPriceDigit)
{
    sim::Zvn200Model dev("0012", 38400);
    Use(dev, "ЗВН 200", "38400");
    dev.faults.echoZeros = 2; // busy twice, then the echo
    TZvn200ProductRecord rec;
    EncodeZvn200Record(Row("Сыр российский 45", "1234567.89", "5", "123", "7", "1"), rec);
    Restart();
    std::memcpy(FrameBuffer + 4, &rec, sizeof rec);
    // Record number 11234 goes out as index 11233 = 0x2BE1, bytes E1 2B.
    ASSERT_TRUE(Zvn200WriteRecord(11234));
    const auto sent = SentWithBits();
    // Two busy answers make the address byte go out three times. The frame is 40 bytes: L = 0x26 =
    // 38, plus the L byte and the check byte.
    ASSERT_EQ(sent.size(), 3u + 40u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sent[i], std::make_pair(uint8_t(0x12), NinthBit::Mark));
    const Bytes frame = FrameSent();
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0x26, 0x04, 0xE1, 0x2B}));
    EXPECT_EQ(frame.back(), Checksum8(frame.data(), 39));
    EXPECT_EQ(0, std::memcmp(dev.records.At(11233), &rec, sizeof rec));

    Restart();
    ASSERT_TRUE(Zvn200ReadRecord(11233));
    // echoZeros is still 2, so the read again sends three address bytes before its 5-byte frame.
    EXPECT_EQ(SentWithBits().size(), 3u + 5u);
    TZvn200ProductRecord back;
    std::memcpy(&back, FrameBuffer, sizeof back);
    // The reply is the 35 record bytes with their Checksum8 at byte 35.
    EXPECT_EQ(FrameBuffer[35], Checksum8(FrameBuffer, 35));
    ProductRow row;
    DecodeZvn200Record(back, row);
    // Unlike the ЗВН 3 record, the name is not cut at 12 characters.
    EXPECT_EQ(row[ColName], U("СЫР РОССИЙСКИЙ 45"));
    // The seven-digit price comes back with only six integer digits.
    EXPECT_EQ(row[ColPrice], U("234567.89"));
    EXPECT_EQ(row[ColSection], U("5"));
    EXPECT_EQ(row[ColShCode], U("123"));
    EXPECT_EQ(row[Col6], U("7"));
    EXPECT_EQ(row[Col7], U("1"));
}

TEST_F(Zvn3CommandsTest, AccountingReadAndReset)
{
    sim::Zvn3Model zvn3("0012");
    sim::Zvn200Model zvn200("0034");
    Use(zvn3, "ЗВН 3");
    sim.line.Attach(zvn200);
    const uint8_t value[4] = {0x00, 0x01, 0x25, 0x00};
    std::memcpy(zvn3.uchet.At(9), value, 4);
    std::memcpy(zvn200.uchet.At(9), value, 4);
    TUchetValue v;
    for (const bool is200 : {false, true}) {
        SCOPED_TRACE(is200 ? "ЗВН 200" : "ЗВН 3");
        SetDeviceAddresses(is200 ? "0034" : "0012", "00000001");
        Restart();
        // ЗВН 3 takes accounting number 10 and ЗВН 200 takes index 9; both reach slot 9, where the
        // value was stored.
        ASSERT_TRUE(is200 ? Zvn200ReadUchet(9) : Zvn3ReadUchet(10));
        std::memcpy(&v, UchetBuffer, 4);
        EXPECT_EQ(UchetText(v, DeviceKind::Zvn3), U("12.500"));
        // The reply is the four value bytes with their Checksum8 at byte 4.
        EXPECT_EQ(UchetBuffer[4], Checksum8(value, 4));
        // After the reset the same slot must read back as zero.
        ASSERT_TRUE(is200 ? Zvn200ResetUchet(9) : Zvn3ResetUchet(10));
        ASSERT_TRUE(is200 ? Zvn200ReadUchet(9) : Zvn3ReadUchet(10));
        std::memcpy(&v, UchetBuffer, 4);
        EXPECT_EQ(UchetText(v, DeviceKind::Zvn3), U("0.000"));
    }
}

TEST_F(Zvn3CommandsTest, ControlTapeBlocksSalesAndTheClear)
{
    sim::Zvn3Model dev("0012", true);
    Use(dev, "ЗВН 3+");
    FillTape(dev.klSales, dev.klBlocks);
    TKLBlockInfo info;
    // Block numbers are 1-based: block 1 is stored block 0, with tape 7 and two purchases.
    ASSERT_TRUE(Zvn3ReadKLInfo(1));
    std::memcpy(&info, KLBuffer, sizeof info);
    EXPECT_EQ(KLTapeText(info), U("7"));
    EXPECT_EQ(KLDateText(info), U("05.03.24"));
    EXPECT_EQ(KLPurchasesText(info), U("2"));
    ASSERT_TRUE(Zvn3ReadKLInfo(2));
    std::memcpy(&info, KLBuffer, sizeof info);
    EXPECT_EQ(KLTapeText(info), U("Текущая"));
    ASSERT_TRUE(Zvn3ReadKLInfo(3));
    std::memcpy(&info, KLBuffer, sizeof info);
    EXPECT_TRUE(KLEndOfList(info));
    EXPECT_FALSE(Zvn3ReadKLInfo(9)); // ЗВН 3+ has 8 blocks: not acknowledged

    uint16_t code = 0;
    QString quantity;
    ASSERT_TRUE(Zvn3ReadKLRecord(1, 1, code, quantity));
    EXPECT_EQ(code, 0x8005); // a return of the product in record 6
    EXPECT_EQ(quantity, U("0.250"));
    // The sale reply is its five bytes plus a check byte. 0x80 + 0x05 + 0x00 + 0x02 + 0x50 = 0xD7,
    // whose complement is 0x28.
    EXPECT_EQ(Bytes(KLBuffer, KLBuffer + 6), (Bytes{0x80, 0x05, 0x00, 0x02, 0x50, 0x28}));
    ASSERT_TRUE(Zvn3ReadKLRecord(2, 1, code, quantity));
    EXPECT_EQ(code, 0x000B);
    EXPECT_EQ(quantity, U("15.000"));
    // A sale that is not there leaves the outputs alone.
    EXPECT_FALSE(Zvn3ReadKLRecord(3, 1, code, quantity));
    EXPECT_EQ(code, 0x000B);
    EXPECT_EQ(quantity, U("15.000"));

    // After the clear only the open tape remains, as block 1 with no purchases, and its sales are
    // gone.
    ASSERT_TRUE(Zvn3ClearKL());
    ASSERT_TRUE(Zvn3ReadKLInfo(1));
    std::memcpy(&info, KLBuffer, sizeof info);
    EXPECT_EQ(KLTapeText(info), U("Текущая"));
    EXPECT_EQ(KLPurchasesText(info), U("0"));
    ASSERT_TRUE(Zvn3ReadKLInfo(2));
    std::memcpy(&info, KLBuffer, sizeof info);
    EXPECT_TRUE(KLEndOfList(info));
    EXPECT_FALSE(Zvn3ReadKLRecord(1, 1, code, quantity));

    // With klMemory off the model still receives the clear but does not acknowledge it.
    dev.klMemory = false; // a device without control-tape memory
    EXPECT_FALSE(Zvn3ClearKL());
    EXPECT_EQ(dev.framesReceived.back(), (Bytes{0x01, 0x07, 0xF7})); // sent, not acknowledged
}

TEST_F(Zvn3CommandsTest, BarcodeRequestLeavesTheReplyToTheCaller)
{
    sim::Zvn200Model dev("0012");
    Use(dev, "ЗВН 200");
    // The stored code starts with two zeros that the reply text below does not show.
    const char code[] = "004601234567";
    std::memcpy(dev.lastBarcode.data(), code, 12);
    dev.faults.wrongEcho = true; // neither echo nor acknowledgement is looked at
    dev.faults.wrongAck = true;
    EXPECT_TRUE(Zvn3RequestBarcode());
    EXPECT_EQ(FrameSent(), (Bytes{0x01, 0x08, 0xF6}));
    // What the bar-code window does next.
    PortDelay(20);
    TShkReply13 reply;
    uint32_t got = 0;
    // All 13 bytes must be waiting after the 20 ms delay.
    ReadFile(ComHandle, &reply, sizeof reply, &got);
    ASSERT_EQ(got, 13u);
    EXPECT_TRUE(ShkReply13Valid(reply));
    EXPECT_EQ(ShkReply13Code(reply), U("4601234567"));
}

TEST_F(Zvn3CommandsTest, FaultsOfTheDeviceFailTheCommand)
{
    struct Case {
        const char *what;
        void (*fault)(sim::Faults &);
        size_t sentAtMost; // bytes on the wire
    };
    // Echo faults stop the command after the address byte. The other faults come after the frame
    // has gone out, so up to 100 sent entries are allowed.
    const Case cases[] = {
        {"wrong echo", [](sim::Faults &f) { f.wrongEcho = true; }, 1},
        {"no echo", [](sim::Faults &f) { f.noEcho = true; }, 1},
        {"wrong acknowledgement", [](sim::Faults &f) { f.wrongAck = true; }, 100},
        {"no acknowledgement", [](sim::Faults &f) { f.noAck = true; }, 100},
        {"wrong reply checksum", [](sim::Faults &f) { f.wrongChecksum = true; }, 100},
        {"reply a byte short", [](sim::Faults &f) { f.shortBy = 1; }, 100},
    };
    const std::pair<const char *, std::function<bool()>> commands[] = {
        {"read record", [] { return Zvn3ReadRecord(7); }},
        {"read accounting", [] { return Zvn3ReadUchet(7); }},
        {"block", [] { return Zvn3ReadKLInfo(1); }},
        {"sale",
         [] {
             uint16_t c;
             QString q;
             return Zvn3ReadKLRecord(1, 1, c, q);
         }},
        {"200 read record", [] { return Zvn200ReadRecord(6); }},
        {"200 read accounting", [] { return Zvn200ReadUchet(6); }},
    };
    sim::Zvn3Model zvn3("0012");
    sim::Zvn200Model zvn200("0034");
    FillTape(zvn3.klSales, zvn3.klBlocks);
    Use(zvn3, "ЗВН 3");
    sim.line.Attach(zvn200);
    for (const auto &[name, command] : commands) {
        // Commands named with the "200" prefix go to the ЗВН 200 at "0034"; rfind at position 0
        // matches only a prefix.
        const bool is200 = std::string(name).rfind("200", 0) == 0;
        SetDeviceAddresses(is200 ? "0034" : "0012", "00000001");
        sim::ParityDevice &dev = is200 ? static_cast<sim::ParityDevice &>(zvn200) : zvn3;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + ", " + c.what);
            Restart();
            dev.faults = {};
            c.fault(dev.faults);
            EXPECT_FALSE(command());
            EXPECT_LE(sim.line.sent.size(), c.sentAtMost);
            dev.faults = {};
            PortDelay(150); // the rest of a broken reply dies away
            // Succeeding right after a failure shows that the failed exchange left nothing behind
            // to block the next one.
            EXPECT_TRUE(command());
        }
    }
}

TEST_F(Zvn3CommandsTest, WrongAcknowledgementReadsNothingOfTheReply)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3");
    // Device slot 0 is record 1 of the call below.
    std::memset(dev.records.At(0), 0x41, 32);
    dev.faults.wrongAck = true;
    Restart();
    EXPECT_FALSE(Zvn3ReadRecord(1));
    // Neither the first nor the last record byte was read.
    EXPECT_EQ(FrameBuffer[0], 0xAA);
    EXPECT_EQ(FrameBuffer[31], 0xAA);
}

TEST_F(Zvn3CommandsTest, WaitsOfEachCommand)
{
    // A delay of the device against what the command lets it have: "wait t, then
    // read" allows the plain read's own time-out on top, "must arrive" does not.
    struct Case {
        const char *what;
        std::function<bool()> command;
        uint32_t sim::Faults::*delay;
        uint32_t us;
        bool ok;
    };
    const auto sale = [] {
        uint16_t c;
        QString q;
        return Zvn3ReadKLRecord(1, 1, c, q);
    };
    // A record reply may come after 250 ms but not 300 ms. The ЗВН 3 accounting acknowledgement
    // must come before 210 ms, which the record read still accepts. The write and the reset differ
    // the same way at 240 ms.
    const Case cases[] = {
        // 33 bytes take 38 ms at 9600 baud; the read of 33 adds up to 20 + 3 x 33 ms.
        {"record: reply after 250 ms", [] { return Zvn3ReadRecord(1); }, &sim::Faults::replyDelayUs, 250000, true},
        {"record: reply after 300 ms", [] { return Zvn3ReadRecord(1); }, &sim::Faults::replyDelayUs, 300000, false},
        {"record: acknowledgement after 210 ms", [] { return Zvn3ReadRecord(1); }, &sim::Faults::ackDelayUs, 210000, true},
        {"accounting: acknowledgement after 210 ms", [] { return Zvn3ReadUchet(1); }, &sim::Faults::ackDelayUs, 210000, false},
        {"accounting: acknowledgement after 190 ms", [] { return Zvn3ReadUchet(1); }, &sim::Faults::ackDelayUs, 190000, true},
        {"write: acknowledgement after 240 ms", [] { return Zvn3WriteRecord(1); }, &sim::Faults::ackDelayUs, 240000, true},
        {"reset: acknowledgement after 240 ms", [] { return Zvn3ResetUchet(1); }, &sim::Faults::ackDelayUs, 240000, false},
        {"write: echo after 30 ms", [] { return Zvn3WriteRecord(1); }, &sim::Faults::echoDelayUs, 30000, true},
        {"write: echo after 50 ms", [] { return Zvn3WriteRecord(1); }, &sim::Faults::echoDelayUs, 50000, false},
        {"block: echo after 50 ms", [] { return Zvn3ReadKLInfo(1); }, &sim::Faults::echoDelayUs, 50000, false},
        {"block: acknowledgement after 450 ms", [] { return Zvn3ReadKLInfo(1); }, &sim::Faults::ackDelayUs, 450000, true},
        {"block: acknowledgement after 520 ms", [] { return Zvn3ReadKLInfo(1); }, &sim::Faults::ackDelayUs, 520000, false},
        {"block: reply after 130 ms", [] { return Zvn3ReadKLInfo(1); }, &sim::Faults::replyDelayUs, 130000, true},
        {"sale: reply after 160 ms", sale, &sim::Faults::replyDelayUs, 160000, false},
        {"clear: acknowledgement after 520 ms", [] { return Zvn3ClearKL(); }, &sim::Faults::ackDelayUs, 520000, false},
        {"accounting: reply after 1.5 s", [] { return Zvn3ReadUchet(1); }, &sim::Faults::replyDelayUs, 1500000, false},
    };
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The tape is refilled for each case, since the clear case wipes it.
        FillTape(dev.klSales, dev.klBlocks);
        dev.faults = {};
        // The member pointer picks which delay of the faults to set.
        dev.faults.*c.delay = c.us;
        EXPECT_EQ(c.command(), c.ok);
        dev.faults = {};
        PortDelay(2000); // whatever is late dies away
    }
}

TEST_F(Zvn3CommandsTest, Zvn200WaitsTwoSecondsForItsAccounting)
{
    sim::Zvn200Model dev("0012");
    Use(dev, "ЗВН 200");
    // 1.5 s, which fails the ЗВН 3 accounting read, is within the ЗВН 200 limit; 2.1 s is not.
    dev.faults.replyDelayUs = 1500000;
    EXPECT_TRUE(Zvn200ReadUchet(0));
    dev.faults.replyDelayUs = 2100000;
    EXPECT_FALSE(Zvn200ReadUchet(0));
}

TEST_F(Zvn3CommandsTest, SilentDeviceFailsAfterTheEchoWait)
{
    struct Case {
        const char *what;
        std::function<bool()> command;
        double fromMs, toMs;
    };
    // The record read and the reset wait about 200 ms before giving up; the other ЗВН 3 commands
    // wait about 20 ms, and the ЗВН 200 read under 25 ms.
    const Case cases[] = {
        {"read record", [] { return Zvn3ReadRecord(1); }, 200, 230},
        {"write record", [] { return Zvn3WriteRecord(1); }, 20, 50},
        {"reset accounting", [] { return Zvn3ResetUchet(1); }, 200, 230},
        {"block", [] { return Zvn3ReadKLInfo(1); }, 20, 50},
        {"clear", [] { return Zvn3ClearKL(); }, 20, 50},
        {"200 read record", [] { return Zvn200ReadRecord(0); }, 20, 25},
    };
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3");
    dev.faults.silent = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const uint64_t start = sim.clock.NowUs();
        EXPECT_FALSE(c.command());
        EXPECT_GT(MsSince(start), c.fromMs);
        EXPECT_LT(MsSince(start), c.toMs);
        EXPECT_EQ(Sent(), Bytes{0x12}); // only the address byte
    }
}

TEST_F(Zvn3CommandsTest, NumbersThatDoNotFitTheWireAreRefusedAndIndexesOutOfRangeUnacknowledged)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3");
    uint16_t code = 0;
    QString q;
    // Record 0 has no 0-based index, and 65537 gives index 65536, one past 16 bits. -1 and 65536
    // do not fit the ЗВН 200 index. Blocks 0 and 256 fall outside one byte's 1 to 255, and a sale
    // or block of 0 is refused.
    EXPECT_FALSE(Zvn3ReadRecord(0));
    EXPECT_FALSE(Zvn3WriteRecord(65537));
    EXPECT_FALSE(Zvn200ReadRecord(-1));
    EXPECT_FALSE(Zvn200ReadUchet(65536));
    EXPECT_FALSE(Zvn3ReadKLInfo(0));
    EXPECT_FALSE(Zvn3ReadKLInfo(256));
    EXPECT_FALSE(Zvn3ReadKLRecord(0, 1, code, q));
    EXPECT_FALSE(Zvn3ReadKLRecord(1, 0, code, q));
    // All of these are refused before any address byte goes out.
    EXPECT_TRUE(sim.line.sent.empty());

    // Record 4097 is on the wire, but a ЗВН 3 has 4096 records.
    EXPECT_FALSE(Zvn3ReadRecord(4097));
    // Index 4096 = 0x1000 goes out as 00 10, with check byte ~(3 + 3 + 0x10) = ~0x16 = 0xE9. The
    // model receives it but does not acknowledge.
    EXPECT_EQ(dev.framesReceived.back(), (Bytes{0x03, 0x03, 0x00, 0x10, 0xE9}));
}

TEST_F(Zvn3CommandsTest, NoCommandStartsWhileAnotherExchangeWaits)
{
    sim::Zvn3Model dev("0012");
    Use(dev, "ЗВН 3");
    std::memset(dev.records.At(0), 0x41, 32);
    dev.faults.replyDelayUs = 50000; // the read below waits in the message loop
    int accepted = 0, purges = -1;
    // The zero-delay timer fires while Zvn3ReadRecord(1) waits for its reply, and every command
    // tried from there must refuse at once.
    QTimer::singleShot(0, [&] {
        // The purge counter is read before the attempts, so only purges made by them are counted.
        purges = sim.line.purges;
        uint16_t c;
        QString q;
        const std::function<bool()> all[] = {
            [] { return Zvn3ReadRecord(2); }, [] { return Zvn3WriteRecord(2); },
            [] { return Zvn3ReadUchet(2); }, [] { return Zvn3ResetUchet(2); },
            [] { return Zvn3RequestBarcode(); }, [] { return Zvn3ReadKLInfo(1); },
            [&] { return Zvn3ReadKLRecord(1, 1, c, q); }, [] { return Zvn3ClearKL(); },
            [] { return Zvn200ReadRecord(1); }, [] { return Zvn200WriteRecord(2); },
            [] { return Zvn200ReadUchet(1); }, [] { return Zvn200ResetUchet(1); },
        };
        for (const auto &command : all)
            accepted += command();
        purges = sim.line.purges - purges;
    });
    EXPECT_TRUE(Zvn3ReadRecord(1));
    // No command was accepted and none purged the port. The model received only the first frame,
    // and the waiting read still got its own reply into FrameBuffer.
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(purges, 0);
    EXPECT_EQ(dev.framesReceived.size(), 1u);
    EXPECT_EQ(FrameBuffer[0], 0x41);
}
