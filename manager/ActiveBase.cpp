/*
 * Checks the device and cash-register numbers typed for the active base, pads them with zeros and
 * derives their addresses. It stops at the first bad number, which is replaced with a message.
 */
#include "ActiveBase.h"
#include "Digits.h"

#include "Records.h"
#include "DeviceTypes.h"

namespace elv {

NumberCheck CheckActiveNumbers(const QString &zvn, const QString &kkm, const QString &deviceType)
{
    NumberCheck r;
    // An empty device number counts as 0000. A bad one is replaced by 0001, and no address is set.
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
    // Only characters 5-8 of the padded number form the address: for 12345678 that is 5678. The
    // 8-bit address is the low byte of that value.
    r.kkmAddress16 = NumberToBcd(r.kkm.mid(4, 4)); // digits 5-8
    r.kkmAddress8 = uint8_t(r.kkmAddress16 & 0xFF);
    r.kkmAddressSet = true;

    // A bad type still leaves both addresses set.
    if (!FindDeviceType(deviceType)) {
        r.message = QStringLiteral("Неверная версия ЗВН !!!");
        r.ok = false;
    }
    return r;
}

} // namespace elv
