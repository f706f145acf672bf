/*
 * Turns control-tape data into table rows and into the four saved layouts: CSV and fixed-width
 * text, each for the block list and for one tape. Block rows come from a decoded TKLBlockInfo, and
 * sale rows from a sale's code and quantity. Each output line goes through ToCp1251 and ends with
 * kLineEnd.
 */
#include "ControlTape.h"

#include "Cp1251.h"
#include "ImportExport.h"

namespace elv {

namespace {

QByteArray B(const QString &text) { return ToCp1251(text); }

void Line(QByteArray &out, const QString &text)
{
    out += B(text);
    out += kLineEnd;
}

// One line of fields, each cut or padded to its width.
void FixedLine(QByteArray &out, std::initializer_list<std::pair<const QString &, int>> fields)
{
    // AppendFixed cuts or pads each field, taking the widths in column order.
    for (const auto &f : fields)
        AppendFixed(out, f.first, f.second);
    out += kLineEnd;
}

QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

FileDialogRequest KLSaveDialogRequest()
{
    FileDialogRequest r;
    // Description and pattern pairs separated by pipes; index 1 preselects the CSV entry.
    r.filter = QStringLiteral("В формате MicroSoft Excel (csv)|*.csv|В текстовом формате (txt)|*.txt");
    r.filterIndex = 1;
    return r;
}

KLSaveKind KLSaveKindAt(int filterIndex)
{
    // Anything but 2, including 0 or an index out of range, falls back to CSV.
    return filterIndex == int(KLSaveKind::Text) ? KLSaveKind::Text : KLSaveKind::Csv;
}

QString KLSaveExtension(KLSaveKind kind)
{
    return kind == KLSaveKind::Text ? QStringLiteral("txt") : QStringLiteral("csv");
}

// Only the exact text "ЗВН 3" gets 18 blocks; "ЗВН 3+" and "ЗВН 200" get 8.
int KLBlockCount(const QString &deviceType) { return deviceType == QStringLiteral("ЗВН 3") ? 18 : 8; }

KLBlockKind DecodeKLBlock(const TKLBlockInfo &info, KLBlockRow &row)
{
    if (KLEndOfList(info))
        return KLBlockKind::EndOfList;
    // Tape number 0x00FF marks the tape still open, which gets no date.
    const bool open = KLTapeNumber(info) == 0x00FF;
    row[1] = KLTapeText(info);
    row[2] = open ? QString() : KLDateText(info);
    row[3] = KLPurchasesText(info);
    return open ? KLBlockKind::OpenTape : KLBlockKind::Closed;
}

int DecodeKLSale(uint16_t code, const QString &quantity, KLSaleRow &row)
{
    // Bit 15 marks a return, and the low 15 bits are the 0-based record index. Code 0x8004 is a
    // return of record 5.
    const bool isReturn = code & 0x8000;
    const int record = (code & 0x7FFF) + 1;
    row[0] = QString::number(record);
    row[3] = quantity;
    row[4] = isReturn ? QStringLiteral("Возврат") : QStringLiteral("Продажа");
    return record;
}

QByteArray BlockListCsv(const std::vector<KLBlockRow> &blocks)
{
    QByteArray out;
    Line(out, QStringLiteral("№ КЛ;Дата вывода;Кол-во покупок;"));
    for (const KLBlockRow &b : blocks)
        Line(out, Quoted(b[1]) + ';' + b[2] + ';' + Decimals(b[3]) + ';');
    return out;
}

QByteArray BlockListText(const std::vector<KLBlockRow> &blocks)
{
    QByteArray out;
    Line(out, QStringLiteral("№ КЛ       Дата вывода   Кол-во покупок"));
    for (const KLBlockRow &b : blocks)
        FixedLine(out, {{b[1], 11}, {b[2], 14}, {b[3], 15}});
    return out;
}

QByteArray TapeCsv(const KLBlockRow &block, const std::vector<KLSaleRow> &sales)
{
    QByteArray out;
    Line(out, QStringLiteral("№ КЛ;Дата вывода;Кол-во покупок;"));
    // Unlike BlockListCsv, this block row is written without quotes and without Decimals.
    Line(out, block[1] + ';' + block[2] + ';' + block[3] + ';');
    Line(out, QStringLiteral(";"));
    Line(out, QStringLiteral("№ в базе;Наименование;Стоимость;Количество;"));
    for (const KLSaleRow &s : sales)
        Line(out, Quoted(s[0]) + ';' + Quoted(s[1]) + ';' + Decimals(s[2]) + ';' + Decimals(s[3]) + ';');
    return out;
}

QByteArray TapeText(const KLBlockRow &block, const std::vector<KLSaleRow> &sales)
{
    QByteArray out;
    Line(out, QStringLiteral("№ КЛ .......... ") + block[1]);
    Line(out, QStringLiteral("Дата вывода ... ") + block[2]);
    Line(out, QStringLiteral("Количество .... ") + block[3]);
    // Two bare line ends leave blank lines between the tape header and the sales table.
    out += kLineEnd;
    out += kLineEnd;
    Line(out, QStringLiteral("№ в базе  Наименование   Стоимость   Количество"));
    for (const KLSaleRow &s : sales)
        FixedLine(out, {{s[0], 10}, {s[1], 15}, {s[2], 12}, {s[3], 15}});
    return out;
}

} // namespace elv
