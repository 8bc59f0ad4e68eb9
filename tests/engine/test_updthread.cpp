/*
 * Starts the update thread with three scripted controls and checks whole runs from outside, by the
 * DBMNG marks, the imported rows, the journal, the panels, the boxes and the log. A run
 * initialises the controls, loads the marks, does a requested set-up, then the cycle's passes, and
 * writes the marks only if a pass completed. Tests interfere midway through run_stat or through a
 * sink hook that acts on a certain panel text. Settings, run_stat, upd_thrd_f and the marks are
 * shared with the thread, so most checks wait until upd_thrd_f has fallen.
 */
#include "common/helpers.h"
#include "engine_fixture.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <thread>

namespace {
const std::string ra_list = ":RACE:RA:,";
const std::string title = app_title;
// Hooks and checks compare these panel texts as a whole, so they must match the engine's wording
// to the letter. Otherwise a hook that waits for one never acts.
const std::string waiting = "データ待ち中...";
const std::string quit_wait = "自動終了待ち中（約1分）...この間に環境設定で設定を変更できます。";
}

TEST(ThreadWait, EndsSoonAfterAQuitRequest)
{
    // Both values count as a quit. The wait asked for is a whole day, so an end within five
    // seconds can only come from the change of run_stat.
    for (int state : { 9, 999 }) {
        run_stat = 5;
        auto fut = std::async(std::launch::async, [] { thrd_wait_ms(86400000); });
        // Gives the other thread time to enter the wait, so that the change is noticed from inside
        // it and not on entry.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        run_stat = state;
        bool ended = fut.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(ended) << state;
        // If the state goes unnoticed, 9 is set as a way out, because the future's destructor
        // would otherwise block for the rest of the day.
        if (!ended) {
            run_stat = 9;
            fut.wait();
        }
    }
    run_stat = 9;
    thrd_wait_ms(86400000); // returns at once
    run_stat = 1;
}

// Minutes are held to the range 1 to 1440: 0 and -3 give 60000 ms, 1441 gives 86400000 ms. The
// last case would be 120000000000000 ms, far beyond 32 bits, and must still come out as one day.
TEST(ThreadWait, IntervalIsHeldToOneMinuteToOneDay)
{
    struct Case {
        int minutes;
        long long ms;
    } cases[] = { { 0, 60000 }, { -3, 60000 }, { 1, 60000 }, { 30, 1800000 }, { 1440, 86400000 }, { 1441, 86400000 },
        { 2000000000, 86400000 } };
    for (const auto& c : cases)
        EXPECT_EQ(upd_intval_ms(c.minutes), c.ms) << c.minutes;
}

class UpdThread : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Only the normal and the real-time list are filled. The this-week and set-up lists stay
        // empty unless a test sets them, so a plain run makes a single JVOpen call.
        settings_edit([](TSettings& s) {
            s.nm_upd_dat = ra_list;
            s.rt_upd_dat = ":0B12:RA:,";
            s.chk_intval = 1;
        });
    }

    // These are plain pointers to controls that the fixture goes on owning, so the thread must
    // have ended before the test does.
    JVLinks links() { return { jvl1.get(), jvl2.get(), jvl3.get() }; }

    // Starts a thread and waits for it to end (a hang guard only).
    void run_thread()
    {
        // The wait relies on upd_thrd_f being up when start_update_thread returns; if it rose
        // later, the wait could pass before the thread had begun. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(start_update_thread(links()));
        ASSERT_TRUE(wait_until([] { return !upd_thrd_f; }, 60000)) << "the update thread did not end";
    }

    std::vector<std::string> race_rnos()
    {
        std::vector<std::string> out;
        for (const auto& r : rows("SELECT RNO FROM RACEMST ORDER BY RNO"))
            out.push_back(r[0]);
        return out;
    }
};

// With auto_upd_f unset the thread does one cycle and ends by itself. The first run moves the
// normal mark to 20240303093000, the newest file's time stamp, and the second asks from there.
TEST_F(UpdThread, OneCycleWhenAutomaticUpdateIsOffThenAgainWithNothingNew)
{
    stored_file("20240302093000", "a", { ra("01"), ra("02") });
    stored_file("20240303093000", "b", { ra("03") });
    run_thread();

    // The first start's row, the normal mark advanced to the last file, the others a week back.
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { "20240303093000", week_back, week_back }));
    EXPECT_EQ(one("SELECT DBSTATF FROM DBMNG"), "0");
    EXPECT_EQ(race_rnos(), (std::vector<std::string> { "01", "02", "03" }));
    auto p0 = sink->texts(0);
    EXPECT_EQ(p0.front(), "データベース更新スレッド開始");
    EXPECT_TRUE(sink->has_text(0, "JV-Link初期化"));
    EXPECT_TRUE(sink->has_text(0, "JV-Link初期化:OK!"));
    EXPECT_FALSE(sink->has_text(0, waiting)); // one cycle, no interval wait
    ASSERT_GE(p0.size(), 2u);
    EXPECT_EQ(p0[p0.size() - 2], "データベース更新スレッド終了");
    EXPECT_EQ(p0.back(), "");
    EXPECT_EQ(sink->icons().back(), std::make_pair(0, title));
    EXPECT_TRUE(boxes.empty());

    // Each control initialised once with the application id; the empty this-week list opens nothing.
    auto inits = journal_with("JVInit");
    ASSERT_EQ(inits.size(), 3u);
    for (const auto& l : inits)
        EXPECT_NE(l.find("sid=XR517306/XT482951/QMARK/" + exe_date_str() + " -> 0"), std::string::npos) << l;
    auto opens = journal_with("JVOpen");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_NE(opens[0].find("spec=RACE from=" + week_back + " opt=1 -> 0 read=2"), std::string::npos) << opens[0];
    EXPECT_EQ(log_lines(),
        (std::vector<std::string> { "--- 通常データ:2024/03/01～2024/03/03 ---", "レース詳細:2", "レース詳細:1" }));

    // Nothing new: the request starts from the stored mark, finds nothing and nothing moves.
    run_thread();
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { "20240303093000", week_back, week_back }));
    EXPECT_EQ(race_rnos().size(), 3u);
    opens = journal_with("JVOpen");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_NE(opens[1].find("from=20240303093000 opt=1 -> -1"), std::string::npos) << opens[1];
}

TEST_F(UpdThread, CycleWithoutACompletedPassWritesNoMark)
{
    stored_file("20240302093000", "a", { ra("01") });
    // With this list set as well, the cycle makes two requests, opt=2 and opt=1, and both fail at
    // the open, so neither yields a new mark.
    settings_edit([](TSettings& s) { s.tw_upd_dat = ra_list; });
    fault(*jvl2, [](TJVLink::Faults& f) { f.open_result = -99; });
    sql("INSERT INTO DBMNG VALUES ('1','0','0','20240301000000','20240302000000','20240303000000')");
    // Once the marks are loaded, another application moves them; a write of the marks would undo that.
    sink->set_hook([this, done = false](const RecordingSink::Event& e) mutable {
        if (!done && e.what == 't' && e.n == 0 && e.text == "データダウンロード中...") {
            done = true;
            sql("UPDATE DBMNG SET NMLSTUPDDTTM='20240305000000',TWLSTUPDDTTM='20240305000000',"
                "RTLSTUPDDTTM='20240305000000'");
        }
    });
    run_thread();
    // Had the thread written its marks, the values it loaded, such as 20240301000000, would be
    // back in the row.
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { "20240305000000", "20240305000000", "20240305000000" }));
    EXPECT_TRUE(sink->has_text(0, "データ取得要求に失敗しました。(エラーコード:-99)"));
    EXPECT_EQ(journal_with("opt=2 -> -99").size(), 1u);
    EXPECT_EQ(journal_with("opt=1 -> -99").size(), 1u);
    EXPECT_TRUE(race_rnos().empty());
}

TEST_F(UpdThread, FailingInitShowsTheSumAndRunsNoPass)
{
    stored_file("20240302093000", "a", { ra("01") });
    struct Case {
        // The box shows the sum of the three results: 0, -1 and 0 give -1, while -1, 0 and -1 give
        // -2. The number is therefore not the code of one control.
        int r1, r2, r3;
        std::string box;
    } cases[] = {
        { 0, -1, 0, "JV-Linkの初期化に失敗しました。(エラーコード:-1)" },
        { -1, 0, -1, "JV-Linkの初期化に失敗しました。(エラーコード:-2)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        boxes.clear();
        // Empties the journal, so that the three JVInit calls counted below belong to this case
        // alone.
        QFile::remove(QString::fromStdString(feed + "calls.log"));
        fault(*jvl1, [&](TJVLink::Faults& f) { f.init_result = c.r1; });
        fault(*jvl2, [&](TJVLink::Faults& f) { f.init_result = c.r2; });
        fault(*jvl3, [&](TJVLink::Faults& f) { f.init_result = c.r3; });
        // A set-up is requested to show that a failed initialisation leaves the request standing
        // for a later start.
        settings_edit([](TSettings& s) {
            s.setup_f = 1;
            s.su_upd_dat = ra_list;
            s.setup_from_dttm = "20240101000000";
        });
        run_thread();
        EXPECT_EQ(boxes, std::vector<std::string> { c.box });
        EXPECT_EQ(journal_with("JVInit").size(), 3u); // all three, even after a failure
        EXPECT_TRUE(journal_with("JVOpen").empty());
        EXPECT_EQ(one("SELECT COUNT(*) FROM DBMNG"), "0"); // not even the state row was read
        EXPECT_EQ(settings_snapshot().setup_f, 1);
        EXPECT_EQ(sink->texts(0).back(), "");
    }
}

TEST_F(UpdThread, QuitDuringALongDownloadEndsTheThreadAndItNeverStartsTwice)
{
    stored_file("20240302093000", "a", { ra("01") });
    // The file takes an hour, so the thread is still waiting for the download when the quit comes.
    fault(*jvl2, [](TJVLink::Faults& f) { f.download_ms_per_file = 3600000; });
    ASSERT_TRUE(start_update_thread(links()));
    ASSERT_TRUE(wait_until([&] { return sink->has_text(1, "通常データ"); }, 30000)); // waiting for the download
    EXPECT_FALSE(start_update_thread(links()));
    EXPECT_TRUE(upd_thrd_f);

    run_stat = 9;
    ASSERT_TRUE(wait_until([] { return !upd_thrd_f; }, 5000)) << "the thread did not notice the quit";
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { week_back, week_back, week_back }));
    EXPECT_TRUE(race_rnos().empty());
    // The controls share one journal, so the lines of jvl2 are picked out by instance number. The
    // trailing blank keeps inst=1 from matching inst=12.
    auto j = journal_with("inst=" + std::to_string(jvl2->instance_no()) + " ");
    ASSERT_FALSE(j.empty());
    EXPECT_NE(j.back().find("JVClose -> 0"), std::string::npos) << j.back();
    EXPECT_EQ(one("SELECT DBSTATF FROM DBMNG"), "0");

    // The flag was released: a later start works.
    run_stat = 5;
    fault(*jvl2, [](TJVLink::Faults& f) { f.download_ms_per_file = 0; });
    run_thread();
    EXPECT_EQ(race_rnos(), std::vector<std::string> { "01" });
}

TEST_F(UpdThread, WaitsTheIntervalUntilQuit)
{
    settings_edit([](TSettings& s) {
        s.auto_upd_f = 1;
        s.chk_intval = 1440;
    });
    ASSERT_TRUE(start_update_thread(links()));
    ASSERT_TRUE(wait_until([&] { return sink->has_text(0, waiting); }, 30000));
    // The state is polled because it may be written a moment after the panel text appears.
    EXPECT_TRUE(wait_until([&] { return one("SELECT DBSTATF FROM DBMNG") == "1"; }, 10000));
    EXPECT_EQ(sink->icons().back(), std::make_pair(2, title));
    run_stat = 9;
    ASSERT_TRUE(wait_until([] { return !upd_thrd_f; }, 5000)) << "the interval wait did not notice the quit";
    EXPECT_EQ(one("SELECT DBSTATF FROM DBMNG"), "0");
    EXPECT_EQ(sink->texts(0).back(), "");
}

TEST_F(UpdThread, AutomaticQuitAfterTheCycleUnlessSwitchedOffMeanwhile)
{
    set_thrd_wait_scale(0.01); // the minute's wait in 0.6 s
    struct Case {
        bool switch_off;
    } cases[] = { { false }, { true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switch_off ? "switched off" : "left on");
        run_stat = 5;
        settings_edit([](TSettings& s) {
            s.auto_upd_f = 1;
            s.upd_quit_f = 1;
            // Even at a hundredth, 1440 minutes last 864 s, longer than run_thread waits. A run
            // that gets as far as the interval wait thus ends only because the hook sets run_stat
            // to 9.
            s.chk_intval = 1440;
        });
        int cycles = 0;
        sink->set_hook([&cycles, c](const RecordingSink::Event& e) {
            if (e.what != 't' || e.n != 0)
                return;
            // Clearing upd_quit_f during the minute works only if the thread looks at the setting
            // again after the wait. It then goes on to the interval wait instead of quitting.
            if (e.text == quit_wait) {
                ++cycles;
                if (c.switch_off) // the settings dialog during the minute
                    settings_edit([](TSettings& s) { s.upd_quit_f = 0; });
            } else if (e.text == waiting) {
                run_stat = 9; // the user quits during the interval wait
            }
        });
        // The sink keeps the events of both cases, so only those from this index on are searched.
        auto before = sink->events().size();
        run_thread();
        // The hook refers to the local variable cycles and has to be taken off before that goes
        // out of scope.
        sink->set_hook(nullptr);
        auto ev = sink->events();
        bool waited = false;
        for (size_t i = before; i < ev.size(); ++i)
            waited |= ev[i].what == 't' && ev[i].text == waiting;
        EXPECT_EQ(cycles, 1);
        EXPECT_EQ(waited, c.switch_off);
        EXPECT_EQ(run_stat.load(), 9);
    }
}

// Option 3 finds the normal file n as well as the set-up file, hence read=2 and a header that ends
// on 2024/03/02. The normal pass then reads n once more, and the three rows show that its row was
// replaced, not doubled.
TEST_F(UpdThread, SetupPassUsesOptionThreeAndTheSetupListOnce)
{
    stored_file("20240201000000", "s", { ra("01", "20240201"), ra("02", "20240201") }, "RACE", "setup");
    stored_file("20240302093000", "n", { ra("03") });
    settings_edit([](TSettings& s) {
        s.setup_f = 1;
        s.setup_from_dttm = "20240101000000";
        s.su_upd_dat = ":RACE:RA:,:DIFN:UM:,";
    });
    run_thread();

    EXPECT_EQ(settings_snapshot().setup_f, 0);
    auto opens = journal_with("JVOpen");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_NE(opens[0].find("spec=RACEDIFN from=20240101000000 opt=3 -> 0 read=2"), std::string::npos) << opens[0];
    // The set-up's end is not kept: the cycle starts from the stored mark.
    EXPECT_NE(opens[1].find("spec=RACE from=" + week_back + " opt=1 -> 0 read=1"), std::string::npos) << opens[1];
    EXPECT_EQ(rows("SELECT OPDT||RNO FROM RACEMST ORDER BY 1"),
        (std::vector<std::vector<std::string>> { { "2024020101" }, { "2024020102" }, { "2024030203" } }));
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { "20240302093000", week_back, week_back }));
    EXPECT_EQ(log_lines().front(), "--- セットアップデータ:2024/01/01～2024/03/02 ---");
}

// The box joins a heading, the exception's message and its type name. The state, the icon and
// upd_thrd_f are put back in spite of the error, which is what allows another start.
TEST_F(UpdThread, AnErrorEndsTheThreadWithItsBox)
{
    sql("INSERT INTO DBMNG VALUES ('1','0','0','20240301000000','20240301000000','20240301000000')");
    sql("ALTER TABLE DBMNG DROP NMLSTUPDDTTM");
    run_thread();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0], "データベース更新スレッドでエラーが発生しました。\nDBMNG has no column NMLSTUPDDTTM\ndbmng_error");
    EXPECT_EQ(one("SELECT DBSTATF FROM DBMNG"), "0");
    EXPECT_EQ(sink->icons().back(), std::make_pair(0, title));
    EXPECT_NE(sink->texts(0).back(), ""); // the panels keep their texts after an error
    EXPECT_TRUE(start_update_thread(links())); // and the flag is free again
    ASSERT_TRUE(wait_until([] { return !upd_thrd_f; }, 60000));
}

namespace {

// The point at which the set-up is disturbed: by a quit during the download, at the open, while
// reading, or at the insert of a record.
enum class SetupFault { none, quit, open_error, read_error, bad_record };

struct SetupCase {
    const char* name;
    const char* from; // SETUP_FROM_DTTM as stored
    SetupFault fault;
    bool asked_again; // SETUP_F after the first thread
    int code; // the failure box's code, 0 for none
    bool rt_fails = false; // the real-time part's request of a day in the last week gets -52
};

// A failure withdraws the request just as success does; only the quit keeps it. In
// nothing_to_fetch the start lies a day after the only set-up file, 20240201000000, and finding no
// file counts as a normal end with code 0.
const SetupCase setup_cases[] = {
    { "nothing_to_fetch", "20240202000000", SetupFault::none, false, 0 },
    { "interrupted_by_quit", "20240101000000", SetupFault::quit, true, 0 },
    { "open_error", "20240101000000", SetupFault::open_error, false, -99 },
    { "read_error", "20240101000000", SetupFault::read_error, false, -51 },
    { "failing_record", "20240101000000", SetupFault::bad_record, false, -999 },
    // what the set-up dialog stores for a typed "2024"
    { "from_date_not_14_digits", "2024000000", SetupFault::none, false, -22 },
    { "realtime_request_fails", "20240101000000", SetupFault::none, false, -52, true },
    // one message, the stored part's code
    { "stored_and_realtime_fail", "20240101000000", SetupFault::open_error, false, -99, true },
};

// GoogleTest finds this function through the namespace of its argument, so it has to stand beside
// SetupCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SetupCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetupEnd : public UpdThread, public ::testing::WithParamInterface<SetupCase> { };

} // namespace

// The first thread runs with the fault, the second with the faults of the controls cleared.
// Whether the second sends another opt=3 request shows if the set-up was still asked for.
TEST_P(SetupEnd, OnlyAQuitLeavesItRequestedAndAFailureIsShownOnce)
{
    const SetupCase& c = GetParam();
    stored_file("20240201000000", "s", { ra("01", "20240201"), ra("02", "20240201") }, "RACE", "setup");
    settings_edit([&](TSettings& s) {
        s.setup_f = 1;
        s.setup_from_dttm = c.from;
        s.su_upd_dat = ra_list;
    });
    if (c.fault == SetupFault::open_error)
        fault(*jvl2, [](TJVLink::Faults& f) { f.open_result = -99; });
    if (c.fault == SetupFault::read_error)
        fault(*jvl2, [](TJVLink::Faults& f) { f.read_error_after = 1; });
    if (c.fault == SetupFault::bad_record) {
        sql("CREATE EXCEPTION E_TEST_FAIL 'refused'");
        sql("CREATE TRIGGER T_TEST_FAIL FOR RACEMST BEFORE INSERT AS BEGIN "
            "IF (NEW.RNO = '02') THEN EXCEPTION E_TEST_FAIL; END");
    }
    if (c.rt_fails) {
        // The row gives the real-time part a race day to ask for. The fault is keyed by spec,
        // blank and day, and it is set on jvl1, while the stored requests go through jvl2.
        sql("INSERT INTO RACEMST (OPDT,RCOURSECD,RNO) VALUES ('20240305','06','01')");
        fault(*jvl1, [](TJVLink::Faults& f) { f.rtopen_results["0B12 20240305"] = jvrc::download_failed; });
    }
    if (c.fault == SetupFault::quit) // the user quits while the set-up downloads
        sink->set_hook([](const RecordingSink::Event& e) {
            if (e.what == 't' && e.n == 1 && e.text == "セットアップデータ")
                run_stat = 9;
        });
    run_thread();
    sink->set_hook(nullptr);

    EXPECT_EQ(settings_snapshot().setup_f, c.asked_again ? 1 : 0);
    const std::string box = "データセットアップに失敗しました。(エラーコード:" + std::to_string(c.code) + ")";
    // At most one set-up box is expected. When both parts fail, it carries the stored part's -99,
    // and the -52 of the real-time part is not shown.
    std::vector<std::string> want_boxes;
    if (c.code != 0)
        want_boxes.push_back(box);
    if (c.fault == SetupFault::bad_record) { // the statement's own box comes first
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].rfind("SQL実行でエラーが発生しました。\n", 0), 0u) << boxes[0];
        // With the statement's own box taken out, the comparison below is the same for every case.
        boxes.erase(boxes.begin());
    }
    EXPECT_EQ(boxes, want_boxes);
    auto logged = log_lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), box), c.code != 0 ? 1 : 0);

    // The next thread start: the set-up again only when it was cut short.
    boxes.clear();
    run_stat = 5;
    // An empty open_result and a read_error_after of -1 mean no fault, so a second set-up request
    // would not fail for the old reason.
    fault(*jvl2, [](TJVLink::Faults& f) {
        f.open_result.reset();
        f.read_error_after = -1;
    });
    fault(*jvl1, [](TJVLink::Faults& f) { f.rtopen_results.clear(); });
    // The journal still holds the first thread's request, so the second is judged by the increase:
    // one after a quit, otherwise none.
    const size_t setups = journal_with("opt=3").size();
    run_thread();
    EXPECT_EQ(journal_with("opt=3").size(), setups + (c.asked_again ? 1 : 0));
    EXPECT_EQ(settings_snapshot().setup_f, 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    if (c.asked_again) {
        EXPECT_EQ(race_rnos(), (std::vector<std::string> { "01", "02" }));
    }
}

// GoogleTest needs unique names made of letters, digits and underscores, which restricts the name
// of any case added to the table.
INSTANTIATE_TEST_SUITE_P(Cases, SetupEnd, ::testing::ValuesIn(setup_cases),
    [](const ::testing::TestParamInfo<SetupCase>& i) { return std::string(i.param.name); });

TEST_F(UpdThread, ARowRemovedMidPassIsPutBackWithTheMarksHeld)
{
    // Marks older than a week: a reset to a week back would jump over data never read.
    sql("INSERT INTO DBMNG VALUES ('1','0','0','20240229000000','20240220000000','20240225000000')");
    stored_file("20240302093000", "a", { ra("01") });
    stored_file("20240303093000", "b", { ra("02") });
    // Another application deletes the row at the end of the normal pass's first file.
    sink->set_hook([this, done = false](const RecordingSink::Event& e) mutable {
        if (!done && e.what == 't' && e.n == 3 && e.text == "OK!") {
            done = true;
            sql("DELETE FROM DBMNG");
        }
    });
    run_thread();
    EXPECT_EQ(race_rnos(), (std::vector<std::string> { "01", "02" }));
    EXPECT_EQ(one("SELECT COUNT(*) FROM DBMNG"), "1");
    // Only the normal mark moves, from 20240229000000 to the time stamp of file b. The other two
    // come back from memory as they were.
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { "20240303093000", "20240220000000", "20240225000000" }));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UpdThread, ARowRemovedDuringASetupIsPutBackWithTheMarksItHeld)
{
    // Marks 30 days back: a reset to a week back would jump over data never read.
    const std::string m = "20240207100000";
    sql("INSERT INTO DBMNG VALUES ('1','0','0','" + m + "','" + m + "','" + m + "')");
    // Three files with one record each: the first end reads the row, the second finds it about to
    // vanish, and a third is still to come.
    for (const char* d : { "01", "02", "03" })
        stored_file(std::string("202402") + d + "000000", d, { ra(d, std::string("202402") + d) }, "RACE", "setup");
    settings_edit([](TSettings& s) {
        s.setup_f = 1;
        s.setup_from_dttm = "20240101000000";
        s.su_upd_dat = ra_list;
    });
    // Another application deletes the row after the set-up's first file end has read it.
    int ends = 0; // the hook runs as a copy: its count lives here
    sink->set_hook([this, &ends](const RecordingSink::Event& e) {
        // The increment stands last in the condition, so only matching texts are counted, and the
        // second one belongs to the file of 2 February.
        if (e.what == 't' && e.n == 3 && e.text == "OK!" && ++ends == 2)
            sql("DELETE FROM DBMNG");
    });
    run_thread();
    EXPECT_EQ(race_rnos(), (std::vector<std::string> { "01", "02", "03" }));
    EXPECT_EQ(one("SELECT COUNT(*) FROM DBMNG"), "1");
    // A set-up moves no mark of its own, so all three must be back at the value in m.
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { m, m, m }));
    EXPECT_TRUE(boxes.empty());
}

namespace {

// Where the refused commit falls: at the end of the last file, at the end of the first, or inside
// the first because a write by another thread commits the pending rows.
enum class Loss { last_file, file_end, other_thread };

struct LossCase {
    const char* name;
    Loss loss;
    bool setup; // else a normal pass
};

const LossCase loss_cases[] = {
    { "setup_last_commit", Loss::last_file, true },
    { "setup_file_end_commit", Loss::file_end, true },
    { "setup_commit_by_another_thread", Loss::other_thread, true },
    { "normal_last_commit", Loss::last_file, false },
    { "normal_file_end_commit", Loss::file_end, false },
    { "normal_commit_by_another_thread", Loss::other_thread, false },
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

class LostRows : public UpdThread, public ::testing::WithParamInterface<LossCase> { };

} // namespace

// Rows whose inserts succeeded are lost again when their commit is refused, so the pass has to
// count as failed. The marks stay a week back, and a set-up is withdrawn after reporting -999
// once.
TEST_P(LostRows, FailThePassAndASetupSaysSoOnce)
{
    const LossCase& c = GetParam();
    const std::string sub = c.setup ? "setup" : "stored";
    stored_file("20240302093000", "a", { ra("01"), ra("02") }, "RACE", sub);
    stored_file("20240303093000", "b", { ra("03"), ra("04") }, "RACE", sub);
    sql("INSERT INTO RACEMST (OPDT,RCOURSECD,RNO,DATMKDT,RNM) VALUES ('20240201','06','09','20240101','old')");
    // the engine refuses any commit that would store the race
    const std::string refused = c.loss == Loss::last_file ? "04" : "01";
    sql("CREATE EXCEPTION E_TEST_COMMIT 'commit refused'");
    sql("CREATE TRIGGER T_TEST_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (EXISTS (SELECT 1 FROM RACEMST WHERE RNO = '" + refused + "')) THEN EXCEPTION E_TEST_COMMIT; END");
    dm->close_connections(); // an attachment reads the database's triggers when it is made
    dm->open_connections();
    bool wrote = false, done = false;
    if (c.loss == Loss::other_thread) // a user's write before record 02 commits the batch first
        sink->set_hook([&wrote, &done](const RecordingSink::Event& e) {
            if (done || e.what != 't' || e.n != 3 || e.text != "1")
                return;
            done = true;
            // The write comes from a second thread, and the join holds the import until it is
            // done. The forced commit therefore falls between records 01 and 02.
            std::thread user([&] { wrote = exec_sql(dm->sq_sql, "UPDATE RACEMST SET RNM='user' WHERE RNO='09'"); });
            user.join();
        });
    if (c.setup)
        settings_edit([](TSettings& s) {
            s.setup_f = 1;
            s.setup_from_dttm = "20240101000000";
            s.su_upd_dat = ra_list;
        });
    run_thread();
    sink->set_hook(nullptr);

    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { week_back, week_back, week_back }));
    EXPECT_EQ(settings_snapshot().setup_f, 0);
    const std::string failed = "データセットアップに失敗しました。(エラーコード:-999)";
    const std::string commit_head = "SQL実行でエラーが発生しました。";
    // Counts the texts that begin with head, as the COMMIT box goes on with details that are not
    // compared.
    auto starting = [](const std::vector<std::string>& v, const std::string& head) {
        return std::count_if(v.begin(), v.end(), [&](const std::string& t) { return t.rfind(head, 0) == 0; });
    };
    EXPECT_EQ(starting(boxes, commit_head + "\nCOMMIT\n"), 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), failed), c.setup ? 1 : 0);
    EXPECT_EQ(boxes.size(), c.setup ? 2u : 1u);
    const auto logged = log_lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), failed), c.setup ? 1 : 0);
    // the COMMIT box of a commit another thread started is logged too (a line of its own for each line)
    EXPECT_EQ(std::count(logged.begin(), logged.end(), commit_head), c.loss == Loss::other_thread ? 1 : 0);
    // a count only for the file whose rows are stored
    std::vector<std::string> counts;
    std::copy_if(logged.begin(), logged.end(), std::back_inserter(counts),
        [](const std::string& l) { return l.rfind("レース詳細:", 0) == 0; });
    const bool first_stored = c.loss == Loss::last_file;
    EXPECT_EQ(counts, first_stored ? std::vector<std::string> { "レース詳細:2" } : std::vector<std::string> {});
    EXPECT_EQ(race_rnos(),
        first_stored ? (std::vector<std::string> { "01", "02", "09" }) : (std::vector<std::string> { "09" }));
    // The user's own update holds even though the batch that had to be committed before it was
    // refused.
    if (c.loss == Loss::other_thread) {
        EXPECT_TRUE(wrote);
        EXPECT_EQ(one("SELECT RNM FROM RACEMST WHERE RNO='09'"), "user");
    }

    // Asked for again with commits allowed: every row is stored.
    sql("DROP TRIGGER T_TEST_COMMIT");
    dm->close_connections();
    dm->open_connections();
    boxes.clear();
    // A normal pass repeats by itself because its mark did not move. The set-up flag was cleared
    // by the failure and must be set again, while its list and start date are still in the
    // settings.
    if (c.setup)
        settings_edit([](TSettings& s) { s.setup_f = 1; });
    run_thread();
    EXPECT_EQ(race_rnos(), (std::vector<std::string> { "01", "02", "03", "04", "09" }));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, LostRows, ::testing::ValuesIn(loss_cases),
    [](const ::testing::TestParamInfo<LossCase>& i) { return std::string(i.param.name); });
