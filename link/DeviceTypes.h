#pragma once
// The seven device types and the properties each selects, looked up by the exact
// type text (case and blanks count).
#include <QString>
#include <array>

namespace elv {

enum class DeviceKind { Zvn15, Zvn15v, Zvn20, Zvn3, Zvn3Plus, Zvn200, Kkm };
enum class FrameKind { Marker, AddressParity };
enum class LineRecord { Zvn15Page, Zvn20Product, ZvnProduct, Zvn200Product, KkmProduct };
enum class LockCommand { None, KkmLock, Zvn20KkmLock };
enum class DeviceAddress { Zvn, Kkm8 };

struct DeviceTypeInfo {
    DeviceKind kind;
    const char *text; // UTF-8
    FrameKind frame;
    LineRecord record;
    bool pageUnit;      // base read and write go by pages of four records
    int maxRecord;      // largest record number
    bool pageAligned;   // range aligned to pages of four
    int columns;        // product-table columns shown
    const char *header6; // nullptr when column 6 is not shown
    const char *header7;
    int minSection, maxSection; // departments accepted by the cell editor
    qint64 maxPriceCents;       // highest price accepted by the cell editor
    bool showsDeviceNo, showsKkmNo;
    DeviceAddress address;
    int klBlocks; // control-tape blocks, 0 for none
    bool lockShown;
    LockCommand lock;
    bool automationJobs;
    int baudRate;  // 0: the speed chosen in the port dialog
    bool setDtr;   // SETDTR, else CLRDTR
    // The port dialog's caption over its speed list; nullptr: the list is hidden.
    const char *speedCaption;

    QString Text() const { return QString::fromUtf8(text); }
};

const std::array<DeviceTypeInfo, 7> &DeviceTypes();
// nullptr for a text that is none of the seven.
const DeviceTypeInfo *FindDeviceType(const QString &text);
// A type that only the first base slot offers (ЗВН 200).
bool FirstSlotOnly(const DeviceTypeInfo &type);

} // namespace elv
