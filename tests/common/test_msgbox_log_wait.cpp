/*
 * Covers the kind and default answer of message boxes, the step length of waits, and the daily log
 * files. The presenter, clock and program folder are replaced through global setters, so each test
 * or fixture puts them back when it is done.
 */
#include "common/appdir.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/msgbox.h"
#include "common/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(MsgBox, KindFromText)
{
    struct Case {
        const char* text;
        // A question mark anywhere, half or full width, outranks an exclamation mark, even one
        // inside a quoted SQL literal.
        MsgKind kind;
    } cases[] = {
        {"終了しますか?", MsgKind::Question},
        {"終了しますか？", MsgKind::Question},
        {"注意! 本当に?", MsgKind::Question},
        {"SELECT * FROM T WHERE A='?'", MsgKind::Question},
        {"エラー!", MsgKind::Warning},
        {"エラー！", MsgKind::Warning},
        {"完了しました。", MsgKind::Info},
        {"", MsgKind::Info},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msg_kind(c.text), c.kind) << c.text;
}

TEST(MsgBox, PresenterAnswersAndDefaultWithout)
{
    // ctest runs with QMARK_MSGBOX=stderr: the default button answers
    ::unsetenv("QMARK_MSGBOX");
    std::string seen;
    set_msg_presenter([&](const std::string& t, MsgKind) {
        seen = t;
        return 2;
    });
    EXPECT_EQ(msg_box("よろしいですか？"), 2);
    EXPECT_EQ(seen, "よろしいですか？");
    set_msg_presenter(nullptr);
    // Without a presenter the answer depends on the kind: 2 for a question, 1 for the plain notice
    // below.
    EXPECT_EQ(msg_box("よろしいですか？"), 2); // no user interface: Cancel is the default
    EXPECT_EQ(msg_box("完了"), 1);
    ::setenv("QMARK_MSGBOX", "stderr", 1);
}

TEST(Wait, StepRule)
{
    // In these cases the step is the largest of 1000, 100, 10 and 1 that divides the time evenly:
    // 1500 is 15 times 100.
    EXPECT_EQ(wait_step(5000), 1000);
    EXPECT_EQ(wait_step(1500), 100);
    EXPECT_EQ(wait_step(250), 10);
    EXPECT_EQ(wait_step(7), 1);
    // Zero and negative times must simply return.
    wait_ms(0);
    wait_ms(-5);
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_prog_dir(tmp.path().toStdString());
        // The lambda reads now at each call, so a test moves the date by assigning to it. It holds
        // this, so TearDown must remove it before the fixture is destroyed.
        set_clock([this] { return now; });
    }
    void TearDown() override
    {
        set_clock(nullptr);
        set_prog_dir("");
    }
    QByteArray read(const QString& rel)
    {
        QFile f(tmp.filePath(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir tmp;
    QDateTime now{QDate(2024, 3, 15), QTime(9, 5, 7)};
};

TEST_F(LogTest, LinesAppendToTheDaysFileAndYearFolder)
{
    // The Log folder has to exist beforehand; write_log creates only the year folder beneath it.
    QDir(tmp.path()).mkdir("Log");
    write_log("一行目");
    write_log("two\nlines");
    EXPECT_EQ(read("Log/2024/0315.LOG"), QByteArray("2024/03/15 09:05:07 一行目\r\n2024/03/15 09:05:07 two\nlines\r\n"));
    now = QDateTime(QDate(2025, 1, 2), QTime(23, 59, 59));
    write_log("new year");
    EXPECT_EQ(read("Log/2025/0102.LOG"), QByteArray("2025/01/02 23:59:59 new year\r\n"));
    EXPECT_EQ(log_file_path("/x/", 2025, 1, 2), "/x/Log/2025/0102.LOG");
}

TEST_F(LogTest, MissingLogFolderWritesNothing)
{
    write_log("lost");
    EXPECT_FALSE(QDir(tmp.filePath("Log")).exists());
}

} // namespace
