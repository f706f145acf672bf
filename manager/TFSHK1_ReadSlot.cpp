// One ЗВН 2.0 record into the texts of the product table.
#include "DeviceRows.h"
#include "TFSHK1.h"

namespace elv {

bool TFSHK1::ReadBaseSlot(int Index, QString &Sh_Code, QString &Price, QString &Name,
                          QString &Section)
{
    ProductRow row;
    if (!ReadZvn20Row(Index, row))
        return false;
    Sh_Code = row[ColShCode];
    Price = row[ColPrice];
    Name = row[ColName];
    Section = row[ColSection];
    return true;
}

} // namespace elv
