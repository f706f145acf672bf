#include "TFSHK1.h"

#include <cstring>

#include "Frames.h"
#include "KkmCommands.h"
#include "Records.h"

// One cash-register record into the texts of the product-table columns.
namespace elv {

bool TFSHK1::ReadBaseSlot200(int Index, QString &Sh_Code, QString &Price, QString &Name,
                             QString &Section, QString &TovGr)
{
    if (!KkmReadRecord(Index))
        return false;
    TKkmProductRecord rec;
    std::memcpy(&rec, FrameBuffer, sizeof rec);
    ProductRow row;
    DecodeKkmRecord(rec, row); // an unreadable record still gives its row
    Sh_Code = row[ColShCode];
    Price = row[ColPrice];
    Name = row[ColName];
    Section = row[ColSection];
    TovGr = row[Col6];
    return true;
}

} // namespace elv
