/*
 * Runs every gtest test inside one QApplication, offscreen unless QT_QPA_PLATFORM is already set,
 * with serial ports redirected to missing paths first.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "TestSupport.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    elv::test::UseMissingPorts();
    QApplication app(argc, argv);
    QApplication::setApplicationName("ELVBase");
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
