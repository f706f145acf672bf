#pragma once
// The number check of the active base, on the texts of its fields.
#include <QString>
#include <cstdint>

namespace elv {

struct NumberCheck {
    bool ok = true;
    QString zvn, kkm; // the device and cash-register number fields afterwards
    QString message;  // plain message to show; empty for none
    // The addresses, where the check got far enough to compute them.
    bool zvnAddressSet = false, kkmAddressSet = false;
    int zvnAddress = 0;
    uint16_t kkmAddress16 = 0;
    uint8_t kkmAddress8 = 0;
};

// Pads the numbers with zeros (4 and 8 digits; longer ones stay), rejects a number
// with anything but digits 0-9 and a type that is none of the seven.
NumberCheck CheckActiveNumbers(const QString &zvn, const QString &kkm, const QString &deviceType);

} // namespace elv
