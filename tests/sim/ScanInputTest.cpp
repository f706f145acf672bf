// zvnsim's scan input: the command-line option, the input lines, and input
// that is none of them.
#include <gtest/gtest.h>

#include "Models.h"
#include "ScanInput.h"

using namespace elv::sim;

namespace {

class ScanInput : public ::testing::Test {
protected:
    Zvn3Model zvn3{"0001"};
    Zvn15Model zvn15{"0002"};
    KkmModel kkm{"00000001"};
    // Each model is registered under a name of the form kind:address, and the scan commands look
    // models up by that name.
    std::vector<NamedModel> models{{"zvn3:0001", &zvn3}, {"zvn15:0002", &zvn15}, {"kkm:00000001", &kkm}};

    std::string Zvn3Code() const { return std::string(zvn3.lastBarcode.begin(), zvn3.lastBarcode.end()); }
    // For the kkm model, the code is kept as 12 bytes at kLastBarcodeAt in its memory, not in a
    // separate field.
    std::string KkmCode() const
    {
        return std::string(kkm.memory.begin() + long(KkmModel::kLastBarcodeAt),
                           kkm.memory.begin() + long(KkmModel::kLastBarcodeAt) + 12);
    }
};

// Without a model name, a scan reaches every model; a long code keeps its last 12 characters,
// while zvn15 stores its 16-byte reply form. A named scan with extra blanks changes only kkm,
// padding "12345" with zeros to 12 characters; empty and blank lines are accepted.
TEST_F(ScanInput, LinesSetTheCodeAtOneOrEveryDevice)
{
    std::string error;
    EXPECT_TRUE(ApplyScanLine(models, "scan 4601234567890", &error)) << error;
    EXPECT_EQ(Zvn3Code(), "601234567890");
    EXPECT_EQ(KkmCode(), "601234567890");
    EXPECT_EQ(zvn15.lastBarcode, ShkReply16("4601234567890"));

    EXPECT_TRUE(ApplyScanLine(models, "  scan   kkm:00000001  12345 ", &error)) << error;
    EXPECT_EQ(KkmCode(), "000000012345");
    EXPECT_EQ(Zvn3Code(), "601234567890"); // the others keep theirs
    EXPECT_TRUE(ApplyScanLine(models, "", &error));
    EXPECT_TRUE(ApplyScanLine(models, "   \t", &error));
}

// Each bad line must return false with an error text: a missing or extra argument, a misspelt or
// upper-case keyword, an unknown kind or address, control bytes or non-ASCII bytes, or a bare
// code.
TEST_F(ScanInput, NonsenseIsRefusedAndChangesNothing)
{
    const auto before = zvn3.lastBarcode;
    for (const char *line : {"scan", "scan a b c", "scna 123", "SCAN 123", "scan zvn9:0001 123",
                             "scan zvn3:0002 123", "scan \x01\x02", "scan 12\xD0\x96", "123"}) {
        std::string error;
        EXPECT_FALSE(ApplyScanLine(models, line, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    EXPECT_EQ(zvn3.lastBarcode, before);
}

// The option takes the form model=code; an empty side or a code containing a blank is refused.
// ScanNamed pads "777" to "000000000777" and names an unknown model in its error.
TEST_F(ScanInput, CommandLineOption)
{
    std::string model, code;
    EXPECT_TRUE(ParseScanOption("zvn3:0001=2012345678901", model, code));
    EXPECT_EQ(model, "zvn3:0001");
    EXPECT_EQ(code, "2012345678901");
    for (const char *bad : {"zvn3:0001", "zvn3:0001=", "=123", "zvn3:0001=12 3"})
        EXPECT_FALSE(ParseScanOption(bad, model, code)) << bad;
    std::string error;
    EXPECT_TRUE(ScanNamed(models, "zvn3:0001", "777", &error));
    EXPECT_EQ(Zvn3Code(), "000000000777");
    EXPECT_FALSE(ScanNamed(models, "zvn20:0001", "777", &error));
    EXPECT_EQ(error, "no model \"zvn20:0001\"");
}

// Bytes are buffered across Feed calls until a newline; a "\r" before it is dropped, and an empty
// line yields "". After 3*kMaxLine bytes without a newline, the text up to the next newline
// ("tail") is dropped and "scan 4" still comes through.
TEST(InputLines, SplitsAsBytesComeAndDropsOverlongLines)
{
    InputLines in;
    EXPECT_TRUE(in.Feed("sc", 2).empty());
    const std::string rest = "an 1\r\nscan 2\n\nscan";
    EXPECT_EQ(in.Feed(rest.data(), rest.size()), (std::vector<std::string>{"scan 1", "scan 2", ""}));
    const std::string tail = " 3\n";
    EXPECT_EQ(in.Feed(tail.data(), tail.size()), std::vector<std::string>{"scan 3"});

    // Input without line ends is not kept beyond one line's worth.
    const std::string flood(InputLines::kMaxLine * 3, 'x');
    EXPECT_TRUE(in.Feed(flood.data(), flood.size()).empty());
    const std::string next = "tail\nscan 4\n";
    EXPECT_EQ(in.Feed(next.data(), next.size()), std::vector<std::string>{"scan 4"});
}

} // namespace
