/*
 * Holds the one table of the seven device types, built on first call as a function-local static,
 * and the lookups over it. Each row gives DeviceTypeInfo's fields in declaration order, so a new
 * field needs a value at the same position in every row. Rows point at string literals and at the
 * arrays below, so every text stays valid for the life of the program.
 */
#include "DeviceTypes.h"

namespace elv {

namespace {
constexpr qint64 kPrice7 = 999999999; // 9999999.99
constexpr qint64 kPrice6 = 99999999;  // 999999.99
// Header texts shared by several rows. Rows keep pointers to them, not copies.
const char kScales[] = "Весы";
const char kGroup[] = "Тов. группа";
const char kSpeedZvn3[] = "Установка скорости обмена для ЗВН 3";
} // namespace

const std::array<DeviceTypeInfo, 7> &DeviceTypes()
{
    // To read a row by position, take ЗВН 3: no page unit, records up to 4096, not page-aligned, 7
    // columns, column 6 headed by kScales, no column 7, sections 0-9, 18 control-tape blocks, no
    // lock, automation jobs on, baud 0 (the port dialog's speed), CLRDTR.
    static const std::array<DeviceTypeInfo, 7> types = {{
        {DeviceKind::Zvn15, "ЗВН 1.5", FrameKind::Marker, LineRecord::Zvn15Page, true, 4096, true,
         6, nullptr, nullptr, 1, 7, kPrice7, true, true, DeviceAddress::Zvn, 0, true,
         LockCommand::KkmLock, true, 10416, true, nullptr},
        {DeviceKind::Zvn15v, "ЗВН 1.5в", FrameKind::Marker, LineRecord::Zvn15Page, true, 4096, true,
         7, kScales, nullptr, 1, 7, kPrice7, true, true, DeviceAddress::Zvn, 0, true,
         LockCommand::KkmLock, true, 10416, true, nullptr},
        {DeviceKind::Zvn20, "ЗВН 2.0", FrameKind::AddressParity, LineRecord::Zvn20Product, false,
         4096, false, 6, nullptr, nullptr, 1, 7, kPrice7, true, false, DeviceAddress::Zvn, 0, true,
         LockCommand::Zvn20KkmLock, true, 19200, true, nullptr},
        {DeviceKind::Zvn3, "ЗВН 3", FrameKind::AddressParity, LineRecord::ZvnProduct, false, 4096,
         false, 7, kScales, nullptr, 0, 9, kPrice7, true, false, DeviceAddress::Zvn, 18, false,
         LockCommand::None, true, 0, false, kSpeedZvn3},
        {DeviceKind::Zvn3Plus, "ЗВН 3+", FrameKind::AddressParity, LineRecord::ZvnProduct, false,
         12288, false, 7, kScales, nullptr, 0, 9, kPrice7, true, false, DeviceAddress::Zvn, 8,
         false, LockCommand::None, true, 0, false, kSpeedZvn3},
        {DeviceKind::Zvn200, "ЗВН 200", FrameKind::AddressParity, LineRecord::Zvn200Product, false,
         11234, false, 8, kGroup, kScales, 0, 9, kPrice7, true, false, DeviceAddress::Zvn, 8, false,
         LockCommand::None, false, 0, false, "Установка скорости обмена для ЗВН 200"},
        {DeviceKind::Kkm, "ККМ ЭЛВ-200Ф", FrameKind::AddressParity, LineRecord::KkmProduct, false,
         4000, false, 7, kGroup, nullptr, 1, 8, kPrice6, false, true, DeviceAddress::Kkm8, 0, true,
         LockCommand::None, true, 9600, false, nullptr},
    }};
    return types;
}

const DeviceTypeInfo *FindDeviceType(const QString &text)
{
    // The text is converted on each comparison and must match exactly. The pointer returned points
    // into the static array, so it stays valid.
    for (const DeviceTypeInfo &t : DeviceTypes())
        if (text == QString::fromUtf8(t.text))
            return &t;
    return nullptr;
}

bool FirstSlotOnly(const DeviceTypeInfo &type) { return type.kind == DeviceKind::Zvn200; }

} // namespace elv
