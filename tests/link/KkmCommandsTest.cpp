// The cash register's commands against its model over the simulated line, and
// the main window's record read that decodes them.
#include <cstring>
#include <functional>

#include "KkmCommands.h"
#include "LinkBench.h"
#include "Models.h"
#include "ProductRows.h"
#include "Records.h"
#include "TFSHK1.h"
#include "TestSupport.h"

using namespace elv;
using namespace elv::test;
using sim::NinthBit;

namespace {

// Fixture with one cash register model numbered "00000001", attached at setup with the line set
// for the cash register, so every test starts already addressed to it.
class KkmCommandsTest : public LinkBench {
protected:
    void SetUp() override
    {
        LinkBench::SetUp();
        sim.line.Attach(dev);
        SetDeviceAddresses("0001", "00000001");
        ApplyLineSettings(U("ККМ ЭЛВ-200Ф"), false);
    }
    // The frame bytes sent after the address byte FEh (mark parity).
    Bytes FrameSent() const
    {
        const auto sent = SentWithBits();
        Bytes frame;
        for (size_t i = 0; i < sent.size(); ++i) {
            if (i == 0) {
                EXPECT_EQ(sent[0], std::make_pair(uint8_t(0xFE), NinthBit::Mark));
                continue;
            }
            // Every byte after the address must go with space parity. A failed expectation is
            // reported, but the byte is still collected.
            EXPECT_EQ(sent[i].second, NinthBit::Space);
            frame.push_back(sent[i].first);
        }
        return frame;
    }
    // Clears the sent log and fills FrameBuffer with AAh, so any byte a command writes into the
    // buffer can be told from untouched ones.
    void Restart()
    {
        sim.line.sent.clear();
        std::memset(FrameBuffer, 0xAA, sizeof FrameBuffer);
    }
    sim::KkmModel dev{"00000001"};
};

using Command = std::pair<const char *, std::function<bool()>>;

// Every cash register command in one list. Tests single out the record read by comparing names
// with kAll[0], so it must stay first.
const Command kAll[] = {
    {"read record", [] { return KkmReadRecord(0); }},
    {"write record", [] { return KkmWriteRecord(0); }},
    {"read accounting", [] { return KkmReadUchet(0); }},
    {"reset accounting", [] { return KkmResetUchet(0); }},
    {"last bar code", [] { return KkmReadLastBarcode(); }},
};

} // namespace

// Each frame is: length, command, parameters, complement of the sum. The index goes low byte
// first: 3999 = 0F9Fh gives 9Fh 0Fh, and 03h + 02h + 9Fh + 0Fh = B3h, so the checksum is ~B3h =
// 4Ch. The bar code read carries 2AD9h, low byte first, the memory place where
// AccountingAndLastBarcode puts the code. The model must have received the same bytes that were
// sent.
TEST_F(KkmCommandsTest, RequestFramesOnTheWire)
{
    const std::pair<Command, Bytes> cases[] = {
        {kAll[0], {0x03, 0x02, 0x00, 0x00, 0xFA}},
        {kAll[2], {0x04, 0x04, 0x00, 0x00, 0x04, 0xF3}},
        {kAll[3], {0x08, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0xF0}},
        {kAll[4], {0x04, 0x06, 0xD9, 0x2A, 0x0C, 0xE6}},
        {{"read record 3999", [] { return KkmReadRecord(3999); }}, {0x03, 0x02, 0x9F, 0x0F, 0x4C}},
    };
    for (const auto &[command, frame] : cases) {
        SCOPED_TRACE(command.first);
        Restart();
        EXPECT_TRUE(command.second());
        EXPECT_EQ(FrameSent(), frame);
        EXPECT_EQ(dev.framesReceived.back(), frame);
    }
}

// The write frame has 37 bytes. Its length byte 23h = 35 counts the command, the two index bytes
// and the 32 record bytes, and the checksum follows. The first header byte goes more than 5 ms
// plus one character time after the address, and the header bytes go back to back. sent[5] is the
// first record byte after the four header bytes, and another 5 ms pause comes before it. Read back
// through the main window, the name comes padded with spaces to 16 characters.
TEST_F(KkmCommandsTest, RecordRoundTripWithThePacedWrite)
{
    TKkmProductRecord rec;
    ASSERT_TRUE(EncodeKkmRecord(Row("Хлеб белый", "123456.78", "3", "460123456789", "9"), rec));
    Restart();
    std::memcpy(FrameBuffer, &rec, sizeof rec);
    ASSERT_TRUE(KkmWriteRecord(3999));
    EXPECT_EQ(0, std::memcmp(dev.records.At(3999), &rec, sizeof rec));
    const Bytes frame = FrameSent();
    ASSERT_EQ(frame.size(), 37u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0x23, 0x01, 0x9F, 0x0F}));
    EXPECT_EQ(frame.back(), Checksum8(frame.data(), 36));
    // 5 ms after the echo, then the header, 5 ms, then the record.
    const auto &sent = sim.line.sent;
    const uint32_t byteUs = 1146; // 11 bits at 9600 baud
    EXPECT_GT(sent[1].endUs - sent[0].endUs, 5000u + byteUs);
    EXPECT_LT(sent[2].endUs - sent[1].endUs, byteUs + 20);
    EXPECT_GT(sent[5].endUs - sent[4].endUs, 5000u);

    ProductRow back;
    TFSHK1 window;
    ASSERT_TRUE(window.ReadBaseSlot200(3999, back[ColShCode], back[ColPrice], back[ColName],
                                       back[ColSection], back[Col6]));
    EXPECT_EQ(back[ColShCode], U("460123456789"));
    EXPECT_EQ(back[ColPrice], U("123456.78"));
    EXPECT_EQ(back[ColName], U("Хлеб белый      "));
    EXPECT_EQ(back[ColSection], U("3"));
    EXPECT_EQ(back[Col6], U("9"));
}

// A record with FFh at byte 25 cannot be decoded, yet the read succeeds and fills placeholder
// values, clearing the code. When the read itself fails, the outputs are left untouched.
TEST_F(KkmCommandsTest, UnreadableRecordGivesItsRowAndAFailedReadGivesFalse)
{
    std::memset(dev.records.At(5), 0x20, 32);
    dev.records.At(5)[25] = 0xFF;
    TFSHK1 window;
    QString code = "x", price, name, section, group;
    ASSERT_TRUE(window.ReadBaseSlot200(5, code, price, name, section, group));
    EXPECT_EQ(code, QString());
    EXPECT_EQ(price, U("0.00"));
    EXPECT_EQ(name, U("Некорректная запись"));
    EXPECT_EQ(section, U("1"));
    EXPECT_EQ(group, U("0"));

    dev.faults.silent = true;
    name = "unchanged";
    EXPECT_FALSE(window.ReadBaseSlot200(5, code, price, name, section, group));
    EXPECT_EQ(name, U("unchanged"));
}

// Accounting slot 17 is read as four bytes and shown as text for the cash register. Resetting it
// zeroes those bytes, and the last bar code comes back as the 12 bytes placed in memory.
TEST_F(KkmCommandsTest, AccountingAndLastBarcode)
{
    const uint8_t value[4] = {0x00, 0x01, 0x25, 0x00};
    std::memcpy(dev.uchet.At(17), value, 4);
    std::memcpy(dev.memory.data() + 0x2AD9, "004601234567", 12);
    Restart();
    ASSERT_TRUE(KkmReadUchet(17));
    TUchetValue v;
    std::memcpy(&v, FrameBuffer, 4);
    EXPECT_EQ(UchetText(v, DeviceKind::Kkm), U("12.500"));
    ASSERT_TRUE(KkmResetUchet(17));
    EXPECT_EQ(Bytes(dev.uchet.At(17), dev.uchet.At(17) + 4), Bytes(4, 0));
    ASSERT_TRUE(KkmReadLastBarcode());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(FrameBuffer), 12), QByteArray("004601234567"));
}

// The reply is a lead byte 06h, 32 record bytes and a checksum. It is accepted only when the
// checksum covers the lead byte too. Either way the lead byte is not stored, so the record starts
// at FrameBuffer[0].
TEST_F(KkmCommandsTest, ReplyChecksumCoversTheLeadingByte)
{
    for (const bool leadCounted : {true, false}) {
        SCOPED_TRACE(leadCounted ? "counted" : "not counted");
        dev.onFrame = [leadCounted](const Bytes &) {
            sim::Reply r;
            r.bytes.assign(34, 0x31);
            r.bytes[0] = 0x06;
            r.bytes[33] = Checksum8(r.bytes.data() + (leadCounted ? 0 : 1), leadCounted ? 33 : 32);
            return r;
        };
        Restart();
        EXPECT_EQ(KkmReadRecord(0), leadCounted);
        EXPECT_EQ(FrameBuffer[0], 0x31); // the record starts at 0 either way
        EXPECT_EQ(FrameBuffer[31], 0x31);
    }
}

// With the acknowledgement 1.2 s late, only the record read waits long enough; every other command
// fails.
TEST_F(KkmCommandsTest, OnlyTheRecordReadWaitsOneAndAHalfSecondsForItsAcknowledgement)
{
    dev.faults.ackDelayUs = 1200000;
    for (const Command &c : kAll) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second(), c.first == kAll[0].first);
        PortDelay(2000); // the late acknowledgement and its reply die away
    }
}

// A member pointer picks which fault flag to set. Echo faults stop the command before the frame,
// so only the address byte is sent. Acknowledgement and checksum faults come after the frame.
TEST_F(KkmCommandsTest, WrongEchoOrAcknowledgementFails)
{
    struct Fault {
        const char *what;
        bool sim::Faults::*flag;
        bool frameSent;
    };
    const Fault faults[] = {
        {"wrong echo", &sim::Faults::wrongEcho, false},
        {"no echo", &sim::Faults::noEcho, false},
        {"wrong acknowledgement", &sim::Faults::wrongAck, true},
        {"wrong reply checksum", &sim::Faults::wrongChecksum, true},
    };
    std::memset(dev.records.At(0), 0x30, 32);
    for (const Fault &f : faults) {
        for (const Command &c : kAll) {
            if (f.flag == &sim::Faults::wrongChecksum && c.first != kAll[0].first)
                continue; // only the replies have a checksum; one is enough
            SCOPED_TRACE(std::string(f.what) + ", " + c.first);
            Restart();
            dev.faults = {};
            dev.faults.*f.flag = true;
            EXPECT_FALSE(c.second());
            EXPECT_EQ(sim.line.sent.size() > 1, f.frameSent);
            if (f.flag == &sim::Faults::wrongAck) {
                EXPECT_EQ(FrameBuffer[1], 0xAA); // nothing of a reply was read
            }
            dev.faults = {};
            // Lets late bytes of the failed case pass before the next one starts.
            PortDelay(600);
        }
    }
}

// When the echo comes 60 ms late, the command gives up within 55 ms having sent only the address
// byte. An echo after 40 ms passes.
TEST_F(KkmCommandsTest, LastBarcodeWithoutAnEchoWithin50msSendsNoFrame)
{
    dev.faults.echoDelayUs = 60000;
    Restart();
    const uint64_t start = sim.clock.NowUs();
    EXPECT_FALSE(KkmReadLastBarcode());
    EXPECT_EQ(Sent(), Bytes{0xFE});
    EXPECT_LT(MsSince(start), 55.0);
    PortDelay(100);
    dev.faults.echoDelayUs = 40000;
    EXPECT_TRUE(KkmReadLastBarcode());
}

// The address byte is 255 minus the number's last two digits read as hex: 255 − 78h = 87h, and
// "00000001" gives FEh. Only the model with the matching number receives the frame.
TEST_F(KkmCommandsTest, AddressOfAnotherCashRegisterNumber)
{
    sim::KkmModel other("12345678");
    sim.line.Attach(other);
    SetDeviceAddresses("0001", "12345678");
    Restart();
    EXPECT_TRUE(KkmReadUchet(0));
    EXPECT_EQ(Sent()[0], 0x87); // 255 - 78h
    EXPECT_EQ(other.framesReceived.size(), 1u);
    EXPECT_TRUE(dev.framesReceived.empty());
}

// Indexes outside 0..65535 are refused before anything is sent. 4000 fits in the two index bytes
// and is sent, but the model, which holds records 0..3999, does not acknowledge it.
TEST_F(KkmCommandsTest, IndexesThatDoNotFitAreRefusedAndOutOfRangeUnacknowledged)
{
    EXPECT_FALSE(KkmReadRecord(-1));
    EXPECT_FALSE(KkmWriteRecord(65536));
    EXPECT_FALSE(KkmReadUchet(70000));
    EXPECT_FALSE(KkmResetUchet(-5));
    EXPECT_TRUE(sim.line.sent.empty());
    EXPECT_FALSE(KkmReadRecord(4000)); // the register has 4000 records
    EXPECT_EQ(dev.framesReceived.size(), 1u);
}
