#pragma once
// The product record of a base file and of ELV_Base files: 77 bytes of seven
// length-prefixed windows-1251 strings.
#include <QString>
#include <array>

#include "Records.h"

namespace elv {

constexpr int kTovarRecordSize = 77;
constexpr int kBaseRecordCount = 12288;
constexpr int kTovarFieldCount = 7;
// Capacities of Name, Price, Section, Sh_Code, Uchet, PrVesTovGr, PrVes200.
constexpr std::array<int, kTovarFieldCount> kTovarFieldCapacity = {34, 10, 1, 12, 9, 3, 1};

// A table row is a ProductRow (Records.h): column ColNumber the record number,
// ColName to Col7 the seven fields in record order.

struct TTovarRecord {
    std::array<QString, kTovarFieldCount> fields; // in record order

    QString &Name() { return fields[0]; }
    QString &Price() { return fields[1]; }
    QString &Section() { return fields[2]; }
    QString &Sh_Code() { return fields[3]; }
    QString &Uchet() { return fields[4]; }
    QString &PrVesTovGr() { return fields[5]; }
    QString &PrVes200() { return fields[6]; }

    static TTovarRecord New();     // as a new base file holds it
    static TTovarRecord Cleared(); // as clearing the table leaves it
};

// Each field is cut to its capacity and converted to windows-1251; the bytes after
// the text are zero. A department of 10..16 is stored as "A".."G" and read back
// as its number.
void EncodeTovar(const TTovarRecord &rec, char *out);
// A length byte above the field's capacity is taken as the capacity.
TTovarRecord DecodeTovar(const char *in);
// Field 0..6 of a record alone, as DecodeTovar gives it.
QString DecodeTovarField(const char *in, int field);

} // namespace elv
