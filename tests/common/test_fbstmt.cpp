/*
 * Exercises the batch object dm->jvl_batch against a scratch table BT on a real database. The
 * tests cover how parameters travel to the server, what text an error box shows, and when the work
 * of a batch becomes visible. Reads through one() and rows() do not see a pass's uncommitted rows,
 * so they reveal whether the batch has been committed or rolled back. Each test gets its table
 * from SetUp, after the base fixture has opened the database.
 */
#include "common/fbstmt.h"
#include "common/sqlexec.h"
#include "support/dmfixture.h"

#include <string>
#include <vector>

namespace {

class BatchStmt : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        set_retry_pause_ms(1);
        // Column A is ASCII so that a character such as あ cannot be stored in it, which gives the
        // tests a value the server must refuse.
        sql("CREATE TABLE BT (K VARCHAR(8) NOT NULL PRIMARY KEY, V VARCHAR(40), A VARCHAR(4) CHARACTER SET ASCII)");
    }
};

TEST_F(BatchStmt, ValuesAreBoundAsTheyAreAndMessagesShowThemAsLiterals)
{
    fb::Batch& b = dm->jvl_batch;
    const std::vector<fb::Params> values = {
        { "1", "it's", "12" },
        { "2", std::nullopt, std::nullopt },
        { "3", "レース 名\u3000", "?" },
        { "4", "' OR 1=1 --", "a'b" },
    };
    for (const fb::Params& p : values)
        ASSERT_TRUE(exec_batch(b, "INSERT INTO BT VALUES (?,?,?)", p));
    EXPECT_EQ(rows("SELECT * FROM BT ORDER BY K"),
        (std::vector<std::vector<std::string>> { { "1", "it's", "12" }, { "2", "NULL", "NULL" },
            { "3", "レース 名\u3000", "?" }, { "4", "' OR 1=1 --", "a'b" } }));
    fb::Result r;
    ASSERT_TRUE(open_batch(b, "SELECT V FROM BT WHERE K=?", { "1" }, r));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.names, std::vector<std::string> { "V" });
    EXPECT_EQ(r.rows[0][0], fb::Value("it's"));

    // a refused value: the box shows the statement as literal text
    EXPECT_FALSE(exec_batch(b, "INSERT INTO BT VALUES (?,?,?)", { "5", "x'y", "\u3042" }));
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test;
    // whatever follows the statement in the box is left open.
    EXPECT_EQ(boxes[0].rfind("SQL実行でエラーが発生しました。\nINSERT INTO BT VALUES ('5','x''y','\u3042')\n", 0), 0u)
        << boxes[0];
    // The ? inside the quoted literal is no placeholder: the two values go to B and C, and the
    // null becomes a bare NULL without quotes.
    EXPECT_EQ(fb::render_sql("UPDATE T SET A='?' WHERE B=? AND C=?", { "q", std::nullopt }),
        "UPDATE T SET A='?' WHERE B='q' AND C=NULL");
}

TEST_F(BatchStmt, ValueBeyondTheParameterLimitIsRefusedClearly)
{
    fb::Batch& b = dm->jvl_batch;
    try {
        // One byte over the limit is the shortest value that must be refused. exec throws, whereas
        // exec_batch returns false and shows a box.
        b.exec("INSERT INTO BT VALUES (?,?,?)", { "1", std::string(fb::max_param_bytes + 1, 'x'), std::nullopt });
        FAIL() << "no error";
    } catch (const fb::DbError& e) {
        EXPECT_NE(e.message.find("32767"), std::string::npos) << e.message;
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM BT"), "0");
}

TEST_F(BatchStmt, ClosingTheConnectionRollsBackTheBatchAndDropsItsStatements)
{
    fb::Batch& b = dm->jvl_batch;
    b.begin_pass();
    b.exec("INSERT INTO BT (K) VALUES (?)", { "1" });
    EXPECT_EQ(one("SELECT COUNT(*) FROM BT"), "0"); // not committed yet
    dm->close_connections();
    dm->open_connections();
    EXPECT_EQ(one("SELECT COUNT(*) FROM BT"), "0");
    // prepared again on the new attachment
    b.exec("INSERT INTO BT (K) VALUES (?)", { "2" });
    // The pass was begun before the reconnection, yet it can still be ended successfully, and it
    // commits only row 2.
    EXPECT_TRUE(b.end_pass());
    EXPECT_EQ(one("SELECT K FROM BT"), "2");
}

TEST_F(BatchStmt, AUsersWriteCommitsTheOpenBatchFirstAndNeverJoinsIt)
{
    fb::Batch& b = dm->jvl_batch;
    b.begin_pass();
    b.exec("INSERT INTO BT (K, V) VALUES (?, ?)", { "1", "batch" });
    // the user's statement commits the batch, then runs in its own transaction
    ASSERT_TRUE(exec_sql(dm->sq_sql, "UPDATE BT SET V='user' WHERE K='1'"));
    EXPECT_EQ(one("SELECT V FROM BT"), "user");
    // a batch rolled back later takes none of the user's work with it
    b.exec("INSERT INTO BT (K) VALUES (?)", { "2" });
    // Only row 2 is still open here, because exec_sql had already committed row 1.
    b.rollback();
    EXPECT_TRUE(b.end_pass());
    EXPECT_EQ(rows("SELECT K, V FROM BT"), (std::vector<std::vector<std::string>> { { "1", "user" } }));
}

} // namespace
