#pragma once
// Device records and their encodings: packed BCD prices, quantities and
// numbers, KOI-7 N2 names, and the rules by which a product-table row becomes a
// device record and back, for every device type.
#include <QString>
#include <array>
#include <cstdint>

#include "DeviceTypes.h"

namespace elv {

#pragma pack(push, 1)
struct TZvnProductRecord {
    uint8_t Sh_Code[12];
    uint8_t PrVes;
    uint8_t Sh_Start; // index of the first bar-code character
    uint8_t Price[5];
    uint8_t Name[12];
    uint8_t Section;
};
struct TZvn15Page {
    TZvnProductRecord Records[4];
};
struct TZvn20ProductRecord {
    uint8_t Sh_Code[6];
    uint8_t Price[5];
    uint8_t Section;
    uint8_t Name[12];
};
struct TZvn200ProductRecord {
    uint8_t Sh_Code[12];
    uint8_t SectionPrVes; // bits 0-6 department, bit 7 weight flag
    uint8_t TovGr;
    uint8_t Price[4];
    uint8_t Name[17];
};
struct TKkmProductRecord {
    uint8_t Sh_Code[6];
    uint8_t One;
    uint8_t Name[16];
    uint8_t Zero;
    uint8_t Price[4];
    uint8_t Section;
    uint8_t TovGr;
    uint8_t Reserved[2];
};
struct TUchetValue {
    uint8_t Bytes[4];
};
struct TKLBlockInfo {
    uint8_t Tape[2];     // little-endian; FFFFh end of the list, 00FFh the open tape
    uint8_t Date[3];     // day, month, year, BCD
    uint8_t Purchases[2];
};
struct TKLSaleRecord {
    uint8_t Code[2];  // big-endian: bit 15 return, bits 0-14 product index
    uint8_t Kolvo[3]; // 6 BCD digits, 3 decimals
};
struct TShkReply16 {
    uint8_t Code[12];
    uint8_t Unused;
    uint8_t Start;
    uint8_t Checksum[2];
};
struct TShkReply13 {
    uint8_t Code[12];
    uint8_t Checksum;
};
#pragma pack(pop)
static_assert(sizeof(TZvnProductRecord) == 32 && sizeof(TZvn15Page) == 128);
static_assert(sizeof(TZvn20ProductRecord) == 24 && sizeof(TZvn200ProductRecord) == 35);
static_assert(sizeof(TKkmProductRecord) == 32 && sizeof(TUchetValue) == 4);
static_assert(sizeof(TKLBlockInfo) == 7 && sizeof(TKLSaleRecord) == 5);
static_assert(sizeof(TShkReply16) == 16 && sizeof(TShkReply13) == 13);

// The price last converted by PriceToBcd: 8 integer digits in bytes 0-3, the
// two decimals in byte 4.
extern uint8_t PriceBcd[5];
bool PriceToBcd(const QString &text);
// The first four characters of a 4-digit number as a BCD word; "0012" gives 0012h.
uint16_t NumberToBcd(const QString &text);

// KOI-7 N2: Koi7Encode by (windows-1251 code and 1Fh) gives the device byte of the
// Cyrillic letter, Koi7Decode by (device byte - 60h) the windows-1251 capital.
extern const uint8_t Koi7Encode[32];
extern const uint8_t Koi7Decode[32];

// A product-table row: column 0 the record number, 1 name, 2 price, 3 department,
// 4 bar code, 5 accounting, 6 weight flag or product group, 7 weight flag (ЗВН 200).
using ProductRow = std::array<QString, 8>;
enum ProductColumn { ColNumber = 0, ColName, ColPrice, ColSection, ColShCode, ColUchet, Col6, Col7 };

// Name field rules shared by every ЗВН record.
void EncodeZvnName(const QString &name, uint8_t *field, int size);
QString DecodeZvnName(const uint8_t *field, int size);

// Records from a row. The cash register's fails (and leaves the record unusable)
// when a bar-code or price character is not a digit.
void EncodeZvnRecord(const ProductRow &row, DeviceKind kind, TZvnProductRecord &rec);
void EncodeZvn20Record(const ProductRow &row, TZvn20ProductRecord &rec);
void EncodeZvn200Record(const ProductRow &row, TZvn200ProductRecord &rec);
bool EncodeKkmRecord(const ProductRow &row, TKkmProductRecord &rec);
// The first column that the record of this type takes as a number (for the cash
// register also the bar code and the price, as digits) and that does not convert;
// -1 when the whole row does.
int UnconvertibleColumn(const ProductRow &row, DeviceKind kind);
// A cash-register bar code of digits only that has more of them than the 12 the
// record holds.
bool KkmCodeTooLong(const QString &code);

// Rows from records: the columns the device has (name, price, department, bar
// code, and 6 and 7 where it has them); the others are left as they are.
void DecodeZvnRecord(const TZvnProductRecord &rec, DeviceKind kind, ProductRow &row);
void DecodeZvn20Record(const TZvn20ProductRecord &rec, ProductRow &row);
void DecodeZvn200Record(const TZvn200ProductRecord &rec, ProductRow &row);
// A record with FFh in its bar-code or price bytes becomes the row
// "Некорректная запись"; the result says whether the record was readable.
bool DecodeKkmRecord(const TKkmProductRecord &rec, ProductRow &row);

// Accounting value as the table shows it, three decimals: "12.500".
QString UchetText(const TUchetValue &value, DeviceKind kind);

// Control tapes.
uint16_t KLTapeNumber(const TKLBlockInfo &info);
bool KLEndOfList(const TKLBlockInfo &info);
QString KLTapeText(const TKLBlockInfo &info); // "Текущая" for the open tape
QString KLDateText(const TKLBlockInfo &info); // DD.MM.YY
QString KLPurchasesText(const TKLBlockInfo &info);
uint16_t KLSaleCode(const TKLSaleRecord &sale);
QString KLSaleQuantity(const TKLSaleRecord &sale); // DDD.DDD, up to two leading "0" off

// Last-bar-code replies: whether the checksum is right, and the code.
bool ShkReply16Valid(const TShkReply16 &reply);
QString ShkReply16Code(const TShkReply16 &reply);
bool ShkReply13Valid(const TShkReply13 &reply);
QString ShkReply13Code(const TShkReply13 &reply);

} // namespace elv
