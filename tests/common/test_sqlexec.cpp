/*
 * Runs SQL helpers against a real database from DmFixture and checks their results, their timing
 * and the error boxes the fixture collects in boxes. exec_sql and open_sql repeat a failed
 * statement after a pause before they show a box, while open_cds_sql tries once. The remaining
 * tests cover affected rows, very long statements, a database that was never opened, the recursive
 * lock and access by the engine's own tools.
 */
#include "common/dblock.h"
#include "common/sqlexec.h"
#include "support/dmfixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <thread>

namespace {

class SqlExec : public DmFixture {};

TEST_F(SqlExec, FailsTwiceThenSucceedsWithoutABox)
{
    // The table appears only after 1400 ms, so the first attempts of the INSERT fail and a later
    // one succeeds.
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1400));
        sql("CREATE TABLE LATE_T (A VARCHAR(4))");
    });
    QElapsedTimer t;
    t.start();
    bool ok = exec_sql(dm->sq_jvl1, "INSERT INTO LATE_T VALUES ('x')");
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // program.
    later.join();
    EXPECT_TRUE(ok);
    // More time than the table needed to appear, so the call must have sat through its pauses and
    // not succeeded early.
    EXPECT_GE(t.elapsed(), 1900);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(one("SELECT COUNT(*) FROM LATE_T"), "1");
}

TEST_F(SqlExec, AlwaysFailingShowsOneBoxAndReturnsFalse)
{
    // Shortens the pauses between attempts, since this statement fails each time.
    set_retry_pause_ms(10);
    const std::string stmt = "INSERT INTO NO_SUCH_TABLE VALUES (1)";
    EXPECT_FALSE(exec_sql(dm->sq_jvl1, stmt));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("SQL実行でエラーが発生しました。\n" + stmt + "\n", 0), 0u);
    EXPECT_NE(boxes[0].find("NO_SUCH_TABLE"), std::string::npos); // the engine's message follows

    boxes.clear();
    EXPECT_FALSE(open_sql(dm->sq_jvl1, "SELECT X FROM NO_SUCH_TABLE"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("SQL検索でエラーが発生しました。\nSELECT X FROM NO_SUCH_TABLE\n", 0), 0u);
}

// A rejected statement of 55 KB: the box stays on a screen and still ends with the engine's message.
TEST_F(SqlExec, ALongFailingStatementGivesAShortBoxWithTheEnginesMessage)
{
    set_retry_pause_ms(1);
    sql("CREATE TABLE WIDE_T (A VARCHAR(8))");
    std::string stmt = "INSERT INTO WIDE_T VALUES ('" + std::string(55000, '9') + "')";
    std::string engine;
    // Runs the same statement directly to get the engine's own message, which the box must end
    // with whatever its wording.
    try {
        fb::Query q(&dm->sc_main);
        q.execute(stmt);
    } catch (const fb::DbError& e) {
        engine = e.message;
    }
    ASSERT_FALSE(engine.empty());
    EXPECT_FALSE(exec_sql(dm->sq_jvl1, stmt));
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& box = boxes[0];
    // QString counts UTF-16 units, not bytes, which is closer to what the screen has to hold.
    EXPECT_LT(QString::fromStdString(box).size(), 2000);
    EXPECT_EQ(box.rfind("SQL実行でエラーが発生しました。\nINSERT INTO WIDE_T VALUES ('999", 0), 0u) << box;
    EXPECT_NE(box.find("文字省略)…"), std::string::npos) << box;
    // The 5 is the length of "99')" and its line break. The end of the box must therefore be the
    // tail of the statement followed by the complete message.
    EXPECT_EQ(box.substr(box.size() - engine.size() - 5), "99')\n" + engine) << box;
}

// The rows a statement changed, as the engine counts them; 0 for one that matched nothing.
TEST_F(SqlExec, AffectedRowsOfAnExecute)
{
    sql("INSERT INTO CDCONV VALUES ('A','1','x',NULL)");
    sql("INSERT INTO CDCONV VALUES ('A','2','y',NULL)");
    // The rows build on one another and must stay in this order: the delete of CD='1' counts 2
    // because it meets the first A row and the B row inserted just before it.
    struct Case {
        const char* stmt;
        long rows;
    } cases[] = {
        { "UPDATE CDCONV SET CDNM='z' WHERE CDKIND='A'", 2 },
        { "UPDATE CDCONV SET CDNM='z' WHERE CDKIND='A' AND CD='1'", 1 },
        { "UPDATE CDCONV SET CDNM='z' WHERE CDKIND='B'", 0 },
        { "DELETE FROM CDCONV WHERE CDKIND='B'", 0 },
        { "INSERT INTO CDCONV VALUES ('B','1','w',NULL)", 1 },
        { "DELETE FROM CDCONV WHERE CD='1'", 2 },
        { "CREATE TABLE AFFECTED_T (A INTEGER)", 0 },
    };
    fb::Query q(&dm->sc_main);
    for (const auto& c : cases) {
        q.execute(c.stmt);
        EXPECT_EQ(q.affected(), c.rows) << c.stmt;
    }
}

TEST_F(SqlExec, ClientDataSetTriesOnce)
{
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(open_cds_sql(dm->scds_sql, "SELECT X FROM NO_SUCH_TABLE"));
    EXPECT_LT(t.elapsed(), 900); // no pause: one attempt only
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("SQL検索でエラーが発生しました。\n", 0), 0u);

    ASSERT_TRUE(open_cds_sql(dm->scds_sql, "SELECT 'あ' AS A, NULL AS B FROM RDB$DATABASE"));
    ASSERT_EQ(dm->scds_sql.row_count(), 1u);
    EXPECT_EQ(dm->scds_sql.columns()[0].name, "A");
    EXPECT_EQ(*dm->scds_sql.row(0)[0], "あ");
    // A NULL column comes back as an empty optional, which keeps it apart from an empty text.
    EXPECT_FALSE(dm->scds_sql.row(0)[1].has_value());
}

TEST_F(SqlExec, LongStatementRunsWhole)
{
    sql("CREATE TABLE BIG_T (A VARCHAR(8000) CHARACTER SET ASCII, B VARCHAR(8000) CHARACTER SET ASCII,"
        " C VARCHAR(8000) CHARACTER SET ASCII, D VARCHAR(8000) CHARACTER SET ASCII, E VARCHAR(8000) CHARACTER SET ASCII)");
    // Five literals of 8000 characters make a statement of more than 40,000, and the summed
    // lengths show that none was cut on the way.
    std::string v(8000, '7');
    std::string lit = "'" + v + "'";
    ASSERT_TRUE(exec_sql(dm->sq_jvl1, "INSERT INTO BIG_T VALUES (" + lit + "," + lit + "," + lit + "," + lit + "," + lit + ")"));
    EXPECT_EQ(one("SELECT CHAR_LENGTH(A)+CHAR_LENGTH(B)+CHAR_LENGTH(C)+CHAR_LENGTH(D)+CHAR_LENGTH(E) FROM BIG_T"), "40000");
    ASSERT_TRUE(open_sql(dm->sq_jvl1, "SELECT B FROM BIG_T"));
    EXPECT_EQ(dm->sq_jvl1.field_str("B"), v);
}

TEST_F(SqlExec, MissingDatabaseGivesTheEnginesMessage)
{
    Tdm other;
    other.params = {tmp.filePath("nope/QMDB.FDB").toStdString(), "SYSDBA", ""};
    try {
        other.open_connections();
        FAIL() << "opened a missing database";
    } catch (const fb::DbError& e) {
        EXPECT_FALSE(e.message.empty());
    }
    // The connection behind this query never opened, so the failure has to come back as false.
    fb::Query q(&other.sc_main);
    EXPECT_FALSE(exec_sql(q, "DELETE FROM DBMNG")); // never connected: the error path, no crash
}

TEST_F(SqlExec, LockIsRecursive)
{
    DbLockGuard a;
    // A second lock on the same thread; with a lock that is not recursive the test would hang
    // here.
    DbLockGuard b;
    EXPECT_TRUE(exec_sql(dm->sq_main, "DELETE FROM DBMNG"));
}

// While the program holds the database, the engine's own tools open it too.
TEST_F(SqlExec, OtherReadersOpenTheHeldDatabase)
{
    // Makes sure the program has really used its connection before the tools start.
    ASSERT_TRUE(exec_sql(dm->sq_main, "DELETE FROM DBMNG"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the tools at the engine folder of the build through Firebird's root variable.
    env.insert("FIREBIRD", QString(QMARK_BIN_DIR) + "/engine");
    QProcess gbak;
    gbak.setProcessEnvironment(env);
    gbak.start("gbak", {"-b", "-user", "SYSDBA", QString::fromStdString(db_path), tmp.filePath("b.fbk")});
    ASSERT_TRUE(gbak.waitForFinished(60000));
    EXPECT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();

    QProcess isql;
    isql.setProcessEnvironment(env);
    isql.start("isql-fb", {"-q", "-u", "SYSDBA", QString::fromStdString(db_path)});
    isql.write("SELECT COUNT(*) FROM RDB$RELATIONS;\n");
    // Ends isql's input; otherwise it would wait for more statements until the timeout.
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(60000));
    EXPECT_EQ(isql.exitCode(), 0);
    EXPECT_FALSE(isql.readAllStandardOutput().contains("already opened"));
}

} // namespace
