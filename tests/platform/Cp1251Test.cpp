/*
 * Checks the windows-1251 conversion both ways: every byte value survives a decode and encode,
 * known characters map to fixed bytes in each direction, and characters outside the code page
 * become one '?' each.
 */
#include "Cp1251.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace elv;
using elv::test::U;

TEST(Cp1251, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Decoding first, then encoding, requires even a byte with no character in the code page to
    // come back as itself.
    EXPECT_EQ(ToCp1251(FromCp1251(all)), all);
}

TEST(Cp1251, KnownCharacters)
{
    struct Case { const char *text; QByteArray bytes; };
    const Case cases[] = {
        {"АЯая", QByteArray("\xC0\xDF\xE0\xFF")},
        {"Ёё№", QByteArray("\xA8\xB8\xB9")},
        {"€—«»", QByteArray("\x88\x97\xAB\xBB")},
        {"ЗВН 1.5в", QByteArray("\xC7\xC2\xCD 1.5\xE2")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ToCp1251(U(c.text)), c.bytes) << c.text;
        EXPECT_EQ(FromCp1251(c.bytes), U(c.text)) << c.text;
    }
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(ToCp1251(U("a中b")), QByteArray("a?b"));
    // A character outside the basic plane is one '?', not two.
    EXPECT_EQ(ToCp1251(U("x😀y")), QByteArray("x?y"));
    EXPECT_EQ(ToCp1251(U("ĀŁ")), QByteArray("??"));
}
