/*
 * Table tests of CheckRange and ApplyCellRuleTo, which check a base's record range and each edited
 * grid cell against the device type found by FindDeviceType. Each row gives the inputs and the
 * whole expected result, and failures print the row's type and inputs.
 */
#include "DeviceTypes.h"
#include "TableRules.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace elv;
using elv::test::U;

TEST(CheckRange, TableOfCases)
{
    // One range case: the type, the start and end as typed, the expected verdict, the expected
    // start and end after the check, the expected current and last records, and the error text.
    struct Case {
        const char *type, *start, *end;
        bool ok;
        const char *outStart, *outEnd;
        // cur and last are -1 where the check is expected to leave setCur false.
        int cur, last; // -1: not checked
        const char *error;
    };
    const Case cases[] = {
        {"ЗВН 3", "0001", "4096", true, "0001", "4096", 1, 4096, ""},
        {"ЗВН 1.5", "5", "10", true, "5", "12", 5, 12, ""},
        {"ЗВН 1.5", "6", "10", true, "5", "12", 5, 12, ""},
        {"ЗВН 1.5в", "0001", "4096", true, "1", "4096", 1, 4096, ""},
        {"ЗВН 1.5", "4093", "4096", true, "4093", "4096", 4093, 4096, ""},
        {"ЗВН 2.0", "1", "5000", false, "1", "4096", 1, 5000, "Диапазон базы должен быть в пределах 1..4096"},
        {"ККМ ЭЛВ-200Ф", "", "10", false, "1", "4000", -1, -1, "Диапазон базы должен быть в пределах 1...4000"},
        {"ККМ ЭЛВ-200Ф", "1a", "10", false, "1", "4000", -1, -1, "Диапазон базы должен быть в пределах 1..4000"},
        {"ЗВН 3+", "", "1", false, "1", "12288", -1, -1, "Диапазон базы должен быть в пределах 1...12288"},
        {"ЗВН 3+", "1", "12288", true, "1", "12288", 1, 12288, ""},
        {"ЗВН 200", "", "1", false, "1", "11234", -1, -1, "Диапазон базы должен быть в пределах 1..11234"},
        {"ЗВН 200", "1", "11235", false, "1", "11234", 1, 11235, "Диапазон базы должен быть в пределах 1..11234"},
        {"ЗВН 3", "20", "10", false, "1", "4096", 20, 10, "Диапазон базы должен быть в пределах 1..4096"},
        {"ЗВН 3", "0", "10", false, "1", "4096", 0, 10, "Диапазон базы должен быть в пределах 1..4096"},
        {"ЗВН 3", "1", "", false, "1", "4096", -1, -1, "Диапазон базы должен быть в пределах 1..4096"},
        {"ЗВН 3", "1", "-5", false, "1", "4096", -1, -1, "Диапазон базы должен быть в пределах 1..4096"},
        {"ЗВН 3", " 1", "5", false, "1", "4096", -1, -1, "Диапазон базы должен быть в пределах 1..4096"},
        // No device type: no upper limit, and a reset touches only the start, silently.
        {"", "1", "99999", true, "1", "99999", 1, 99999, ""},
        {"", "9", "5", false, "1", "5", 9, 5, ""},
    };
    for (const Case &c : cases) {
        const RangeCheck r = CheckRange(U(c.start), U(c.end), FindDeviceType(U(c.type)), -1, -1);
        const std::string what = std::string(c.type) + " " + c.start + ".." + c.end;
        EXPECT_EQ(r.ok, c.ok) << what;
        EXPECT_EQ(r.start, U(c.outStart)) << what;
        EXPECT_EQ(r.end, U(c.outEnd)) << what;
        EXPECT_EQ(r.error, U(c.error)) << what;
        // cur and last are compared only when setCur is true; otherwise -1 stands for them.
        EXPECT_EQ(r.setCur ? r.cur : -1, c.cur) << what;
        EXPECT_EQ(r.setCur ? r.last : -1, c.last) << what;
    }
}

TEST(CellRule, TableOfCases)
{
    // The kind of message expected: none, plain, or informational.
    enum M { None, Plain, Info };
    // One cell case: the type, the column, the typed value, whether it duplicates another row, the
    // expected text, whether it is saved, and the expected message.
    struct Case {
        const char *type;
        int col;
        const char *v;
        bool dup;
        const char *out;
        bool save;
        M kind;
        const char *message;
    };
    const char *price = "Неверный формат цены";
    const char *dept = "Неверный номер отдела";
    const char *group = "Неверный номер товарной группы";
    const char *scales = "Неверный признак работы с весами";
    const Case cases[] = {
        {"ЗВН 3", 1, "Хлеб", false, "Хлеб", true, None, ""},
        {"ЗВН 3", 2, "12,5", false, "12.50", true, None, ""},
        {"ЗВН 3", 2, "12.345", false, "12.35", true, None, ""},
        {"ЗВН 3", 2, "0.125", false, "0.13", true, None, ""},
        {"ЗВН 3", 2, "007", false, "7.00", true, None, ""},
        {"ЗВН 3", 2, ".5", false, "0.50", true, None, ""},
        {"ЗВН 3", 2, "9999999.99", false, "9999999.99", true, None, ""},
        {"ЗВН 3", 2, "9999999.991", false, "0.00", false, Plain, price},
        {"ККМ ЭЛВ-200Ф", 2, "9999999.99", false, "0.00", false, Plain, price},
        {"ККМ ЭЛВ-200Ф", 2, "999999.99", false, "999999.99", true, None, ""},
        {"ЗВН 3", 2, "12345678", false, "0.00", false, Plain, price},
        {"ЗВН 2.0", 2, "12345678", false, "0.00", false, Plain, price},
        {"ЗВН 3", 2, "-5", false, "0.00", false, Plain, price},
        {"ЗВН 3", 2, "", false, "0.00", false, Plain, price},
        {"ЗВН 3", 2, "1 000", false, "0.00", false, Plain, price},
        {"ЗВН 3", 3, "8", false, "8", true, None, ""},
        {"ККМ ЭЛВ-200Ф", 3, "8", false, "8", true, None, ""},
        {"ЗВН 2.0", 3, "8", false, "1", false, Info, dept},
        {"ЗВН 3+", 3, "0", false, "0", true, None, ""},
        {"ЗВН 200", 3, "9", false, "9", true, None, ""},
        {"ЗВН 1.5", 3, "0", false, "1", false, Info, dept},
        {"ККМ ЭЛВ-200Ф", 3, "0", false, "1", false, Info, dept},
        {"ККМ ЭЛВ-200Ф", 3, "16", false, "16", true, None, ""},
        {"ККМ ЭЛВ-200Ф", 3, "10", false, "10", true, None, ""},
        {"ККМ ЭЛВ-200Ф", 3, "9", false, "1", false, Info, dept},
        {"ККМ ЭЛВ-200Ф", 3, "17", false, "1", false, Info, dept},
        {"ККМ ЭЛВ-200Ф", 3, "08", false, "1", false, Info, dept},
        {"ЗВН 200", 3, "16", false, "1", false, Info, dept},
        {"ЗВН 3", 3, "12", false, "1", false, Info, dept},
        {"ЗВН 3", 3, "", false, "1", false, Info, dept},
        {"ЗВН 3", 4, "460123", false, "460123", true, None, ""},
        {"ЗВН 3", 4, "460123", true, "460123", false, Info, "Товар с данным ШК уже существует."},
        {"ЗВН 3", 4, "нет товара", true, "нет товара", true, None, ""},
        {"ЗВН 3", 4, "", true, "", true, None, ""},
        {"ЗВН 3", 5, "abc", false, "abc", false, None, ""},
        {"ЗВН 1.5в", 6, "5", false, "0", true, Info, scales},
        {"ЗВН 1.5в", 6, "1", false, "1", true, None, ""},
        {"ЗВН 1.5в", 6, "x", false, "0", true, Info, group},
        {"ККМ ЭЛВ-200Ф", 6, "101", false, "0", true, Info, group},
        {"ККМ ЭЛВ-200Ф", 6, "100", false, "100", true, None, ""},
        {"ККМ ЭЛВ-200Ф", 6, "99999999999999999999", false, "0", true, Info, group},
        {"ЗВН 200", 6, "12345", false, "12345", true, None, ""},
        {"ЗВН 3", 6, "", false, "0", true, Info, group},
        {"ЗВН 200", 7, "x", false, "0", true, None, ""},
        {"ЗВН 200", 7, "", false, "0", true, None, ""},
        {"ЗВН 200", 7, "1", false, "1", true, None, ""},
        {"ЗВН 200", 7, "12", false, "12", true, None, ""},
    };
    for (const Case &c : cases) {
        const CellRule r = ApplyCellRuleTo(c.col, U(c.v), FindDeviceType(U(c.type)), c.dup);
        const std::string what = std::string(c.type) + " col " + std::to_string(c.col) + " '" + c.v + "'";
        // No table row may raise a conversion error; the test below covers those.
        EXPECT_FALSE(r.conversionError) << what;
        EXPECT_EQ(r.text, U(c.out)) << what;
        EXPECT_EQ(r.save, c.save) << what;
        EXPECT_EQ(int(r.kind), int(c.kind)) << what;
        EXPECT_EQ(r.message, U(c.message)) << what;
    }
}

TEST(CellRule, APriceWithTwoPointsIsAConversionError)
{
    // Two separators, or a separator alone, give a conversion error: nothing is saved and the text
    // is left as typed.
    for (const char *v : {"1.2.3", "1,2.3", ".", ","}) {
        const CellRule r = ApplyCellRuleTo(2, U(v), FindDeviceType(U("ЗВН 3")), false);
        EXPECT_TRUE(r.conversionError) << v;
        EXPECT_FALSE(r.save) << v;
        EXPECT_EQ(r.text, U(v)) << v;
    }
}
