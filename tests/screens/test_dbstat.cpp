/*
 * Checks the window that counts the rows of the tables named in TBMNG, together with the two
 * functions that format a count and build the counting statement. The fixture replaces TBMNG with
 * its own rows, adds a little data and keeps the list it expects in `full`. The interrupting tests
 * call refresh_dbstat directly and depend on events being served while it runs: a zero-interval
 * timer watches the row count and, at a chosen row, aborts, restarts, closes the window or writes
 * from a second thread. The list and the captured message boxes then tell how far the refresh got.
 */
#include "common/appstate.h"
#include "common/dm.h"
#include "common/sqlexec.h"
#include "screens/dbstatwin.h"
#include "screens_fixture.h"
#include "support/uiwait.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLocale>
#include <QMdiArea>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using Table = std::vector<std::vector<std::string>>;

// Runs f at every pass of the event loop; the refresh lets one pass through after each table.
class EveryPass {
public:
    // The connection lives as long as t_, so f is no longer called once this object is gone.
    // Declare it after the variables that f captures by reference, so that it is destroyed before
    // them.
    explicit EveryPass(std::function<void()> f)
    {
        t_.setInterval(0);
        QObject::connect(&t_, &QTimer::timeout, std::move(f));
        t_.start();
    }

private:
    QTimer t_;
};

TEST(DbstatText, CountWithDigitGroupsInTenCharacters)
{
    // The default locale is shared by the whole process and the cases change it, so it is put back
    // after the loop. EXPECT_EQ does not leave the test on a failure, so the restoring line is
    // still reached.
    QLocale saved;
    // "1234567" becomes "1,234,567", which has nine characters and gets one leading space; "1,234"
    // has five and gets five.
    struct Case {
        QLocale loc;
        const char* cnt;
        const char* text;
    } cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), "1234567", " 1,234,567" },
        { QLocale::c(), "1234567", " 1,234,567" }, // grouped even where the locale leaves groups out
        { QLocale(QLocale::German, QLocale::Germany), "1234567", " 1.234.567" },
        { QLocale(QLocale::Japanese, QLocale::Japan), "1234", "     1,234" }, { QLocale::c(), "0", "         0" },
        { QLocale::c(), "", "         0" }, { QLocale::c(), "12a", "         0" }, // not a number
        { QLocale::c(), "12345678901", "12,345,678,901" }, // longer than ten stays whole
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.loc);
        EXPECT_EQ(dbstat_count_text(c.cnt).toStdString(), c.text) << c.cnt << " " << c.loc.name().toStdString();
    }
    QLocale::setDefault(saved);
}

TEST(DbstatText, StatementByFlags)
{
    // The second flag adds the newest DATMKDT and the third the OPDT range. A flag that is missing
    // or is not 1, such as the x in "1x1", adds nothing. The name is put in upper case and quoted,
    // and a quote inside it is doubled.
    struct Case {
        const char *tbnm, *flags, *sql;
    } cases[] = {
        { "RACEMST", "111",
            "SELECT COUNT(*) CNT,MAX(DATMKDT) MAX_DATMKDT,MIN(OPDT) MIN_OPDT,MAX(OPDT) MAX_OPDT FROM \"RACEMST\"" },
        { "HORSE", "110", "SELECT COUNT(*) CNT,MAX(DATMKDT) MAX_DATMKDT FROM \"HORSE\"" },
        { "TKBTDTL", "101", "SELECT COUNT(*) CNT,MIN(OPDT) MIN_OPDT,MAX(OPDT) MAX_OPDT FROM \"TKBTDTL\"" },
        { "ITKBT", "1", "SELECT COUNT(*) CNT FROM \"ITKBT\"" },
        { "itkbt", "1x1", "SELECT COUNT(*) CNT,MIN(OPDT) MIN_OPDT,MAX(OPDT) MAX_OPDT FROM \"ITKBT\"" },
        // an edited TBMNG row cannot smuggle SQL in with the name
        { "DBMNG WHERE 1=0", "1", "SELECT COUNT(*) CNT FROM \"DBMNG WHERE 1=0\"" },
        { "A\"B", "1", "SELECT COUNT(*) CNT FROM \"A\"\"B\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbstat_sql(c.tbnm, c.flags), c.sql);
}

class DbstatWin : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before the database is used.
        if (HasFatalFailure())
            return;
        saved_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        sql("DELETE FROM TBMNG");
        // Six of these nine rows reach the list. The flags "011", "2" and NULL do not begin with
        // 1, so their tables are left out, even HORSE, which does hold a row.
        const char* const rows[][4] = {
            { "01-01", "POSTTMCHNG", "発走時刻変更", "111" },
            { "01-02", "RACEMST", "レース詳細", "111" },
            { "02-01", "HORSEORIGIN", "馬名の由来", "110" },
            { "03-01", "JKY", "騎手", "100" },
            { "03-02", "HORSE", "競走馬", "011" },
            { "03-03", "TRNR", "調教師", "2" },
            { "03-04", "BRDR", "生産者", nullptr },
            { "04-01", "CDCONV", "コード変換", "111" }, // flagged for columns it lacks
            { "05-01", "DBMNG", "DB管理", "1" },
        };
        for (const auto& r : rows)
            sql(std::string("INSERT INTO TBMNG VALUES ('") + r[0] + "','" + r[1] + "','" + r[2] + "',"
                + (r[3] ? "'" + std::string(r[3]) + "'" : std::string("NULL")) + ")");
        // MAX passes over the NULL in the third row, so the newest DATMKDT is 20240308. The OPDT
        // range runs from 20240301 in the second row to 20240310 in the third.
        sql("INSERT INTO POSTTMCHNG (OPDT, RCOURSECD, RNO, DATMKDT) VALUES ('20240305','05','01','20240302')");
        sql("INSERT INTO POSTTMCHNG (OPDT, RCOURSECD, RNO, DATMKDT) VALUES ('20240301','05','02','20240308')");
        sql("INSERT INTO POSTTMCHNG (OPDT, RCOURSECD, RNO, DATMKDT) VALUES ('20240310','05','03',NULL)");
        sql("INSERT INTO HORSEORIGIN (BLDNO, DATMKDT) VALUES ('0000000001','20240101')");
        sql("INSERT INTO JKY (JKYCD) VALUES ('00001')");
        sql("INSERT INTO JKY (JKYCD) VALUES ('00002')");
        sql("INSERT INTO HORSE (BLDNO) VALUES ('0000000001')");
        sql("INSERT INTO DBMNG (RECNO) VALUES ('1')");
        w = new Tf_dbstat;
    }
    void TearDown() override
    {
        // The pointer is already null when a test has had the window freed, and deleting null does
        // nothing.
        delete w.data();
        // These globals outlive the window; StopsBeforeTheNextTable, for one, leaves run_stat at
        // 5.
        dbstat_abort_f = false;
        run_stat = 1;
        QLocale::setDefault(saved_locale);
        ScreenFixture::TearDown();
    }

    Table list() const
    {
        Table out;
        for (int r = 0; r < w->lv_dbstat->rowCount(); ++r) {
            std::vector<std::string> line;
            for (int c = 0; c < w->lv_dbstat->columnCount(); ++c) {
                QTableWidgetItem* it = w->lv_dbstat->item(r, c);
                line.push_back(it ? it->text().toStdString() : "<none>");
            }
            out.push_back(line);
        }
        return out;
    }
    int rows() const { return w->lv_dbstat->rowCount(); }

    // "－" stands where the flags ask for no date, while a lone "～" is a range that was queried and
    // came back without dates.
    const Table full = {
        { "01-01", "発走時刻変更(POSTTMCHNG)", "         3", "2024/03/08", "2024/03/01～2024/03/10" },
        { "01-02", "レース詳細(RACEMST)", "         0", "", "～" }, // no rows: NULL dates
        { "02-01", "馬名の由来(HORSEORIGIN)", "         1", "2024/01/01", "－" },
        { "03-01", "騎手(JKY)", "         2", "－", "－" }, // count only
        { "04-01", "コード変換(CDCONV)", "<none>", "<none>", "<none>" }, // its count failed
        { "05-01", "DB管理(DBMNG)", "         1", "－", "－" },
    };
    // Boxes are compared with this text by starts_with, so whatever follows it in the message is
    // left open.
    const std::string cdconv_error = "SQL検索でエラーが発生しました。\nSELECT COUNT(*) CNT,MAX(DATMKDT) MAX_DATMKDT,"
                                     "MIN(OPDT) MIN_OPDT,MAX(OPDT) MAX_OPDT FROM \"CDCONV\"\n";

    QPointer<Tf_dbstat> w;
    QLocale saved_locale;
};

bool starts_with(const std::string& s, const std::string& head)
{
    return s.compare(0, head.size(), head) == 0;
}

TEST_F(DbstatWin, WindowParts)
{
    EXPECT_EQ(f_dbstat, w.data());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("データベース状況"));
    EXPECT_EQ(w->size(), QSize(640, 480));
    QStringList hints;
    for (QAction* a : w->toolbar->actions())
        hints << (a->isSeparator() ? QString("|") : a->toolTip());
    EXPECT_EQ(
        hints, QStringList({ QString::fromUtf8("最新の情報に更新(F5)"), "|", QString::fromUtf8("状況表示中止") }));
    QStringList titles;
    std::vector<int> widths;
    for (int c = 0; c < w->lv_dbstat->columnCount(); ++c) {
        titles << w->lv_dbstat->horizontalHeaderItem(c)->text();
        widths.push_back(w->lv_dbstat->columnWidth(c));
    }
    EXPECT_EQ(titles.join("|"), QString::fromUtf8("テーブル番号|テーブル名|データ件数|最終更新日|データ期間"));
    EXPECT_EQ(widths, (std::vector<int> { 84, 200, 80, 80, 150 }));
    EXPECT_EQ(w->lv_dbstat->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(w->tm_dbstat.isActive());
    EXPECT_EQ(w->tm_dbstat.interval(), 1000);
    // Frees the window early to see the global pointer cleared; TearDown then finds w null.
    delete w.data();
    EXPECT_EQ(f_dbstat, nullptr);
}

TEST_F(DbstatWin, FillsAfterItAppearedAsTheFlagsSay)
{
    w->show();
    EXPECT_EQ(rows(), 0) << "nothing is queried before the window is drawn";
    // Showing the window only starts the timer, so the filling has to be waited for.
    EXPECT_TRUE(w->tm_dbstat.isActive());
    ASSERT_TRUE(pump_until([&] { return rows() == (int)full.size() && !w->tm_dbstat.isActive(); }));
    // A matching row count does not prove that the cells of the last row are filled, so the
    // contents are waited for as well.
    ASSERT_TRUE(pump_until([&] { return list() == full; }));
    EXPECT_EQ(list(), full);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(starts_with(boxes[0], cdconv_error)) << boxes[0];
    QTableWidgetItem* cnt = w->lv_dbstat->item(0, 2);
    EXPECT_TRUE(cnt->textAlignment() & Qt::AlignRight);
    EXPECT_TRUE(w->lv_dbstat->item(0, 4)->textAlignment() & Qt::AlignHCenter);

    // Shown again (restored, brought forward): no new refresh.
    w->hide();
    w->show();
    EXPECT_FALSE(w->tm_dbstat.isActive());
    EXPECT_EQ(list(), full);

    // F5 from the list refreshes at once and sees a change.
    sql("INSERT INTO JKY (JKYCD) VALUES ('00003')");
    boxes.clear();
    // The refresh runs inside the key click, so the list can be compared at once. CDCONV fails
    // again, which gives the one box counted after the clear.
    QTest::keyClick(w->lv_dbstat, Qt::Key_F5);
    Table now = full;
    now[3][2] = "         3";
    EXPECT_EQ(list(), now);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(DbstatWin, CountOfOverAMillionGrouped)
{
    // The view yields 127 * 9721 = 1,234,567 rows from only 9,848 inserted ones. Its flags "100"
    // ask for the count alone, as it has no date columns.
    sql("DELETE FROM TBMNG");
    sql("INSERT INTO TBMNG VALUES ('01-01','BIGVIEW','大','100')");
    sql("CREATE TABLE T127 (N INTEGER)");
    sql("CREATE TABLE T9721 (N INTEGER)");
    sql("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 127) DO BEGIN INSERT INTO T127 VALUES (:I); "
        "I = I + 1; END END");
    sql("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 9721) DO BEGIN INSERT INTO T9721 VALUES (:I); "
        "I = I + 1; END END");
    sql("CREATE VIEW BIGVIEW AS SELECT A.N FROM T127 A CROSS JOIN T9721 B"); // 1234567 rows
    w->refresh_dbstat();
    EXPECT_EQ(list(), (Table { { "01-01", "大(BIGVIEW)", " 1,234,567", "－", "－" } }));
    EXPECT_TRUE(boxes.empty());
}

// Something happens while the list has its second row: the refresh stops before the next table and
// never touches the list again.
TEST_F(DbstatWin, StopsBeforeTheNextTable)
{
    // Since the abort comes first, the next two cases also need a refresh to get as far as two
    // rows after an earlier abort.
    struct Case {
        const char* what;
        std::function<void(Tf_dbstat*)> act;
    } cases[] = {
        { "abort", [](Tf_dbstat* d) { d->tb_abort->trigger(); } },
        { "quit", [](Tf_dbstat*) { run_stat = 9; } },
        { "shut down", [](Tf_dbstat*) { run_stat = 999; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A 9 or 999 left by the case before would stop this refresh as well.
        run_stat = 5;
        boxes.clear();
        bool done = false;
        EveryPass hook([&] {
            // The list stays at two rows after the stop, so `done` keeps a later pass from acting
            // again.
            if (!done && rows() == 2) {
                done = true;
                c.act(w);
            }
        });
        w->refresh_dbstat();
        EXPECT_TRUE(done);
        EXPECT_EQ(list(), Table(full.begin(), full.begin() + 2)) << "the rows so far are kept";
        // CDCONV is the fifth row, so a refresh that had gone on to the end would have raised its
        // box.
        EXPECT_TRUE(boxes.empty()) << "no later query ran";
    }
    // F5 starts again from an empty list and fills it whole.
    run_stat = 5;
    QTest::keyClick(w->lv_dbstat, Qt::Key_F5);
    EXPECT_EQ(list(), full);
}

TEST_F(DbstatWin, RefreshDuringARefreshRestarts)
{
    int started = 0;
    EveryPass hook([&] {
        // At three rows CDCONV, the fifth, has not been queried yet. If the first refresh went on
        // after the restart, CDCONV would raise a second box. The counter limits the test to one
        // restart.
        if (started == 0 && rows() == 3) {
            ++started;
            w->tb_refresh->trigger();
        }
    });
    w->refresh_dbstat();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(list(), full) << "one list, filled by the later refresh alone";
    EXPECT_EQ(boxes.size(), 1u) << "the failing table was counted once";
}

TEST_F(DbstatWin, ClosingDuringARefreshEndsIt)
{
    QMdiArea area;
    area.resize(900, 700);
    area.addSubWindow(w);
    area.show();
    w->show();
    // Closing must store this geometry; the settings are compared with it at the end.
    w->setGeometry(10, 20, 300, 200);
    int inserted_after_close = 0;
    bool closed = false;
    // Watches the model, since the list cannot be asked for its rows once the window is freed.
    QObject::connect(w->lv_dbstat->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (closed)
            ++inserted_after_close;
    });
    EveryPass hook([&] {
        // rows() reads through w, so the pointer is tested first.
        if (!closed && w && rows() == 1) {
            closed = true;
            EXPECT_TRUE(w->close());
        }
    });
    w->refresh_dbstat(); // returns with the window already freed or about to be
    EXPECT_TRUE(closed);
    // Naming this event type carries out deletions still queued by deleteLater, without a return
    // to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << "freed on close";
    EXPECT_EQ(f_dbstat, nullptr);
    EXPECT_EQ(inserted_after_close, 0);
    EXPECT_TRUE(boxes.empty()) << "the failing table later in the list was never queried";
    TSettings s = settings_snapshot();
    EXPECT_EQ(QRect(s.dbstat_left, s.dbstat_top, s.dbstat_width, s.dbstat_height), QRect(10, 20, 300, 200));
}

// The lock is free between tables: a statement of the update thread issued while the list fills
// finishes at once, and the tables counted after it see its row.
TEST_F(DbstatWin, UpdateThreadWritesInBetween)
{
    bool asked = false;
    std::future_status st = std::future_status::deferred;
    std::thread writer;
    int ticks = 0;
    EveryPass hook([&] {
        ++ticks; // the user interface is served while the list fills
        if (!asked && rows() == 1) {
            asked = true;
            // The refresh is paused while this hook waits, so the write can finish only if the
            // lock is free at this point. The limit of 20 seconds turns a held lock into a failed
            // check instead of a hang.
            std::promise<bool> done;
            auto f = done.get_future();
            writer = std::thread([&, p = std::move(done)]() mutable {
                p.set_value(exec_sql(dm->sq_jvl1, "INSERT INTO HORSEORIGIN (BLDNO) VALUES ('0000000002')"));
            });
            st = f.wait_for(std::chrono::seconds(20));
            EXPECT_EQ(st, std::future_status::ready) << "the refresh held the lock between tables";
        }
    });
    w->refresh_dbstat();
    // A std::thread destroyed while joinable ends the program. Joining after the refresh lets a
    // writer that was kept waiting for the lock still finish.
    if (writer.joinable())
        writer.join();
    EXPECT_TRUE(asked);
    EXPECT_GE(ticks, (int)full.size());
    Table now = full;
    // The insert happens at one row, before HORSEORIGIN in the third is counted, so the count is 1
    // + 1 = 2. The new row has no DATMKDT, and the date stays as it was.
    now[2][2] = "         2";
    EXPECT_EQ(list(), now);
}

} // namespace
