#pragma once
// Control tapes of ЗВН 3, ЗВН 3+ and ЗВН 200 as the main window shows and saves
// them: block rows from TKLBlockInfo, sale rows, and the four file layouts, as
// plain functions of values.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "Dialogs.h"
#include "Records.h"

namespace elv {

// Kinds of the two save dialogs, in the order of their filter.
enum class KLSaveKind { Csv = 1, Text = 2 };
// BlockKLSaveDialog and KLSaveDialog as they are first shown.
FileDialogRequest KLSaveDialogRequest();
// The kind of the filter at this position (1-based); CSV for any other.
KLSaveKind KLSaveKindAt(int filterIndex);
QString KLSaveExtension(KLSaveKind kind);

// Blocks the device keeps: 18 for "ЗВН 3", 8 for any other type.
int KLBlockCount(const QString &deviceType);

// A block-table row: 0 the choice mark, 1 tape number or "Текущая", 2 date,
// 3 purchases.
using KLBlockRow = std::array<QString, 4>;
enum class KLBlockKind { EndOfList, OpenTape, Closed };
// The block's kind and its row (columns 1-3; no row for the end of the list).
KLBlockKind DecodeKLBlock(const TKLBlockInfo &info, KLBlockRow &row);

// A sale-table row: 0 record number, 1 name, 2 price, 3 quantity, 4 sale or return.
using KLSaleRow = std::array<QString, 5>;
// Columns 0, 3 and 4 from the sale's code and quantity; the record number whose
// name and price go into columns 1 and 2 comes back.
int DecodeKLSale(uint16_t code, const QString &quantity, KLSaleRow &row);

// The saved files, bytes as they go to disk (windows-1251, CR LF). block is the
// block-table row of the tape that was read.
QByteArray BlockListCsv(const std::vector<KLBlockRow> &blocks);
QByteArray BlockListText(const std::vector<KLBlockRow> &blocks);
QByteArray TapeCsv(const KLBlockRow &block, const std::vector<KLSaleRow> &sales);
QByteArray TapeText(const KLBlockRow &block, const std::vector<KLSaleRow> &sales);

} // namespace elv
