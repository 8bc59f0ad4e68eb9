/*
 * Drives the query form Tf_gui through its widgets and checks the SELECT it builds from a table,
 * dates, a racecourse, a race number and a horse. The OK button hands the statement to the SQL
 * window f_sql, where the tests read it back along with the number of rows in the grid; refusals
 * are read from the captured message boxes. A horse becomes a BLDNO either by looking up its whole
 * name on OK or by a pick from the list under the name box. Showing the form again empties it, so
 * the cases that share a form begin with a reopen.
 */
#include "common/helpers.h"
#include "screens/cdsmodel.h"
#include "screens/guidlg.h"
#include "screens/sqlwin.h"
#include "screens_fixture.h"
#include "support/uiwait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// The form's refusals are compared whole with the captured boxes, so a change of wording fails the
// tests.
const char* const no_table = "検索するテーブルを選択してください。";
const char* const no_cond = "検索条件を入力してください。";
const char* const no_horse = "入力された馬名は登録されていません。";
const char* const two_horses = "入力された馬名は複数登録されています。\nコンボボックスより選択してください。";

class Gui : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The doubled apostrophe is SQL for a single one: the stored name is O'Neil.
        sql("INSERT INTO HORSE (BLDNO, BTHDT, HSNM) VALUES ('2019100001', '20190301', 'O''Neil')");
        // Two horses share a name and differ in birth year, and the third name begins with the
        // shared one. A search by beginning therefore finds three horses, a search by whole name
        // two.
        sql("INSERT INTO HORSE (BLDNO, BTHDT, HSNM) VALUES ('2019100002', '20190401', 'テストホース')");
        sql("INSERT INTO HORSE (BLDNO, BTHDT, HSNM) VALUES ('2018100003', '20180505', 'テストホース')");
        sql("INSERT INTO HORSE (BLDNO, BTHDT, HSNM) VALUES ('2020100004', '20200101', 'テストホースＢ')");
        // Race days for the date cases: one race each on 20240301, 20240303 and 20240317, and two
        // on 20240310.
        for (const char* r : { "'20240301','06','10'", "'20240303','05','01'", "'20240310','06','11'",
                 "'20240310','05','11'", "'20240317','06','11'" })
            sql(std::string("INSERT INTO RACEMST (OPDT, RCOURSECD, RNO) VALUES (") + r + ")");
        // 2019100002 has two rows here and the other two horses one each, so the size of the grid
        // helps tell which horse was searched for.
        for (const char* r : { "'20240310','06','11','2019100002'", "'20240310','06','11','2018100003'",
                 "'20240303','05','01','2019100002'", "'20240317','06','11','2019100001'" })
            sql(std::string("INSERT INTO RACEDTL (OPDT, RCOURSECD, RNO, BLDNO) VALUES (") + r + ")");

        host = new QMainWindow;
        area = new QMdiArea(host);
        host->setCentralWidget(area);
        host->resize(1000, 700);
        host->show();
        g = new Tf_gui(host);
        // The SQL window opens inside this area, which makes the host its owner in the end.
        g->mdi = area;
        g->show();
    }
    void TearDown() override
    {
        // The form is a child of the host, so it has to go first: deleting the host would free it
        // too, and this pointer would then be deleted a second time.
        delete g;
        delete host; // and the SQL window inside it
        ScreenFixture::TearDown();
    }

    // Showing the form again clears its entries and reads the table list anew, so a row just added
    // to TBMNG can be chosen afterwards.
    void reopen()
    {
        g->hide();
        g->show();
    }
    void reopen_active()
    {
        reopen();
        host->activateWindow(); // the window that was active is hidden and shown again
        g->activateWindow();
        // The window system may grant activation later, and the focus checks need the form to be
        // the active window, so this waits for it.
        ASSERT_TRUE(pump_until([&] { return QApplication::activeWindow() == g; }));
    }
    void table(const char* tbnm)
    {
        // The colon belongs to the key, so a table whose name merely ends in tbnm does not match.
        const QString key = QString(":") + tbnm;
        for (int i = 0; i < g->cb_tbnm->count(); ++i)
            if (item(g->cb_tbnm, i).endsWith(key))
                g->cb_tbnm->setCurrentIndex(i);
        ASSERT_TRUE(g->cb_tbnm->currentData().toString().endsWith(key)) << tbnm;
    }
    // A list item as a whole, its key included; the box shows only its name.
    static QString item(const QComboBox* c, int i) { return c->itemData(i).toString(); }
    // Typing, one key at a time (the test library's key clicks know ASCII only).
    static void type(QWidget* w, const char* text)
    {
        for (QChar c : QString::fromUtf8(text))
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void type_horse(const char* name) { type(g->cb_hsnm->lineEdit(), name); }
    // The marker text differs from an empty statement, so a window that was never opened shows up
    // in the comparison.
    std::string memo() const { return f_sql ? f_sql->m_sql->toPlainText().toStdString() : std::string("<no window>"); }
    // -1 means that there is no SQL window, while 0 is a query that brought no rows.
    int grid_rows() const { return f_sql ? f_sql->rslt_model->rowCount() : -1; }
    std::vector<std::string> picks() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < g->lb_hsnm->count(); ++i)
            out.push_back(g->lb_hsnm->item(i)->text().toStdString());
        return out;
    }
    void click_pick(int row)
    {
        QListWidgetItem* it = g->lb_hsnm->item(row);
        ASSERT_TRUE(it);
        // An item view takes its mouse events on the viewport, and visualItemRect is in the
        // viewport's coordinates as well.
        QTest::mouseClick(g->lb_hsnm->viewport(), Qt::LeftButton, {}, g->lb_hsnm->visualItemRect(it).center());
    }

    QMainWindow* host = nullptr;
    QMdiArea* area = nullptr;
    Tf_gui* g = nullptr;
};

TEST_F(Gui, FieldsAndTheTableList)
{
    EXPECT_EQ(f_gui, g);
    EXPECT_EQ(g->windowTitle(), QString::fromUtf8("GUI検索"));
    EXPECT_TRUE(g->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(g->isModal());
    EXPECT_EQ(g->size(), QSize(312, 213));

    std::vector<std::string> want, got, want_shown, shown;
    // The expected list is read from TBMNG in the order the box must keep. An item is the name, 30
    // spaces, a colon and the table name; the part from the spaces on must not be shown.
    for (const auto& r : rows("SELECT TBNMJ, TBNM FROM TBMNG WHERE TBNO<='99-99' ORDER BY TBNO")) {
        want.push_back(r[0] + std::string(30, ' ') + ":" + r[1]);
        want_shown.push_back(r[0]);
    }
    for (int i = 0; i < g->cb_tbnm->count(); ++i) {
        got.push_back(item(g->cb_tbnm, i).toStdString());
        shown.push_back(g->cb_tbnm->itemText(i).toStdString());
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(shown, want_shown);
    EXPECT_EQ(g->cb_tbnm->currentIndex(), -1);
    // TBMNG itself must not be offered for searching.
    EXPECT_EQ(std::find(got.begin(), got.end(), "テーブル管理" + std::string(30, ' ') + ":TBMNG"), got.end());

    std::vector<std::string> courses, course_names;
    for (int i = 0; i < g->cb_rcoursecd->count(); ++i) {
        courses.push_back(item(g->cb_rcoursecd, i).toStdString());
        course_names.push_back(g->cb_rcoursecd->itemText(i).toStdString());
    }
    // One blank item and ten racecourses, so that an index equals the course code: item 6 ends in
    // ":06". The count is asserted because the lines below index up to 10.
    ASSERT_EQ(courses.size(), 11u);
    EXPECT_EQ(courses[0], "");
    EXPECT_EQ(courses[6], "中山" + std::string(14, ' ') + ":06");
    EXPECT_EQ(courses[10], "小倉" + std::string(14, ' ') + ":10");
    EXPECT_EQ(course_names[0], "");
    EXPECT_EQ(course_names[6], "中山");
    EXPECT_EQ(course_names[10], "小倉");
    // A blank item comes before the race numbers, so item 12 is race 12.
    EXPECT_EQ(g->cb_rno->count(), 13);
    EXPECT_EQ(g->cb_rno->itemText(12), "12");

    // nothing typed into a date is empty text; the horse name takes 19 bytes at most
    EXPECT_EQ(Tf_gui::date_text(g->me_sopdt), "");
    // Seven of eight digits come back as typed: an unfinished date is neither padded nor dropped.
    QTest::keyClicks(g->me_sopdt, "2024031");
    EXPECT_EQ(Tf_gui::date_text(g->me_sopdt), "2024031");
    // Each kana counts as two bytes, so nine of them make 18. The next ones would reach 20 and are
    // refused one by one, X fits as the 19th byte, and Y and Z are refused again.
    type_horse("テストホーステストホースXYZ");
    EXPECT_EQ(g->cb_hsnm->currentText().toStdString(), "テストホーステストX"); // 18 bytes, then one more fits

    // each showing starts empty
    table("RACEMST");
    reopen();
    EXPECT_EQ(g->cb_tbnm->currentIndex(), -1);
    EXPECT_EQ(g->cb_tbnm->count(), (int)want.size());
    EXPECT_EQ(g->cb_hsnm->currentText(), "");
    EXPECT_EQ(Tf_gui::date_text(g->me_sopdt), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Gui, StatementsForTheInputs)
{
    // the stored place would open the SQL window maximised; the query builder opens it as the form is
    settings_edit([](TSettings& s) {
        s.sql_width = 5000;
        s.sql_height = 5000;
    });
    // `course` is an index into the racecourse box, where 6 gives RCOURSECD '06', and `rows` is
    // what the fixture's data must yield. For 20240301 to 20240310 that is four of the five races,
    // as only 20240317 falls outside. The race number goes in unpadded: "1" does not match the
    // stored '01' and finds nothing.
    struct Case {
        const char* what;
        const char* table;
        const char* sop;
        const char* eop;
        int course;
        const char* rno;
        const char* horse;
        const char* stmt;
        int rows;
    } cases[] = {
        { "only a start date: that day", "RACEMST", "20240310", "", 0, "", "",
            "SELECT * FROM RACEMST WHERE OPDT='20240310'", 2 },
        { "only an end date", "RACEMST", "", "20240303", 0, "", "", "SELECT * FROM RACEMST WHERE OPDT<='20240303'", 2 },
        { "both dates", "RACEMST", "20240301", "20240310", 0, "", "",
            "SELECT * FROM RACEMST WHERE OPDT>='20240301' AND OPDT<='20240310'", 4 },
        { "racecourse and race number typed", "RACEMST", "20240310", "", 6, "11", "",
            "SELECT * FROM RACEMST WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='11'", 1 },
        { "race number as typed", "RACEMST", "", "", 0, "1", "", "SELECT * FROM RACEMST WHERE RNO='1'", 0 },
        { "a horse with an apostrophe, looked up by its whole name", "RACEDTL", "", "", 0, "", "O'Neil",
            "SELECT * FROM RACEDTL WHERE BLDNO='2019100001'", 1 },
        { "a horse and every other condition", "RACEDTL", "20240301", "20240331", 6, "11", "O'Neil",
            "SELECT * FROM RACEDTL WHERE BLDNO='2019100001' AND OPDT>='20240301' AND OPDT<='20240331' AND "
            "RCOURSECD='06' AND RNO='11'",
            1 },
    };
    Tf_sql* first = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before entered, so that a statement holds the conditions of its own
        // case alone; the table has to be chosen after this.
        reopen();
        table(c.table);
        QTest::keyClicks(g->me_sopdt, c.sop);
        QTest::keyClicks(g->me_eopdt, c.eop);
        g->cb_rcoursecd->setCurrentIndex(c.course);
        QTest::keyClicks(g->cb_rno->lineEdit(), c.rno);
        type_horse(c.horse);
        g->bbtn_ok->click();
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
        EXPECT_EQ(memo(), c.stmt);
        EXPECT_EQ(grid_rows(), c.rows);
        EXPECT_TRUE(g->isVisible()); // it stays open
        ASSERT_TRUE(f_sql);
        // The size tells something only when the window is created; later cases use the same
        // window again.
        if (!first) {
            first = f_sql;
            EXPECT_EQ(f_sql->size(), QSize(640, 480));
            EXPECT_FALSE(f_sql->isMaximized());
        }
        EXPECT_EQ(f_sql, first); // one window, its statement replaced
    }
    // each run is the newest history file
    EXPECT_EQ(settings_snapshot().history_cnt, (int)std::size(cases));
    // There are seven cases, so the last run is file 07 and holds the statement of cases[6], ended
    // by a carriage return and line feed.
    EXPECT_EQ(file_bytes("SQL/History/SQL07.SQL").toStdString(), std::string(cases[6].stmt) + "\r\n");
}

TEST_F(Gui, ChecksInOrder)
{
    // The form stops at the first check that fails: the table, then whether there is a condition
    // at all, then the horse's name, then the dates. The last case has both a shared name and the
    // unfinished date 2024, and the name must win.
    struct Case {
        const char* what;
        const char* table; // null: none chosen
        const char* sop;
        const char* horse;
        const char* box;
    } cases[] = {
        { "no table, even with a condition", nullptr, "20240310", "", no_table },
        { "a table and no condition", "RACEMST", "", "", no_cond },
        { "a part of a name is no name", "RACEDTL", "", "ホース", no_horse },
        { "an apostrophe that matches nobody", "RACEDTL", "", "O'Nei", no_horse },
        { "a name two horses share", "RACEDTL", "", "テストホース", two_horses },
        { "the name check comes before the dates", "RACEDTL", "2024", "テストホース", two_horses },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reopen();
        if (c.table)
            table(c.table);
        QTest::keyClicks(g->me_sopdt, c.sop);
        type_horse(c.horse);
        // Cleared just before the click, so the comparison below allows exactly one box, the one
        // raised by OK.
        boxes.clear();
        g->bbtn_ok->click();
        EXPECT_EQ(boxes, std::vector<std::string> { c.box });
        // The window is created by the first statement that runs, so a null pointer shows that the
        // form refused before that.
        EXPECT_EQ(f_sql, nullptr); // nothing ran
        EXPECT_TRUE(g->isVisible());
        EXPECT_EQ(g->cb_hsnm->currentText().toStdString(), c.horse); // entries kept
    }
}

TEST_F(Gui, HorsePickList)
{
    table("RACEDTL");
    // the drop-down button with nothing typed does nothing
    g->cb_hsnm->showPopup();
    EXPECT_FALSE(g->lb_hsnm->isVisible());

    type_horse("テストホース");
    g->cb_hsnm->showPopup();
    ASSERT_TRUE(g->lb_hsnm->isVisible());
    // The list hangs directly below the name box, as wide as the box and five times as high.
    EXPECT_EQ(g->lb_hsnm->geometry(),
        QRect(g->cb_hsnm->x(), g->cb_hsnm->geometry().bottom() + 1, g->cb_hsnm->width(), 5 * g->cb_hsnm->height()));
    std::vector<std::string> items = picks();
    // A blank item comes before the three horses whose names begin with the typed text.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], "");
    const std::string tail = std::string(30, ' ') + ":";
    // the two of the same name in either order, then the longer name
    std::vector<std::string> same = { items[1], items[2] };
    std::sort(same.begin(), same.end());
    // The name is filled up to 19 bytes so that the birth years line up: テストホース takes 12 and gets
    // seven spaces, テストホースＢ takes 14 and gets five.
    EXPECT_EQ(same,
        (std::vector<std::string> { "テストホース       [2018年生]" + tail + "2018100003",
            "テストホース       [2019年生]" + tail + "2019100002" }));
    EXPECT_EQ(items[3], "テストホースＢ     [2020年生]" + tail + "2020100004");

    // a pick sets the name and then the BLDNO, and searches by that horse
    click_pick(2);
    EXPECT_FALSE(g->lb_hsnm->isVisible());
    EXPECT_EQ(g->cb_hsnm->currentText().toStdString(), "テストホース");
    // The BLDNO is the last ten characters of the item. It is read from the list because either of
    // the two equal names may stand at this place, and the expected number of rows depends on
    // which one it is.
    const std::string picked = items[2].substr(items[2].size() - 10);
    EXPECT_EQ(g->e_bldno->text().toStdString(), picked);
    g->bbtn_ok->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(memo(), "SELECT * FROM RACEDTL WHERE BLDNO='" + picked + "'");
    EXPECT_EQ(grid_rows(), picked == "2019100002" ? 2 : 1);

    // editing the name after a pick drops the pick: the name is looked up again
    type_horse("Ｂ");
    EXPECT_EQ(g->e_bldno->text(), "");
    g->bbtn_ok->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(memo(), "SELECT * FROM RACEDTL WHERE BLDNO='2020100004'");
    // Back at the shared name the earlier pick must not return, so the search is refused as
    // ambiguous.
    g->cb_hsnm->setEditText("テストホース");
    g->bbtn_ok->click();
    EXPECT_EQ(boxes, std::vector<std::string> { two_horses });

    // the button toggles the list; a click on the form hides it; the empty item clears the horse
    g->cb_hsnm->showPopup();
    EXPECT_TRUE(g->lb_hsnm->isVisible());
    g->cb_hsnm->showPopup();
    EXPECT_FALSE(g->lb_hsnm->isVisible());
    g->cb_hsnm->showPopup();
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(4, 200));
    EXPECT_FALSE(g->lb_hsnm->isVisible());
    g->cb_hsnm->showPopup();
    click_pick(1);
    EXPECT_FALSE(g->e_bldno->text().isEmpty());
    g->cb_hsnm->showPopup();
    // The blank item empties both the name and the BLDNO, after which the button has nothing to
    // search for.
    click_pick(0);
    g->cb_hsnm->showPopup(); // empty name: nothing happens
    EXPECT_EQ(g->cb_hsnm->currentText(), "");
    EXPECT_EQ(g->e_bldno->text(), "");
    EXPECT_FALSE(g->lb_hsnm->isVisible());
}

TEST_F(Gui, ApostrophesInThePickListSearch)
{
    type_horse("O'N");
    g->cb_hsnm->showPopup();
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(picks(),
        (std::vector<std::string> {
            "", fix_len_str("O'Neil", 19) + "[2019年生]" + std::string(30, ' ') + ":2019100001" }));
    // The list is still open, so this call closes it and the next one opens it with the new text.
    g->cb_hsnm->showPopup();
    // Taken as part of the name, the apostrophes match no horse, and the list holds just its blank
    // item. Had they ended the text in the statement, the condition could have matched other
    // horses.
    g->cb_hsnm->setEditText("x' OR ''='");
    g->cb_hsnm->showPopup();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(picks(), std::vector<std::string> { "" });
}

TEST_F(Gui, TableNamesFromTbmngStayNames)
{
    // TBMNG is user data: a name that is not a plain identifier enters the statement quoted
    sql("INSERT INTO TBMNG (TBNO, TBNM, TBNMJ, TBSTATF) VALUES ('50-01', 'RACEMST WHERE 1=1 --', 'ｘ', '100')");
    // The form read its table list before the row was added, so it has to be shown again before
    // the new name can be chosen.
    reopen();
    table("RACEMST WHERE 1=1 --");
    QTest::keyClicks(g->me_sopdt, "20240310");
    g->bbtn_ok->click();
    // A plain name such as RACEMST goes in without quotes, as the other tests show; this one has
    // spaces and is quoted as a whole.
    EXPECT_EQ(memo(), "SELECT * FROM \"RACEMST WHERE 1=1 --\" WHERE OPDT='20240310'");
    ASSERT_EQ(boxes.size(), 1u); // the SQL window's error box: no such table
    EXPECT_EQ(boxes[0].rfind("SQL検索でエラーが発生しました。\n", 0), 0u);
    // 0 and not -1: the SQL window did open and holds the statement, although the query failed.
    EXPECT_EQ(grid_rows(), 0);
}

TEST_F(Gui, ListsShowTheirRowsAndNotTheirKeys)
{
    ASSERT_GT(g->cb_tbnm->count(), 10); // so the table list must scroll
    struct Case {
        const char* what;
        QComboBox* box;
        // The number of rows the open list should show at once. The table list has more and must
        // scroll, while the other two lists fit whole.
        int rows;
        bool keyed; // the items carry a key that must not show
    } cases[] = {
        { "tables", g->cb_tbnm, 10, true },
        { "racecourses", g->cb_rcoursecd, 11, true },
        { "race numbers", g->cb_rno, 13, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.box->showPopup();
        QAbstractItemView* v = c.box->view();
        ASSERT_TRUE(pump_until([&] { return v->isVisible(); }));
        const QRect port = v->viewport()->rect();
        // Counts the items that lie completely inside the viewport, so a row cut off at the edge
        // does not count as shown.
        int whole = 0;
        for (int i = 0; i < c.box->count(); ++i)
            if (port.contains(v->visualRect(c.box->model()->index(i, 0))))
                ++whole;
        EXPECT_EQ(whole, std::min(c.box->count(), c.rows));
        EXPECT_EQ(v->verticalScrollBar()->isVisible(), c.box->count() > c.rows);
        EXPECT_LT(v->window()->height(), 2 * c.rows * v->sizeHintForRow(1)) << "not the whole screen";
        c.box->hidePopup();
        if (c.keyed)
            for (int i = 0; i < c.box->count(); ++i) {
                EXPECT_FALSE(c.box->itemText(i).contains(':')) << c.box->itemText(i).toStdString();
                // Only an item that is blank altogether may show empty text; an item with a key
                // must show its name.
                EXPECT_EQ(c.box->itemText(i).isEmpty(), item(c.box, i).isEmpty());
            }
    }
}

TEST_F(Gui, DatesTypedAfterAClick)
{
    // a plain masked edit of the same size: where a click inside typed digits puts the cursor
    QLineEdit plain(g);
    plain.setGeometry(g->me_eopdt->geometry());
    plain.setInputMask(g->me_eopdt->inputMask());
    plain.setText("20240310");
    plain.show();
    // In the first four cases the click lands where no digit has been typed, and typing must go on
    // right behind the last one: "2024", a click and "0310" give 20240310. The last case clicks
    // among typed digits, where the cursor must stay at the place clicked.
    struct Case {
        const char* what;
        const char* before; // typed before the click
        int x_percent; // where the click lands
        const char* then;
        const char* date;
    } cases[] = {
        { "an empty field clicked in its middle", "", 50, "20240310", "20240310" },
        { "an empty field clicked at its end", "", 95, "20240310", "20240310" },
        { "a year clicked after it", "2024", 70, "0310", "20240310" },
        { "a year clicked just after it", "2024", 45, "0310", "20240310" },
        { "a click inside the digits overwrites there", "20240310", 22, "9", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reopen_active();
        QLineEdit* e = g->me_sopdt;
        QTest::keyClicks(e, c.before);
        // The click on the date field must be the one that gives it the focus, so the focus is
        // moved away first.
        QTest::mouseClick(g->cb_rno->lineEdit(), Qt::LeftButton); // the focus elsewhere first
        const QPoint at(e->width() * c.x_percent / 100, e->height() / 2);
        QTest::mouseClick(e, Qt::LeftButton, {}, at);
        ASSERT_EQ(QApplication::focusWidget(), e);
        // An empty date marks the case that compares the cursor with the plain field instead of
        // typing.
        if (*c.date) {
            QTest::keyClicks(QApplication::focusWidget(), c.then);
            EXPECT_EQ(Tf_gui::date_text(e), c.date);
        } else {
            QTest::mouseClick(&plain, Qt::LeftButton, {}, at);
            EXPECT_EQ(e->cursorPosition(), plain.cursorPosition()) << "placed as usual";
            EXPECT_LT(e->cursorPosition(), 8);
        }
    }

    // the focus given by a pick from the horse list: typing continues the year
    reopen_active();
    QTest::keyClicks(g->me_sopdt, "2024");
    // End puts the cursor behind the blank places of the mask. When the pick brings the focus
    // back, the cursor has to return to just after 2024, or "0310" would not complete the date.
    QTest::keyClick(g->me_sopdt, Qt::Key_End);
    type_horse("O'N");
    g->cb_hsnm->showPopup();
    click_pick(1);
    ASSERT_EQ(QApplication::focusWidget(), g->me_sopdt);
    QTest::keyClicks(QApplication::focusWidget(), "0310");
    EXPECT_EQ(Tf_gui::date_text(g->me_sopdt), "20240310");
}

TEST_F(Gui, CancelCloses)
{
    g->bbtn_cancel->click();
    EXPECT_FALSE(g->isVisible());
    // Cancel only hides the form, so the object and its global pointer stay valid until TearDown
    // deletes it.
    EXPECT_EQ(f_gui, g); // kept for the next showing
    EXPECT_EQ(f_sql, nullptr);
}

} // namespace
