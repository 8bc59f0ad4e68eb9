#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// The screens' tests need a widget application; boxes are answered by the tests' own presenters, so
// the ctest switch that prints boxes instead is taken off.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::unsetenv("QMARK_MSGBOX");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
