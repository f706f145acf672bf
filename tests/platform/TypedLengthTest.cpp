#include "TypedLength.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace elv;

TEST(TypedLength, LimitsTypingOnly)
{
    QLineEdit edit;
    edit.setValidator(new TypedLength(&edit, 4));
    QTest::keyClicks(&edit, "123456");
    EXPECT_EQ(edit.text(), "1234");

    // The program may put in more, and the operator may shorten it by hand.
    edit.setText("00000012");
    EXPECT_EQ(edit.text(), "00000012");
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "0000001");
    QTest::keyClick(&edit, Qt::Key_5);
    EXPECT_EQ(edit.text(), "0000001");
}
