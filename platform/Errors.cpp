/*
 * Parses integers in the settings format and wraps failure in EConvertError. TryStrToInt works in
 * a 64-bit accumulator and checks the range before narrowing to int.
 */
#include "Errors.h"

namespace elv {

bool TryStrToInt(const QString &text, int &value)
{
    int i = 0;
    const int n = text.size();
    // Only spaces are skipped, not tabs; nothing may follow the digits.
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits, as in "-" or "$", is rejected.
    if (i >= n)
        return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        // Only ASCII digits count, so other Unicode digits give -1 and fail.
        const int d = QChar(text[i]).isDigit() && text[i].unicode() < 0x80
                          ? text[i].unicode() - '0'
                          : (base == 16 && text[i].toLower() >= 'a' && text[i].toLower() <= 'f')
                                ? text[i].toLower().unicode() - 'a' + 10
                                : -1;
        if (d < 0 || d >= base)
            return false;
        v = v * base + d;
        // Hex may fill all 32 bits; decimal must stay within the signed range.
        if (v > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL))
            return false;
    }
    if (base == 16) {
        // Hex takes the 32 bits as two's complement: "$FFFFFFFF" gives 4294967295, which becomes
        // -1.
        v = static_cast<qint32>(static_cast<quint32>(v));
        value = static_cast<int>(negative ? -v : v);
        return true;
    }
    if (negative)
        v = -v;
    // The loop allowed up to 0x80000000 so that "-2147483648" passes; "2147483648" fails here.
    if (v > 0x7FFFFFFFLL || v < -0x80000000LL)
        return false;
    value = static_cast<int>(v);
    return true;
}

int StrToInt(const QString &text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(QString("'%1' is not a valid integer value").arg(text));
    return v;
}

} // namespace elv
