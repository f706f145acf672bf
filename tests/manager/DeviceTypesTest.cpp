/*
 * Checks the device-type table: each entry is found by FindDeviceType only through its own exact
 * text, and near misses find nothing. Each type's record limit, column count, page alignment,
 * block count and optional headers are compared with a fixed table of expected values.
 */
#include "DeviceTypes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace elv;
using elv::test::U;

TEST(DeviceTypes, LookedUpByTheExactText)
{
    // The addresses are compared, so the lookup must return the table's own entry rather than an
    // equal copy.
    for (const DeviceTypeInfo &t : DeviceTypes())
        EXPECT_EQ(FindDeviceType(t.Text()), &t) << t.text;
    // A trailing space, lower case, a missing space, an empty text, a lower-case last letter and a
    // leading space all give null, so the match is neither trimmed nor case-folded.
    for (const char *wrong : {"ЗВН 3 ", "звн 3", "ЗВН3", "", "ККМ ЭЛВ-200ф", " ЗВН 1.5"})
        EXPECT_EQ(FindDeviceType(U(wrong)), nullptr) << wrong;
}

TEST(DeviceTypes, PropertiesByType)
{
    struct Case { const char *text; int maxRecord; int columns; const char *h6; const char *h7; bool pages; int kl; };
    const Case cases[] = {
        {"ЗВН 1.5", 4096, 6, nullptr, nullptr, true, 0},
        {"ЗВН 1.5в", 4096, 7, "Весы", nullptr, true, 0},
        {"ЗВН 2.0", 4096, 6, nullptr, nullptr, false, 0},
        {"ЗВН 3", 4096, 7, "Весы", nullptr, false, 18},
        {"ЗВН 3+", 12288, 7, "Весы", nullptr, false, 8},
        {"ЗВН 200", 11234, 8, "Тов. группа", "Весы", false, 8},
        {"ККМ ЭЛВ-200Ф", 4000, 7, "Тов. группа", nullptr, false, 0},
    };
    for (const Case &c : cases) {
        const DeviceTypeInfo *t = FindDeviceType(U(c.text));
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(t->maxRecord, c.maxRecord) << c.text;
        EXPECT_EQ(t->columns, c.columns) << c.text;
        EXPECT_EQ(t->pageAligned, c.pages) << c.text;
        EXPECT_EQ(t->klBlocks, c.kl) << c.text;
        // A null header means the type has no such column title; both sides turn null into an
        // empty string, so a nullptr in a case expects an absent header.
        EXPECT_EQ(QString::fromUtf8(t->header6 ? t->header6 : ""), U(c.h6 ? c.h6 : "")) << c.text;
        EXPECT_EQ(QString::fromUtf8(t->header7 ? t->header7 : ""), U(c.h7 ? c.h7 : "")) << c.text;
    }
}
