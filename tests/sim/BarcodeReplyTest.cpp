// What the models answer to the bar-code request, byte for byte from the raw
// frames: every reply passes its own check, before and after a scan.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Models.h"

using namespace elv::sim;

namespace {

using Bytes = std::vector<uint8_t>;

// The device side of a line that keeps what the model sends.
struct Capture : IDeviceLine {
    Bytes out;
    void Send(const DeviceModel &, const Bytes &bytes, uint64_t, uint32_t) override
    {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
};

Bytes Chars(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes WithChecksum8(Bytes b)
{
    unsigned sum = 0;
    for (uint8_t v : b)
        sum += v;
    b.push_back(uint8_t(0xFF - (sum & 0xFF)));
    return b;
}

// The 16-byte reply: code characters, 00h, the index, Checksum16 low byte first.
Bytes Reply16(const std::string &chars, uint8_t index)
{
    Bytes b = Chars(chars);
    b.push_back(0);
    b.push_back(index);
    unsigned sum = 0;
    for (uint8_t v : b)
        sum += v;
    const uint16_t cs = uint16_t(0xFFFF - (sum & 0xFFFF));
    b.push_back(uint8_t(cs));
    b.push_back(uint8_t(cs >> 8));
    return b;
}

struct Case {
    const char *name;
    std::function<std::unique_ptr<DeviceModel>()> make;
    uint8_t address; // 0: marker frame
    Bytes frame;
    Bytes lead;      // echo and acknowledgement before the reply
    Bytes unscanned, scannedLong, scannedShort; // replies: nothing, "4601234567890", "12345"
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Bytes kMarker = {0xF1, 0x00, 0xF2, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFA};

const Case kCases[] = {
    {"zvn15", [] { return std::make_unique<Zvn15Model>("0001"); }, 0, kMarker, {0xFA},
     Reply16("000000000000", 12), Reply16("601234567890", 0), Reply16("000000012345", 7)},
    {"zvn20", [] { return std::make_unique<Zvn20Model>("0002"); }, 0x02, {0x03, 0x05, 0x00, 0x00, 0xF7},
     {0x02, 0xF7}, Reply16("000000000000", 12), Reply16("601234567890", 0),
     Reply16("000000012345", 7)},
    {"zvn3", [] { return std::make_unique<Zvn3Model>("0003"); }, 0x03, {0x01, 0x08, 0xF6}, {0x03, 0xF6},
     WithChecksum8(Chars("000000000000")), WithChecksum8(Chars("601234567890")),
     WithChecksum8(Chars("000000012345"))},
    {"zvn200", [] { return std::make_unique<Zvn200Model>("0004"); }, 0x04, {0x01, 0x08, 0xF6},
     {0x04, 0xF6}, WithChecksum8(Chars("000000000000")), WithChecksum8(Chars("601234567890")),
     WithChecksum8(Chars("000000012345"))},
    // Memory read of 12 bytes from 2AD9h; the checksum covers the leading byte.
    {"kkm", [] { return std::make_unique<KkmModel>("00000001"); }, 0xFE,
     {0x04, 0x06, 0xD9, 0x2A, 0x0C, 0xE6}, {0xFE, 0xE6}, WithChecksum8(Chars("\x01" "000000000000")),
     WithChecksum8(Chars("\x01" "601234567890")), WithChecksum8(Chars("\x01" "000000012345"))},
};

class BarcodeReply : public ::testing::TestWithParam<Case> {
protected:
    Bytes Ask(DeviceModel &dev)
    {
        Capture line;
        t_ += 200000; // apart from the previous exchange
        if (GetParam().address)
            dev.Receive({GetParam().address, NinthBit::Mark, dev.baud, t_}, line);
        for (uint8_t v : GetParam().frame)
            dev.Receive({v, GetParam().address ? NinthBit::Space : NinthBit::None, dev.baud, t_ += 1200},
                        line);
        return line.out;
    }
    static Bytes Expect(const Bytes &lead, const Bytes &reply)
    {
        Bytes b = lead;
        b.insert(b.end(), reply.begin(), reply.end());
        return b;
    }
    uint64_t t_ = 0;
};

TEST_P(BarcodeReply, RepliesPassTheirCheckBeforeAndAfterAScan)
{
    const Case &c = GetParam();
    auto dev = c.make();
    EXPECT_EQ(Ask(*dev), Expect(c.lead, c.unscanned));
    ASSERT_TRUE(ScanAt(*dev, "4601234567890")); // the last 12 characters are kept
    EXPECT_EQ(Ask(*dev), Expect(c.lead, c.scannedLong));
    ASSERT_TRUE(ScanAt(*dev, "12345"));
    EXPECT_EQ(Ask(*dev), Expect(c.lead, c.scannedShort));
}

INSTANTIATE_TEST_SUITE_P(EveryModel, BarcodeReply, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
