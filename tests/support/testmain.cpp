// The shared main of the test programs; a folder that needs another (a widget application) defines
// its own main, and the linker then leaves this one out.
#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // no test ever waits on a box nobody answers
    setenv("QMARK_MSGBOX", "stderr", 0);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
