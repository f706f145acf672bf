/*
 * Converts between product-table rows and the packed records of each ЗВН type and the cash
 * register, and turns accounting values, control-tape blocks and last-bar-code replies into text.
 * Prices pass through the shared buffer PriceBcd: each encoder calls PriceToBcd and copies from it
 * at once, so one conversion must finish before the next starts. ЗВН names go through windows-1251
 * and the KOI-7 tables, while the cash register's name stays plain windows-1251 padded with
 * spaces. Decoders fill only the columns a record holds, building decimal text from packed nibbles
 * with AppendNibbles and Fixed.
 */
#include "Records.h"
#include "Digits.h"

#include <QStringList>
#include <cstring>

#include "Cp1251.h"
#include "Errors.h"
#include "Frames.h"

namespace elv {

// Written whole by each PriceToBcd call. The ЗВН and ЗВН 20 encoders copy all 5 bytes straight
// after; ЗВН 200 copies bytes 1-4.
uint8_t PriceBcd[5];

// Indexed by device byte minus 60h, so it covers only the 60h-7Fh range that EncodeZvnName gives
// to Cyrillic letters.
const uint8_t Koi7Decode[32] = {
    0xDE, 0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC3, // Ю А Б Ц Д Е Ф Г
    0xD5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, // Х И Й К Л М Н О
    0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC6, 0xC2, // П Я Р С Т У Ж В
    0xDC, 0xDB, 0xC7, 0xD8, 0xDD, 0xD9, 0xD7, 0xDA, // Ь Ы З Ш Э Щ Ч Ъ
};

// Indexed by the low five bits of a windows-1251 byte of C0h or above, so a capital and its small
// letter give the same device byte.
const uint8_t Koi7Encode[32] = {
    0x61, 0x62, 0x77, 0x67, 0x64, 0x65, 0x76, 0x7A, // А Б В Г Д Е Ж З
    0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, // И Й К Л М Н О П
    0x72, 0x73, 0x74, 0x75, 0x66, 0x68, 0x63, 0x7E, // Р С Т У Ф Х Ц Ч
    0x7B, 0x7D, 0x7F, 0x79, 0x78, 0x7C, 0x60, 0x71, // Ш Щ Ъ Ы Ь Э Ю Я
};

namespace {

// Placeholder text of the bar-code cell; the ЗВН 20 and cash-register encoders treat it as no
// code.
const char kNoProduct[] = "нет товара";
const char kBadRecord[] = "Некорректная запись";

// A digit gives its value ('7' gives 7); the mask keeps any other character within 0-15.
int Digit(QChar c) { return (c.unicode() - '0') & 0x0F; }

// A number in a table cell, as the record takes it (the cell editor has checked it).
int CellNumber(const QString &text)
{
    int v = 0;
    // Text that does not convert gives 0.
    return TryStrToInt(text, v) ? v : 0;
}

// Each nibble written out as its decimal value (a nibble above 9 gives two characters).
void AppendNibbles(QString &out, const uint8_t *bytes, int count, bool skipFirstHigh = false)
{
    for (int i = 0; i < count; ++i) {
        // With skipFirstHigh the first byte gives only its low nibble: 01h 23h gives "123" instead
        // of "0123".
        if (!(skipFirstHigh && i == 0))
            out += QString::number(bytes[i] >> 4);
        out += QString::number(bytes[i] & 0x0F);
    }
}

QString Fixed(const QString &integer, const QString &decimals, int places)
{
    // Going through a double drops leading zeros: "0000123" and "45" give "123.45".
    return QString::number((integer + '.' + decimals).toDouble(), 'f', places);
}

// The price from its packed digits: integer bytes (the first of them low nibble
// only when lowFirst), then the decimals byte.
QString PriceFrom(const uint8_t *integer, int count, bool lowFirst, uint8_t decimals)
{
    // For a ЗВН price 00 00 01 23 45h the integer part is "0000123" and the decimals "45", giving
    // "123.45".
    QString i, d;
    AppendNibbles(i, integer, count, lowFirst);
    AppendNibbles(d, &decimals, 1);
    return Fixed(i, d, 2);
}

// Characters from the first that is not "0" to the end.
QString WithoutLeadingZeros(const QString &s)
{
    int i = 0;
    while (i < s.size() && s[i] == '0')
        ++i;
    // A string of zeros only gives an empty string.
    return s.mid(i);
}

// 12 BCD digits as one number: no leading zeros, empty for 0.
QString BcdCode(const uint8_t *bytes)
{
    QString s;
    // Six bytes give twelve digits: 00 00 00 01 23 45h gives "12345".
    AppendNibbles(s, bytes, 6);
    return WithoutLeadingZeros(s);
}

void PackDigits(const QByteArray &digits, uint8_t *out)
{
    // Two digits per byte, the first in the high nibble: "1250" gives 12h 50h. An odd last digit
    // is dropped.
    for (int i = 0; i + 1 < digits.size(); i += 2)
        out[i / 2] = uint8_t((((digits[i] - '0') & 0x0F) << 4) | ((digits[i + 1] - '0') & 0x0F));
}

// The cash register's bar code as its 12 digits ("" for no code); false when a
// character is not a digit.
bool KkmCodeDigits(const QString &code, QString &digits)
{
    digits.clear();
    // An empty or placeholder code is a valid empty result, which EncodeKkmRecord leaves as zero
    // bytes.
    if (code.isEmpty() || code == QString::fromUtf8(kNoProduct))
        return true;
    // Twelve digits fit; the first twelve of a longer code would be another code.
    if (code.size() > 12)
        return false;
    // "12345" gives "000000012345".
    digits = code.rightJustified(12, '0');
    return AllDigits(digits);
}

// The cash register's price DDDDDD.DD as its eight digits.
bool KkmPriceDigits(const QString &text, QString &digits)
{
    // Padding to nine puts the separator at index 6 for a price with two decimals: "12.50" gives
    // "000012.50" and digits "00001250". A text longer than nine fails the size test.
    const QString price = text.rightJustified(9, '0');
    digits = price.left(6) + price.mid(7);
    return price.size() == 9 && (price[6] == '.' || price[6] == ',') && AllDigits(digits);
}

} // namespace

bool PriceToBcd(const QString &text)
{
    // Cleared first so the bytes a short text does not reach stay zero.
    std::memset(PriceBcd, 0, sizeof PriceBcd);
    const QString t = text.left(20);
    QString integer = t;
    // With a separator, the last two characters are the decimals and the integer part ends three
    // characters before the end: "123.45" gives byte 4 = 45h and integer "123".
    if (t.contains('.') || t.contains(',')) {
        const int n = t.size();
        const int d1 = n >= 2 ? Digit(t[n - 2]) : 0;
        const int d2 = n >= 1 ? Digit(t[n - 1]) : 0;
        PriceBcd[4] = uint8_t((d1 << 4) | d2);
        integer = t.left(std::max(n - 3, 0));
    }
    // Only eight integer digits fit in bytes 0-3; higher ones are dropped.
    integer = integer.right(8);
    int pos = integer.size() - 1;
    // Filled from the right, two digits a byte: "123" gives 23h in byte 3 and 01h in byte 2, so
    // PriceBcd becomes 00 00 01 23 45h.
    for (int b = 3; b >= 0 && pos >= 0; --b, pos -= 2) {
        const int low = Digit(integer[pos]);
        const int high = pos >= 1 ? Digit(integer[pos - 1]) : 0;
        PriceBcd[b] = uint8_t((high << 4) | low);
    }
    // Returns true whatever the text.
    return true;
}

uint16_t NumberToBcd(const QString &text)
{
    uint16_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = uint16_t((v << 4) | (i < text.size() ? Digit(text[i]) : 0));
    return v;
}

void EncodeZvnName(const QString &name, uint8_t *field, int size)
{
    // Zero-filled so that a short name leaves zero bytes, which DecodeZvnName reads back as
    // spaces.
    std::memset(field, 0, size_t(size));
    const QByteArray bytes = ToCp1251(name.left(size));
    std::memcpy(field, bytes.constData(), size_t(std::min<int>(bytes.size(), size)));
    // Each byte is tested on its original value. Cyrillic (C0h and above) becomes a KOI-7 byte in
    // 60h-7Fh, and Latin 60h-7Fh is folded to capitals by clearing bit 5, which leaves that range
    // to Cyrillic.
    for (int i = 0; i < size; ++i) {
        const uint8_t c = field[i];
        if (c >= 0xC0)
            field[i] = Koi7Encode[c & 0x1F];
        else if (c >= 0x60 && c <= 0x7F)
            field[i] = c & 0xDF;
    }
}

QString DecodeZvnName(const uint8_t *field, int size)
{
    // Starts as spaces, so zero bytes become spaces; bytes outside 60h-7Fh pass unchanged.
    QByteArray bytes(size, ' ');
    for (int i = 0; i < size; ++i) {
        const uint8_t c = field[i];
        if (c >= 0x60 && c <= 0x7F)
            bytes[i] = char(Koi7Decode[c - 0x60]);
        else if (c != 0)
            bytes[i] = char(c);
    }
    return FromCp1251(bytes);
}

void EncodeZvnRecord(const ProductRow &row, DeviceKind kind, TZvnProductRecord &rec)
{
    std::memset(&rec, 0, sizeof rec);
    const QByteArray code = ToCp1251(row[ColShCode].left(12));
    const int len = code.size();
    if (len > 0) {
        // Sh_Start marks where the code begins inside its right-aligned 12 bytes: "12345" gives
        // Sh_Start 7 and "000000012345". An empty code leaves these 13 bytes zero.
        rec.Sh_Start = uint8_t(12 - len);
        std::memset(rec.Sh_Code, '0', size_t(12 - len));
        std::memcpy(rec.Sh_Code + 12 - len, code.constData(), size_t(len));
    }
    // Only DeviceKind::Zvn15v stores column 6 as a number; Zvn3 and Zvn3Plus store 1 only for the
    // text "1"; other kinds keep the zero.
    if (kind == DeviceKind::Zvn15v)
        rec.PrVes = uint8_t(CellNumber(row[Col6]));
    else if (kind == DeviceKind::Zvn3 || kind == DeviceKind::Zvn3Plus)
        rec.PrVes = row[Col6] == "1" ? 1 : 0;
    // Must run just before the copy, since PriceBcd is shared.
    PriceToBcd(row[ColPrice]);
    std::memcpy(rec.Price, PriceBcd, 5);
    EncodeZvnName(row[ColName], rec.Name, 12);
    rec.Section = uint8_t(CellNumber(row[ColSection]));
}

void DecodeZvnRecord(const TZvnProductRecord &rec, DeviceKind kind, ProductRow &row)
{
    row[ColName] = DecodeZvnName(rec.Name, 12);
    // Four integer bytes with the first high nibble skipped give seven integer digits.
    row[ColPrice] = PriceFrom(rec.Price, 4, true, rec.Price[4]);
    row[ColSection] = QString::number(rec.Section);
    const QString chars = FromCp1251(reinterpret_cast<const char *>(rec.Sh_Code), 12);
    if (kind == DeviceKind::Zvn15 || kind == DeviceKind::Zvn15v) {
        // Zvn15 kinds take the code from Sh_Start, treating a zero first byte or a start past 11
        // as no code. Other kinds strip the padding zeros instead, and a zero second byte means no
        // code.
        row[ColShCode] = rec.Sh_Code[0] == 0 || rec.Sh_Start > 11 ? QString() : chars.mid(rec.Sh_Start);
        row[Col6] = kind == DeviceKind::Zvn15 ? QStringLiteral("0") : QString::number(rec.PrVes);
    } else {
        row[ColShCode] = rec.Sh_Code[1] == 0 ? QString() : WithoutLeadingZeros(chars);
        row[Col6] = QString::number(rec.PrVes);
    }
}

void EncodeZvn20Record(const ProductRow &row, TZvn20ProductRecord &rec)
{
    std::memset(&rec, 0, sizeof rec);
    QString code = row[ColShCode].left(12);
    if (code == QString::fromUtf8(kNoProduct))
        code.clear();
    if (!code.isEmpty())
        PackDigits(ToCp1251(code.rightJustified(12, '0')), rec.Sh_Code);
    PriceToBcd(row[ColPrice]);
    std::memcpy(rec.Price, PriceBcd, 5);
    rec.Section = uint8_t(CellNumber(row[ColSection]));
    EncodeZvnName(row[ColName], rec.Name, 12);
}

void DecodeZvn20Record(const TZvn20ProductRecord &rec, ProductRow &row)
{
    row[ColName] = DecodeZvnName(rec.Name, 12);
    row[ColPrice] = PriceFrom(rec.Price, 4, true, rec.Price[4]);
    row[ColSection] = QString::number(rec.Section);
    row[ColShCode] = BcdCode(rec.Sh_Code);
}

void EncodeZvn200Record(const ProductRow &row, TZvn200ProductRecord &rec)
{
    std::memset(&rec, 0, sizeof rec);
    // Even an empty code becomes twelve '0' characters, which the decoder turns back into an empty
    // string through WithoutLeadingZeros.
    const QByteArray code = ToCp1251(row[ColShCode].left(12).rightJustified(12, '0'));
    std::memcpy(rec.Sh_Code, code.constData(), 12);
    // Department 5 with weight flag 1 gives 85h; a department above 127 loses its high bits.
    rec.SectionPrVes = uint8_t((CellNumber(row[ColSection]) & 0x7F) | ((CellNumber(row[Col7]) & 1) << 7));
    rec.TovGr = uint8_t(CellNumber(row[Col6]));
    PriceToBcd(row[ColPrice]);
    // Skips byte 0: six integer digits in bytes 1-3 and the decimals in byte 4.
    std::memcpy(rec.Price, PriceBcd + 1, 4);
    EncodeZvnName(row[ColName], rec.Name, 17);
}

void DecodeZvn200Record(const TZvn200ProductRecord &rec, ProductRow &row)
{
    row[ColName] = DecodeZvnName(rec.Name, 17);
    // Three integer bytes using every nibble, then the decimals byte: 00 12 34 56h gives
    // "1234.56".
    row[ColPrice] = PriceFrom(rec.Price, 3, false, rec.Price[3]);
    row[ColSection] = QString::number(rec.SectionPrVes & 0x7F);
    const QString chars = FromCp1251(reinterpret_cast<const char *>(rec.Sh_Code), 12);
    row[ColShCode] = rec.Sh_Code[1] == 0 ? QString() : WithoutLeadingZeros(chars);
    row[Col6] = QString::number(rec.TovGr);
    row[Col7] = QString::number(rec.SectionPrVes >> 7);
}

bool EncodeKkmRecord(const ProductRow &row, TKkmProductRecord &rec)
{
    // Zeroed first, so on failure the record holds zeros.
    std::memset(&rec, 0, sizeof rec);
    QString code, price;
    if (!KkmCodeDigits(row[ColShCode], code) || !KkmPriceDigits(row[ColPrice], price))
        return false;
    if (!code.isEmpty())
        PackDigits(code.toLatin1(), rec.Sh_Code);
    // Eight digits give four bytes: "00001250" gives 00 00 12 50h.
    PackDigits(price.toLatin1(), rec.Price);
    rec.One = 1;
    // Plain windows-1251 padded to 16 with spaces; no KOI-7 mapping here.
    const QByteArray name = ToCp1251(row[ColName].left(16)).leftJustified(16, ' ');
    std::memcpy(rec.Name, name.constData(), 16);
    rec.Section = uint8_t(CellNumber(row[ColSection]));
    rec.TovGr = uint8_t(CellNumber(row[Col6]));
    return true;
}

bool KkmCodeTooLong(const QString &code) { return code.size() > 12 && AllDigits(code); }

int UnconvertibleColumn(const ProductRow &row, DeviceKind kind)
{
    QString digits;
    auto number = [&](int col) {
        int v = 0;
        return TryStrToInt(row[col], v);
    };
    // Columns 1 to 7; the name and accounting columns always pass.
    for (int col = ColName; col <= Col7; ++col) {
        bool ok = true;
        switch (col) {
        case ColPrice: ok = kind != DeviceKind::Kkm || KkmPriceDigits(row[col], digits); break;
        case ColSection: ok = number(col); break;
        case ColShCode: ok = kind != DeviceKind::Kkm || KkmCodeDigits(row[col], digits); break;
        case Col6:
            ok = !(kind == DeviceKind::Zvn15v || kind == DeviceKind::Zvn200 || kind == DeviceKind::Kkm) ||
                 number(col);
            break;
        case Col7: ok = kind != DeviceKind::Zvn200 || number(col); break;
        default: break;
        }
        if (!ok)
            return col;
    }
    return -1;
}

bool DecodeKkmRecord(const TKkmProductRecord &rec, ProductRow &row)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&rec);
    bool damaged = false;
    // In the packed layout, bytes 0-5 are the bar code and bytes 24-29 the price, department and
    // group.
    for (int i = 0; i < 6; ++i)
        damaged = damaged || b[i] == 0xFF || b[24 + i] == 0xFF;
    // A damaged record gets a fixed row; the accounting column and column 7 keep what they had.
    if (damaged) {
        row[ColShCode].clear();
        row[ColPrice] = QStringLiteral("0.00");
        row[ColName] = QString::fromUtf8(kBadRecord);
        row[ColSection] = QStringLiteral("1");
        row[Col6] = QStringLiteral("0");
        return false;
    }
    row[ColShCode] = BcdCode(rec.Sh_Code);
    // Price bytes 00 00 12 50h give "12.50".
    row[ColPrice] = PriceFrom(rec.Price, 3, false, rec.Price[3]);
    row[ColName] = FromCp1251(reinterpret_cast<const char *>(rec.Name), 16);
    row[ColSection] = QString::number(rec.Section);
    row[Col6] = QString::number(rec.TovGr);
    return true;
}

QString UchetText(const TUchetValue &value, DeviceKind kind)
{
    const uint8_t *b = value.Bytes;
    if (kind == DeviceKind::Zvn20) {
        // ЗВН 20 holds a big-endian binary count in thousandths: 12500 gives "12.500".
        const uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        if (v == 0)
            return QStringLiteral("0.000");
        // Padding to four keeps at least one integer digit: 5 gives "0005", shown as "0.005".
        const QString digits = QString::number(v).rightJustified(4, '0');
        return Fixed(digits.left(digits.size() - 3), digits.right(3), 3);
    }
    uint8_t ordered[4];
    // Zvn15 kinds store the four BCD bytes reversed; the others store them in order.
    const bool littleEndian = kind == DeviceKind::Zvn15 || kind == DeviceKind::Zvn15v;
    for (int i = 0; i < 4; ++i)
        ordered[i] = littleEndian ? b[3 - i] : b[i];
    QString nibbles[8];
    for (int i = 0; i < 8; ++i)
        nibbles[i] = QString::number(i % 2 ? ordered[i / 2] & 0x0F : ordered[i / 2] >> 4);
    QString integer, decimals;
    // Eight nibbles split into five integer and three decimal digits: 00 01 25 00h gives "00012"
    // and "500", shown as "12.500".
    for (int i = 0; i < 5; ++i)
        integer += nibbles[i];
    for (int i = 5; i < 8; ++i)
        decimals += nibbles[i];
    return Fixed(integer, decimals, 3);
}

// The tape number is little-endian.
uint16_t KLTapeNumber(const TKLBlockInfo &info) { return uint16_t(info.Tape[0] | (info.Tape[1] << 8)); }
bool KLEndOfList(const TKLBlockInfo &info) { return KLTapeNumber(info) == 0xFFFF; }

QString KLTapeText(const TKLBlockInfo &info)
{
    const uint16_t n = KLTapeNumber(info);
    // 00FFh marks the open tape.
    return n == 0x00FF ? QString::fromUtf8("Текущая") : QString::number(n);
}

QString KLDateText(const TKLBlockInfo &info)
{
    QStringList parts;
    // Each BCD byte gives two digits, so 05h gives "05".
    for (uint8_t b : info.Date) {
        QString p;
        AppendNibbles(p, &b, 1);
        parts << p;
    }
    return parts.join('.');
}

QString KLPurchasesText(const TKLBlockInfo &info)
{
    return QString::number(info.Purchases[0] | (info.Purchases[1] << 8));
}

// Big-endian, unlike the tape number.
uint16_t KLSaleCode(const TKLSaleRecord &sale) { return uint16_t(sale.Code[0] * 256 + sale.Code[1]); }

QString KLSaleQuantity(const TKLSaleRecord &sale)
{
    // The point follows the third nibble, so a nibble above 9 (two characters)
    // cannot move it.
    QString integer, decimals;
    // 01 23 45h gives integer "012" and decimals "345", so "012.345" becomes "12.345"; 00 00 50h
    // gives "0.050".
    AppendNibbles(integer, sale.Kolvo, 1);
    integer += QString::number(sale.Kolvo[1] >> 4);
    decimals += QString::number(sale.Kolvo[1] & 0x0F);
    AppendNibbles(decimals, sale.Kolvo + 2, 1);
    QString q = integer + '.' + decimals;
    // At most two zeros go, so a digit always stays before the point.
    for (int i = 0; i < 2 && q.startsWith('0'); ++i)
        q.remove(0, 1);
    return q;
}

bool ShkReply16Valid(const TShkReply16 &reply)
{
    const auto *b = reinterpret_cast<const uint8_t *>(&reply);
    // Checksum16 runs over the 12 code bytes, the unused byte and Start, and is compared with the
    // little-endian word.
    return Checksum16(b, 14) == uint16_t(reply.Checksum[0] | (reply.Checksum[1] << 8));
}

QString ShkReply16Code(const TShkReply16 &reply)
{
    // A start past 11 would leave no characters inside the 12-byte code.
    if (reply.Start > 11)
        return {};
    return FromCp1251(reinterpret_cast<const char *>(reply.Code) + reply.Start, 12 - reply.Start);
}

bool ShkReply13Valid(const TShkReply13 &reply)
{
    return Checksum8(reply.Code, 12) == reply.Checksum;
}

QString ShkReply13Code(const TShkReply13 &reply)
{
    // Padding zeros are dropped; a code of zeros only gives an empty string.
    return WithoutLeadingZeros(FromCp1251(reinterpret_cast<const char *>(reply.Code), 12));
}

} // namespace elv
