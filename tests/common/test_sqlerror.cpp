/*
 * Checks the text a failed SQL statement shows: how sql_shorten cuts the middle out of a long
 * statement, how sql_error_text joins heading, statement, message and current record, and which
 * kind of box sql_error_box asks for. A presenter callback catches the box, so nothing appears on
 * screen.
 */
#include "common/csv.h"
#include "common/msgbox.h"
#include "common/sqlerror.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string times(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

TEST(SqlErrorText, ALongStatementShowsItsHeadAndTail)
{
    // The second text has 1+499+1+499+1 = 1001 characters: 500 stay at each end and the "m" goes.
    // The third has 1200 characters of three bytes each, so 200 are left out; cutting by bytes
    // could split one.
    struct Case {
        const char* what;
        std::string sql;
        std::string want;
    } cases[] = {
        {"1,000 characters stay whole", std::string(1000, 'x'), std::string(1000, 'x')},
        {"one more leaves out one", "H" + std::string(499, 'a') + "m" + std::string(499, 'z') + "T",
            "H" + std::string(499, 'a') + "…(1文字省略)…" + std::string(499, 'z') + "T"},
        {"characters, not bytes", times("東", 600) + times("京", 600),
            times("東", 500) + "…(200文字省略)…" + times("京", 500)},
    };
    for (const Case& c : cases) {
        std::string got = sql_shorten(c.sql);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_TRUE(csv_is_utf8(got)) << c.what;
    }
}

TEST(SqlErrorText, HeadingStatementMessageAndTheRecordOfThisThread)
{
    const std::string head = "SQL実行でエラーが発生しました。\n";
    EXPECT_EQ(sql_error_text(head, "DELETE FROM T", "engine says no"), head + "DELETE FROM T\nengine says no");
    {
        SqlErrorRecord rec([] { return std::string("H6 20240310 06 11"); });
        EXPECT_EQ(sql_error_text(head, "X", "m"), head + "X\nm\nレコード: H6 20240310 06 11");
        {
            // The inner record hides the outer one only while it lives.
            SqlErrorRecord inner([] { return std::string("RA 1"); });
            EXPECT_EQ(sql_error_text(head, "X", "m"), head + "X\nm\nレコード: RA 1");
        }
        EXPECT_EQ(sql_error_text(head, "X", "m"), head + "X\nm\nレコード: H6 20240310 06 11");
    }
    EXPECT_EQ(sql_error_text(head, "X", "m"), head + "X\nm");

    // the box keeps the kind of the whole text: a question mark left out still asks
    MsgKind kind = MsgKind::Info;
    std::string shown;
    set_msg_presenter([&](const std::string& t, MsgKind k) {
        shown = t;
        kind = k;
        return 1;
    });
    // The question mark is character 801 of 1601, inside the part cut out.
    sql_error_box(head, std::string(800, 'a') + "?" + std::string(800, 'b'), "m");
    // The callback holds references to shown and kind, so it must be removed before they go out of
    // scope.
    set_msg_presenter(nullptr);
    EXPECT_EQ(shown.find('?'), std::string::npos);
    EXPECT_EQ(kind, MsgKind::Question);
}

} // namespace
