#pragma once
// A product-table row from its texts, for the tests of records and commands.
#include "Records.h"
#include "TestSupport.h"

namespace elv::test {

inline ProductRow Row(const char *name, const char *price, const char *section, const char *code,
                      const char *col6 = "0", const char *col7 = "0")
{
    ProductRow r;
    r[ColName] = U(name);
    r[ColPrice] = U(price);
    r[ColSection] = U(section);
    r[ColShCode] = U(code);
    r[Col6] = U(col6);
    r[Col7] = U(col7);
    return r;
}

} // namespace elv::test
