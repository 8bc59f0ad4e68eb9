/*
 * Drives the maintenance window with key events and navigator slots, then compares what the grid's
 * model shows with what sql(), one() and rows() find in the database. Typing a table name opens it
 * in dm->scds_mnt and resets the model once. Edits stay in the model until the row is posted or
 * left, and message boxes are collected in boxes. The window tests share a fixture that fills
 * CDCONV and DBMNG before creating the window, and they open a table first because the column and
 * row lookups read the open one.
 */
#include "common/clientdataset.h"
#include "common/dm.h"
#include "common/msgbox.h"
#include "screens/mntmodel.h"
#include "screens/mntwin.h"
#include "screens_fixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Table = std::vector<std::vector<std::string>>;

// compare() cuts the range at the end of s, so a text shorter than head compares unequal instead
// of throwing.
bool starts_with(const std::string& s, const std::string& head)
{
    return s.compare(0, head.size(), head) == 0;
}

// The whole typed text, trimmed and without regard to case, must equal a known name. That is why
// "RACEMST WHERE 1=0" finds nothing although it begins with a stored one.
TEST_F(ScreenFixture, MntTableOnlyListedOrStoredNames)
{
    // A TBMNG row whose name holds SQL: found when typed, but it enters the statement only quoted.
    sql("INSERT INTO TBMNG VALUES ('Z9-99','JKY; DELETE FROM CDCONV','x','0')");
    // The three built-in tables enter the statement bare, while a name found through TBMNG is put
    // in double quotes: "racemst" gives table RACEMST and sql "RACEMST" with the quotes.
    struct Case {
        const char* text;
        const char* table; // nullptr: opens nothing
        const char* sql;
    } cases[] = {
        { "dbmng", "DBMNG", "DBMNG" },
        { " tbmng ", "TBMNG", "TBMNG" },
        { "CdConv", "CDCONV", "CDCONV" },
        { "racemst", "RACEMST", "\"RACEMST\"" }, // a TBNM of TBMNG
        { "  Horse  ", "HORSE", "\"HORSE\"" },
        { "jky; delete from cdconv", "JKY; DELETE FROM CDCONV", "\"JKY; DELETE FROM CDCONV\"" },
        { "DBMNG; DROP", nullptr, nullptr },
        { "DBMNG;", nullptr, nullptr },
        { "DB MNG", nullptr, nullptr },
        { "xyz", nullptr, nullptr },
        { "RACEMST WHERE 1=0", nullptr, nullptr },
        { "", nullptr, nullptr },
        { "   ", nullptr, nullptr },
    };
    for (const auto& c : cases) {
        std::optional<TMntTable> t = mnt_table(c.text);
        // A case without a table ends here, because t is empty and must not be dereferenced below.
        if (!c.table) {
            EXPECT_FALSE(t) << c.text;
            continue;
        }
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->table, c.table) << c.text;
        EXPECT_EQ(t->sql, c.sql) << c.text;
    }
    // Refusing a name is silent; the user gets no box for it.
    EXPECT_TRUE(boxes.empty());
}

// Fixture with known rows in two tables and an open window. It counts model resets, which the
// tests use as the number of times a table was opened.
class MntWin : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before anything is built on it.
        if (HasFatalFailure())
            return;
        sql("INSERT INTO DBMNG VALUES ('1','0','0','20240101000000',NULL,NULL)");
        sql("INSERT INTO CDCONV VALUES ('A','1','一','x')");
        sql("INSERT INTO CDCONV VALUES ('A','2','二','y')");
        // The NULL in the last column is there to check that the grid keeps NULL apart from text.
        sql("INSERT INTO CDCONV VALUES ('B','1','三',NULL)");
        w = new Tf_mnt;
        // The tester checks the model's indexes and signals whenever the model changes; in Fatal
        // mode the first broken rule aborts the run.
        tester = std::make_unique<QAbstractItemModelTester>(
            w->mnt_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QObject::connect(w->mnt_model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        w->show();
    }
    void TearDown() override
    {
        // The tester watches the window's model, so it goes before the window does.
        tester.reset();
        // A test may have closed or deleted the window already; the QPointer is then null and the
        // delete does nothing.
        delete w.data();
        // The dataset belongs to dm and outlives the window, so it is closed here to keep an open
        // table out of the next test.
        dm->scds_mnt.close();
        ScreenFixture::TearDown();
    }

    // As a user types: the window active, the combo box given the focus, the keys to the widget
    // that has it (the combo box), what was there before replaced.
    void type_enter(const char* text)
    {
        // Qt reports a focus widget only while one of its windows is active, so the activation has
        // to be waited for before the focus is checked.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->cb_tbnm->setFocus(Qt::TabFocusReason);
        QWidget* f = QApplication::focusWidget();
        ASSERT_EQ(f, w->cb_tbnm);
        // Select all and Backspace empty the box first; otherwise the new name would be added to
        // the one typed before.
        QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f, Qt::Key_Backspace);
        QTest::keyClicks(f, QString::fromUtf8(text));
        // Checks that neither leftover text nor completion changed the entry, so Enter acts on
        // exactly the name the case lists.
        ASSERT_EQ(w->cb_tbnm->currentText(), QString::fromUtf8(text));
        QTest::keyClick(f, Qt::Key_Return);
    }
    // The rows loaded so far, as text. A large table shows only the steps already fetched, so
    // callers that need its last rows must go there first.
    Table grid() const
    {
        Table out;
        QAbstractItemModel* m = w->dbgrid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            std::vector<std::string> line;
            for (int c = 0; c < m->columnCount(); ++c) {
                QVariant v = m->data(m->index(r, c));
                // An invalid QVariant is a NULL cell; writing it as "NULL" keeps it apart from an
                // empty string.
                line.push_back(v.isValid() ? v.toString().toStdString() : "NULL");
            }
            out.push_back(line);
        }
        return out;
    }
    // Dataset columns and model columns share one numbering, so the result can go straight into
    // index(). It refers to the table open at the time of the call.
    int col(const char* name) const { return dm->scds_mnt.column_index(name); }
    // The grid row whose first columns hold these values.
    int row_of(const std::vector<std::string>& key) const
    {
        // Compares only as many cells as key has: { "A", "2" } matches the row A, 2, 二, y and
        // gives 1 in the freshly opened CDCONV. The key must not be longer than a row, and -1
        // means no match.
        Table g = grid();
        for (size_t r = 0; r < g.size(); ++r)
            if (std::equal(key.begin(), key.end(), g[r].begin()))
                return (int)r;
        return -1;
    }
    // Replaces the message presenter: each box is recorded, a question returns the given button
    // and any other box returns 1.
    void answer(int button)
    {
        set_msg_presenter([this, button](const std::string& t, MsgKind k) {
            boxes.push_back(t);
            return k == MsgKind::Question ? button : 1;
        });
    }

    // Becomes null by itself when the window is deleted, which the close test relies on.
    QPointer<Tf_mnt> w;
    std::unique_ptr<QAbstractItemModelTester> tester;
    int resets = 0;
    // The CDCONV rows of SetUp in key order, NULL spelled as grid() spells it, so that a sorted
    // grid can be compared with it directly.
    const Table cdconv = { { "A", "1", "一", "x" }, { "A", "2", "二", "y" }, { "B", "1", "三", "NULL" } };
};

TEST_F(MntWin, WindowParts)
{
    // The global f_mnt follows the window's life: set while it exists, null again after the delete
    // at the end.
    EXPECT_EQ(f_mnt, w.data());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("メンテナンス"));
    EXPECT_EQ(w->size(), QSize(640, 480));
    QStringList items;
    for (int i = 0; i < w->cb_tbnm->count(); ++i)
        items << w->cb_tbnm->itemText(i);
    // Only the built-in tables are offered; those listed in TBMNG can be opened by typing their
    // names.
    EXPECT_EQ(items, QStringList({ "CDCONV", "DBMNG", "TBMNG" }));
    EXPECT_TRUE(w->cb_tbnm->isEditable());
    EXPECT_EQ(w->cb_tbnm->width(), 145);
    QStringList hints;
    for (QAction* a : w->dbnavi->actions())
        hints << a->toolTip();
    // Joined into one string, so a missing, added or reordered button fails as surely as a wrong
    // hint.
    EXPECT_EQ(hints.join("|"),
        QString::fromUtf8("先頭レコード|前のレコード|次のレコード|最終レコード|レコードの挿入|レコードの削除|"
                          "レコードの編集|編集の確定|編集のキャンセル|データの再表示"));
    delete w.data();
    EXPECT_EQ(f_mnt, nullptr);
}

TEST_F(MntWin, TypedNamesOpenOnlyTables)
{
    // The cases run in order in one window, each starting from the table the one before left open.
    // The order therefore matters: a refused name must leave exactly that table in place.
    struct Case {
        const char* typed;
        const char* command; // nullptr: the grid stays as it was
        size_t rows;
    } cases[] = {
        { "dbmng", "SELECT * FROM DBMNG", 1 },
        { "DBMNG; DROP", nullptr, 0 },
        { "DB MNG", nullptr, 0 },
        { "xyz", nullptr, 0 },
        { "TBMNG", "SELECT * FROM TBMNG", 0 }, // as listed: the combo box must not open it again
        { " cdconv ", "SELECT * FROM CDCONV", 3 },
        { "racemst", "SELECT * FROM \"RACEMST\"", 0 },
        { "Tbmng", "SELECT * FROM TBMNG", 0 },
        { "DBMNG", "SELECT * FROM DBMNG", 1 },
        { "  DbMng  ", "SELECT * FROM DBMNG", 1 },
        { "RACEMST", "SELECT * FROM \"RACEMST\"", 0 },
        { " RaceMst ", "SELECT * FROM \"RACEMST\"", 0 },
        { "CDCONV", "SELECT * FROM CDCONV", 3 },
        { "race mst", nullptr, 0 },
        { "TBMNG", "SELECT * FROM TBMNG", 0 },
    };
    // What the previous case left, for comparison when a name is refused. The first case opens a
    // table, so both are filled before they are needed.
    std::string last_cmd;
    Table last;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        int before = resets;
        type_enter(c.typed);
        if (!c.command) {
            EXPECT_EQ(resets, before) << "nothing opened";
            EXPECT_EQ(dm->scds_mnt.command_text(), last_cmd);
            EXPECT_EQ(grid(), last);
        } else {
            // Exactly one more reset: the combo box's own handling of Enter and the window's must
            // not both open the table.
            EXPECT_EQ(resets, before + 1) << "opened once for one Enter";
            EXPECT_EQ(dm->scds_mnt.command_text(), c.command);
            // A 0 in the case list means that the row count is not checked there, not that the
            // table is empty.
            if (c.rows) {
                EXPECT_EQ(grid().size(), c.rows);
            }
        }
        // The focus leaving the box opens nothing more.
        int after = resets;
        w->dbgrid->setFocus(Qt::TabFocusReason);
        // Lets work queued by the focus change run before the resets are counted again.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), w->dbgrid);
        EXPECT_EQ(resets, after) << "nothing opened when the focus left";
        last_cmd = dm->scds_mnt.command_text();
        last = grid();
    }
    // The last case opened TBMNG, so the grid must still hold all of its rows.
    EXPECT_EQ(grid().size(), (size_t)std::stoi(one("SELECT COUNT(*) FROM TBMNG")));
    EXPECT_EQ(w->cb_tbnm->count(), 3) << "typed names are not added to the list";
    EXPECT_TRUE(boxes.empty());

    // Chosen from the list.
    w->cb_tbnm->setCurrentIndex(0);
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for a choice by the user,
    // so the signal is sent by hand.
    emit w->cb_tbnm->activated(0);
    EXPECT_EQ(dm->scds_mnt.command_text(), "SELECT * FROM CDCONV");
    EXPECT_EQ(grid(), cdconv);

    // A stored name holding SQL opens nothing but the error box; no statement ran beside it.
    sql("INSERT INTO TBMNG VALUES ('Z9-99','CDCONV; DELETE FROM CDCONV','x','0')");
    // The name is found in TBMNG and therefore accepted, but quoted it is one identifier that no
    // table has, so the SELECT fails as a whole.
    type_enter("cdconv; delete from cdconv");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(
        starts_with(boxes[0], "SQL検索でエラーが発生しました。\nSELECT * FROM \"CDCONV; DELETE FROM CDCONV\"\n"))
        << boxes[0];
    // The failed open leaves an empty grid rather than the rows of the table shown before.
    EXPECT_TRUE(grid().empty());
    EXPECT_EQ(one("SELECT COUNT(*) FROM CDCONV"), "3");
}

// An edit reaches the database when its row is posted or the current row moves, by its key columns:
// a value another connection changed in the row meanwhile stays.
TEST_F(MntWin, PostedEditsReachTheDatabase)
{
    type_enter("DBMNG");
    ASSERT_EQ(grid().size(), 1u);
    // The grid still holds DBSTATF 0 from its read. A post that wrote the whole row back would
    // undo this 1, so the test needs the change to come after the open.
    sql("UPDATE DBMNG SET DBSTATF='1'"); // the update thread writes while the grid shows the row
    w->dbgrid->setCurrentIndex(w->mnt_model->index(0, col("STOPF")));
    w->nv_editClick();
    // The view creates the cell editor as a child of its viewport, so it can only be found there
    // after nv_editClick().
    auto* ed = w->dbgrid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    QTest::keyClicks(ed, "1");
    EXPECT_EQ(one("SELECT STOPF FROM DBMNG"), "0") << "nothing before the post";
    w->nv_postClick(); // takes in the text being typed
    // The first 1 is the user's edit, the second the value set from outside; both must survive.
    EXPECT_EQ(rows("SELECT STOPF, DBSTATF FROM DBMNG"), (Table { { "1", "1" } }));

    type_enter("CDCONV");
    // Each way of leaving a row, with a starting row from which that move really leads elsewhere:
    // prior starts at 2, next at 0.
    struct Move {
        const char* what;
        int from;
        std::function<void()> go;
    } moves[] = {
        { "next", 0, [&] { w->nv_nextClick(); } },
        { "prior", 2, [&] { w->nv_priorClick(); } },
        { "first", 1, [&] { w->nv_firstClick(); } },
        { "down key", 0, [&] { QTest::keyClick(w->dbgrid, Qt::Key_Down); } },
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        const int r = m.from;
        w->dbgrid->setCurrentIndex(w->mnt_model->index(r, 0));
        // The key is taken from the grid, since the row number alone does not say which record is
        // meant.
        std::string where = " WHERE CDKIND='" + grid()[r][0] + "' AND CD='" + grid()[r][1] + "'";
        // Changes a column the user does not touch, after the grid has read the row; it must still
        // read "outside" once the edit is written.
        sql("UPDATE CDCONV SET CDSNM='outside'" + where);
        std::string text = std::string("変更") + m.what;
        EXPECT_TRUE(w->mnt_model->setData(w->mnt_model->index(r, col("CDNM")), QString::fromStdString(text)));
        EXPECT_NE(one("SELECT CDNM FROM CDCONV" + where), text) << "nothing before the move";
        m.go();
        // Makes sure that the current row did change, because that change is what posts the edit.
        EXPECT_NE(w->dbgrid->currentIndex().row(), r);
        EXPECT_EQ(rows("SELECT CDNM, CDSNM FROM CDCONV" + where), (Table { { text, "outside" } }));
    }
    // An emptied cell is NULL.
    w->dbgrid->setCurrentIndex(w->mnt_model->index(0, 0));
    std::string where = " WHERE CDKIND='" + grid()[0][0] + "' AND CD='" + grid()[0][1] + "'";
    // A null QString stands for an emptied cell and is stored as NULL, not as an empty text.
    w->mnt_model->setData(w->mnt_model->index(0, col("CDNM")), QString());
    w->nv_postClick();
    EXPECT_EQ(one("SELECT COALESCE(CDNM, 'NULL') FROM CDCONV" + where), "NULL");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MntWin, LargeTableIsReadInStepsAndEditedByKey)
{
    // More rows than one fetch step holds, so that opening the table cannot read it to the end.
    const int total = 25000;
    fill_horses(total);
    type_enter("HORSE");
    QAbstractItemModel* m = w->dbgrid->model();
    EXPECT_EQ(m->rowCount(), (int)ClientDataSet::fetch_step) << "the first step only";
    EXPECT_TRUE(m->canFetchMore(QModelIndex()));

    // the last record comes with the last step
    w->nv_lastClick();
    // A hard stop, because the lines below index the grid with the last row.
    ASSERT_EQ(m->rowCount(), total);
    EXPECT_FALSE(m->canFetchMore(QModelIndex()));
    const int last = w->dbgrid->currentIndex().row();
    ASSERT_EQ(last, total - 1);
    // The keys count from 0, so the last of 25000 rows is 24999, padded to ten digits.
    EXPECT_EQ(grid()[last][0], "0000024999");

    // an edit of a row read in a later step goes to that row, by its key
    EXPECT_TRUE(w->mnt_model->setData(w->mnt_model->index(last, col("HSNM")), QString::fromUtf8("最後")));
    w->nv_postClick();
    EXPECT_EQ(one("SELECT HSNM FROM HORSE WHERE BLDNO='0000024999'"), "最後");
    // Counting the new name shows that no other row received the edit as well.
    EXPECT_EQ(one("SELECT COUNT(*) FROM HORSE WHERE HSNM='最後'"), "1");

    // a refresh keeps the place, reading as far as it lies
    w->nv_refreshClick();
    EXPECT_EQ(w->dbgrid->currentIndex().row(), last);
    EXPECT_EQ(m->data(m->index(last, col("HSNM"))).toString(), QString::fromUtf8("最後"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MntWin, RefusedChangeIsReportedAndTakenBack)
{
    type_enter("CDCONV");
    int r = row_of({ "A", "2" });
    ASSERT_GE(r, 0);
    w->dbgrid->setCurrentIndex(w->mnt_model->index(r, col("CD")));
    // A/2 becomes A/1, which exists already, so the database refuses the update.
    w->mnt_model->setData(w->mnt_model->index(r, col("CD")), "1"); // the key of another row
    // A second edit in the same row; it must be lost together with the refused key, not written on
    // its own.
    w->mnt_model->setData(w->mnt_model->index(r, col("CDNM")), "dup");
    w->nv_postClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(starts_with(boxes[0], "データの更新に失敗しました。\n")) << boxes[0];
    EXPECT_EQ(rows("SELECT CDKIND, CD, CDNM, COALESCE(CDSNM, 'NULL') FROM CDCONV ORDER BY CDKIND, CD"), cdconv);
    Table g = grid();
    // The table is read without ORDER BY, so the grid's order is not fixed and both sides are
    // compared sorted.
    std::sort(g.begin(), g.end());
    EXPECT_EQ(g, cdconv) << "the grid shows what the database holds";
    // Nothing may stay pending, or the next post would try the refused change again.
    EXPECT_EQ(dm->scds_mnt.change_count(), 0);

    // A refused new row leaves the grid too.
    boxes.clear();
    w->nv_insertClick();
    int n = w->mnt_model->new_row();
    // The new row is appended behind the three existing ones, at index 3.
    ASSERT_EQ(n, 3);
    w->mnt_model->setData(w->mnt_model->index(n, col("CDKIND")), "B");
    w->mnt_model->setData(w->mnt_model->index(n, col("CD")), "1");
    // Moving away posts the new row; B/1 is taken, so it is refused and removed from the grid.
    w->nv_firstClick();
    ASSERT_EQ(boxes.size(), 1u);
    g = grid();
    std::sort(g.begin(), g.end());
    EXPECT_EQ(g, cdconv);
    EXPECT_EQ(one("SELECT COUNT(*) FROM CDCONV"), "3");
}

TEST_F(MntWin, InsertAndDelete)
{
    type_enter("CDCONV");
    // A new row left untouched is dropped, not written.
    w->nv_insertClick();
    EXPECT_EQ(w->mnt_model->rowCount(), 4);
    EXPECT_EQ(w->dbgrid->currentIndex().row(), 3);
    w->nv_firstClick();
    EXPECT_EQ(w->mnt_model->rowCount(), 3);
    EXPECT_TRUE(boxes.empty());

    // Filled and posted, it is written.
    QTest::keyClick(w->dbgrid, Qt::Key_Insert);
    int n = w->mnt_model->new_row();
    ASSERT_EQ(n, 3);
    w->mnt_model->setData(w->mnt_model->index(n, col("CDKIND")), "C");
    w->mnt_model->setData(w->mnt_model->index(n, col("CD")), "9");
    w->mnt_model->setData(w->mnt_model->index(n, col("CDNM")), QString::fromUtf8("新"));
    w->nv_postClick();
    EXPECT_EQ(rows("SELECT CDNM, CDSNM FROM CDCONV WHERE CDKIND='C' AND CD='9'"), (Table { { "新", "NULL" } }));
    // Once written, the row is an ordinary one and new_row() reports none.
    EXPECT_EQ(w->mnt_model->new_row(), -1);

    // Delete asks first; Cancel keeps the row.
    w->dbgrid->setCurrentIndex(w->mnt_model->index(row_of({ "C", "9" }), 0));
    // answer() has not been called yet, so the fixture's own presenter replies, and its reply does
    // not confirm the deletion.
    w->nv_deleteClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(msg_kind(boxes[0]), MsgKind::Question);
    EXPECT_EQ(one("SELECT COUNT(*) FROM CDCONV"), "4");
    EXPECT_EQ(w->mnt_model->rowCount(), 4);
    // From here on questions return 1, the button that confirms.
    answer(1);
    w->nv_deleteClick();
    EXPECT_EQ(one("SELECT COUNT(*) FROM CDCONV WHERE CDKIND='C'"), "0");
    EXPECT_EQ(w->mnt_model->rowCount(), 3);
    EXPECT_EQ(row_of({ "C", "9" }), -1);

    // Cancel drops an edit that was not posted.
    int r = row_of({ "A", "1" });
    w->dbgrid->setCurrentIndex(w->mnt_model->index(r, 0));
    w->mnt_model->setData(w->mnt_model->index(r, col("CDNM")), "gone");
    w->nv_cancelClick();
    Table g = grid();
    std::sort(g.begin(), g.end());
    EXPECT_EQ(g, cdconv);
    // Leaving the row would post an edit that was still pending, so an unchanged database shows
    // that the cancel really discarded it.
    w->nv_lastClick();
    EXPECT_EQ(one("SELECT CDNM FROM CDCONV WHERE CDKIND='A' AND CD='1'"), "一");
}

// An edit or a delete whose row a second connection removed or re-keyed meanwhile changes nothing: it
// is reported as such, not as saved, and the grid reads the table again (the row the other connection
// added shows up).
TEST_F(MntWin, ChangeOfARowGoneMeanwhileIsReportedAndTheTableReadAgain)
{
    // The text expected when a change finds no row under its key.
    const std::string missing = "レコードが見つかりません。他のアプリケーションで変更または削除された可能性があります。";
    const std::string all = "SELECT CDKIND, CD, CDNM, COALESCE(CDSNM, 'NULL') FROM CDCONV ORDER BY CDKIND, CD";
    struct Case {
        const char* name;
        const char* outside; // what the second connection does to the row A/2
        bool remove;         // the user deletes the row, else edits its name
    } cases[] = {
        { "update of a deleted row", "DELETE FROM CDCONV WHERE CDKIND='A' AND CD='2'", false },
        { "update of a re-keyed row", "UPDATE CDCONV SET CD='7' WHERE CDKIND='A' AND CD='2'", false },
        { "delete of a deleted row", "DELETE FROM CDCONV WHERE CDKIND='A' AND CD='2'", true },
        { "delete of a re-keyed row", "UPDATE CDCONV SET CD='7' WHERE CDKIND='A' AND CD='2'", true },
    };
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before removed or re-keyed A/2 and added C/5, so the table is built anew before
        // it is opened.
        sql("DELETE FROM CDCONV");
        for (const auto& r : cdconv)
            sql("INSERT INTO CDCONV VALUES ('" + r[0] + "','" + r[1] + "','" + r[2] + "',"
                + (r[3] == "NULL" ? std::string("NULL") : "'" + r[3] + "'") + ")");
        type_enter("CDCONV");
        w->dbgrid->setFocus();
        const int r = row_of({ "A", "2" });
        ASSERT_GE(r, 0);
        // Both outside changes come after the grid was read, so the grid still shows A/2 while the
        // database no longer has it.
        sql(c.outside);
        sql("INSERT INTO CDCONV VALUES ('C','5','外',NULL)");
        // Taken after the outside changes: this is what both the database and the grid must hold
        // at the end.
        const Table stored = rows(all);
        boxes.clear();
        answer(1);

        w->dbgrid->setCurrentIndex(w->mnt_model->index(r, col("CDNM")));
        ASSERT_EQ(QApplication::focusWidget(), w->dbgrid);
        if (c.remove) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
            // The delete question comes first, then the report that the row was not found.
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[0], "レコードを削除しますか？");
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            auto* ed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(ed, nullptr) << "an editor in the cell";
            ed->selectAll();
            QTest::keyClicks(ed, "edited");
            // Return only closes the cell editor and hands the text to the model; the row itself
            // is still not posted.
            QTest::keyClick(ed, Qt::Key_Return);
            QCoreApplication::processEvents(); // the grid takes the text in after the key
            EXPECT_TRUE(boxes.empty()) << "nothing written before the post";
            ASSERT_EQ(QApplication::focusWidget(), w->dbgrid);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // leaving the row posts it
            ASSERT_EQ(boxes.size(), 1u);
        }
        EXPECT_EQ(boxes.back(), missing);
        EXPECT_EQ(rows(all), stored) << "the change reached nothing";
        Table g = grid();
        std::sort(g.begin(), g.end());
        EXPECT_EQ(g, stored) << "the grid shows what is stored";
        // The failed change is dropped, so it cannot be sent again with a later post.
        EXPECT_EQ(dm->scds_mnt.change_count(), 0);
    }

    // A row still there is written as before, without a box.
    boxes.clear();
    int r = row_of({ "A", "1" });
    w->mnt_model->setData(w->mnt_model->index(r, col("CDNM")), QString::fromUtf8("残"));
    w->nv_postClick();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(one("SELECT CDNM FROM CDCONV WHERE CDKIND='A' AND CD='1'"), "残");

    // A cell typed back to what was read writes nothing, and reports nothing.
    r = row_of({ "A", "1" });
    w->mnt_model->setData(w->mnt_model->index(r, col("CDNM")), "tmp");
    w->mnt_model->setData(w->mnt_model->index(r, col("CDNM")), QString::fromUtf8("残"));
    w->nv_postClick();
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    // The dataset compares with the value it read, so tmp followed by the old text leaves no
    // change to send.
    EXPECT_EQ(dm->scds_mnt.change_count(), 0);
}

TEST_F(MntWin, CloseReleasesTheTableAndStoresThePlace)
{
    QMdiArea area;
    area.resize(900, 700);
    area.addSubWindow(w);
    area.show();
    w->show();
    // Set after the window is shown, so these are the numbers that closing must store.
    w->setGeometry(30, 40, 320, 240);
    type_enter("DBMNG");
    ASSERT_TRUE(dm->scds_mnt.active());
    // The close below frees the window, and the tester must not outlive the model it watches.
    tester.reset();
    EXPECT_TRUE(w->close());
    // Closing only schedules the deletion; the deferred delete events are sent here because no
    // event loop is running to deliver them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << "freed on close";
    EXPECT_EQ(f_mnt, nullptr);
    EXPECT_FALSE(dm->scds_mnt.active());
    TSettings s = settings_snapshot();
    EXPECT_EQ(QRect(s.mnt_left, s.mnt_top, s.mnt_width, s.mnt_height), QRect(30, 40, 320, 240));
}

} // namespace
