/*
 * Checks the base-range fields and the product-table cells as plain functions of their text and
 * the device type, and returns structs that say what the fields and cells become. CheckRange
 * parses both range fields and on any bad input resets them to 1..limit with a message. When the
 * type is page-aligned it widens a good range to whole groups of four records. ApplyCellRuleTo
 * picks a rule by column; for prices it gets the rounded text from FormatPrice, then tests the
 * value as typed, not the rounded one, against the type's price limit. A null type means default
 * bounds, and a range reset then sets no message.
 */
#include "TableRules.h"
#include "Digits.h"

#include "DeviceTypes.h"
#include "Records.h"

#include <QRegularExpression>

namespace elv {

namespace {

// Decimal value of a digit string, saturating so that long texts stay large.
qint64 DigitsValue(const QString &s)
{
    // Callers pass digit-only text, and each character adds its offset from '0'. The loop returns
    // as soon as the value passes 10^12, so the result stays below 10^13 however long the text is.
    qint64 v = 0;
    for (QChar c : s) {
        v = v * 10 + (c.unicode() - '0');
        if (v > 1000000000000LL)
            return v;
    }
    return v;
}

QString RangeMessage(int limit, bool startEmpty)
{
    // Limits up to 12288 say "1..." when the start was empty; 11234 never does.
    const bool three = startEmpty && limit != 11234;
    return QStringLiteral("Диапазон базы должен быть в пределах 1%1%2")
        .arg(three ? QStringLiteral("...") : QStringLiteral(".."))
        .arg(limit);
}

} // namespace

RangeCheck CheckRange(const QString &start, const QString &end, const DeviceTypeInfo *type,
                      int curRecord, int lastRecord)
{
    // The result starts from the caller's values, so a reset without a type leaves end, cur and
    // last as they were given.
    RangeCheck r;
    r.start = start;
    r.end = end;
    r.cur = curRecord;
    r.last = lastRecord;
    const int limit = type ? type->maxRecord : 0;
    // reset marks failure and sets start to "1". With a type it also sets end to maxRecord and the
    // message, and startEmpty picks the dots of that message. It returns a copy of r.
    auto reset = [&](bool startEmpty) {
        r.ok = false;
        r.start = QStringLiteral("1");
        if (type) {
            r.end = QString::number(limit);
            r.error = RangeMessage(limit, startEmpty);
        }
        return r;
    };
    // The order decides the message: only an empty start gets the startEmpty form, while a
    // non-digit start or a bad end gets the other one.
    if (start.isEmpty())
        return reset(true);
    if (!AllDigits(start))
        return reset(false);
    if (end.isEmpty() || !AllDigits(end))
        return reset(false);
    const qint64 cur = DigitsValue(start);
    const qint64 last = DigitsValue(end);
    // The fields hold at most five digits, so these fit.
    r.cur = int(std::min<qint64>(cur, 0x7FFFFFFF));
    r.last = int(std::min<qint64>(last, 0x7FFFFFFF));
    // setCur is set as soon as both fields parse, even when the range test below then resets. cur
    // and last then keep the typed values, not the reset ones.
    r.setCur = true;
    // The range needs 1 <= start <= end, and end <= maxRecord only when there is a type; with
    // maxRecord 12288, the range 5..12289 resets.
    if (!(1 <= cur && cur <= last && (!type || last <= limit)))
        return reset(false);
    if (type && type->pageAligned) {
        // Start is rounded down to the first record of its group of four and end up to the group's
        // last record: 6..9 becomes 5..12, while 5..8 stays 5..8.
        r.cur = ((r.cur - 1) / 4) * 4 + 1;
        r.last = ((r.last - 1) / 4 + 1) * 4;
        r.start = QString::number(r.cur);
        r.end = QString::number(r.last);
    }
    r.ok = true;
    return r;
}

bool FormatPrice(const QString &digits, QString &out, qint64 &cents)
{
    QString intPart, frac;
    int points = 0;
    // Every character other than '.' or ',' is taken as a digit. ApplyCellRuleTo checks the
    // characters before calling.
    for (QChar c : digits) {
        if (c == '.' || c == ',') {
            // A second separator of either kind fails, so "1.2,3" returns false.
            if (++points > 1)
                return false;
        } else if (points == 0) {
            intPart += c;
        } else {
            frac += c;
        }
    }
    // A text that is only a separator has no digits and fails.
    if (intPart.isEmpty() && frac.isEmpty())
        return false;
    // Exact decimal rounding of the text, half up, so 0.125 gives 0.13.
    while (intPart.size() > 1 && intPart[0] == '0')
        intPart.remove(0, 1);
    // Leading zeros are stripped down to one digit, and only an empty integer part, as in ".5",
    // becomes "0".
    if (intPart.isEmpty())
        intPart = "0";
    // Only the third fraction digit decides the rounding and later digits are ignored, so 0.1249
    // gives 0.12.
    const bool roundUp = frac.size() > 2 && frac[2].unicode() >= '5';
    // The fraction is padded or cut to exactly two digits: "5" becomes "50".
    frac = (frac + "00").left(2);
    QString whole = intPart + frac; // in cents
    // One cent is added by a decimal carry on the text, so there is no length limit: 9.995 gives
    // whole "999", the carry makes it "1000", and out is "10.00".
    if (roundUp) {
        int i = whole.size() - 1;
        for (; i >= 0; --i) {
            if (whole[i] == '9') {
                whole[i] = '0';
            } else {
                whole[i] = QChar(whole[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            whole.prepend('1');
    }
    // More than 15 digits saturate cents at fifteen nines, while out keeps the full text.
    cents = whole.size() > 15 ? 999999999999999LL : whole.toLongLong();
    // whole always has at least three characters, one integer digit and two fraction digits, so
    // the point goes before the last two.
    out = whole.left(whole.size() - 2) + '.' + whole.right(2);
    return true;
}

// Starts from the cell's own text with save false, and each column returns its own verdict.
CellRule ApplyCellRuleTo(int col, const QString &v, const DeviceTypeInfo *type,
                         bool duplicateBarcode)
{
    CellRule r;
    r.text = v;
    switch (col) {
    case ColPrice: {
        // chars holds only for non-empty text made of digits and separators; anything else falls
        // through to the "0.00" reset below.
        bool chars = !v.isEmpty();
        for (QChar c : v)
            if (!(c == '.' || c == ',' || (c.unicode() >= '0' && c.unicode() <= '9')))
                chars = false;
        if (chars) {
            QString formatted;
            qint64 cents = 0;
            // Only a second separator, or a text that is a lone separator, gets here. The cell
            // keeps its text and is not saved.
            if (!FormatPrice(v, formatted, cents)) {
                r.conversionError = true;
                return r;
            }
            // The limit applies to the value as typed, before rounding.
            QString intPart, frac;
            bool afterPoint = false;
            // The raw text is split again for the limit test. FormatPrice has already ensured a
            // single separator, so every character after it goes to frac.
            for (QChar c : v) {
                if (c == '.' || c == ',')
                    afterPoint = true;
                else
                    (afterPoint ? frac : intPart) += c;
            }
            while (intPart.startsWith('0'))
                intPart.remove(0, 1);
            const qint64 limit = type ? type->maxPriceCents : 999999999;
            // More than 12 integer digits count as over without parsing, which keeps the
            // multiplication by 100 within qint64.
            bool over = intPart.size() > 12;
            if (!over) {
                // c2 is the typed value cut to whole cents, and rest tells whether non-zero digits
                // were cut off. With a limit of 100000 cents, 1000.00 passes but 1000.001 is over,
                // although it would round to 1000.00.
                const qint64 c2 = intPart.toLongLong() * 100 + (frac + "00").left(2).toInt();
                const bool rest = frac.mid(2).contains(QRegularExpression("[1-9]"));
                over = c2 > limit || (c2 == limit && rest);
            }
            if (!over) {
                r.text = formatted;
                r.save = true;
                return r;
            }
        }
        // Bad characters or a value over the limit reset the cell to 0.00 with a Plain message,
        // and the cell is not saved.
        r.text = QStringLiteral("0.00");
        r.kind = CellMessage::Plain;
        r.message = QStringLiteral("Неверный формат цены");
        return r;
    }
    case ColSection: {
        // Without a type the single digits 0..9 are allowed.
        const int lo = type ? type->minSection : 0;
        const int hi = type ? type->maxSection : 9;
        // The cash register's departments 10..16 come from the device and from
        // automation clients; passing through such a cell must not cut it to "1".
        const bool kkmHigh = type && type->kind == DeviceKind::Kkm && v.size() == 2 && AllDigits(v)
                             && v.toInt() >= 10 && v.toInt() <= 16;
        // Apart from the high cash-register departments, only one digit within lo..hi passes; with
        // minSection 1, "0" resets.
        if (kkmHigh
            || (v.size() == 1 && AllDigits(v) && v[0].unicode() - '0' >= lo && v[0].unicode() - '0' <= hi)) {
            r.save = true;
            return r;
        }
        // Any failing text becomes "1" with an Information message and is not saved.
        r.text = QStringLiteral("1");
        r.kind = CellMessage::Information;
        r.message = QStringLiteral("Неверный номер отдела");
        return r;
    }
    case ColShCode:
        // The text is never changed here. The cell is withheld only when it is a non-empty barcode
        // that another row already holds; the one fixed text compared here is always saved.
        if (v.isEmpty() || v == QStringLiteral("нет товара") || !duplicateBarcode) {
            r.save = true;
        } else {
            r.kind = CellMessage::Information;
            r.message = QStringLiteral("Товар с данным ШК уже существует.");
        }
        return r;
    // This column is never saved and never changed by the Enter rule.
    case ColUchet:
        return r;
    case Col6: {
        // The cell is saved in every case, and invalid text is replaced by "0" with a message. For
        // a Kkm type the limit is 100, so "101" becomes "0". For Zvn15v only 0 and 1 pass the
        // second test.
        r.save = true;
        const bool kkm = type && type->kind == DeviceKind::Kkm;
        const bool scales15 = type && type->kind == DeviceKind::Zvn15v;
        if (v.isEmpty() || !AllDigits(v) || (kkm && DigitsValue(v) > 100)) {
            r.text = QStringLiteral("0");
            r.kind = CellMessage::Information;
            r.message = QStringLiteral("Неверный номер товарной группы");
        } else if (scales15 && DigitsValue(v) > 1) {
            r.text = QStringLiteral("0");
            r.kind = CellMessage::Information;
            r.message = QStringLiteral("Неверный признак работы с весами");
        }
        return r;
    }
    case Col7:
        // Any text that does not start with '1' becomes "0", so "12" stays as typed while "2" or
        // an empty text becomes "0".
        r.save = true;
        if (!v.startsWith('1'))
            r.text = QStringLiteral("0");
        return r;
    default:
        // Every other column is saved unchanged.
        r.save = true;
        return r;
    }
}

} // namespace elv
