#pragma once
// The rules of the range fields and of the product-table cells, as plain functions.
#include <QString>

namespace elv {

struct DeviceTypeInfo;

struct RangeCheck {
    bool ok = false;
    QString start, end;  // the fields afterwards
    int cur = 0, last = 0; // CurRecord and LastRecord afterwards, when setCur
    bool setCur = false;  // whether cur/last were set
    QString error;        // error dialog text; empty for none
};

// type may be nullptr (no device type): then there is no upper limit and a reset
// sets only the start field, without a message.
RangeCheck CheckRange(const QString &start, const QString &end, const DeviceTypeInfo *type,
                      int curRecord, int lastRecord);

enum class CellMessage { None, Plain, Information };

struct CellRule {
    QString text;      // the cell afterwards
    bool save = false; // saved with WriteTovar
    CellMessage kind = CellMessage::None;
    QString message;
    bool conversionError = false; // the price did not read as a number
};

// The Enter rule for a cell of column col with text v. duplicateBarcode tells
// whether another row holds v in column 4.
CellRule ApplyCellRuleTo(int col, const QString &v, const DeviceTypeInfo *type,
                         bool duplicateBarcode);

// A price text of digits with at most one decimal point, as the number with two
// decimals rounded half up; false when it has more than one point.
bool FormatPrice(const QString &digits, QString &out, qint64 &cents);

} // namespace elv
