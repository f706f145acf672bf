#include "ActiveBase.h"
#include "Digits.h"

#include "Frames.h"
#include "Records.h"
#include "DeviceTypes.h"

namespace elv {

namespace {

int DigitAt(const QString &s, int pos) { return s[pos - 1].unicode() - '0'; }

} // namespace

NumberCheck CheckActiveNumbers(const QString &zvn, const QString &kkm, const QString &deviceType)
{
    NumberCheck r;
    r.zvn = zvn.isEmpty() ? QStringLiteral("0000") : zvn;
    r.kkm = kkm;
    if (!AllDigits(r.zvn)) {
        r.zvn = QStringLiteral("0001");
        r.message = QStringLiteral("Неверный номер ЗВН !!!");
        r.ok = false;
        return r;
    }
    r.zvn = r.zvn.rightJustified(4, '0');
    r.zvnAddress = NumberToBcd(r.zvn);
    r.zvnAddressSet = true;

    if (r.kkm.isEmpty())
        r.kkm = QStringLiteral("00000000");
    if (!AllDigits(r.kkm)) {
        r.kkm = QStringLiteral("00000001");
        r.message = QStringLiteral("Неверный номер ККМ !!!");
        r.ok = false;
        return r;
    }
    r.kkm = r.kkm.rightJustified(8, '0');
    const int d5 = DigitAt(r.kkm, 5), d6 = DigitAt(r.kkm, 6), d7 = DigitAt(r.kkm, 7),
              d8 = DigitAt(r.kkm, 8);
    r.kkmAddress16 = uint16_t(d5 << 12 | d6 << 8 | d7 << 4 | d8);
    r.kkmAddress8 = uint8_t(d7 << 4 | d8);
    r.kkmAddressSet = true;

    if (!FindDeviceType(deviceType)) {
        r.message = QStringLiteral("Неверная версия ЗВН !!!");
        r.ok = false;
    }
    return r;
}

} // namespace elv
