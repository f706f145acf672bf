#include "TFSHK1.h"

#include "DeviceRows.h"

// One cash-register record into the texts of the product-table columns.
namespace elv {

bool TFSHK1::ReadBaseSlot200(int Index, QString &Sh_Code, QString &Price, QString &Name,
                             QString &Section, QString &TovGr)
{
    ProductRow row;
    if (!ReadKkmRow(Index, row))
        return false;
    Sh_Code = row[ColShCode];
    Price = row[ColPrice];
    Name = row[ColName];
    Section = row[ColSection];
    TovGr = row[Col6];
    return true;
}

} // namespace elv
