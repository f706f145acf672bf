// Block and sale rows of the control tapes and the save dialogs' kinds.
#include <gtest/gtest.h>

#include "ControlTape.h"
#include "TestSupport.h"

using namespace elv;
using elv::test::U;

TEST(ControlTape, BlockRowsByKind)
{
    struct Case {
        TKLBlockInfo info;
        KLBlockKind kind;
        const char *tape, *date, *purchases;
    };
    // Tape and purchase counts are little-endian 16-bit values: 0x07,0x01 gives 0x0107 = 263, and
    // 0x10,0x27 gives 10000. 0xFFFF ends the list and leaves every field empty. 0x00FF is the open
    // tape, with no date but its count (0x0C = 12). Any other value, even 0xFF00, is a closed
    // tape.
    const Case cases[] = {
        {{{0xFF, 0xFF}, {0x01, 0x02, 0x03}, {0x05, 0x00}}, KLBlockKind::EndOfList, "", "", ""},
        {{{0xFF, 0x00}, {0x12, 0x34, 0x56}, {0x0C, 0x00}}, KLBlockKind::OpenTape, "Текущая", "", "12"},
        {{{0x07, 0x01}, {0x05, 0x03, 0x24}, {0x10, 0x27}}, KLBlockKind::Closed, "263", "05.03.24", "10000"},
        {{{0x00, 0xFF}, {0x31, 0x12, 0x99}, {0xFF, 0xFF}}, KLBlockKind::Closed, "65280", "31.12.99", "65535"},
        // Not BCD: every nibble is written as its number.
        {{{0x01, 0x00}, {0xA0, 0x0F, 0xFF}, {0x00, 0x00}}, KLBlockKind::Closed, "1", "100.015.1515", "0"},
    };
    for (const Case &c : cases) {
        KLBlockRow row;
        EXPECT_EQ(DecodeKLBlock(c.info, row), c.kind) << c.tape;
        // The decoder leaves the first column, the mark, empty for every kind.
        EXPECT_EQ(row[0], QString());
        EXPECT_EQ(row[1], U(c.tape));
        EXPECT_EQ(row[2], U(c.date));
        EXPECT_EQ(row[3], U(c.purchases));
    }
}

TEST(ControlTape, SaleRowsSplitTheReturnBit)
{
    struct Case {
        uint16_t code;
        int record;
        const char *kind;
    };
    // The low 15 bits plus one give the record, and the top bit gives a return: 0x8005 is record
    // 6, a return, and both 0x7FFF and 0xFFFF give 32768.
    const Case cases[] = {{0x0000, 1, "Продажа"}, {0x8005, 6, "Возврат"}, {0x000B, 12, "Продажа"},
                          {0x7FFF, 32768, "Продажа"}, {0xFFFF, 32768, "Возврат"}};
    for (const Case &c : cases) {
        KLSaleRow row;
        // The quantity string is passed through unchanged into the fourth column.
        EXPECT_EQ(DecodeKLSale(c.code, "0.250", row), c.record) << c.code;
        EXPECT_EQ(row[0], QString::number(c.record));
        EXPECT_EQ(row[3], "0.250");
        EXPECT_EQ(row[4], U(c.kind));
    }
}

TEST(ControlTape, BlockCountsAndSaveKinds)
{
    // Only the exact type text gives 18 blocks; a trailing space, the plus model, the 200 model
    // and an empty type all give 8.
    EXPECT_EQ(KLBlockCount(U("ЗВН 3")), 18);
    for (const char *t : {"ЗВН 3+", "ЗВН 200", "ЗВН 3 ", ""})
        EXPECT_EQ(KLBlockCount(U(t)), 8) << t;
    // Kind 2 alone gives txt; kind 1 and the out-of-range indexes 0 and 3 fall back to csv.
    EXPECT_EQ(KLSaveExtension(KLSaveKindAt(1)), "csv");
    EXPECT_EQ(KLSaveExtension(KLSaveKindAt(2)), "txt");
    EXPECT_EQ(KLSaveExtension(KLSaveKindAt(0)), "csv");
    EXPECT_EQ(KLSaveExtension(KLSaveKindAt(3)), "csv");
}

TEST(ControlTape, TextFieldsAreCutToTheirWidths)
{
    const KLBlockRow block{"", "123456789012345", "01.02.03", "1234567890123456789"};
    const QByteArray blocks = BlockListText({block});
    // The header line is skipped. Each block line has the tape number cut to 11 characters, the
    // date padded to 14, and the purchases cut to 15, ending in CRLF.
    EXPECT_EQ(blocks.mid(blocks.indexOf("\r\n") + 2), QByteArray("12345678901") + "01.02.03      " +
                                                          "123456789012345" + "\r\n");
    const QByteArray tape = TapeText(block, {KLSaleRow{"1", U("Наименование длинное"), "1.00", "2.000", ""}});
    // The last sale line starts at the CRLF before it plus 2. It has the record padded to 10 and
    // the name 15 wide from offset 12. The name is taken from the line itself, so only its width
    // is checked. Then come the price padded to 12 and the quantity padded to 15, with the empty
    // kind adding nothing before CRLF.
    EXPECT_TRUE(tape.endsWith(QByteArray("1         ") + tape.mid(tape.lastIndexOf("\r\n", tape.size() - 3) + 12, 15) +
                              "1.00        2.000          \r\n"));
    EXPECT_EQ(tape.mid(tape.lastIndexOf("\r\n", tape.size() - 3) + 12, 15).size(), 15);
}
