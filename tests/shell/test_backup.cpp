/*
 * Exercises backup and restore from end to end: the numbered backup files, the two manual
 * commands, the scheduled run and the backup made at shutdown. The Backup fixture points the
 * settings at a temporary folder and a wrapped gbak. Its tests then compare what was left behind:
 * message texts in boxes, icon changes in tray, gbak starts in wrap->runs(), and the rows in the
 * database. Answers come from a queue and file choosers are lambdas, so no test waits for a
 * person. Settings, clock, run_stat and upd_thrd_f are shared by the whole program, so each test
 * has to put them back.
 */
#include "shell/backup.h"

#include "common/appdir.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/fbcursor.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/sqlexec.h"
#include "common/uibridge.h"
#include "shell/runstate.h"
#include "support/dmfixture.h"
#include "support/gbakwrap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

namespace {

// An unusual text, so that a plain substring search through arguments, logs and boxes cannot hit
// it by chance.
const std::string secret = "Bkup-Pw-90210";
const std::string tip_idle = app_title;
const std::string tip_bkup = std::string(app_title) + "[バックアップ中]";
const std::string tip_rest = std::string(app_title) + "[リストア中]";
// Box texts are compared as whole strings, so a change of wording in the program has to be made
// here too.
const char* const q_backup = "バックアップを開始します。\nよろしいですか？";
const char* const q_restore
    = "リストアを開始します。\n(※現在のデータベースの内容は、リストアするバックアップファイルの内容"
      "に置き換わります。)\nよろしいですか？";
const char* const busy_box
    = "ただいまバックアップまたはリストアの処理中です。\n処理が終了するまで、もうしばらくお待ちください。";

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

bool exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

// Puts the settings back as they were, whatever a test changed.
struct SettingsGuard {
    // Copied when the guard is constructed, so the guard has to exist before the first edit.
    TSettings saved = settings_snapshot();
    ~SettingsGuard()
    {
        // The whole struct is assigned, which covers fields added to TSettings later.
        settings_edit([this](TSettings& s) { s = saved; });
    }
};

// The notification icon as the runners set it, with the state of both connections at that moment.
struct TrayRec : UiSink {
    struct Entry {
        int img;
        std::string tip;
        bool main_open, dbstat_open;
        // Lets whole vectors of entries be compared with EXPECT_EQ, so a missing or extra icon
        // change fails as well.
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> seen;
    void sb_set_text(int, const std::string&) override { }
    void sb_set_prog(int) override { }
    void tray_icon_set(int img, const std::string& tip) override
    {
        // dm is tested first, so that a call made without a data module records both connections
        // as closed.
        seen.push_back({ img, tip, dm && dm->sc_main.connected(), dm && dm->sc_dbstat.connected() });
    }
};

class Backup : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does,
        // with tray and wrap null.
        if (real_gbak().empty())
            GTEST_SKIP() << "gbak is not installed";
        dir = tmp.path().toStdString();
        bk_dir = dir + "/Backup/";
        QDir().mkpath(QString::fromStdString(bk_dir));
        // Needs dir, because the wrapper's folder is made below it.
        use(GbakMode::pass);
        // The baseline the tests count from: three generations with none used yet, no backup at
        // exit, and a schedule of 03:00 on Monday and Friday. Automatic update is off because
        // cmd_restore refuses to work while it is on.
        settings_edit([this](TSettings& s) {
            s.fb_user = "SYSDBA";
            s.fb_pswd = secret;
            s.db_file = db_path;
            s.bkup_dir = bk_dir;
            s.bkup_num = 3;
            s.bkup_cnt = 0;
            s.bkup_option = "-G";
            s.bkup_quit_f = 0;
            s.bkup_prod_f = 1;
            s.bkup_tm = "0300";
            s.bkup_day = "MON,FRI,";
            s.auto_upd_f = 0;
        });
        // Answers are taken from the front of the queue. With the queue empty each box gets 1
        // (OK), so a test queues a value just where it wants something else, such as 2 for Cancel.
        set_msg_presenter([this](const std::string& t, MsgKind) {
            boxes.push_back(t);
            if (answers.empty())
                return 1;
            int a = answers.front();
            answers.pop_front();
            return a;
        });
        tray = std::make_shared<TrayRec>();
        set_ui_sink(tray);
        // In state 5 the commands are accepted; with 9 the restore returns without a box.
        run_stat = 5;
        upd_thrd_f = false;
        // Two rows are enough for change_rows() to delete one, alter the other and add a third.
        sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('1', 'A', 'first')");
        sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('2', 'B', 'second')");
    }
    void TearDown() override
    {
        // The sink reads dm, so it is taken out before the base class tears the data module down.
        // The settings come back later still, when the member guard is destroyed.
        set_ui_sink(nullptr);
        set_clock(nullptr);
        set_log_enabled(false);
        run_stat = 0;
        upd_thrd_f = false;
        DmFixture::TearDown();
    }

    // A stand-in engine folder of its own for each mode, so that runs() counts only this test's starts.
    void use(GbakMode mode)
    {
        wrap = std::make_unique<GbakWrap>(dir + "/engine" + std::to_string((int)mode), mode);
        // The program looks for gbak through this setting; without the edit it would go on
        // starting the previous wrapper.
        settings_edit([this](TSettings& s) { s.fb_inst_dir = wrap->inst_dir(); });
    }
    // Builds a file dialog that answers at once. It counts its calls and checks that it is offered
    // the configured backup folder. An empty file name plays the cancelled dialog. The name is
    // captured by value because the function outlives the argument.
    FileChooser gives(const std::string& file)
    {
        return [this, file](const std::string& d) {
            ++chooser_calls;
            EXPECT_EQ(d, bk_dir);
            return file;
        };
    }
    // The rows as the program's own connection reads them (so it must be open).
    std::vector<fb::Row> program_rows()
    {
        // The fixed order makes two readings comparable row by row after a restore has rebuilt the
        // table.
        dm->sq_main.open("SELECT CSVFLD2, CSVFLD1, CSVHDR FROM ITKBT ORDER BY CSVFLD2");
        auto r = dm->sq_main.rows();
        // The TBMNG count, read through a second query, goes in as the last row, so one comparison
        // covers both queries.
        dm->sq_dbstat1.open("SELECT COUNT(*) FROM TBMNG");
        r.push_back(dm->sq_dbstat1.rows().at(0));
        return r;
    }
    // Makes one change of each kind, so a restore that brought back just part of the data would
    // show. Rows 1 and 2 become row 2 with a new CSVHDR and a new row 3, and TBMNG loses its
    // lowest TBNO.
    void change_rows()
    {
        sql("DELETE FROM ITKBT WHERE CSVFLD2 = '1'");
        sql("UPDATE ITKBT SET CSVHDR = 'changed'");
        sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('3', 'C', 'third')");
        sql("DELETE FROM TBMNG WHERE TBNO <= (SELECT MIN(TBNO) FROM TBMNG)");
    }
    std::string make_backup(const std::string& name)
    {
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(backup_db(bk_dir + name), 0);
        // Boxes and icons of the preparation are dropped, but the gbak start stays in
        // wrap->runs(). A test that counts starts must take the size after this call.
        boxes.clear();
        tray->seen.clear();
        return bk_dir + name;
    }

    SettingsGuard guard; // made before SetUp changes anything
    std::string dir, bk_dir;
    std::unique_ptr<GbakWrap> wrap;
    std::shared_ptr<TrayRec> tray;
    std::deque<int> answers;
    int chooser_calls = 0;
};

TEST(BackupFiles, NextGenerationFile)
{
    // This test runs without the fixture, so it needs neither gbak nor a database, but it has to
    // guard the settings itself.
    SettingsGuard guard;
    struct Case {
        int num, cnt;
        const char* dir;
        const char* file;
        int new_cnt;
    } cases[] = {
        { 3, 0, "/b/", "/b/QMDB1.FBK", 1 }, { 3, 1, "/b/", "/b/QMDB2.FBK", 2 }, { 3, 2, "/b/", "/b/QMDB3.FBK", 3 },
        { 3, 3, "/b/", "/b/QMDB1.FBK", 1 }, { 3, 7, "/b/", "/b/QMDB1.FBK", 1 }, // NUM lowered below CNT
        { 0, 0, "/b/", "/b/QMDB1.FBK", 1 }, { 0, 5, "/b/", "/b/QMDB1.FBK", 1 }, { -2, 0, "/b/", "/b/QMDB1.FBK", 1 },
        { 1, 0, "/b/", "/b/QMDB1.FBK", 1 }, { 1, 1, "/b/", "/b/QMDB1.FBK", 1 },
        { 3, -5, "/b/", "/b/QMDB1.FBK", 1 }, // a hand-edited count below 1
        { 12, 9, "/b/", "/b/QMDB10.FBK", 10 }, // no leading zeros
        { 3, 1, "/b", "/b/QMDB2.FBK", 2 }, // a folder written without its separator
    };
    // The next number is the count plus one, and it falls back to 1 when that exceeds bkup_num or
    // is below 1. With num 3, count 2 gives QMDB3 and count 3 gives QMDB1 again. A num of 0 or
    // less acts like 1.
    for (const auto& c : cases) {
        // Set afresh for each case, since next_bkup_file() stores the new count itself.
        settings_edit([&](TSettings& s) {
            s.bkup_num = c.num;
            s.bkup_cnt = c.cnt;
            s.bkup_dir = c.dir;
            s.db_file = "/data/OTHER.FDB"; // the base name is QMDB whatever the database is called
        });
        EXPECT_EQ(next_bkup_file(), c.file) << c.num << "/" << c.cnt;
        EXPECT_EQ(settings_snapshot().bkup_cnt, c.new_cnt) << c.num << "/" << c.cnt;
    }
}

TEST_F(Backup, GbakOfTheEngineFolderElseOnThePath)
{
    // The configured folder is used if it holds a gbak. A folder without one and an empty setting
    // both lead to the gbak that real_gbak() finds.
    struct Case {
        std::string inst;
        std::string gbak;
    } cases[] = {
        { wrap->inst_dir(), wrap->path() },
        { dir + "/nothing/", real_gbak() },
        { "", real_gbak() },
    };
    for (const auto& c : cases) {
        settings_edit([&](TSettings& s) { s.fb_inst_dir = c.inst; });
        EXPECT_EQ(gbak_path(), c.gbak) << c.inst;
    }
}

TEST_F(Backup, ManualBackupAndRestoreRoundTrip)
{
    // Read before the backup, as the state that the restore must bring back.
    auto at_backup = program_rows();
    const std::string file = bk_dir + "manual.FBK";
    cmd_backup(gives(file));
    EXPECT_EQ(boxes, (std::vector<std::string> { q_backup, "バックアップは終了しました。" }));
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(settings_snapshot().bkup_cnt, 0); // the manual backup leaves the generations alone
    // Backup leaves both connections open throughout: image 6 while it works, then image 0.
    EXPECT_EQ(tray->seen, (std::vector<TrayRec::Entry> { { 6, tip_bkup, true, true }, { 0, tip_idle, true, true } }));

    change_rows();
    // Without this the last comparison could pass although the changes had never reached the
    // database.
    ASSERT_NE(program_rows(), at_backup);
    boxes.clear();
    tray->seen.clear();
    cmd_restore(gives(file));
    EXPECT_EQ(boxes, (std::vector<std::string> { q_restore, "リストアは終了しました。" }));
    // both connections closed while gbak ran, open again after
    EXPECT_EQ(
        tray->seen, (std::vector<TrayRec::Entry> { { 7, tip_rest, false, false }, { 0, tip_idle, false, false } }));
    // The idle icon is set before the connections are reopened, as the second entry above shows,
    // so their final state has to be checked separately.
    EXPECT_TRUE(dm->sc_main.connected());
    EXPECT_TRUE(dm->sc_dbstat.connected());
    EXPECT_EQ(program_rows(), at_backup);
    EXPECT_EQ(chooser_calls, 2);
}

TEST_F(Backup, RestoreWithOpenResultsEndsTheirCursorsFirst)
{
    // Made while HORSE is still empty, so a count of 0 later on can only come from the restored
    // file.
    const std::string file = make_backup("QMDB1.FBK");
    fill_horses(15000);
    // the grid holds a result still being read, and an export has a cursor of its own
    ASSERT_TRUE(open_cds_sql(dm->scds_sql, "SELECT * FROM HORSE ORDER BY BLDNO"));
    // Confirms that 15000 rows are more than the first fetch takes; a result read to its end would
    // not test the open cursor.
    ASSERT_TRUE(dm->scds_sql.can_fetch_more());
    bool emptied = false;
    dm->scds_sql.set_released_hook([&] { emptied = true; });
    // This cursor belongs to no dataset, so the restore can reach it only through the connection.
    fb::Cursor other(&dm->sc_main);
    other.open("SELECT * FROM HORSE");
    ASSERT_TRUE(other.active());

    cmd_restore(gives(file));
    EXPECT_EQ(boxes, (std::vector<std::string> { q_restore, "リストアは終了しました。" }));
    EXPECT_TRUE(emptied);
    EXPECT_FALSE(dm->scds_sql.active());
    EXPECT_EQ(dm->scds_sql.row_count(), 0u);
    EXPECT_FALSE(other.active());
    EXPECT_TRUE(dm->sc_main.connected());
    EXPECT_EQ(one("SELECT COUNT(*) FROM HORSE"), "0"); // the backup's rows
    // The hook refers to a local variable, so it must be gone before the test returns.
    dm->scds_sql.set_released_hook(nullptr);

    // a transaction the engine will not let go: the detach is refused and said, nothing restored
    fill_horses(10);
    // Started through the client library directly on the connection's handle, so ending the
    // program's own cursors does not end this transaction.
    ISC_STATUS_ARRAY st;
    isc_tr_handle tr = 0;
    isc_start_transaction(st, &tr, 1, dm->sc_main.handle(), 0, nullptr);
    // Element 1 of the status vector holds the error code, and 0 means success.
    ASSERT_EQ(st[1], 0);
    boxes.clear();
    cmd_restore(gives(file));
    // Rolled back before the first assertion, so that a failing ASSERT cannot leave it open and
    // block the teardown.
    isc_rollback_transaction(st, &tr);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], q_restore);
    // rfind with position 0 accepts a match at the very start only, so this compares the fixed
    // first line and leaves the rest of the message open.
    EXPECT_EQ(boxes[1].rfind("データベースの切断に失敗しました。\n", 0), 0u) << boxes[1];
    EXPECT_EQ(boxes[2], "リストアに失敗しました。");
    // The ten rows added after the first restore are still there, so the refused restore replaced
    // nothing.
    EXPECT_EQ(one("SELECT COUNT(*) FROM HORSE"), "10");
    EXPECT_TRUE(dm->sc_main.connected());
    EXPECT_TRUE(dm->sc_dbstat.connected());
}

TEST_F(Backup, CommandsStopWhenCancelledOrRefused)
{
    const std::string file = make_backup("QMDB1.FBK");
    auto before = program_rows();
    auto run_backup = [&] { cmd_backup(gives(bk_dir + "other.FBK")); };
    auto run_restore = [&] { cmd_restore(gives(file)); };
    // The expected chooser_calls show the order of the checks: automatic update, a running update
    // and quitting stop the restore before its dialog (0), while the question comes after the
    // dialog (1).
    struct Case {
        const char* what;
        std::function<void()> cmd;
        std::function<void()> prepare;
        std::deque<int> answers;
        std::vector<std::string> boxes;
        int chooser_calls;
    } cases[] = {
        { "backup dialog cancelled", nullptr, nullptr, {}, {}, 1 },
        { "backup not confirmed", run_backup, nullptr, { 2 }, { q_backup }, 1 },
        { "restore dialog cancelled", nullptr, nullptr, {}, {}, 1 },
        { "restore not confirmed", run_restore, nullptr, { 2 }, { q_restore }, 1 },
        { "restore with automatic update on", run_restore,
            [] { settings_edit([](TSettings& s) { s.auto_upd_f = 1; }); }, {},
            { "データベースは自動で更新するように設定されています。\nリストアをはじめる前に、データベースを自動で更新し"
              "ないよう"
              "環境設定を行ってください。\n設定後は、このアプリケーションを一度終了させてください。" },
            0 },
        { "restore while an update runs", run_restore, [] { upd_thrd_f = true; }, {},
            { "ただいまデータベース更新処理中です。\n更新処理が終了するまで、もうしばらくお待ちください。" }, 0 },
        { "restore while quitting", run_restore, [] { run_stat = 9; }, {}, {}, 0 },
    };
    // An empty name from the chooser stands for a cancelled dialog. It must end the command
    // without a question.
    cases[0].cmd = [&] { cmd_backup(gives("")); };
    cases[2].cmd = [&] { cmd_restore(gives("")); };
    // make_backup() has already started gbak, so the cases compare with this number instead of
    // zero.
    size_t runs = wrap->runs().size();
    for (auto& c : cases) {
        boxes.clear();
        chooser_calls = 0;
        answers = c.answers;
        // Back to a state that permits everything, because the previous case may have changed any
        // of these three.
        settings_edit([](TSettings& s) { s.auto_upd_f = 0; });
        upd_thrd_f = false;
        run_stat = 5;
        if (c.prepare)
            c.prepare();
        c.cmd();
        EXPECT_EQ(boxes, c.boxes) << c.what;
        EXPECT_EQ(chooser_calls, c.chooser_calls) << c.what;
        EXPECT_EQ(wrap->runs().size(), runs) << c.what; // gbak never started
        EXPECT_TRUE(dm->sc_main.connected() && dm->sc_dbstat.connected()) << c.what;
    }
    upd_thrd_f = false;
    run_stat = 5;
    EXPECT_FALSE(exists(bk_dir + "other.FBK"));
    EXPECT_EQ(program_rows(), before);
    EXPECT_TRUE(tray->seen.empty());
}

TEST_F(Backup, FailedRestoreCommandKeepsTheDatabaseAndReopens)
{
    const std::string good = make_backup("QMDB1.FBK");
    const std::string cut = bk_dir + "cut.FBK";
    {
        // The inner block closes the file, and so flushes it, before gbak reads it.
        QFile f(QString::fromStdString(cut));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Relies on the good backup being longer than 20000 bytes; a shorter one would be copied
        // whole and restore without an error.
        f.write(QByteArray::fromStdString(read_file(good).substr(0, 20000)));
    }
    // Makes the live rows differ from the backup, so that unchanged rows afterwards prove the
    // database was kept and not restored.
    change_rows();
    auto before = program_rows();
    cmd_restore(gives(cut));
    // A failure gives two boxes: the first carries the error code 1, the second closes the
    // command.
    EXPECT_EQ(boxes,
        (std::vector<std::string> {
            q_restore, "リストアに失敗しました。(エラーコード:1)", "リストアに失敗しました。" }));
    EXPECT_TRUE(dm->sc_main.connected());
    EXPECT_TRUE(dm->sc_dbstat.connected());
    EXPECT_EQ(program_rows(), before);
}

// The main timer's run-state machine (reading PROD_F itself) with this test's clock: one tick per
// second from start. The times are UTC only so that a week of ticks runs fast.
struct Timeline {
    QDateTime now;
    std::vector<QDateTime> backups;
    TRunState rs;
    explicit Timeline(QDateTime start)
        : now(start)
    {
        // The clock reads this object's now, so a Timeline has to stay where it was built, and its
        // destructor removes the clock again.
        set_clock([this] { return now; });
        // Stands in for the timer's own call of backup_test() and notes the clock each time a
        // backup was made. It is set before start(), so no tick can miss it.
        rs.hooks().backup_test = [this](int& n) {
            if (backup_test(n))
                backups.push_back(now);
        };
        rs.start();
    }
    ~Timeline() { set_clock(nullptr); }
    void run(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            // The tick comes before the step, so the start time itself is tested: run(300) from
            // 02:59:00 ticks from 02:59:00 to 03:03:59.
            rs.on_tick();
            now = now.addSecs(1);
        }
    }
};

QDateTime at(int y, int m, int d, int h, int n, int sec = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, n, sec), Qt::UTC);
}
const QDateTime sunday = at(2024, 6, 2, 0, 0);

TEST_F(Backup, ScheduleBacksUpOnceOnEachChosenDayAtTheChosenMinute)
{
    // The weekday checks below depend on this date being a Sunday (7 in Qt's numbering).
    ASSERT_EQ(sunday.date().dayOfWeek(), 7);
    Timeline t(sunday);
    // From Sunday 00:00:00 to Saturday 23:59:59, so each weekday comes exactly once.
    t.run(7 * 24 * 3600);
    // ASSERT, because the next lines index into the vector.
    ASSERT_EQ(t.backups.size(), 2u);
    EXPECT_EQ(t.backups[0].date().dayOfWeek(), 1);
    EXPECT_EQ(t.backups[1].date().dayOfWeek(), 5);
    for (const auto& b : t.backups)
        EXPECT_EQ(b.toString("HHmm"), "0300");
    EXPECT_EQ(settings_snapshot().bkup_cnt, 2);
    EXPECT_TRUE(exists(bk_dir + "QMDB1.FBK"));
    EXPECT_TRUE(exists(bk_dir + "QMDB2.FBK"));
    EXPECT_EQ(wrap->runs().size(), 2u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Backup, ScheduleNeverTwiceInAMinuteWhateverTheTickPhase)
{
    use(GbakMode::ok);
    // where in the minute the first test of the window falls
    for (int phase : { 0, 1, 29, 30, 31, 58, 59 }) {
        Timeline t(at(2024, 6, 3, 2, 59).addSecs(phase));
        // Five minutes cover the whole of 03:00 and some time after it for each phase: 59 runs
        // from 02:59:59 to 03:04:58. A second backup in the same minute would therefore be
        // counted.
        t.run(300);
        ASSERT_EQ(t.backups.size(), 1u) << phase;
        EXPECT_EQ(t.backups[0].toString("HHmm"), "0300") << phase;
    }
}

TEST_F(Backup, ScheduleWithoutTimeOrDayNeverBacksUp)
{
    struct Case {
        const char* tm;
        const char* day;
    } cases[] = { { "", "MON,FRI," }, { "0300", "" }, { "", "" } };
    for (const auto& c : cases) {
        settings_edit([&](TSettings& s) {
            s.bkup_tm = c.tm;
            s.bkup_day = c.day;
        });
        Timeline t(sunday);
        // A full week, so that no weekday could match the empty day list unnoticed.
        t.run(7 * 24 * 3600);
        EXPECT_TRUE(t.backups.empty()) << c.tm << "/" << c.day;
    }
    EXPECT_TRUE(wrap->runs().empty());
}

TEST_F(Backup, WhileABackupRunsTheUiWorksAndNothingElseStarts)
{
    use(GbakMode::slow);
    set_clock([] { return at(2024, 6, 3, 3, 0, 10); }); // a scheduled minute
    bool fired = false;
    bool sched = true;
    int tick = 30, at_exit = 0;
    // Fires as soon as events are handled, which here can only happen inside cmd_backup() below.
    // If that call blocked without serving events, fired would stay false.
    QTimer::singleShot(0, [&] {
        fired = true;
        cmd_backup(gives(bk_dir + "second.FBK"));
        cmd_restore(gives(bk_dir + "second.FBK"));
        // The clock stands on a chosen day and minute, so the running backup is what makes this
        // return false.
        sched = backup_test(tick);
        at_exit = backup_at_exit();
    });
    cmd_backup(gives(bk_dir + "first.FBK"));
    EXPECT_TRUE(fired);
    EXPECT_FALSE(sched);
    // A refused test puts the counter back to 0, whereas a backup that was made leaves -30.
    EXPECT_EQ(tick, 0);
    EXPECT_EQ(at_exit, -1); // the shutdown asks again at its next tick
    // The two refused commands stop before they open their dialogs.
    EXPECT_EQ(chooser_calls, 1);
    EXPECT_EQ(boxes, (std::vector<std::string> { q_backup, busy_box, busy_box, "バックアップは終了しました。" }));
    EXPECT_EQ(wrap->runs().size(), 1u);
    EXPECT_EQ(settings_snapshot().bkup_cnt, 0);
    EXPECT_TRUE(dm->sc_main.connected());
}

TEST_F(Backup, BackupAtExitAndItsFailureReported)
{
    // With all three generations used the count wraps, so the exit backup writes QMDB1.FBK and
    // stores 1.
    settings_edit([](TSettings& s) {
        s.bkup_quit_f = 1;
        s.bkup_cnt = 3;
    });
    EXPECT_EQ(backup_at_exit(), 0);
    EXPECT_TRUE(exists(bk_dir + "QMDB1.FBK"));
    EXPECT_EQ(settings_snapshot().bkup_cnt, 1);
    EXPECT_TRUE(boxes.empty());

    // gbak failing (a file that is no database) is reported, not passed over, also at exit and
    // for the scheduled backup
    const std::string garbage = dir + "/garbage.fdb";
    {
        QFile f(QString::fromStdString(garbage));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(40000, 'x'));
    }
    settings_edit([&](TSettings& s) { s.db_file = garbage; });
    // Returns 0 even though gbak fails, so a failed backup does not hold up the shutdown as -1
    // would.
    EXPECT_EQ(backup_at_exit(), 0);
    set_clock([] { return at(2024, 6, 7, 3, 0, 40); }); // Friday
    int tick = 30;
    EXPECT_TRUE(backup_test(tick));
    // Sixty below the value passed in: at one count a second it takes a full minute to get back to
    // 30, and by then the scheduled minute is over.
    EXPECT_EQ(tick, -30);
    EXPECT_EQ(boxes,
        (std::vector<std::string> {
            "バックアップに失敗しました。(エラーコード:1)", "バックアップに失敗しました。(エラーコード:1)" }));
    // Both failed runs used up a generation (1 to 2, then 2 to 3), though they left no file
    // behind.
    EXPECT_EQ(settings_snapshot().bkup_cnt, 3);
    EXPECT_FALSE(exists(bk_dir + "QMDB2.FBK"));
    EXPECT_FALSE(exists(bk_dir + "QMDB3.FBK"));

    boxes.clear();
    // db_file still names the garbage file, so a backup attempted in spite of the setting would
    // show a box.
    settings_edit([](TSettings& s) { s.bkup_quit_f = 0; });
    EXPECT_EQ(backup_at_exit(), 0);
    EXPECT_EQ(settings_snapshot().bkup_cnt, 3);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Backup, PasswordNeitherOnTheCommandLineNorInTheLog)
{
    QDir().mkpath(QString::fromStdString(prog_dir() + "Log"));
    set_log_enabled(true);
    log_msg("probe"); // the log is written at all
    const std::string file = bk_dir + "pw.FBK";
    cmd_backup(gives(file));
    cmd_restore(gives(file));
    // This name does not exist, so the restore ends at its first gbak run.
    cmd_restore(gives(bk_dir + "none.FBK")); // a failing run too

    auto runs = wrap->runs();
    // One start for the backup, two for the good restore and one for the failed one, which never
    // gets to replace the database.
    ASSERT_EQ(runs.size(), 4u); // backup; copy and replace; the failing copy
    for (const auto& r : runs) {
        EXPECT_EQ(r.user, "SYSDBA");
        EXPECT_EQ(r.password, secret); // it travels in the environment
        for (const auto& a : r.argv)
            EXPECT_EQ(a.find(secret), std::string::npos) << a;
    }
    int logs = 0;
    QDirIterator it(QString::fromStdString(prog_dir() + "Log"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        std::string text = read_file(it.next().toStdString());
        ++logs;
        EXPECT_NE(text.find("probe"), std::string::npos);
        EXPECT_EQ(text.find(secret), std::string::npos);
    }
    // Exactly one file, which also proves that the loop above had something to search.
    EXPECT_EQ(logs, 1);
    for (const auto& b : boxes)
        EXPECT_EQ(b.find(secret), std::string::npos) << b;
}

} // namespace
