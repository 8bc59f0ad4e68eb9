#include "fbserver.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// One private server for the whole program, stopped after the last test.
class ServerEnv : public ::testing::Environment {
public:
    void SetUp() override { start_private_server(); }
    void TearDown() override { stop_private_server(); }
};
}

// The backup runners set the busy cursor: a widget application. Boxes are answered by the tests' own
// presenters; the program started as a process prints its boxes on standard error.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::unsetenv("QMARK_MSGBOX");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ServerEnv);
    return RUN_ALL_TESTS();
}
