/*
 * Fills a model's memory with eight fixed sample products and their accounting values, adds three
 * control-tape blocks for ЗВН 3 and ЗВН 200, then sets the last scanned code. Each product passes
 * through RowOf into a ProductRow shaped for the device kind, and then through that kind's record
 * encoder. PutUchet writes the accounting value in the kind's byte layout. DefaultModelTexts gives
 * five model texts in the form MakeModel reads.
 */
#include "SampleData.h"

#include <cstring>

#include "Models.h"
#include "Records.h"

namespace elv::sim {

namespace {

// The weight good's code in the table: the weight form of its label, which
// ЗВН 1.5 and 1.5в keep shorter than the other types.
const char kWeightForm[] = "200012300000";
const char kWeightFormZvn15[] = "123";

// Eight BCD digits of an accounting value, three of them decimals; ЗВН 1.5
// keeps them low byte first, ЗВН 2.0 as a count of thousandths.
void PutUchet(uint8_t *to, int thousandths, DeviceKind kind)
{
    uint8_t bytes[4];
    // ЗВН 2.0 keeps the binary count big-endian: 3250 becomes 00 00 0C B2.
    if (kind == DeviceKind::Zvn20) {
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(uint32_t(thousandths) >> (24 - 8 * i));
    } else {
        // Two decimal digits per byte, the last byte holding the lowest: 12000 gives 00 01 20 00,
        // which ЗВН 1.5 then stores reversed as 00 20 01 00. Digits above eight are dropped.
        int v = thousandths;
        for (int i = 3; i >= 0; --i) {
            bytes[i] = uint8_t((v % 10) | ((v / 10 % 10) << 4));
            v /= 100;
        }
    }
    const bool lowFirst = kind == DeviceKind::Zvn15 || kind == DeviceKind::Zvn15v;
    for (int i = 0; i < 4; ++i)
        to[i] = lowFirst ? bytes[3 - i] : bytes[i];
}

ProductRow RowOf(const SampleProduct &p, DeviceKind kind)
{
    ProductRow row;
    row[ColName] = QString::fromUtf8(p.name);
    row[ColPrice] = QString::fromLatin1(p.price);
    row[ColSection] = QString::number(p.section);
    const bool zvn15 = kind == DeviceKind::Zvn15 || kind == DeviceKind::Zvn15v;
    // A weight good has no code of its own, so its weight form takes that place; ЗВН 1.5 and 1.5в
    // get the short form.
    row[ColShCode] = QString::fromLatin1(p.weight ? (zvn15 ? kWeightFormZvn15 : kWeightForm) : p.code);
    const QString weight = p.weight ? QStringLiteral("1") : QStringLiteral("0");
    // ЗВН 200 and the cash register have the product group in column 6.
    const bool group = kind == DeviceKind::Zvn200 || kind == DeviceKind::Kkm;
    // On the other kinds column 6 also carries the weight flag; here it gets group 0, and column 7
    // keeps the flag.
    row[Col6] = group ? QStringLiteral("0") : weight;
    row[Col7] = weight;
    return row;
}

// A sale of record n (1-based): quantity in thousandths, a return or not.
std::array<uint8_t, 5> Sale(int n, int thousandths, bool isReturn = false)
{
    // The record is stored 0-based in the low 15 bits, with bit 15 set for a return. Sale(4, 750)
    // gives 00 03 00 07 50, and Sale(3, 1000, true) begins 80 02.
    const uint16_t code = uint16_t((n - 1) | (isReturn ? 0x8000 : 0));
    std::array<uint8_t, 5> s{uint8_t(code >> 8), uint8_t(code)};
    int v = thousandths;
    for (int i = 4; i >= 2; --i) {
        s[size_t(i)] = uint8_t((v % 10) | ((v / 10 % 10) << 4));
        v /= 100;
    }
    return s;
}

// Two tapes output, and the open one with three sales, the last a return.
void FillTapes(RecordStore &blocks, RecordStore &sales)
{
    // Blocks must be set in index order, because SetKLBlock places each block's sales after those
    // of the blocks before it.
    SetKLBlock(blocks, sales, 0, 1, 0x14, 0x05, 0x24, {Sale(1, 2000), Sale(2, 1000), Sale(4, 750)});
    SetKLBlock(blocks, sales, 1, 2, 0x15, 0x05, 0x24,
               {Sale(3, 1000), Sale(5, 2000), Sale(7, 1000), Sale(1, 3000)});
    SetKLBlock(blocks, sales, 2, 0x00FF, 0, 0, 0, {Sale(2, 1000), Sale(6, 1000), Sale(3, 1000, true)});
}

template <class Record, class Encode>
void FillRecords(RecordStore &records, RecordStore &uchet, DeviceKind kind, Encode encode)
{
    const std::vector<SampleProduct> &products = SampleProducts();
    // Product i goes into record and accounting slot i, so indexes 0 to 7 are filled and every
    // later slot keeps its contents.
    for (size_t i = 0; i < products.size(); ++i) {
        Record rec;
        encode(RowOf(products[i], kind), rec);
        // sizeof rec bytes are copied into the slot, so Record must match the store's record size.
        std::memcpy(records.At(int(i)), &rec, sizeof rec);
        PutUchet(uchet.At(int(i)), products[i].uchetThousandths, kind);
    }
}

} // namespace

// Built once, on the first call; the returned reference stays valid for the whole run.
const std::vector<std::string> &DefaultModelTexts()
{
    static const std::vector<std::string> texts = {"zvn3:0001", "zvn15:0001", "zvn20:0002", "zvn200:0003",
                                                   "kkm:00000001"};
    return texts;
}

const std::vector<SampleProduct> &SampleProducts()
{
    static const std::vector<SampleProduct> products = {
        {"МОЛОКО 3,2%", "58.90", 1, "460710100011", false, 12000},
        {"ХЛЕБ БЕЛЫЙ", "32.50", 2, "460710100028", false, 35000},
        {"МАСЛО СЛИВОЧ", "189.00", 1, "460710100035", false, 8000},
        {"КОЛБАСА ВЕС", "420.00", 4, "", true, 3250},
        {"САХАР 1КГ", "79.90", 3, "460710100042", false, 20000},
        {"СЫР РОССИЙСК", "560.00", 1, "460710100059", false, 6000},
        {"ЧАЙ ЧЕРНЫЙ", "115.00", 5, "460710100066", false, 15000},
        {"ВОДА 1,5Л", "39.90", 6, "460710100073", false, 24000},
    };
    return products;
}

const char kSampleLastCode[] = "200012301250";

bool FillSample(DeviceModel &model)
{
    if (auto *m = dynamic_cast<Zvn15Model *>(&model)) {
        const DeviceKind kind = m->weightFlag ? DeviceKind::Zvn15v : DeviceKind::Zvn15;
        // The generic rec parameter takes whichever record type the template argument fixes, so
        // one FillRecords serves each encoder.
        FillRecords<TZvnProductRecord>(m->records, m->uchet, kind, [kind](const ProductRow &r, auto &rec) {
            EncodeZvnRecord(r, kind, rec);
        });
    } else if (auto *m = dynamic_cast<Zvn20Model *>(&model)) {
        FillRecords<TZvn20ProductRecord>(m->records, m->uchet, DeviceKind::Zvn20,
                                         [](const ProductRow &r, auto &rec) { EncodeZvn20Record(r, rec); });
    } else if (auto *m = dynamic_cast<Zvn3Model *>(&model)) {
        const DeviceKind kind = m->plus ? DeviceKind::Zvn3Plus : DeviceKind::Zvn3;
        FillRecords<TZvnProductRecord>(m->records, m->uchet, kind, [kind](const ProductRow &r, auto &rec) {
            EncodeZvnRecord(r, kind, rec);
        });
        FillTapes(m->klBlocks, m->klSales);
    } else if (auto *m = dynamic_cast<Zvn200Model *>(&model)) {
        FillRecords<TZvn200ProductRecord>(m->records, m->uchet, DeviceKind::Zvn200,
                                          [](const ProductRow &r, auto &rec) { EncodeZvn200Record(r, rec); });
        FillTapes(m->klBlocks, m->klSales);
    } else if (auto *m = dynamic_cast<KkmModel *>(&model)) {
        FillRecords<TKkmProductRecord>(m->records, m->uchet, DeviceKind::Kkm,
                                       [](const ProductRow &r, auto &rec) { EncodeKkmRecord(r, rec); });
    } else {
        return false;
    }
    // Any model reaching this line is one of ScanAt's five families, so the result is true; false
    // comes only from the else branch above.
    return ScanAt(model, kSampleLastCode);
}

} // namespace elv::sim
