// One ЗВН 2.0 record into the texts of the product table.
#include <cstring>

#include "Frames.h"
#include "Records.h"
#include "TFSHK1.h"
#include "Zvn20Commands.h"

namespace elv {

bool TFSHK1::ReadBaseSlot(int Index, QString &Sh_Code, QString &Price, QString &Name,
                          QString &Section)
{
    if (!Zvn20ReadRecord(Index))
        return false;
    TZvn20ProductRecord rec;
    std::memcpy(&rec, FrameBuffer + 1, sizeof rec);
    ProductRow row;
    DecodeZvn20Record(rec, row);
    Sh_Code = row[ColShCode];
    Price = row[ColPrice];
    Name = row[ColName];
    Section = row[ColSection];
    return true;
}

} // namespace elv
