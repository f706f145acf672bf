// Device records, accounting values, control-tape blocks and sales, and
// bar-code replies as any bytes: a row read from a record and written back reads
// the same the next time round, and every text has the form the table shows.
#include <QHash>
#include <QRegularExpression>
#include <cstring>

#include "FuzzSupport.h"
#include "Records.h"

using namespace elv;

namespace {

// The patterns are few and fixed: each is compiled once.
bool Matches(const QString &text, const char *pattern)
{
    static QHash<const char *, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.insert(pattern, QRegularExpression(QRegularExpression::anchoredPattern(
                                          QLatin1String(pattern))));
    return it->match(text).hasMatch();
}

// Row read from a record, written to a record and read again: from then on the
// columns the device has stay the same.
template <typename Rec, typename Decode, typename Encode>
void RoundTrip(const uint8_t *data, Decode decode, Encode encode)
{
    Rec rec;
    std::memcpy(&rec, data, sizeof rec);
    ProductRow first, second, third;
    decode(rec, first);
    Rec again;
    encode(first, again);
    decode(again, second);
    Rec once;
    encode(second, once);
    decode(once, third);
    FUZZ_ASSERT(second == third);
    for (const ProductRow *row : {&first, &second})
        FUZZ_ASSERT(Matches((*row)[ColPrice], "[0-9]+\\.[0-9]{2}"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kNeeded = 1 + sizeof(TZvn200ProductRecord);
    if (size < kNeeded)
        return 0;
    const uint8_t *p = data + 1;
    switch (data[0] % 10) {
    case 0:
    case 1:
    case 2:
    case 3: {
        const DeviceKind kinds[] = {DeviceKind::Zvn15, DeviceKind::Zvn15v, DeviceKind::Zvn3,
                                    DeviceKind::Zvn3Plus};
        const DeviceKind kind = kinds[data[0] % 10];
        RoundTrip<TZvnProductRecord>(
            p, [&](const TZvnProductRecord &r, ProductRow &row) { DecodeZvnRecord(r, kind, row); },
            [&](const ProductRow &row, TZvnProductRecord &r) { EncodeZvnRecord(row, kind, r); });
        break;
    }
    case 4:
        RoundTrip<TZvn20ProductRecord>(p, DecodeZvn20Record, EncodeZvn20Record);
        break;
    case 5:
        RoundTrip<TZvn200ProductRecord>(p, DecodeZvn200Record, EncodeZvn200Record);
        break;
    case 6: {
        RoundTrip<TKkmProductRecord>(
            p, [](const TKkmProductRecord &r, ProductRow &row) { DecodeKkmRecord(r, row); },
            [](const ProductRow &row, TKkmProductRecord &r) { EncodeKkmRecord(row, r); });
        // A record with FFh in its bar-code or price bytes is reported as unreadable.
        bool damaged = false;
        for (int i = 0; i < 6; ++i)
            damaged = damaged || p[i] == 0xFF || p[24 + i] == 0xFF;
        TKkmProductRecord rec, written;
        std::memcpy(&rec, p, sizeof rec);
        ProductRow row;
        FUZZ_ASSERT(DecodeKkmRecord(rec, row) == !damaged);
        // A row read from a record the program wrote can always be written again.
        EncodeKkmRecord(row, written);
        DecodeKkmRecord(written, row);
        FUZZ_ASSERT(EncodeKkmRecord(row, written));
        break;
    }
    case 7: {
        TUchetValue v;
        std::memcpy(&v, p, sizeof v);
        for (DeviceKind kind : {DeviceKind::Zvn15, DeviceKind::Zvn15v, DeviceKind::Zvn20,
                                DeviceKind::Zvn3, DeviceKind::Zvn3Plus, DeviceKind::Zvn200,
                                DeviceKind::Kkm})
            FUZZ_ASSERT(Matches(UchetText(v, kind), "[0-9]+\\.[0-9]{3}"));
        break;
    }
    case 8: {
        TKLBlockInfo info;
        std::memcpy(&info, p, sizeof info);
        FUZZ_ASSERT(KLEndOfList(info) == (KLTapeNumber(info) == 0xFFFF));
        FUZZ_ASSERT(KLTapeText(info) == QString::fromUtf8("Текущая") ||
                    KLTapeText(info) == QString::number(KLTapeNumber(info)));
        FUZZ_ASSERT(Matches(KLDateText(info), "[0-9]{2,4}\\.[0-9]{2,4}\\.[0-9]{2,4}"));
        FUZZ_ASSERT(Matches(KLPurchasesText(info), "[0-9]{1,5}"));
        TKLSaleRecord sale;
        std::memcpy(&sale, p + sizeof info, sizeof sale);
        FUZZ_ASSERT(KLSaleCode(sale) == uint16_t(p[sizeof info] << 8 | p[sizeof info + 1]));
        FUZZ_ASSERT(Matches(KLSaleQuantity(sale), "[0-9]{1,6}\\.[0-9]{3,6}"));
        break;
    }
    case 9: {
        TShkReply16 r16;
        std::memcpy(&r16, p, sizeof r16);
        ShkReply16Valid(r16);
        const QString code16 = ShkReply16Code(r16);
        FUZZ_ASSERT(r16.Start > 11 ? code16.isEmpty() : code16.size() == 12 - r16.Start);
        TShkReply13 r13;
        std::memcpy(&r13, p + sizeof r16, sizeof r13);
        ShkReply13Valid(r13);
        const QString code13 = ShkReply13Code(r13);
        FUZZ_ASSERT(code13.size() <= 12 && !code13.startsWith(QLatin1Char('0')));
        break;
    }
    }
    return 0;
}
