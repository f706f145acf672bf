/*
 * Converts product records to and from their 77-byte form, seven windows-1251 strings each behind
 * a length byte, and supplies the two default records. The section field alone is mapped through
 * StoredSection when written and ShownSection when read, so that two-digit departments fit its one
 * byte.
 */
#include "TovarRecord.h"

#include "Cp1251.h"

#include <cstring>

namespace elv {

TTovarRecord TTovarRecord::New()
{
    // New and Cleared differ only in PrVesTovGr, "1" against "0".
    return TTovarRecord{{"", "0.00", "1", "", "0.000", "1", "0"}};
}

TTovarRecord TTovarRecord::Cleared()
{
    return TTovarRecord{{"", "0.00", "1", "", "0.000", "0", "0"}};
}

namespace {

constexpr int kSectionField = 2;

// The cash register's departments 10..16 do not fit the one character of
// Section; they are kept as the letters "A".."G", which no department of any
// type uses, so that departments 0..9 keep their digit.
QString StoredSection(const QString &section)
{
    bool ok = false;
    const int n = section.toInt(&ok);
    // The round-trip test keeps texts such as "010" or "+12" as they are; only the plain forms
    // "10".."16" become letters, so "12" gives 'C'.
    if (ok && n >= 10 && n <= 16 && section == QString::number(n))
        return QChar('A' + n - 10);
    return section;
}

QString ShownSection(const QString &stored)
{
    // Reverses StoredSection, so 'C' gives "12"; any other text is returned unchanged.
    if (stored.size() == 1 && stored[0] >= 'A' && stored[0] <= 'G')
        return QString::number(10 + stored[0].unicode() - 'A');
    return stored;
}

} // namespace

void EncodeTovar(const TTovarRecord &rec, char *out)
{
    // Zeroing first leaves the unused bytes of each window at zero.
    std::memset(out, 0, kTovarRecordSize);
    char *p = out;
    for (int i = 0; i < kTovarFieldCount; ++i) {
        const int cap = kTovarFieldCapacity[i];
        const QString text = i == kSectionField ? StoredSection(rec.fields[i]) : rec.fields[i];
        const QByteArray bytes = ToCp1251(text.left(cap));
        // n is also capped at cap bytes, so the copy never runs into the next window.
        const int n = std::min<int>(bytes.size(), cap);
        p[0] = static_cast<char>(n);
        std::memcpy(p + 1, bytes.constData(), n);
        // Each window spans its length byte plus its full capacity, used or not: 70 bytes of
        // capacity plus 7 length bytes make 77.
        p += cap + 1;
    }
}

QString DecodeTovarField(const char *in, int field)
{
    if (field < 0 || field >= kTovarFieldCount)
        return QString();
    const char *p = in;
    // Skips the windows before field, each one its capacity plus one byte long.
    for (int i = 0; i < field; ++i)
        p += kTovarFieldCapacity[i] + 1;
    // The length byte is read unsigned, so values over 127 do not turn negative before the cap.
    const int n = std::min<int>(static_cast<unsigned char>(p[0]), kTovarFieldCapacity[field]);
    const QString text = FromCp1251(p + 1, n);
    return field == kSectionField ? ShownSection(text) : text;
}

TTovarRecord DecodeTovar(const char *in)
{
    TTovarRecord r;
    for (int i = 0; i < kTovarFieldCount; ++i)
        r.fields[i] = DecodeTovarField(in, i);
    return r;
}

} // namespace elv
