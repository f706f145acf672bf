/*
 * Checks the byte-level encoders and decoders that turn product rows, prices, addresses,
 * accounting values, control-tape blocks and bar-code replies into device records and back, with
 * no line or device involved. Each test builds a record or raw bytes, then compares exact bytes or
 * decodes them back to row text. The record layouts are checked byte by byte so that a shifted
 * field shows up at once. The same row often goes through several device kinds to show where their
 * formats differ: leading zeros, integer digits kept, the weight flag and the empty code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Cp1251.h"
#include "Frames.h"
#include "ProductRows.h"
#include "Records.h"
#include "TestSupport.h"

using namespace elv;
using elv::test::Row;
using elv::test::U;

namespace {

// Copies n raw bytes into a vector so that gtest can compare and print whole fields, not single
// bytes.
std::vector<uint8_t> Of(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

} // namespace

TEST(Checksums, ComplementOfTheSum)
{
    // Each checksum is the complement of the byte sum in its width: 01 + 08 = 09, and 0xFF - 09 =
    // 0xF6; 03 + 03 + FF + 0F = 0x114, and the low byte 0x14 complemented is 0xEB.
    const uint8_t a[] = {0x01, 0x08}, b[] = {0x01, 0x07}, c[] = {0x03, 0x03, 0xFF, 0x0F};
    EXPECT_EQ(Checksum8(a, 2), 0xF6);
    EXPECT_EQ(Checksum8(b, 2), 0xF7);
    EXPECT_EQ(Checksum8(c, 4), 0xEB); // record 4096 of ЗВН 3
    const uint8_t zero[128] = {};
    EXPECT_EQ(Checksum16(zero, 128), 0xFFFF);
    // 300 * 0xFF = 76500 = 0x12AD4 overflows 16 bits, so only 0x2AD4 remains and the expected sum
    // is 0xFFFF - 0x2AD4 = 0xD52B.
    std::vector<uint8_t> big(300, 0xFF); // the sum passes 16 bits' worth of bytes
    EXPECT_EQ(Checksum16(big.data(), big.size()), uint16_t(0xFFFF - (300 * 0xFF & 0xFFFF)));
}

TEST(Bcd, NumberToBcd)
{
    // Digits are packed two to a byte from the left, so "0012" becomes 0x0012.
    EXPECT_EQ(NumberToBcd("0012"), 0x0012);
    EXPECT_EQ(NumberToBcd("0099"), 0x0099);
    EXPECT_EQ(NumberToBcd("1234"), 0x1234);
    // Missing digits on the right count as zero: "12" fills only the high byte.
    EXPECT_EQ(NumberToBcd("12"), 0x1200); // never reads past the text
}

TEST(Bcd, DeviceAddresses)
{
    // The ЗВН address is taken as four BCD digits, and the cash-register number as eight digits
    // whose last four give the 16-bit form and whose last two give the 8-bit form.
    SetDeviceAddresses("0012", "00000001");
    EXPECT_EQ(ZvnAddressByte(), 0x12);
    EXPECT_EQ(ZvnAddress >> 8, 0x00u);
    EXPECT_EQ(KkmAddressByte(), 0xFE);
    EXPECT_EQ(KkmAddress16, 0x0001);
    SetDeviceAddresses("1234", "12345678");
    EXPECT_EQ(ZvnAddressByte(), 0x34);
    EXPECT_EQ(KkmAddress16, 0x5678);
    EXPECT_EQ(KkmAddress8, 0x78);
}

// Prices become five BCD bytes: four bytes hold eight integer digits and the last holds the two
// decimals.
TEST(Bcd, PriceToBcd)
{
    struct Case {
        const char *text;
        std::vector<uint8_t> bcd;
    } cases[] = {
        {"1234567.89", {0x01, 0x23, 0x45, 0x67, 0x89}},
        {"12.50", {0x00, 0x00, 0x00, 0x12, 0x50}},
        {"12,50", {0x00, 0x00, 0x00, 0x12, 0x50}},
        {"0.00", {0, 0, 0, 0, 0}},
        {"123456789.01", {0x23, 0x45, 0x67, 0x89, 0x01}}, // only the last 8 integer digits
        {"250", {0x00, 0x00, 0x02, 0x50, 0x00}},
        {"", {0, 0, 0, 0, 0}},
    };
    // Every case, including the empty text, is accepted, and the result is read from the shared
    // PriceBcd buffer.
    for (const Case &c : cases) {
        EXPECT_TRUE(PriceToBcd(c.text));
        EXPECT_EQ(Of(PriceBcd, 5), c.bcd) << c.text;
    }
}

// The encoder maps the 32 windows-1251 capitals 0xC0 to 0xDF onto device bytes 0x60 to 0x7F, and
// the decoder must invert it exactly.
TEST(Koi7, TablesAreOneMappingBothWays)
{
    for (int i = 0; i < 32; ++i) {
        const uint8_t device = Koi7Encode[i];
        // Every device byte has to land inside the 32-entry decode table, or the index below would
        // run outside it.
        ASSERT_GE(device, 0x60);
        ASSERT_LE(device, 0x7F);
        EXPECT_EQ(Koi7Decode[device - 0x60], 0xC0 + i) << i;
    }
    EXPECT_EQ(Koi7Decode[0], 0xDE); // 60h Ю
    EXPECT_EQ(Koi7Decode[0x1F], 0xDA); // 7Fh Ъ
}

TEST(ZvnName, MilkForZvn3)
{
    TZvnProductRecord rec;
    // Lower-case letters are folded to capitals before they go through the Koi7 table, and digits
    // and punctuation pass through unchanged. The unused twelfth byte is 0, which decodes back as
    // a space.
    EncodeZvnRecord(Row("Молоко 3.2%", "1.00", "1", ""), DeviceKind::Zvn3, rec);
    EXPECT_EQ(Of(rec.Name, 12),
              (std::vector<uint8_t>{0x6D, 0x6F, 0x6C, 0x6F, 0x6B, 0x6F, 0x20, 0x33, 0x2E, 0x32, 0x25, 0x00}));
    ProductRow back;
    DecodeZvnRecord(rec, DeviceKind::Zvn3, back);
    EXPECT_EQ(back[ColName], U("МОЛОКО 3.2% "));
}

TEST(ZvnName, LatinLowerCaseAndBytesThatStay)
{
    uint8_t field[12];
    // Latin 0x60 to 0x7E are moved down by 0x20 ('a' 0x61 to 0x41, '`' 0x60 to 0x40) because that
    // range now carries Koi7 letters. 'Ё' (0xA8) and '№' (0xB9) lie outside both ranges and stay
    // as they are.
    EncodeZvnName(U("abz{|}~`Ё№AZ"), field, 12);
    EXPECT_EQ(Of(field, 12), (std::vector<uint8_t>{0x41, 0x42, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x40,
                                                   0xA8, 0xB9, 0x41, 0x5A}));
    EXPECT_EQ(DecodeZvnName(field, 12), U("ABZ[\\]^@Ё№AZ"));
}

TEST(ZvnName, BreadForZvn20ReadsBackPadded)
{
    TZvn20ProductRecord rec;
    EncodeZvn20Record(Row("Хлеб", "0.50", "1", ""), rec);
    ProductRow back;
    DecodeZvn20Record(rec, back);
    // A ЗВН 2.0 name decodes to its full twelve-character width, with spaces after the text.
    EXPECT_EQ(back[ColName], U("ХЛЕБ        "));
}

TEST(ZvnName, Zvn200KeepsSeventeenCharacters)
{
    TZvn200ProductRecord rec;
    EncodeZvn200Record(Row("Сыр Российский 45", "100.00", "2", "", "3", "1"), rec);
    ProductRow back;
    DecodeZvn200Record(rec, back);
    EXPECT_EQ(back[ColName], U("СЫР РОССИЙСКИЙ 45"));
    // A name longer than seventeen characters is cut, so this one reads back the same as the
    // first.
    EncodeZvn200Record(Row("Сыр Российский 45%%", "1.00", "2", ""), rec);
    DecodeZvn200Record(rec, back);
    EXPECT_EQ(back[ColName], U("СЫР РОССИЙСКИЙ 45"));
}

TEST(ZvnRecord, LayoutOfAZvn3Record)
{
    TZvnProductRecord rec;
    // Row fields are name, price, section, code and the sixth column. In the 32 bytes, 0 to 11
    // hold the code as ASCII, right-aligned with zeros, byte 13 is 8 (12 minus the four code
    // digits), 14 to 18 hold the price BCD, the name starts at 19, and byte 31 holds the section.
    EncodeZvnRecord(Row("A", "12.50", "7", "4600", "1"), DeviceKind::Zvn3, rec);
    const std::vector<uint8_t> b = Of(&rec, 32);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12),
              (std::vector<uint8_t>{'0', '0', '0', '0', '0', '0', '0', '0', '4', '6', '0', '0'}));
    EXPECT_EQ(b[12], 1);
    EXPECT_EQ(b[13], 8);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 14, b.begin() + 19),
              (std::vector<uint8_t>{0, 0, 0, 0x12, 0x50}));
    EXPECT_EQ(b[19], 'A');
    EXPECT_EQ(b[20], 0);
    EXPECT_EQ(b[31], 7);
}

TEST(ZvnRecord, WeightFlagByType)
{
    TZvnProductRecord rec;
    // The same "1" in the sixth column sets the weight flag only for ЗВН 1.5в. Plain ЗВН 1.5
    // writes 0.
    EncodeZvnRecord(Row("A", "1.00", "1", "", "1"), DeviceKind::Zvn15, rec);
    EXPECT_EQ(rec.PrVes, 0);
    EncodeZvnRecord(Row("A", "1.00", "1", "", "1"), DeviceKind::Zvn15v, rec);
    EXPECT_EQ(rec.PrVes, 1);
    EncodeZvnRecord(Row("A", "1.00", "1", "", "2"), DeviceKind::Zvn3Plus, rec);
    EXPECT_EQ(rec.PrVes, 0); // only exactly "1" is a weighed product
    ProductRow back;
    rec.PrVes = 1;
    // Decoding follows the same rule: a stored flag of 1 reads back as "0" for ЗВН 1.5.
    DecodeZvnRecord(rec, DeviceKind::Zvn15, back);
    EXPECT_EQ(back[Col6], U("0"));
    DecodeZvnRecord(rec, DeviceKind::Zvn15v, back);
    EXPECT_EQ(back[Col6], U("1"));
}

TEST(BarCode, EmptyCodes)
{
    TZvnProductRecord z;
    EncodeZvnRecord(Row("A", "1.00", "1", ""), DeviceKind::Zvn3, z);
    // An empty code clears the twelve code bytes and the two that follow them.
    EXPECT_EQ(Of(z.Sh_Code, 14), std::vector<uint8_t>(14, 0));
    TZvn20ProductRecord z20;
    EncodeZvn20Record(Row("A", "1.00", "1", "нет товара"), z20);
    EXPECT_EQ(Of(z20.Sh_Code, 6), std::vector<uint8_t>(6, 0));
    TZvn200ProductRecord z200;
    EncodeZvn200Record(Row("A", "1.00", "1", ""), z200);
    // ЗВН 200 writes an empty code as twelve ASCII zeros, not zero bytes. Its decoder still turns
    // that back into an empty string.
    EXPECT_EQ(Of(z200.Sh_Code, 12), std::vector<uint8_t>(12, '0'));
    TKkmProductRecord k;
    ASSERT_TRUE(EncodeKkmRecord(Row("A", "1.00", "1", "нет товара"), k));
    EXPECT_EQ(Of(k.Sh_Code, 6), std::vector<uint8_t>(6, 0));
    ProductRow back;
    DecodeZvnRecord(z, DeviceKind::Zvn15, back);
    EXPECT_EQ(back[ColShCode], QString());
    DecodeZvn200Record(z200, back);
    EXPECT_EQ(back[ColShCode], QString());
    DecodeKkmRecord(k, back);
    EXPECT_EQ(back[ColShCode], QString());
}

TEST(BarCode, ThirteenCharactersForZvn3AreCut)
{
    TZvnProductRecord rec;
    // A 13-digit code keeps its first twelve digits and starts at index 0.
    EncodeZvnRecord(Row("A", "1.00", "1", "4600000000017"), DeviceKind::Zvn3, rec);
    EXPECT_EQ(Of(rec.Sh_Code, 12), Of("460000000001", 12));
    EXPECT_EQ(rec.Sh_Start, 0);
}

TEST(BarCode, LeadingZeroSurvivesOnlyOnZvn15)
{
    ProductRow back;
    TZvnProductRecord z;
    // Only ЗВН 1.5 keeps the start index, so "0123" comes back with its zero. ЗВН 3 and ЗВН 2.0
    // drop leading zeros.
    EncodeZvnRecord(Row("A", "1.00", "1", "0123"), DeviceKind::Zvn15, z);
    DecodeZvnRecord(z, DeviceKind::Zvn15, back);
    EXPECT_EQ(back[ColShCode], U("0123"));
    EncodeZvnRecord(Row("A", "1.00", "1", "0123"), DeviceKind::Zvn3, z);
    DecodeZvnRecord(z, DeviceKind::Zvn3, back);
    EXPECT_EQ(back[ColShCode], U("123"));
    TZvn20ProductRecord z20;
    EncodeZvn20Record(Row("A", "1.00", "1", "0123"), z20);
    // ЗВН 2.0 stores the code as six BCD bytes, right-aligned: "0123" becomes 00 00 00 00 01 23.
    EXPECT_EQ(Of(z20.Sh_Code, 6), (std::vector<uint8_t>{0, 0, 0, 0, 0x01, 0x23}));
    DecodeZvn20Record(z20, back);
    EXPECT_EQ(back[ColShCode], U("123"));
}

TEST(BarCode, Zvn15IndexAboveElevenMeansNoCode)
{
    TZvnProductRecord z;
    EncodeZvnRecord(Row("A", "1.00", "1", "77"), DeviceKind::Zvn15, z);
    // Index 12 lies past the last of the twelve digits, so the decoder must yield no code, not an
    // empty slice.
    z.Sh_Start = 12;
    ProductRow back;
    DecodeZvnRecord(z, DeviceKind::Zvn15, back);
    EXPECT_EQ(back[ColShCode], QString());
}

TEST(Price, SevenIntegerDigitsByRecord)
{
    const ProductRow row = Row("A", "9876543.21", "1", "");
    ProductRow back;
    TZvnProductRecord z;
    EncodeZvnRecord(row, DeviceKind::Zvn3, z);
    DecodeZvnRecord(z, DeviceKind::Zvn3, back);
    EXPECT_EQ(back[ColPrice], U("9876543.21"));
    EncodeZvnRecord(row, DeviceKind::Zvn15, z);
    DecodeZvnRecord(z, DeviceKind::Zvn15, back);
    EXPECT_EQ(back[ColPrice], U("9876543.21"));
    TZvn20ProductRecord z20;
    EncodeZvn20Record(row, z20);
    DecodeZvn20Record(z20, back);
    EXPECT_EQ(back[ColPrice], U("9876543.21"));
    TZvn200ProductRecord z200;
    EncodeZvn200Record(row, z200);
    // ЗВН 200 keeps four BCD bytes, six integer digits and two decimals, so 9876543.21 loses its
    // leading 9.
    EXPECT_EQ(Of(z200.Price, 4), (std::vector<uint8_t>{0x87, 0x65, 0x43, 0x21}));
    DecodeZvn200Record(z200, back);
    EXPECT_EQ(back[ColPrice], U("876543.21")); // six integer digits on the device
}

TEST(Zvn200, DepartmentWeightFlagAndGroup)
{
    TZvn200ProductRecord rec;
    EncodeZvn200Record(Row("A", "1.00", "5", "12345", "42", "1"), rec);
    // The section sits in the low bits and the weight flag "1" in bit 7: 5 | 0x80 = 0x85. The
    // sixth column becomes the group byte.
    EXPECT_EQ(rec.SectionPrVes, 0x85);
    EXPECT_EQ(rec.TovGr, 42);
    EXPECT_EQ(Of(rec.Sh_Code, 12), Of("000000012345", 12));
    ProductRow back;
    DecodeZvn200Record(rec, back);
    EXPECT_EQ(back[ColSection], U("5"));
    EXPECT_EQ(back[Col7], U("1"));
    EXPECT_EQ(back[Col6], U("42"));
    EXPECT_EQ(back[ColShCode], U("12345"));
}

TEST(Kkm, RecordLayoutAndRoundTrip)
{
    TKkmProductRecord rec;
    // For "Чай", bytes 0 to 5 hold the code as twelve BCD digits (4600123 becomes 00 00 04 60 01
    // 23), and the name from byte 7 is raw windows-1251 padded with spaces to byte 22. Byte 23 is
    // 0, 24 to 27 hold the price (123.45 becomes 00 01 23 45), then the section and the sixth
    // column follow.
    ASSERT_TRUE(EncodeKkmRecord(Row("Чай", "123.45", "3", "4600123", "7"), rec));
    const std::vector<uint8_t> b = Of(&rec, 32);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6),
              (std::vector<uint8_t>{0x00, 0x00, 0x04, 0x60, 0x01, 0x23}));
    EXPECT_EQ(b[6], 1);
    EXPECT_EQ(b[7], 0xD7); // windows-1251 as it is
    EXPECT_EQ(b[10], ' ');
    EXPECT_EQ(b[22], ' ');
    EXPECT_EQ(b[23], 0);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 24, b.begin() + 28),
              (std::vector<uint8_t>{0x00, 0x01, 0x23, 0x45}));
    EXPECT_EQ(b[28], 3);
    EXPECT_EQ(b[29], 7);
    ProductRow back;
    EXPECT_TRUE(DecodeKkmRecord(rec, back));
    // The name reads back at its full sixteen-character width.
    EXPECT_EQ(back[ColName], U("Чай             "));
    EXPECT_EQ(back[ColPrice], U("123.45"));
    EXPECT_EQ(back[ColShCode], U("4600123"));
    EXPECT_EQ(back[ColSection], U("3"));
    EXPECT_EQ(back[Col6], U("7"));
}

TEST(Kkm, NonDigitBarCodeOrPriceIsNotBuilt)
{
    TKkmProductRecord rec;
    EXPECT_FALSE(EncodeKkmRecord(Row("A", "1.00", "1", "12A4"), rec));
    // A leading space counts as a non-digit and is refused, not trimmed.
    EXPECT_FALSE(EncodeKkmRecord(Row("A", "1.00", "1", " 123"), rec));
    EXPECT_FALSE(EncodeKkmRecord(Row("A", "1x.00", "1", "123"), rec));
    // Four price bytes leave six integer digits, so 1234567 is refused while 999999.99 is the
    // largest accepted.
    EXPECT_FALSE(EncodeKkmRecord(Row("A", "1234567.00", "1", "123"), rec)); // does not fit
    EXPECT_TRUE(EncodeKkmRecord(Row("A", "999999.99", "1", "123"), rec));
}

// Only twelve digits fit: a longer code is refused, not cut to another code.
TEST(Kkm, BarCodeLongerThanTwelveDigitsIsNotBuilt)
{
    TKkmProductRecord rec;
    ASSERT_TRUE(EncodeKkmRecord(Row("A", "1.00", "1", "460123456789"), rec));
    EXPECT_EQ(rec.Sh_Code[0], 0x46);
    EXPECT_EQ(rec.Sh_Code[5], 0x89);
    EXPECT_FALSE(EncodeKkmRecord(Row("A", "1.00", "1", "4601234567890"), rec));
}

TEST(Kkm, FFhInBarCodeOrPriceBytesIsAnIncorrectRecord)
{
    // Offsets 0 and 5 are code bytes, 24 and 25 are price bytes, and 29 is the sixth-column byte.
    // A 0xFF in any of them turns the decoded row into this fixed placeholder and makes decode
    // return false.
    for (int i : {0, 5, 24, 25, 29}) {
        TKkmProductRecord rec;
        ASSERT_TRUE(EncodeKkmRecord(Row("A", "5.00", "2", "1"), rec));
        reinterpret_cast<uint8_t *>(&rec)[i] = 0xFF;
        ProductRow back;
        EXPECT_FALSE(DecodeKkmRecord(rec, back)) << i;
        EXPECT_EQ(back[ColName], U("Некорректная запись"));
        EXPECT_EQ(back[ColPrice], U("0.00"));
        EXPECT_EQ(back[ColShCode], QString());
        EXPECT_EQ(back[ColSection], U("1"));
        EXPECT_EQ(back[Col6], U("0"));
    }
}

TEST(Uchet, ValueTextByType)
{
    // ЗВН 3 and ККМ read the bytes as BCD in order (00 01 25 00 gives 12500 thousandths). ЗВН 1.5
    // reads them in reverse. ЗВН 2.0 reads a big-endian binary count, 0x30D4 = 12500, and 5 reads
    // as 0.005.
    const TUchetValue zvn3{{0x00, 0x01, 0x25, 0x00}}, zvn15{{0x00, 0x25, 0x01, 0x00}},
        zvn20{{0x00, 0x00, 0x30, 0xD4}}, zero20{{0, 0, 0, 0}}, small20{{0, 0, 0, 5}};
    EXPECT_EQ(UchetText(zvn3, DeviceKind::Zvn3), U("12.500"));
    EXPECT_EQ(UchetText(zvn3, DeviceKind::Kkm), U("12.500"));
    EXPECT_EQ(UchetText(zvn15, DeviceKind::Zvn15), U("12.500"));
    EXPECT_EQ(UchetText(zvn15, DeviceKind::Zvn15v), U("12.500"));
    EXPECT_EQ(UchetText(zvn20, DeviceKind::Zvn20), U("12.500"));
    EXPECT_EQ(UchetText(zero20, DeviceKind::Zvn20), U("0.000"));
    EXPECT_EQ(UchetText(small20, DeviceKind::Zvn20), U("0.005"));
    const TUchetValue big{{0x99, 0x99, 0x99, 0x99}};
    // Eight BCD nines are 99999999 thousandths, the largest value ЗВН 200 can show.
    EXPECT_EQ(UchetText(big, DeviceKind::Zvn200), U("99999.999"));
}

TEST(ControlTape, BlockInfoTexts)
{
    // A tape number of FF 00 marks the open tape. Purchases are little-endian (0x0C = 12), and the
    // date is three BCD bytes shown as day, month and year.
    const TKLBlockInfo current{{0xFF, 0x00}, {0x31, 0x12, 0x24}, {0x0C, 0x00}};
    EXPECT_EQ(KLTapeText(current), U("Текущая"));
    EXPECT_EQ(KLPurchasesText(current), U("12"));
    EXPECT_EQ(KLDateText(current), U("31.12.24"));
    EXPECT_FALSE(KLEndOfList(current));
    // FF FF as the tape number ends the list, whatever the other fields hold.
    const TKLBlockInfo end{{0xFF, 0xFF}, {}, {}};
    EXPECT_TRUE(KLEndOfList(end));
    const TKLBlockInfo tape{{0x2C, 0x01}, {0x01, 0x02, 0x03}, {0x00, 0x01}};
    // Little-endian: 2C 01 is 0x012C = 300, and 00 01 is 256.
    EXPECT_EQ(KLTapeText(tape), U("300"));
    EXPECT_EQ(KLPurchasesText(tape), U("256"));
}

TEST(ControlTape, SaleCodeAndQuantity)
{
    // The code is big-endian with bit 15 set for a return. The quantity is six BCD digits with the
    // point after the third: 000250 reads as 0.250.
    const TKLSaleRecord ret{{0x80, 0x05}, {0x00, 0x02, 0x50}};
    EXPECT_EQ(KLSaleCode(ret), 0x8005);
    EXPECT_EQ(KLSaleQuantity(ret), U("0.250"));
    const TKLSaleRecord sale{{0x00, 0x0B}, {0x01, 0x50, 0x00}};
    EXPECT_EQ(KLSaleCode(sale), 0x000B);
    EXPECT_EQ(KLSaleQuantity(sale), U("15.000"));
    const TKLSaleRecord full{{0, 0}, {0x12, 0x34, 0x56}};
    EXPECT_EQ(KLSaleQuantity(full), U("123.456"));
    const TKLSaleRecord twelve{{0, 0}, {0x01, 0x20, 0x00}};
    EXPECT_EQ(KLSaleQuantity(twelve), U("12.000"));
    // A nibble above 9 is written as its value; the point still follows the
    // third nibble, wherever the nonsense nibble is.
    const TKLSaleRecord decimalA{{0, 0}, {0x00, 0x00, 0x0A}};
    // Nibbles 0,0,0 | 0,0,A become "0" and "0010" after the point.
    EXPECT_EQ(KLSaleQuantity(decimalA), U("0.0010"));
    const TKLSaleRecord integerA{{0, 0}, {0x0A, 0x00, 0x00}};
    // Nibbles 0,A,0 become "0100" before the point, and leading zeros are dropped, giving 100.000.
    EXPECT_EQ(KLSaleQuantity(integerA), U("100.000"));
}

TEST(BarCodeReply, Reply16)
{
    TShkReply16 r{};
    std::memcpy(r.Code, "000004600123", 12);
    r.Start = 4;
    // The 16-bit checksum covers the fourteen bytes before it and is stored low byte first.
    const uint16_t cs = Checksum16(reinterpret_cast<uint8_t *>(&r), 14);
    r.Checksum[0] = uint8_t(cs);
    r.Checksum[1] = uint8_t(cs >> 8);
    EXPECT_TRUE(ShkReply16Valid(r));
    // Reading starts at index 4 and keeps the zeros that follow it.
    EXPECT_EQ(ShkReply16Code(r), U("04600123")); // from the index on, zeros included
    r.Start = 12;
    EXPECT_EQ(ShkReply16Code(r), QString());
    r.Checksum[0] ^= 1;
    EXPECT_FALSE(ShkReply16Valid(r));
}

TEST(BarCodeReply, Reply13)
{
    TShkReply13 r{};
    std::memcpy(r.Code, "002012345678", 12);
    r.Checksum = Checksum8(r.Code, 12);
    EXPECT_TRUE(ShkReply13Valid(r));
    // The one-byte checksum covers only the twelve code characters, and leading zeros are dropped
    // from the code.
    EXPECT_EQ(ShkReply13Code(r), U("2012345678"));
    r.Checksum ^= 1;
    EXPECT_FALSE(ShkReply13Valid(r));
}
