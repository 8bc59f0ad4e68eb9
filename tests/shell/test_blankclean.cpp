/*
 * Tests the clean-up that removes trailing blanks from stored fields, using a real database. SetUp
 * fills a few tables with rows that each show one rule. The tests then run fld_space_clear(), or
 * clear_tbl_spaces() for one table, and compare the rows, the logged statements, the boxes and the
 * status bar texts. RecordingSink is also a trigger: through on_text a test can change run_stat or
 * upd_thrd_f at an exact point of the work. The clock is fixed, so the log's name and time stamps
 * are known beforehand.
 */
#include "common/appstate.h"
#include "common/clock.h"
#include "common/dm.h"
#include "common/log.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/uibridge.h"
#include "shell/blankclean.h"
#include "support/dmfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Table = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

// What the status bar was told, in order.
class RecordingSink : public UiSink {
public:
    void sb_set_text(int panel, const std::string& text) override
    {
        // Recorded before the callback runs, so the text that triggers a stop is itself in the
        // list.
        texts[panel].push_back(text);
        if (on_text)
            on_text(panel, text);
    }
    void sb_set_prog(int percent) override { progs.push_back(percent); }
    void tray_icon_set(int, const std::string&) override { }
    // Indexed by panel without a check, so it holds panels 0 to 3.
    Lines texts[4];
    std::vector<int> progs;
    // Called from within the clean-up's own status update, in the middle of its work.
    std::function<void(int, const std::string&)> on_text;
};

const char* const q_start
    = "データベースの不要なスペース（空白）をクリアします。\n対象となるデータはv2004.09.11以前のバージョンでダ"
      "ウンロードしたデータです。\nこの処理は1度だけ実行すればよく、何度も実行する必要はありません。\n現在"
      "のデータベースに格納されているデータ量によって長時間の処理になる可能性があります。\n処理を開始しても"
      "よろしいですか？";
const char* const m_auto
    = "データベースは自動で更新するように設定されています。\nこの機能を開始するには、環境設定で設定を変更してく"
      "ださい。";
const char* const m_busy = "ただいまデータベース更新処理中です。\n更新処理が終了するまで、もうしばらくお待ちください。";
const char* const m_nokey = "HORSEPRICEテーブルのキー数が取得できません。\nこのテーブルは処理されません。";

class BlankClean : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function; without this test the code
        // below would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        QDir().mkpath(tmp.path() + "/Log");
        set_clock([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 0, 0)); });
        set_log_enabled(false); // the clean-up logs whatever the switch says
        // Taken before the first edit, since TearDown writes it back whole.
        saved = settings_snapshot();
        settings_edit([](TSettings& s) { s.auto_upd_f = 0; });
        sink = std::make_shared<RecordingSink>();
        set_ui_sink(sink);
        // Only questions go to on_question; notices such as m_nokey get 1 whatever a test has set.
        set_msg_presenter([this](const std::string& t, MsgKind k) {
            boxes.push_back(t);
            if (on_question && k == MsgKind::Question)
                return on_question();
            return 1;
        });
        run_stat = 5;

        // The clean-up takes its tables from TBMNG, so the list is replaced by four known entries.
        // The three numbered 01 count for the progress bar, and the A0 entry is passed over.
        sql("DELETE FROM TBMNG");
        sql("INSERT INTO TBMNG VALUES ('01-01','JKY','騎手','110')");
        sql("INSERT INTO TBMNG VALUES ('01-02','HORSEPRICE','価格','110')"); // no key count
        sql("INSERT INTO TBMNG VALUES ('01-03','trnr','調教師','110')");
        sql("INSERT INTO TBMNG VALUES ('A0-01','RACEMST','not a data table','111')");
        // One field with trailing blanks, one made of full-width blanks alone and one clean field,
        // which must not turn up in the UPDATE.
        sql("INSERT INTO JKY (JKYCD, JKYNM, UNDEF1, JKYSNM) VALUES ('00123','ABC  ','　　','X')");
        sql("INSERT INTO JKY (JKYCD, JKYNM) VALUES ('0124 ','Y ')"); // a key stored with its blank
        sql("INSERT INTO JKY (JKYCD, JKYNM) VALUES ('','Z ')"); // an empty key
        sql("INSERT INTO JKY (JKYCD, JKYNM, JKYNMEN) VALUES ('00125','　全角　','Clean')");
        sql("INSERT INTO JKY (JKYCD, JKYNM, JKYNMKANA) VALUES ('00126','clean','ｸﾘｰﾝ')");
        sql("INSERT INTO HORSEPRICE (BLDNO, SPNSRCD, SOPDT, SPNSRNM) VALUES ('1','2','3','x ')");
        sql("INSERT INTO TRNR (TRNRCD, TRNRNM) VALUES ('01001','ウマ　')");
        sql("INSERT INTO RACEMST (OPDT, RCOURSECD, RNO, KAI) VALUES ('20240101','05','01','1 ')");
    }
    void TearDown() override
    {
        // Taken out first, so that the teardown cannot call a sink whose callback refers to a
        // finished test's locals.
        set_ui_sink(nullptr);
        set_clock(nullptr);
        settings_edit([this](TSettings& s) { s = saved; });
        run_stat = 1;
        upd_thrd_f = false;
        DmFixture::TearDown();
    }

    Lines log_lines() const
    {
        // Uses the same date as the fixed clock, because the date is part of the log file's name.
        QFile f(QString::fromStdString(log_file_path(tmp.path().toStdString() + "/", 2024, 3, 15)));
        Lines out;
        // No log file gives an empty list, so nothing logged and no log yet look the same to the
        // tests.
        if (!f.open(QIODevice::ReadOnly))
            return out;
        // Splitting at the line feed leaves the carriage return on each line, and the first test
        // checks for it.
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.isEmpty())
                out.push_back(l.toStdString());
        return out;
    }
    // The brackets make a blank at the end of a key visible. Rows are sorted by JKYNM, the cleaned
    // column, so the expected order is that of the trimmed names.
    Table jky() { return rows("SELECT '[' || JKYCD || ']', JKYNM, UNDEF1, JKYSNM FROM JKY ORDER BY JKYNM"); }
    // Every table the fixture touched, as text.
    Table all()
    {
        Table t = jky();
        // HORSEPRICE and RACEMST are read too, although no run may change them.
        for (const char* s : { "SELECT SPNSRNM FROM HORSEPRICE", "SELECT TRNRNM FROM TRNR", "SELECT KAI FROM RACEMST" })
            for (auto& r : rows(s))
                t.push_back(r);
        return t;
    }

    TSettings saved;
    std::shared_ptr<RecordingSink> sink;
    std::function<int()> on_question;
};

TEST_F(BlankClean, TrimsOldRowsAndLogsEachStatement)
{
    const Table before = all();
    on_question = [] { return 1; };
    fld_space_clear();

    EXPECT_EQ(jky(),
        (Table {
            { "[00123]", "ABC", "NULL", "X" }, // two full-width blanks are NULL
            { "[0124]", "Y", "NULL", "NULL" }, // found by the key with its blank
            { "[]", "Z ", "NULL", "NULL" }, // an empty key matches nothing
            { "[00126]", "clean", "NULL", "NULL" }, { "[00125]", "　全角", "NULL", "NULL" }, // blanks inside stay
        }));
    EXPECT_EQ(rows("SELECT SPNSRNM FROM HORSEPRICE"), (Table { { "x " } })) << "skipped: no key count";
    EXPECT_EQ(rows("SELECT TRNRNM FROM TRNR"), (Table { { "ウマ" } })); // named in lower case
    EXPECT_EQ(rows("SELECT KAI FROM RACEMST"), (Table { { "1 " } })) << "not a data table";

    Lines logged = log_lines();
    for (auto& l : logged) {
        EXPECT_EQ(l.substr(0, 20), "2024/03/15 10:00:00 ");
        EXPECT_EQ(l.back(), '\r');
        // Cuts the 20 characters of date and time in front and the carriage return behind, 21 in
        // all: a line of 60 characters leaves 39.
        l = l.substr(20, l.size() - 21);
    }
    // Sorted, so the test does not depend on the order in which the rows are updated.
    std::sort(logged.begin(), logged.end());
    // Each SET names just the fields that change. The row with the empty key gets WHERE
    // JKYCD=NULL, which is true for no row in SQL, so its statement is logged but 'Z ' keeps its
    // blank.
    EXPECT_EQ(logged,
        (Lines {
            "UPDATE JKY SET JKYCD='0124',JKYNM='Y' WHERE JKYCD='0124 '",
            "UPDATE JKY SET JKYNM='ABC',UNDEF1=NULL WHERE JKYCD='00123'",
            "UPDATE JKY SET JKYNM='Z' WHERE JKYCD=NULL",
            "UPDATE JKY SET JKYNM='　全角' WHERE JKYCD='00125'",
            "UPDATE TRNR SET TRNRNM='ウマ' WHERE TRNRCD='01001'",
        }));
    EXPECT_EQ(boxes, (Lines { q_start, m_nokey }));
    // Three data tables give 33, 66 and 100, then 0 empties the bar. The skipped HORSEPRICE counts
    // as one of the steps.
    EXPECT_EQ(sink->progs, (std::vector<int> { 0, 33, 66, 100, 0 }));
    EXPECT_EQ(sink->texts[0],
        (Lines { "データベース不要スペースクリア処理中...", "データベース不要スペースクリア処理は終了しました。" }));
    // Each table's text is followed by an empty one that clears the panel. The name appears as
    // TBMNG spells it, and the skipped table shows nothing.
    EXPECT_EQ(sink->texts[1], (Lines { "JKY(5件)", "", "trnr(1件)", "" }));
    EXPECT_EQ(sink->texts[3], (Lines { "1", "2", "3", "4", "5", "", "1", "" }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Run again: nothing is left to change but the row nobody can match.
    const Table after = all();
    boxes.clear();
    fld_space_clear();
    EXPECT_EQ(all(), after);
    Lines again = log_lines();
    // Five lines from the first run plus one. The log is appended to, so the new statement is the
    // last line.
    ASSERT_EQ(again.size(), logged.size() + 1);
    EXPECT_NE(again.back().find("UPDATE JKY SET JKYNM='Z' WHERE JKYCD=NULL"), std::string::npos);
    EXPECT_EQ(boxes, (Lines { q_start, m_nokey }));
    // Guards against a first run that changed nothing, which would make the second comparison
    // worthless.
    EXPECT_NE(before, after);
}

TEST_F(BlankClean, RefusedOrStoppedChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::function<int()> answer;
        Lines boxes;
    } cases[] = {
        { "automatic update on", [] { settings_edit([](TSettings& s) { s.auto_upd_f = 1; }); }, nullptr, { m_auto } },
        { "update running", [] { upd_thrd_f = true; }, nullptr, { m_busy } },
        { "auto before busy",
            [] {
                settings_edit([](TSettings& s) { s.auto_upd_f = 1; });
                upd_thrd_f = true;
            },
            nullptr, { m_auto } },
        { "cancelled", nullptr, [] { return 2; }, { q_start } },
        { "quit during the question", nullptr,
            [] {
                // The state changes while the box is open, before its OK is returned. The clean-up
                // therefore has to test run_stat and upd_thrd_f again after the question, not just
                // before it.
                run_stat = 9;
                return 1;
            },
            { q_start } },
        { "update started during the question", nullptr,
            [] {
                upd_thrd_f = true;
                return 1;
            },
            { q_start } },
        { "quit before", [] { run_stat = 9; }, nullptr, {} },
    };
    const Table before = all();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, because the previous one may have left a reason to refuse.
        settings_edit([](TSettings& s) { s.auto_upd_f = 0; });
        upd_thrd_f = false;
        run_stat = 5;
        boxes.clear();
        sink->progs.clear();
        if (c.setup)
            c.setup();
        // Cases without an answer of their own say OK, so that it is the state that stops them and
        // not the reply.
        on_question = c.answer ? c.answer : [] { return 1; };
        fld_space_clear();
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(all(), before);
        EXPECT_TRUE(log_lines().empty());
        EXPECT_TRUE(sink->progs.empty());
        // A start that was refused must not leave the clean-up marked as running.
        EXPECT_FALSE(fld_space_clear_running());
    }
}

// A quit (or an update pass that starts) while the clean-up handles events ends it before its next
// statement: the shutdown may already have closed the connection.
TEST_F(BlankClean, StopsWhenAQuitComesWhileItWorks)
{
    struct Case {
        const char* what;
        int panel;
        const char* at; // the status text at which it comes
        std::function<void()> stop;
        size_t most; // statements that may still run
    } cases[] = {
        { "quit before the table", 1, "JKY(5件)", [] { run_stat = 9; }, 0 },
        { "quit", 3, "1", [] { run_stat = 9; }, 1 }, // the row under way finishes
        { "shut down", 3, "1", [] { run_stat = 999; }, 1 },
        { "update pass", 3, "1", [] { upd_thrd_f = true; }, 1 },
    };
    // The TRNR row comes after JKY in the list and still has its blank, so it shows whether the
    // work went on to another table.
    const Table trnr = rows("SELECT TRNRNM FROM TRNR");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_stat = 5;
        upd_thrd_f = false;
        on_question = [] { return 1; };
        // Replaced in each round, since it refers to that round's case.
        sink->on_text = [&](int panel, const std::string& t) {
            if (panel == c.panel && t == c.at)
                c.stop();
        };
        // The log grows from case to case, so each case counts just the lines it added.
        const size_t before = log_lines().size();
        fld_space_clear();
        // An upper limit and not an exact number, because a row cleaned in an earlier case needs
        // no statement in a later one.
        EXPECT_LE(log_lines().size() - before, c.most);
        EXPECT_EQ(rows("SELECT TRNRNM FROM TRNR"), trnr) << "the next table is not touched";
    }
    // The sum of the limits: 0 + 1 + 1 + 1.
    EXPECT_LE(log_lines().size(), 3u);
}

TEST_F(BlankClean, RowsSpreadOverSeveralStepsAreAllTrimmed)
{
    // Two full steps and a shorter third, so both the change from step to step and the incomplete
    // last step are tested.
    const int total = (int)blank_clean_step * 2 + 500;
    fill_horses(total);
    // one row in 250, in every step, the last one near the end
    sql("UPDATE HORSE SET HSNM = HSNM || '  ' WHERE MOD(CAST(BLDNO AS INTEGER), 250) = 7");
    // A full-width blank on a row the first UPDATE did not touch, since 2499 leaves 249 when
    // divided by 250.
    sql("UPDATE HORSE SET HSNM = HSNM || '　' WHERE BLDNO = '" + std::string("0000002499") + "'");
    // Ten rows (7, 257 and so on up to 2257) and row 2499. These numbers are fixed, so a different
    // blank_clean_step needs other numbers here.
    ASSERT_EQ(one("SELECT COUNT(*) FROM HORSE WHERE HSNM LIKE '% ' OR HSNM LIKE '%　'"), "11");

    EXPECT_EQ(clear_tbl_spaces(dm->sq_cfg, dm->sq_wk, "HORSE", 1), 0);
    EXPECT_EQ(one("SELECT COUNT(*) FROM HORSE WHERE HSNM LIKE '% ' OR HSNM LIKE '%　'"), "0");
    EXPECT_EQ(one("SELECT HSNM FROM HORSE WHERE BLDNO = '0000002257'"), "H2257");
    EXPECT_EQ(one("SELECT HSNM FROM HORSE WHERE BLDNO = '0000002499'"), "H2499");
    EXPECT_EQ(one("SELECT COUNT(*) FROM HORSE"), std::to_string(total));
    // One statement for each row that had a blank; the clean rows cause none.
    EXPECT_EQ(log_lines().size(), 11u);
    const Lines& counts = sink->texts[3];
    // Also keeps size() - 2 below from wrapping round, as the size is unsigned.
    ASSERT_GE(counts.size(), 2u);
    // The last text is the empty one that clears the panel, so the final row count stands just
    // before it.
    EXPECT_EQ(counts[counts.size() - 2], std::to_string(total)) << "every row was read";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(BlankClean, OneTableByItself)
{
    // The function alone, with the data module's queries; a table whose rows are all clean.
    sql("DELETE FROM JKY WHERE JKYCD<>'00126'");
    EXPECT_EQ(clear_tbl_spaces(dm->sq_cfg, dm->sq_wk, "jky", 1), 0);
    EXPECT_TRUE(log_lines().empty());
    EXPECT_EQ(sink->texts[1], (Lines { "jky(1件)", "" }));
    sql("DELETE FROM JKY");
    EXPECT_EQ(clear_tbl_spaces(dm->sq_cfg, dm->sq_wk, "JKY", 1), 0);
    // The sink was not cleared, so the list starts with the two texts of the first call.
    EXPECT_EQ(sink->texts[1], (Lines { "jky(1件)", "", "JKY(0件)", "" }));
    EXPECT_EQ(sink->texts[3], (Lines { "1", "", "" })) << "no rows read from an empty table";
    EXPECT_TRUE(boxes.empty());
}

} // namespace
