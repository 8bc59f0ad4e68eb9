/*
 * Tests the SQL window from the text in its memo to the rows in its grid, with the ring of history
 * files beside it. A run splits the memo into statements, saves the memo under the next history
 * number and executes the statements in order; a query's rows reach the grid through a model over
 * the shared dataset dm->scds_sql. The pure functions for splitting and numbering are tested
 * first, then the window on a real database, and last the model on a dataset of its own. Failed
 * statements are noted in boxes and file errors in errors, so many tests end by checking that
 * these are empty.
 */
#include "screens/cdsmodel.h"
#include "screens/sqlhistory.h"
#include "screens/sqlwin.h"
#include "screens_fixture.h"
#include "support/dbfixture.h"

#include "common/dblock.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace {

std::vector<std::string> strs(const QStringList& l)
{
    std::vector<std::string> out;
    for (const QString& s : l)
        out.push_back(s.toStdString());
    return out;
}

TEST(SqlStatements, SplitAsTheMemoIsRead)
{
    struct Case {
        const char* memo;
        std::vector<std::string> stmts;
    } cases[] = {
        { "", {} }, { "/* one\n/* two", {} },
        { "SELECT RECNO\nFROM DBMNG", { "SELECT RECNOFROM DBMNG" } }, // a line end is no separator
        { "  select * from DBMNG;\nSELECT COUNT(*) CNT FROM TBMNG;",
            { "select * from DBMNG;", "SELECT COUNT(*) CNT FROM TBMNG;" } },
        { "SELECT 1 FROM A; SELECT 2 FROM B", { "SELECT 1 FROM A; SELECT 2 FROM B" } },
        { "SELECT 'a;b'\nFROM X", { "SELECT 'a;b'", "FROM X" } }, // a ";" in a literal ends it too
        { "SELECT A\n ,B\nFROM T", { "SELECT A ,BFROM T" } },
        { "SELECT * FROM DBMNG\n/* memo */", { "SELECT * FROM DBMNG" } }, // not lost to the comment
        { " /* x */", { "/* x */" } }, // only column 1 makes a comment
        { "UPDATE A SET B=1;\n/* c */\n\t\nUPDATE C SET D=2\n", { "UPDATE A SET B=1;", "UPDATE C SET D=2" } },
        { "SELECT 1 FROM X;\n   \n", { "SELECT 1 FROM X;" } }, // blanks alone are no statement
        { "SELECT '　' FROM X　", { "SELECT '　' FROM X　" } }, // the full-width blank is text
    };
    for (const auto& c : cases)
        EXPECT_EQ(strs(sql_statements(QString::fromUtf8(c.memo))), c.stmts) << c.memo;

    // The first six letters decide, in either case, with no check for a word end: "SeLeCtX" counts
    // as a query. A statement opening with a parenthesis or WITH does not, even though it would
    // return rows.
    struct Kind {
        const char* stmt;
        bool select;
    } kinds[] = { { "select * from x", true }, { "SELECT", true }, { "SeLeCtX", true }, { "SELEC", false },
        { "(SELECT 1 FROM RDB$DATABASE)", false },
        { "WITH A AS (SELECT 1 N FROM RDB$DATABASE) SELECT N FROM A", false }, { "UPDATE X SET A=1", false } };
    for (const auto& k : kinds)
        EXPECT_EQ(sql_is_select(QString::fromUtf8(k.stmt)), k.select) << k.stmt;
}

// Position 1 is the newest file, number cnt, and higher positions go back from there: cnt - pos +
// 1, plus num when that falls below 1. With cnt 1 and num 3, position 2 gives 0 and so file 3,
// position 3 gives -1 and so file 2. A count of 0 at position 1 leads to the last file of the
// ring.
TEST(SqlHistoryRing, FileNumbers)
{
    struct Case {
        int cnt, pos, num, n;
    } cases[] = { { 1, 1, 3, 1 }, { 1, 2, 3, 3 }, { 1, 3, 3, 2 }, { 0, 1, 10, 10 }, { 10, 1, 10, 10 }, { 5, 5, 10, 1 },
        { 5, 6, 10, 10 } };
    for (const auto& c : cases)
        EXPECT_EQ(TSqlHistory::file_no(c.cnt, c.pos, c.num), c.n) << c.cnt << " " << c.pos << " " << c.num;
    // Numbers are padded to two digits and grow wider from 100 on.
    EXPECT_EQ(history_path("/q/", 3), "/q/SQL/History/SQL03.SQL");
    EXPECT_EQ(history_path("/q/", 100), "/q/SQL/History/SQL100.SQL");
}

// Opens a new window for each test, with a model tester attached to its result model from the
// start. Tests may delete or close the window themselves, but must then set w to null, or TearDown
// would delete it a second time.
class SqlWin : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // looked for here before a window is built on a database that may not be there.
        if (HasFatalFailure())
            return;
        w = new Tf_sql;
        // In Fatal mode the tester aborts the program at the first breach of the item model rules,
        // such as rows that appear without being announced. This checks the model during all tests
        // of the fixture, whatever else they look at.
        tester = std::make_unique<QAbstractItemModelTester>(
            w->rslt_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        w->show();
    }
    void TearDown() override
    {
        // Released first, so that the tester no longer listens while the window and its model are
        // taken down.
        tester.reset();
        delete w;
        ScreenFixture::TearDown();
    }

    void run(const char* memo)
    {
        w->m_sql->setPlainText(QString::fromUtf8(memo));
        w->run_sql();
    }
    QString memo() const { return w->m_sql->toPlainText(); }

    // The grid as the user sees it: titles, then rows of cell texts.
    std::vector<std::vector<std::string>> grid() const
    {
        // Entry 0 holds the titles, so the first data row is grid()[1]. Rows not yet fetched are
        // missing from the result, and a NULL cell reads as an empty string.
        std::vector<std::vector<std::string>> out;
        QAbstractItemModel* m = w->dbg_rslt->model();
        std::vector<std::string> titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
        out.push_back(titles);
        for (int r = 0; r < m->rowCount(); ++r) {
            std::vector<std::string> line;
            for (int c = 0; c < m->columnCount(); ++c)
                line.push_back(m->data(m->index(r, c)).toString().toStdString());
            out.push_back(line);
        }
        return out;
    }

    Tf_sql* w = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(SqlWin, WindowParts)
{
    EXPECT_EQ(f_sql, w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("SQL検索"));
    EXPECT_EQ(w->size(), QSize(640, 480));
    QStringList hints;
    for (QAction* a : w->toolbar->actions())
        hints << (a->isSeparator() ? QString("|") : a->toolTip());
    EXPECT_EQ(hints,
        (QStringList { "実行(F5)", "|", "前のSQL(F6)", "次のSQL(F7)", "|", "クリア(F8)", "|", "SQLファイルを開く(F9)",
            "SQLをファイル保存(F10)" }));
    EXPECT_EQ(w->dbg_rslt->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(w->dbg_rslt->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(w->history_pos(), 0);
    delete w;
    // TearDown deletes w again, which is harmless for a null pointer only.
    w = nullptr;
    EXPECT_EQ(f_sql, nullptr);
}

TEST_F(SqlWin, SelectFillsTheGridAndUpdateChangesTheTable)
{
    sql("INSERT INTO ITKBT VALUES ('0002', '0001', '凱旋門賞（ＧⅠ）', NULL)");
    sql("INSERT INTO ITKBT VALUES ('0004', '0003', 'ドバイ　ワールドカップ', 'x')");
    sql("INSERT INTO DBMNG (RECNO, STOPF) VALUES ('1', '0')");

    run("SELECT CSVFLD1, CSVHDR, RFU\n FROM ITKBT ORDER BY CSVFLD1"); // the blank keeps the words apart
    EXPECT_EQ(grid(),
        (std::vector<std::vector<std::string>> { { "CSVFLD1", "CSVHDR", "RFU" }, { "0001", "凱旋門賞（ＧⅠ）", "" },
            { "0003", "ドバイ　ワールドカップ", "x" } }));
    EXPECT_TRUE(boxes.empty());

    // Two queries on two lines: both run, the second result stays.
    run("  select * from DBMNG;\nSELECT COUNT(*) CNT FROM TBMNG;");
    auto g = grid();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0], (std::vector<std::string> { "CNT" }));
    EXPECT_EQ(g[1][0], one("SELECT COUNT(*) FROM TBMNG"));

    // A command changes the table and leaves the grid as it was.
    run("UPDATE DBMNG SET STOPF='1';");
    EXPECT_EQ(one("SELECT STOPF FROM DBMNG"), "1");
    EXPECT_EQ(grid(), g);
    EXPECT_TRUE(boxes.empty());

    // Clear empties memo and grid; the position stays.
    QTest::keyClick(w->m_sql, Qt::Key_F6);
    // Stepping back first gives a position other than 0; without it the check after F8 could not
    // tell a kept position from a reset one.
    ASSERT_EQ(w->history_pos(), 1);
    QTest::keyClick(w->m_sql, Qt::Key_F8);
    EXPECT_EQ(memo(), "");
    EXPECT_EQ(w->dbg_rslt->model()->rowCount(), 0);
    EXPECT_EQ(w->dbg_rslt->model()->columnCount(), 0);
    EXPECT_FALSE(dm->scds_sql.active());
    EXPECT_EQ(w->history_pos(), 1);
}

TEST_F(SqlWin, LargeResultIsFetchedAsTheGridScrolls)
{
    const int total = 50000;
    fill_horses(total);
    const std::string select = "SELECT BLDNO, HSNM, BTHDT FROM HORSE ORDER BY BLDNO";
    run(select.c_str());
    QAbstractItemModel* m = w->dbg_rslt->model();
    EXPECT_GT(m->rowCount(), 0);
    EXPECT_LT(m->rowCount(), total) << "the first rows only";
    EXPECT_TRUE(m->canFetchMore(QModelIndex()));

    // The user scrolls to the end: the view asks for the rest a step at a time.
    for (int i = 0; i < 100 && m->canFetchMore(QModelIndex()); ++i) {
        w->dbg_rslt->scrollToBottom();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(m->canFetchMore(QModelIndex()));
    ASSERT_EQ(m->rowCount(), total);
    EXPECT_TRUE(boxes.empty());

    // The first and last rows as isql-fb reads the same statement (NULL shows as an empty cell).
    std::string out;
    ASSERT_EQ(run_isql(db_path, "SET HEADING OFF;\n" + select + ";\n", &out), 0) << out;
    std::vector<std::vector<std::string>> lines;
    for (const QString& l : QString::fromStdString(out).split('\n')) {
        // Splitting at blanks is enough here because neither the numbers nor the names in this
        // table contain any. The blank lines isql-fb prints yield no words and are skipped.
        QStringList words = l.split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        std::vector<std::string> row;
        for (const QString& word : words)
            row.push_back(word == "<null>" ? std::string() : word.toStdString());
        lines.push_back(row);
    }
    ASSERT_EQ((int)lines.size(), total);
    auto grid_row = [&](int r) {
        std::vector<std::string> row;
        for (int c = 0; c < m->columnCount(); ++c)
            row.push_back(m->data(m->index(r, c)).toString().toStdString());
        return row;
    };
    EXPECT_EQ(grid_row(0), lines.front());
    EXPECT_EQ(grid_row(total - 1), lines.back());
    EXPECT_EQ(grid_row(0), (std::vector<std::string> { "0000000000", "H0", "" }));

    // F8 ends the cursor and frees the rows; a new query runs at once.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w->m_sql, Qt::Key_F8);
    EXPECT_FALSE(dm->scds_sql.active());
    EXPECT_EQ(dm->scds_sql.row_count(), 0u);
    EXPECT_EQ(m->rowCount(), 0);
    run(select.c_str());
    EXPECT_LT(m->rowCount(), total);
    EXPECT_EQ(grid_row(0), lines.front());
}

// Fetching a step takes the database lock, and a wait for it keeps serving events, so the user can
// scroll or press keys in the middle of a fetch. The test holds the lock in a second thread and
// does both from the wait hook: the nested fetch must do nothing, and F8 must be put off until the
// step is complete, since clearing at once would take the rows away from under it.
TEST_F(SqlWin, AStepWaitingForTheLockNeverReenters)
{
    // Enough rows for two full steps: the run fetches the first, the fetchMore below the second.
    fill_horses(25000);
    run("SELECT BLDNO, HSNM FROM HORSE ORDER BY BLDNO");
    QAbstractItemModel* m = w->dbg_rslt->model();
    ASSERT_EQ(m->rowCount(), (int)ClientDataSet::fetch_step);
    w->activateWindow();
    w->m_sql->setFocus();

    // The update thread holds cs_db; the next step waits for it, serving events meanwhile.
    std::atomic<bool> held { false }, release { false };
    std::thread other([&] {
        db_lock();
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        db_unlock();
    });
    // The fetch may start only once the other thread has the lock; otherwise it could get through
    // without waiting and the hook would not be called.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool could_fetch = true;
    size_t rows_meanwhile = 0;
    int waits = 0;
    // The hook is called repeatedly during one wait, so the user's actions are tied to its first
    // call. Setting release there lets the other thread unlock, and with that the waiting step
    // goes on.
    set_db_wait_hook([&] {
        if (++waits == 1) {
            // the user scrolls on and presses F8 while the step waits
            could_fetch = m->canFetchMore(QModelIndex());
            m->fetchMore(QModelIndex());
            rows_meanwhile = dm->scds_sql.row_count();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w->m_sql, Qt::Key_F8);
            EXPECT_TRUE(dm->scds_sql.active()) << "F8 waits for the step";
            release = true;
        }
        QCoreApplication::processEvents();
    });
    m->fetchMore(QModelIndex());
    // Taken out before the test ends, because the hook refers to local variables of this function.
    set_db_wait_hook(nullptr);
    other.join();
    EXPECT_GE(waits, 1);
    EXPECT_FALSE(could_fetch);
    EXPECT_EQ(rows_meanwhile, ClientDataSet::fetch_step);
    // The first step from the run and one from the outer fetchMore. Had the nested call fetched as
    // well, there would be three.
    EXPECT_EQ(m->rowCount(), 2 * (int)ClientDataSet::fetch_step) << "one step, not two";

    // The F8 runs after the step: the memo and the grid empty.
    QElapsedTimer t;
    t.start();
    // The put-off F8 needs the event loop, which qWait runs; five seconds bound the wait if it
    // does not come.
    while (dm->scds_sql.active() && t.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_FALSE(dm->scds_sql.active());
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(memo(), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SqlWin, FailingStatementsShowTheirBoxAndTheRunGoesOn)
{
    // Sequences move outside transactions: they count the attempts of a failing statement.
    sql("CREATE SEQUENCE G_SEL");
    sql("CREATE SEQUENCE G_EXEC");
    sql("INSERT INTO DBMNG (RECNO, STOPF) VALUES ('1', '0')");
    // Four statements, of which the first three fail. The first two divide by zero after moving
    // their sequence; the third becomes "SELECT RECNOFROM DBMNG;" because its lines are joined
    // without a blank. The EXECUTE BLOCK stays whole despite its inner semicolons, since it stands
    // on one line.
    const char* memo_text = "SELECT GEN_ID(G_SEL, 1) / 0 FROM RDB$DATABASE;\n"
                            "EXECUTE BLOCK AS DECLARE X BIGINT; BEGIN X = GEN_ID(G_EXEC, 1) / 0; END\n"
                            "SELECT RECNO\nFROM DBMNG;\n"
                            "UPDATE DBMNG SET STOPF='2';";
    run(memo_text);

    ASSERT_EQ(boxes.size(), 3u);
    const std::string heads[] = {
        "SQL検索でエラーが発生しました。\nSELECT GEN_ID(G_SEL, 1) / 0 FROM RDB$DATABASE;\n",
        "SQL実行でエラーが発生しました。\nEXECUTE BLOCK AS DECLARE X BIGINT; BEGIN X = GEN_ID(G_EXEC, 1) / 0; END\n",
        "SQL検索でエラーが発生しました。\nSELECT RECNOFROM DBMNG;\n",
    };
    // Compares the beginning only, as the database's own message follows and its wording is not
    // fixed here.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(boxes[i].rfind(heads[i], 0), 0u) << boxes[i];
    // GEN_ID with a step of 0 reads a sequence without moving it, so the check does not add to the
    // count.
    EXPECT_EQ(one("SELECT GEN_ID(G_SEL, 0) FROM RDB$DATABASE"), "1") << "a query is tried once";
    EXPECT_EQ(one("SELECT GEN_ID(G_EXEC, 0) FROM RDB$DATABASE"), "3") << "a command is tried three times";
    EXPECT_EQ(one("SELECT STOPF FROM DBMNG"), "2") << "the statement after the failures ran";
    EXPECT_EQ(file_bytes("SQL/History/SQL01.SQL"), QByteArray(memo_text).replace("\n", "\r\n") + "\r\n");
    EXPECT_EQ(settings_snapshot().history_cnt, 1);
    EXPECT_EQ(w->dbg_rslt->model()->rowCount(), 0) << "a failed query leaves no result";
    // No override cursor may remain, or the application would go on showing it after the failures.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// With three files and the count at 3, the run wraps to 1 and overwrites "A" in SQL01. Going back
// from there reads files 1, 3 and 2, hence the new text, "C" and "B". Position 0 stands for the
// memo before any step back, and returning to it gives an empty memo, not the text that was there.
TEST_F(SqlWin, HistoryRingStepsBackAndForward)
{
    settings_edit([](TSettings& s) {
        s.history_num = 3;
        s.history_cnt = 3;
    });
    put_file("SQL/History/SQL01.SQL", "A\r\n");
    put_file("SQL/History/SQL02.SQL", "B\r\n");
    put_file("SQL/History/SQL03.SQL", "C\r\n");
    const char* text = "/* 件数 */\nSELECT COUNT(*) CNT FROM DBMNG";
    run(text);
    EXPECT_EQ(settings_snapshot().history_cnt, 1);
    EXPECT_EQ(file_bytes("SQL/History/SQL01.SQL"), QByteArray("/* 件数 */\r\nSELECT COUNT(*) CNT FROM DBMNG\r\n"));
    EXPECT_EQ(file_bytes("SQL/History/SQL02.SQL"), "B\r\n");

    struct Step {
        Qt::Key key;
        const char* memo;
        int pos;
    } steps[] = {
        { Qt::Key_F6, text, 1 },
        { Qt::Key_F6, "C", 2 },
        { Qt::Key_F6, "B", 3 },
        { Qt::Key_F6, "B", 3 }, // at the end of the ring
        { Qt::Key_F7, "C", 2 },
        { Qt::Key_F7, text, 1 },
        { Qt::Key_F7, "", 0 }, // a fresh memo
        { Qt::Key_F7, "", 0 },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.memo);
        QTest::keyClick(w->m_sql, s.key);
        EXPECT_EQ(memo(), QString::fromUtf8(s.memo));
        EXPECT_EQ(w->history_pos(), s.pos);
    }
}

// Five runs in a ring of three write files 1, 2, 3, 1, 2. The count ends at 2, and SQL03 still
// holds the third run, now the oldest.
TEST_F(SqlWin, RingWrapsAfterMoreRunsThanFiles)
{
    settings_edit([](TSettings& s) { s.history_num = 3; });
    for (int i = 1; i <= 5; ++i)
        run(("SELECT " + std::to_string(i) + " N FROM RDB$DATABASE").c_str());
    EXPECT_EQ(settings_snapshot().history_cnt, 2);
    EXPECT_EQ(file_bytes("SQL/History/SQL01.SQL"), "SELECT 4 N FROM RDB$DATABASE\r\n");
    EXPECT_EQ(file_bytes("SQL/History/SQL02.SQL"), "SELECT 5 N FROM RDB$DATABASE\r\n");
    EXPECT_EQ(file_bytes("SQL/History/SQL03.SQL"), "SELECT 3 N FROM RDB$DATABASE\r\n");
    EXPECT_FALSE(QFile::exists(path("SQL/History/SQL04.SQL")));
    QStringList seen;
    // One step more than there are files: the fourth stays on the oldest entry.
    for (int i = 0; i < 4; ++i) {
        w->tb_prevClick();
        seen << memo();
    }
    EXPECT_EQ(seen,
        (QStringList { "SELECT 5 N FROM RDB$DATABASE", "SELECT 4 N FROM RDB$DATABASE", "SELECT 3 N FROM RDB$DATABASE",
            "SELECT 3 N FROM RDB$DATABASE" }));
    // Stepping through the history changes the memo and runs nothing, so the grid keeps the result
    // of the fifth run.
    EXPECT_EQ(grid()[1], (std::vector<std::string> { "5" }));
}

// A memo without any statement must leave the count alone, or an entry of the ring would be spent
// on nothing. A history_num of 0 turns the history off, and stepping back must cope with a ring of
// no files.
TEST_F(SqlWin, RunsThatWriteNoHistory)
{
    struct Case {
        const char* what;
        int num, cnt;
        const char* memo;
        int cnt_after;
    } cases[] = {
        { "empty memo", 10, 4, "", 4 },
        { "comment lines only", 10, 4, "/* a */\n/* SELECT 1 FROM RDB$DATABASE */", 4 },
        { "history off", 0, 0, "SELECT 1 N FROM RDB$DATABASE", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings_edit([&](TSettings& s) {
            s.history_num = c.num;
            s.history_cnt = c.cnt;
        });
        run(c.memo);
        EXPECT_EQ(settings_snapshot().history_cnt, c.cnt_after);
        EXPECT_TRUE(QDir(path("SQL/History")).isEmpty());
        EXPECT_TRUE(boxes.empty());
        w->tb_prevClick(); // no files: nothing to step to
        EXPECT_EQ(w->history_pos(), 0);
        EXPECT_EQ(memo(), QString::fromUtf8(c.memo));
    }
    EXPECT_EQ(grid()[1], (std::vector<std::string> { "1" })) << "with the history off the statement still ran";
}

// The two directions treat a missing file differently. Going back stops in front of it, keeping
// position and memo. Going forward moves on regardless and leaves the old memo standing, so that
// the user can still get back to position 0.
TEST_F(SqlWin, MissingHistoryFiles)
{
    settings_edit([](TSettings& s) {
        s.history_num = 3;
        s.history_cnt = 3;
    });
    put_file("SQL/History/SQL03.SQL", "C\r\n");
    put_file("SQL/History/SQL02.SQL", "B\r\n");
    w->tb_prevClick();
    w->tb_prevClick();
    ASSERT_EQ(memo(), "B");
    w->tb_prevClick(); // SQL01 is missing: position and memo stay
    EXPECT_EQ(w->history_pos(), 2);
    EXPECT_EQ(memo(), "B");
    QFile::remove(path("SQL/History/SQL03.SQL"));
    w->tb_nextClick(); // forward moves even when the file is missing
    EXPECT_EQ(w->history_pos(), 1);
    EXPECT_EQ(memo(), "B");
    w->tb_nextClick();
    EXPECT_EQ(w->history_pos(), 0);
    EXPECT_EQ(memo(), "");
}

// The history is secondary to the run: when its file cannot be written, the error is reported with
// the full path and the statement is executed all the same.
TEST_F(SqlWin, HistoryThatCannotBeWritten)
{
    sql("INSERT INTO DBMNG (RECNO, STOPF) VALUES ('1', '0')");
    QDir(path("SQL")).removeRecursively();
    run("UPDATE DBMNG SET STOPF='3'");
    EXPECT_EQ(one("SELECT STOPF FROM DBMNG"), "3");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path("SQL/History/SQL01.SQL").toStdString()), std::string::npos) << errors[0];
    EXPECT_FALSE(QDir(path("SQL")).exists()) << "the window never makes the folders";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Counts the runs with a sequence that the statement itself advances. A key handled both by a
// child control and by the window would move it by two, and a key that got lost would not move it.
// The modifiers vary to show that they make no difference to F5.
TEST_F(SqlWin, FunctionKeysFromEveryControlButNotFromOtherWindows)
{
    sql("CREATE SEQUENCE G_RUN");
    auto runs = [&] { return one("SELECT GEN_ID(G_RUN, 0) FROM RDB$DATABASE"); };
    QMdiArea area;
    area.resize(900, 700);
    area.addSubWindow(w);
    auto* other = new QLineEdit;
    area.addSubWindow(other);
    area.show();
    w->show();
    other->show();
    w->m_sql->setPlainText("SELECT GEN_ID(G_RUN, 1) N FROM RDB$DATABASE");

    struct Case {
        QWidget* target;
        Qt::KeyboardModifiers mod;
    } cases[] = {
        { w->m_sql, Qt::NoModifier },
        { w->m_sql->viewport(), Qt::ShiftModifier },
        { w->dbg_rslt, Qt::ControlModifier },
        { w->dbg_rslt->viewport(), Qt::AltModifier },
        { w->toolbar, Qt::NoModifier },
        { w, Qt::ShiftModifier | Qt::ControlModifier },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target->metaObject()->className());
        QTest::keyClick(c.target, Qt::Key_F5, c.mod);
        EXPECT_EQ(runs(), std::to_string(++n)) << "exactly one run per key";
    }
    // The key of another child is its own.
    QTest::keyClick(other, Qt::Key_F5);
    QTest::keyClick(&area, Qt::Key_F5);
    EXPECT_EQ(runs(), std::to_string(n));
    EXPECT_EQ(grid()[1], (std::vector<std::string> { std::to_string(n) }));
    area.removeSubWindow(w); // the fixture deletes it
    w->setParent(nullptr);
}

TEST_F(SqlWin, UserFilesOpenAndSave)
{
    EXPECT_EQ(QDir(w->od_sql->directory()).absolutePath(), QDir(path("SQL")).absolutePath());
    EXPECT_EQ(w->sd_sql->defaultSuffix(), "SQL");
    EXPECT_EQ(w->sd_sql->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(w->od_sql->fileMode(), QFileDialog::ExistingFile);

    // The file dialog blocks while it is open, so the choice is queued beforehand and carried out
    // by the dialog's own event loop. The cast is needed because accept is protected in
    // QFileDialog but public in QDialog; being virtual, the call still ends in QFileDialog's
    // version.
    auto choose = [](QFileDialog* d, const QString& file) {
        QTimer::singleShot(0, d, [d, file] {
            d->selectFile(file);
            static_cast<QDialog*>(d)->accept(); // QFileDialog::accept, with its checks
        });
    };
    const QString text = QString::fromUtf8("/* 馬名 */\nSELECT BAMEI FROM UMA\nWHERE BAMEI = 'ｱｲﾈｽﾌｳｼﾞﾝ'");
    w->m_sql->setPlainText(text);
    // Chosen without a suffix; the dialog's default suffix makes it mine.SQL.
    choose(w->sd_sql, path("SQL/mine"));
    QTest::keyClick(w->dbg_rslt, Qt::Key_F10);
    EXPECT_EQ(file_bytes("SQL/mine.SQL"), QString(text).replace("\n", "\r\n").toUtf8() + "\r\n");

    // Loading undoes what saving adds: the CRLF line ends become LF and the final one leaves no
    // empty line in the memo. Bytes that are not valid UTF-8 are read as CP932.
    struct Case {
        const char* what;
        QByteArray bytes;
        QString memo;
    } cases[] = {
        { "ours", file_bytes("SQL/mine.SQL"), text },
        { "CP932 from an old editor", QByteArray("SELECT '\x93\xfa\x96\x7b' FROM RDB$DATABASE\r\n"),
            QString::fromUtf8("SELECT '日本' FROM RDB$DATABASE") },
        { "LF only, no last line end", QByteArray("A\nB"), "A\nB" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_file("SQL/in.SQL", c.bytes);
        // Put there so that a load that did nothing would show.
        w->m_sql->setPlainText("old");
        choose(w->od_sql, path("SQL/in.SQL"));
        QTest::keyClick(w->m_sql, Qt::Key_F9);
        EXPECT_EQ(memo(), c.memo);
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(QDir(path("SQL/History")).isEmpty()) << "opening and saving are no runs";
}

TEST_F(SqlWin, CloseStoresThePlaceAndClosesTheResult)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    struct Case {
        bool maximised;
    } cases[] = { { false }, { true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximised);
        // The first round ended with its window freed, so the second needs a new one with its own
        // tester.
        if (!w) {
            w = new Tf_sql;
            tester = std::make_unique<QAbstractItemModelTester>(
                w->rslt_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        area.addSubWindow(w);
        w->show();
        if (c.maximised)
            w->showMaximized();
        else
            w->setGeometry(10, 20, 300, 200);
        run("SELECT 1 N FROM RDB$DATABASE");
        ASSERT_TRUE(dm->scds_sql.active());
        tester.reset();
        QPointer<Tf_sql> p = w;
        EXPECT_TRUE(w->close());
        // Closing deletes the window later, through a posted event. No event loop runs here, so
        // that event has to be delivered by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(p.isNull()) << "freed on close";
        EXPECT_EQ(f_sql, nullptr);
        w = nullptr;
        EXPECT_FALSE(dm->scds_sql.active());
        TSettings s = settings_snapshot();
        if (c.maximised) {
            // A maximised window stores the size of its surroundings, not the 300 by 200 of a
            // normal one.
            EXPECT_EQ(QSize(s.sql_width, s.sql_height), area.size()) << "the size of the window holding the area";
        } else {
            EXPECT_EQ(QRect(s.sql_left, s.sql_top, s.sql_width, s.sql_height), QRect(10, 20, 300, 200));
        }
    }
}

// The model alone, over a dataset that changes under it.
TEST_F(ScreenFixture, CdsModelFollowsItsDataset)
{
    ClientDataSet ds(&dm->sc_main);
    TCdsModel m(ds);
    QAbstractItemModelTester t(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
    ASSERT_TRUE(open_cds_sql(ds, "SELECT 'あ' AS A, CAST(NULL AS INTEGER) AS B, 12 AS C FROM RDB$DATABASE"));
    // The model learns of a newly opened dataset through refresh, which the test calls after
    // opening and again after closing.
    m.refresh();
    ASSERT_EQ(m.rowCount(), 1);
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "A");
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "C");
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), QString::fromUtf8("あ"));
    EXPECT_FALSE(m.data(m.index(0, 1)).isValid()) << "NULL is an empty cell";
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), "12");
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);

    // Closed behind the model's back (a failed open does that): nothing is read from rows that are gone.
    ds.close();
    // The model still reports the row it announced, since views may not see the count change
    // without a notice. Its data call has to notice the closed dataset itself and return nothing;
    // the refresh below then brings the counts to 0.
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_FALSE(m.data(m.index(0, 0)).isValid());
    m.refresh();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
}

} // namespace
