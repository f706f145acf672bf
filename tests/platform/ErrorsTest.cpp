/*
 * Tests the integer parsing used for settings, and Guarded, which catches an escaped exception,
 * shows it as one exception dialog and returns false.
 */
#include "Dialogs.h"
#include "Errors.h"

#include <gtest/gtest.h>

using namespace elv;

TEST(StrToInt, ReadsLikeTheSettingsAndWindowsDo)
{
    struct Case { const char *text; bool ok; int value; };
    // Hex takes $ or 0x in either case, and $FFFFFFFF wraps to -1. A decimal beyond the signed
    // 32-bit range fails, leading blanks pass, trailing ones fail, and so do non-ASCII digits.
    const Case cases[] = {
        {"0001", true, 1},      {"4096", true, 4096},    {"  12", true, 12},
        {"-5", true, -5},       {"+7", true, 7},         {"$1F", true, 31},
        {"0x10", true, 16},     {"0XfF", true, 255},     {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0},
        {"-2147483648", true, int(-2147483648LL)},
        {"", false, 0},         {" ", false, 0},         {"12 ", false, 0},
        {"1a", false, 0},       {"0x", false, 0},        {"$", false, 0},
        {"1.5", false, 0},      {"١٢", false, 0},
    };
    for (const Case &c : cases) {
        int v = 0;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
        // v is compared only on success, since a failed parse promises nothing about it.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_THROW(StrToInt("x"), EConvertError);
}

TEST(Guarded, ShowsAnEscapedErrorAndGoesOn)
{
    ScriptedDialogs d;
    EXPECT_FALSE(Guarded([] { throw EInOutError("disk"); }));
    EXPECT_TRUE(Guarded([] {}));
    // Only the throwing call left a record; the call that returned true showed nothing.
    ASSERT_EQ(d.shown.size(), 1u);
    EXPECT_EQ(d.shown[0].kind, ScriptedDialogs::Kind::Exception);
    EXPECT_EQ(d.shown[0].text, "disk");
}
