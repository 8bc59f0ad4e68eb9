/*
 * Runs stored-data passes and the DBMNG state row against a test database and a scripted feed,
 * then compares what they leave behind. A pass test puts files in the feed, calls upd_stored_data
 * with a start mark and checks the RACEMST rows, the journal of JV calls, the log, the panels and
 * the boxes. The returned string is the next start mark: the last file's time stamp after a
 * complete read, empty when nothing was new or the pass was cut short. Tests that steer a pass
 * midway, through run_stat or DBMNG.STOPF, run it on a second thread.
 */
#include "engine/storedpass.h"
#include "engine_fixture.h"
#include "support/rowlock.h"

#include <future>

namespace {

// One list item is exactly ten characters: the four-letter data spec at offset 1, the two-letter
// record kind at offset 6, a colon and the closing comma. Without the comma it is nine long and
// does not count as an item.
const std::string ra_list = ":RACE:RA:,";
const std::string title = app_title;

// Builds keys in the form race_keys reads them, day, course 06 and race number joined: "04"
// becomes 202403020604.
std::vector<std::string> keys(std::initializer_list<const char*> rnos)
{
    std::vector<std::string> out;
    for (const char* r : rnos)
        out.push_back(std::string("2024030206") + r);
    return out;
}

} // namespace

// The data spec takes each spec once, in order of first appearance, and the dispatch spec is that
// of the last whole item. DIFN, RACE, DIFN therefore gives DIFNRACE with dispatch DIFN.
TEST(StoredRequest, SpecsAndDispatchSpecComeFromTheListByPosition)
{
    struct Case {
        std::string list, dataspec, dispatch;
    } cases[] = {
        { ":RACE:RA:,:RACE:SE:,:DIFN:UM:,", "RACEDIFN", "DIFN" },
        { ":RACE:RA:,", "RACE", "RACE" },
        { ":RACE:RA:", "", "" }, // shorter than one item
        { ":RACE:RA:,:DIFN:U", "RACE", "RACE" }, // a trailing partial item is ignored
        { ":DIFN:UM:,:RACE:RA:,:DIFN:KS:,", "DIFNRACE", "DIFN" },
        { "", "", "" },
    };
    for (const auto& c : cases) {
        StoredRequest r = stored_request(c.list);
        EXPECT_EQ(r.dataspec, c.dataspec) << c.list;
        EXPECT_EQ(r.dispatch_spec, c.dispatch) << c.list;
    }
    EXPECT_EQ(stored_pass_name(1), "通常データ");
    EXPECT_EQ(stored_pass_name(2), "今週データ");
    EXPECT_EQ(stored_pass_name(3), "セットアップデータ");
    EXPECT_EQ(stored_pass_name(4), "");
}

class StoredPass : public StoredFixture {
protected:
    void SetUp() override
    {
        StoredFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the next line would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(nml_lstupd_dttm, week_back);
    }

    // Three files of race records: 01-02, 03-05, 06.
    void three_files()
    {
        stored_file("20240302093000", "a", { ra("01"), ra("02") });
        stored_file("20240303093000", "b", { ra("03"), ra("04"), ra("05") });
        stored_file("20240304093000", "c", { ra("06") });
    }

    // Runs a pass on its own thread, as the update thread would, so the test can watch the database.
    std::future<std::string> pass_async(const std::string& list, const std::string& from)
    {
        // The arguments are captured by value because the pass can outlive the caller's strings.
        // The future from std::async blocks in its destructor until the pass ends, so a test must
        // give a waiting pass a way out, by run_stat or STOPF, before it returns.
        return std::async(std::launch::async, [this, list, from] { return upd_stored_data(*jvl2, list, from, 1); });
    }

    std::vector<std::string> race_keys()
    {
        std::vector<std::string> out;
        for (const auto& r : rows("SELECT OPDT||RCOURSECD||RNO FROM RACEMST ORDER BY 1"))
            out.push_back(r[0]);
        return out;
    }
    std::string dbstatf() { return one("SELECT DBSTATF FROM DBMNG"); }
    bool ends_closed() const
    {
        // An empty journal counts as not closed, and that check comes first because back() on an
        // empty vector is undefined.
        auto j = journal();
        return !j.empty() && j.back().find("JVClose -> 0") != std::string::npos;
    }
};

TEST_F(StoredPass, NormalPassImportsEveryFileAndReturnsTheLastTimeStamp)
{
    three_files();
    std::string r = upd_stored_data(*jvl2, ra_list, week_back, 1);

    EXPECT_EQ(r, "20240304093000");
    EXPECT_EQ(race_keys(), keys({ "01", "02", "03", "04", "05", "06" }));
    EXPECT_EQ(one("SELECT RNM FROM RACEMST WHERE RNO='04'"), "レース04");
    // The header carries the day of the start mark and that of the last file. One line for each
    // file follows with its record count, here 2, 3 and 1.
    EXPECT_EQ(log_lines(),
        (std::vector<std::string> {
            "--- 通常データ:2024/03/01～2024/03/04 ---", "レース詳細:2", "レース詳細:3", "レース詳細:1" }));
    auto prog = sink->progress();
    // Fatal, because size() - 2 would wrap to a huge index with fewer than two entries.
    ASSERT_GE(prog.size(), 2u);
    EXPECT_EQ(prog[prog.size() - 2], 100);
    EXPECT_EQ(prog.back(), 0);
    EXPECT_EQ(sink->texts(0).back(), "");
    EXPECT_EQ(sink->texts(1).back(), "");
    EXPECT_EQ(sink->texts(3).back(), "");
    EXPECT_TRUE(sink->has_text(1, "通常データ"));
    EXPECT_TRUE(sink->has_text(1, "レース詳細"));
    EXPECT_EQ(sink->icons(),
        (std::vector<std::pair<int, std::string>> {
            { 4, title + "[データダウンロード中]" }, { 5, title + "[データインポート中]" } }));
    EXPECT_EQ(dbstatf(), "3"); // the thread sets it when it goes on
    EXPECT_TRUE(QDir(QString::fromStdString(feed + "cache")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(journal_with("JVClose").size(), 1u);
    EXPECT_TRUE(boxes.empty());

    // Nothing newer: the request finds nothing, the mark stays and nothing is logged.
    size_t logged = log_lines().size();
    // r is the time stamp of file c, and a request finds only files later than its mark, so c is
    // not fetched twice. JVOpen answers -1, and even this request gets its JVClose.
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, r, 1), "");
    EXPECT_EQ(race_keys().size(), 6u);
    EXPECT_EQ(log_lines().size(), logged);
    auto opens = journal_with("JVOpen");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_NE(opens[1].find("from=20240304093000 opt=1 -> -1"), std::string::npos) << opens[1];
    EXPECT_EQ(journal_with("JVClose").size(), 2u);
}

// The feed is filled so that the empty result cannot come from a lack of data. Both conditions are
// checked before the first JVOpen and before any panel text.
TEST_F(StoredPass, EmptyListOrQuitMakesNoCall)
{
    three_files();
    EXPECT_EQ(upd_stored_data(*jvl2, "", week_back, 1), "");
    run_stat = 9;
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "");
    EXPECT_TRUE(journal_with("JVOpen").empty());
    EXPECT_TRUE(sink->events().empty());
}

// Both failures strike in file b just after record 03. Rows stored before the failure stay, 03 of
// the unfinished file included, but the empty result leaves the mark where it was. The next pass
// reads all three files again and replaces the stored rows, so the six keys appear once each.
TEST_F(StoredPass, FailureMidwayKeepsTheMarkAndTheNextPassFetchesTheSameFiles)
{
    struct Case {
        const char* name;
        std::function<void()> inject, clear;
        const char* panel; // panel of the failure message
        std::string message;
        std::vector<std::string> kept;
    } cases[] = {
        { "read error", [this] { fault(*jvl2, [](TJVLink::Faults& x) { x.read_error_after = 3; }); },
            [this] { fault(*jvl2, [](TJVLink::Faults& x) { x.read_error_after = -1; }); }, "0",
            "データ読み込みに失敗しました。(エラーコード:-51)", keys({ "01", "02", "03" }) },
        { "converter -999",
            [this] {
                sql("CREATE EXCEPTION E_TEST_FAIL 'refused'");
                sql("CREATE TRIGGER T_TEST_FAIL FOR RACEMST BEFORE INSERT AS BEGIN "
                    "IF (NEW.RNO = '04') THEN EXCEPTION E_TEST_FAIL; END");
            },
            [this] { sql("DROP TRIGGER T_TEST_FAIL"); }, "3", "Error!", keys({ "01", "02", "03" }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql("DELETE FROM RACEMST");
        // calls.log lies in the feed directory, so removing the directory empties the journal too,
        // and the JVOpen count below belongs to this case alone.
        QDir(QString::fromStdString(feed)).removeRecursively();
        QDir().mkpath(QString::fromStdString(feed));
        jvfeed_set_service_key(feed, "TESTKEY0123");
        three_files();
        c.inject();
        // The two lines expected on top of this count are the pass header and the record count of
        // file a.
        size_t logged = log_lines().size();

        EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "");
        EXPECT_EQ(race_keys(), c.kept);
        EXPECT_TRUE(sink->has_text(c.panel[0] - '0', c.message));
        // The failed file's line is not written.
        EXPECT_EQ(log_lines().size(), logged + 2);
        EXPECT_TRUE(ends_closed());

        c.clear();
        EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "20240304093000");
        EXPECT_EQ(race_keys(), keys({ "01", "02", "03", "04", "05", "06" }));
        auto opens = journal_with("JVOpen");
        ASSERT_EQ(opens.size(), 2u);
        // The same files from the same mark.
        EXPECT_EQ(opens[0].substr(0, opens[0].find(" dl=")), opens[1].substr(0, opens[1].find(" dl=")));
        EXPECT_NE(opens[1].find("from=" + week_back + " opt=1 -> 0 read=3"), std::string::npos) << opens[1];
    }
    // The converter's SQL error box (after its three attempts).
    EXPECT_EQ(boxes.size(), 1u);
}

// The list wants RA only, so file b with its two SE records is passed over as a whole by JVSkip.
// The pass still goes on to file c and returns c's time stamp.
TEST_F(StoredPass, UnwantedKindIsSkippedDeletedAndStillCountsAsFinished)
{
    stored_file("20240302093000", "a", { ra("01"), ra("02") });
    stored_file("20240302100000", "b",
        { build_record("SE", 555, '7', "20240301", {}), build_record("SE", 555, '7', "20240301", {}) });
    stored_file("20240303093000", "c", { ra("03") });

    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "20240303093000");
    EXPECT_EQ(race_keys(), keys({ "01", "02", "03" }));
    // No line for the skipped file.
    EXPECT_EQ(log_lines(),
        (std::vector<std::string> { "--- 通常データ:2024/03/01～2024/03/03 ---", "レース詳細:2", "レース詳細:1" }));
    auto j = journal();
    auto skip
        = std::find_if(j.begin(), j.end(), [](const std::string& l) { return l.find("JVSkip") != std::string::npos; });
    // The call right after the skip must be the deletion of the same file, which would otherwise
    // stay in the cache.
    ASSERT_NE(skip, j.end());
    EXPECT_NE((skip + 1)->find("JVFiledelete name=stored-RACE-20240302100000_b -> 0"), std::string::npos)
        << *(skip + 1);
    EXPECT_TRUE(QDir(QString::fromStdString(feed + "cache")).entryList(QDir::Files).isEmpty());
}

TEST_F(StoredPass, FailedRequestsEndWithTheirMessageAndNoWait)
{
    stored_file("20240302093000", "a", { ra("01") });
    struct Case {
        const char* name;
        std::function<void(TJVLink::Faults&)> f;
        // Only the close error has a result: by then every row is stored, so the pass returns the
        // file's time stamp and merely reports the failure.
        std::string message, result;
    } cases[] = {
        { "open error", [](TJVLink::Faults& x) { x.open_result = -99; },
            "データ取得要求に失敗しました。(エラーコード:-99)", "" },
        // A download that reports failure must not be waited for until the program quits.
        { "negative status", [](TJVLink::Faults& x) { x.status_result = -52; },
            "データ取得要求に失敗しました。(エラーコード:-52)", "" },
        { "close error", [](TJVLink::Faults& x) { x.close_result = -7; },
            "データ要求終了に失敗しました。(エラーコード:-7)", "20240302093000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(feed + "cache")).removeRecursively();
        TJVLink::Faults f;
        f.journal = true;
        c.f(f);
        jvl2->set_faults(f);
        auto fut = pass_async(ra_list, week_back);
        // A pass that still waits after 30 s is ended through run_stat before the test fails,
        // since the future's destructor would otherwise hang the test run.
        if (fut.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            run_stat = 9;
            fut.wait();
            FAIL() << "the pass did not end";
        }
        EXPECT_EQ(fut.get(), c.result);
        EXPECT_TRUE(sink->has_text(0, c.message));
        EXPECT_NE(journal().back().find("JVClose"), std::string::npos);
        sql("DELETE FROM RACEMST");
    }
}

// The exception reaches the caller of upd_stored_data, so the close has to happen while the stack
// unwinds. That the control can be opened again shows that the request is not still held.
TEST_F(StoredPass, ExceptionInsideThePassStillClosesTheRequest)
{
    stored_file("20240302093000", "a", { ra("01") });
    stored_file("20240303093000", "b", { ra("02") });
    sql("ALTER TABLE DBMNG DROP STOPF"); // the pause check at the first file end throws
    EXPECT_THROW(upd_stored_data(*jvl2, ra_list, week_back, 1), dbmng_error);
    EXPECT_TRUE(ends_closed());
    int rc = 0, dc = 0;
    std::string last;
    EXPECT_EQ(jvl2->JVOpen("RACE", week_back, 1, rc, dc, last), 0); // not left open
    jvl2->JVClose();
}

// STOPF is set before the start, so the end of file a already sees it. During the pause DBSTATF is
// 9 and the icon is 3. Once STOPF is 0 the same pass goes on with file b and returns its time
// stamp, so a pause costs no data.
TEST_F(StoredPass, StopfPausesAtTheNextFileEndAndClearingItResumes)
{
    stored_file("20240302093000", "a", { ra("01"), ra("02") });
    stored_file("20240303093000", "b", { ra("03") });
    sql("UPDATE DBMNG SET STOPF='1'");

    auto fut = pass_async(ra_list, week_back);
    ASSERT_TRUE(wait_until([&] { return dbstatf() == "9"; }, 30000));
    // Paused after the first file: the second is not read while STOPF is 1.
    EXPECT_EQ(race_keys(), keys({ "01", "02" }));
    EXPECT_EQ(sink->icons().back(), std::make_pair(3, title + "[停止中]"));

    sql("UPDATE DBMNG SET STOPF='0'"); // seen at the next read, within about 10 s
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(40)), std::future_status::ready);
    EXPECT_EQ(fut.get(), "20240303093000");
    EXPECT_EQ(race_keys(), keys({ "01", "02", "03" }));
    EXPECT_EQ(dbstatf(), "0");
    EXPECT_EQ(stop_f.load(), 0);
    auto ic = sink->icons();
    ASSERT_EQ(ic.size(), 4u);
    EXPECT_EQ(ic[3], std::make_pair(0, title));
}

TEST_F(StoredPass, QuitEndsThePauseAtOnceWithoutAnotherRead)
{
    stored_file("20240302093000", "a", { ra("01") });
    stored_file("20240303093000", "b", { ra("02") });
    sql("UPDATE DBMNG SET STOPF='1'");

    auto fut = pass_async(ra_list, week_back);
    ASSERT_TRUE(wait_until([&] { return dbstatf() == "9"; }, 30000));
    // Were STOPF read again, the pause would end by it and stop_f would be 2.
    sql("UPDATE DBMNG SET STOPF='2'");
    run_stat = 9;
    // Five seconds is less than the time between two reads of STOPF, so only the quit can end the
    // wait this soon. The result is empty although record 01 is stored: a pass cut short moves no
    // mark.
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(fut.get(), "");
    EXPECT_EQ(stop_f.load(), 1);
    EXPECT_EQ(race_keys(), keys({ "01" }));
    EXPECT_TRUE(ends_closed());
}

TEST_F(StoredPass, ARowLockedByAnotherApplicationEndsThePassWithoutMovingItsMark)
{
    stored_file("20240302093000", "a", { ra("01"), ra("02") });
    stored_file("20240303093000", "b", { ra("03") });
    // This older row gives the pass something to replace. The old row is deleted before the new
    // one is inserted, so the DELETE is the statement that meets the lock.
    sql("INSERT INTO RACEMST (OPDT,RCOURSECD,RNO,DATMKDT,RNM) VALUES ('20240302','06','02','20240201','old')");
    const auto marks = dbmng_marks();
    // Held through the three attempts' lock waits, released when their box shows: the record has
    // failed by then.
    auto lock = std::make_unique<RowLock>(db_path, "UPDATE RACEMST SET DATMKDT=DATMKDT WHERE RNO='02'");
    // This presenter has to record the text in boxes itself, as the checks below read it there.
    // Further boxes do no harm, because reset() on an empty pointer does nothing.
    set_msg_presenter([&](const std::string& t, MsgKind) {
        boxes.push_back(t);
        lock.reset();
        return 1;
    });
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].rfind("SQL実行でエラーが発生しました。\nDELETE FROM RACEMST", 0), 0u) << boxes[0];
    EXPECT_TRUE(sink->has_text(3, "Error!"));
    EXPECT_EQ(one("SELECT RNM FROM RACEMST WHERE RNO='02'"), "old");
    EXPECT_EQ(one("SELECT COUNT(*) FROM RACEMST WHERE RNO='03'"), "0"); // the pass ended there
    EXPECT_EQ(dbmng_marks(), marks);

    // The lock released, the next pass from the same mark stores the record.
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "20240303093000");
    EXPECT_EQ(race_keys(), keys({ "01", "02", "03" }));
    EXPECT_EQ(one("SELECT RNM FROM RACEMST WHERE RNO='02'"), "レース02");
}

// DBMNG is empty at the start of these tests, and each puts in the row it needs, whereas the
// StoredPass tests update a row that is already there.
class Dbmng : public EngineFixture { };

TEST_F(Dbmng, EmptyTableGetsTheFirstStartRowWhateverTheFlag)
{
    for (uint8_t flag : { 0, 1 }) {
        dbmng_row_held = false; // a run that has read no row yet
        sql("DELETE FROM DBMNG");
        // The variables get values that the new row does not hold, so one that chk_dbmng leaves
        // untouched would show.
        nml_lstupd_dttm = tw_lstupd_dttm = rt_lstupd_dttm = "x";
        stop_f = 5;
        chk_dbmng(flag);
        EXPECT_EQ(rows("SELECT RECNO,DBSTATF,STOPF,NMLSTUPDDTTM,TWLSTUPDDTTM,RTLSTUPDDTTM FROM DBMNG"),
            (std::vector<std::vector<std::string>> { { "1", "0", "0", week_back, week_back, week_back } }));
        EXPECT_EQ(nml_lstupd_dttm, week_back);
        EXPECT_EQ(tw_lstupd_dttm, week_back);
        EXPECT_EQ(rt_lstupd_dttm, week_back);
        EXPECT_EQ(stop_f.load(), 0);
    }
}

// Once a row has been read, the marks in memory outlive it and are written back unchanged, while
// DBSTATF and STOPF restart at 0. A NULL mark is held as an empty string and goes back as NULL.
TEST_F(Dbmng, ARowRemovedAfterItWasReadIsPutBackWithTheMarksHeld)
{
    sql("INSERT INTO DBMNG VALUES ('1','3','0','20240101000000','20240102000000',NULL)");
    chk_dbmng(0);
    for (uint8_t flag : { 1, 0 }) {
        sql("DELETE FROM DBMNG");
        stop_f = 5;
        chk_dbmng(flag);
        EXPECT_EQ(rows("SELECT RECNO,DBSTATF,STOPF,NMLSTUPDDTTM,TWLSTUPDDTTM,RTLSTUPDDTTM FROM DBMNG"),
            (std::vector<std::vector<std::string>> { { "1", "0", "0", "20240101000000", "20240102000000", "NULL" } }));
        EXPECT_EQ(nml_lstupd_dttm, "20240101000000");
        EXPECT_EQ(tw_lstupd_dttm, "20240102000000");
        EXPECT_EQ(rt_lstupd_dttm, "");
        EXPECT_EQ(stop_f.load(), 0);
    }
    // Read first with flag 1 (a set-up's file end), the marks are held all the same.
    dbmng_row_held = false;
    sql("DELETE FROM DBMNG");
    sql("INSERT INTO DBMNG VALUES ('1','0','0','20240101000000','20240102000000','20240103000000')");
    chk_dbmng(1);
    sql("DELETE FROM DBMNG");
    chk_dbmng(1);
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { "20240101000000", "20240102000000", "20240103000000" }));
}

TEST_F(Dbmng, FlagZeroReloadsTheMarksAndFlagOneReadsOnlyStopf)
{
    sql("INSERT INTO DBMNG VALUES ('1','0','0','20240101000000','20240102000000',NULL)");
    // The first call takes all marks in spite of flag 1, because no row has been read yet. From
    // then on flag 1 ignores changed marks in the row, and only flag 0 takes them over.
    nml_lstupd_dttm = tw_lstupd_dttm = rt_lstupd_dttm = "m";
    chk_dbmng(1); // the run's first read takes the marks
    EXPECT_EQ(nml_lstupd_dttm, "20240101000000");
    EXPECT_EQ(rt_lstupd_dttm, "");
    sql("UPDATE DBMNG SET NMLSTUPDDTTM='20240201000000',RTLSTUPDDTTM='20240203000000'");
    chk_dbmng(1);
    EXPECT_EQ(nml_lstupd_dttm, "20240101000000");
    EXPECT_EQ(rt_lstupd_dttm, "");
    chk_dbmng(0);
    EXPECT_EQ(nml_lstupd_dttm, "20240201000000");
    EXPECT_EQ(tw_lstupd_dttm, "20240102000000");
    EXPECT_EQ(rt_lstupd_dttm, "20240203000000");

    nml_lstupd_dttm = "20240105000000";
    tw_lstupd_dttm.clear();
    // All three marks are written from memory, an empty one as NULL. The real-time mark keeps
    // 20240203000000 only because the flag 0 call above had loaded it.
    upd_dbmng_lstupd();
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { "20240105000000", "NULL", "20240203000000" }));
    EXPECT_EQ(one("SELECT COUNT(*) FROM DBMNG"), "1");
}

// Text that is no number, an empty string and NULL count as 0, while '2' comes through as 2. The
// unchanged DBSTATF and the missing icon show that no pause was entered.
TEST_F(Dbmng, StopfOtherThanOneIsNoPause)
{
    sql("INSERT INTO DBMNG VALUES ('1','3','0','20240101000000','20240101000000','20240101000000')");
    struct Case {
        const char* value; // SQL literal
        int stop;
    } cases[] = { { "'x'", 0 }, { "''", 0 }, { "NULL", 0 }, { "'0'", 0 }, { "'2'", 2 }, { "'-'", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        sql(std::string("UPDATE DBMNG SET STOPF=") + c.value);
        stop_f = 7;
        chk_dbmng(1);
        EXPECT_EQ(stop_f.load(), c.stop);
    }
    EXPECT_EQ(one("SELECT DBSTATF FROM DBMNG"), "3");
    EXPECT_TRUE(sink->icons().empty());
    EXPECT_EQ(stopf_value("1"), 1);
    EXPECT_EQ(stopf_value("01"), 1);
    EXPECT_EQ(stopf_value(" 1"), 0);
}

// Taking the failed SELECT for an empty table would insert a first-start row and set the marks a
// week back. Instead the marks and stop_f keep their values.
TEST_F(Dbmng, FailedSelectIsNotAnEmptyTable)
{
    // A user without rights on DBMNG: every statement on it fails.
    dm->close_connections();
    dm->params.user = "NOBODY";
    dm->open_connections();
    nml_lstupd_dttm = "20240105000000";
    tw_lstupd_dttm = "20240106000000";
    rt_lstupd_dttm = "20240107000000";
    stop_f = 1;
    chk_dbmng(0);
    EXPECT_EQ(nml_lstupd_dttm, "20240105000000");
    EXPECT_EQ(tw_lstupd_dttm, "20240106000000");
    EXPECT_EQ(rt_lstupd_dttm, "20240107000000");
    EXPECT_EQ(stop_f.load(), 1);
    ASSERT_EQ(boxes.size(), 1u); // the SELECT's box, and no INSERT tried
    EXPECT_NE(boxes[0].find("SELECT * FROM DBMNG"), std::string::npos);
    EXPECT_EQ(one("SELECT COUNT(*) FROM DBMNG"), "0");
}

TEST_F(Dbmng, MissingColumnIsAnError)
{
    sql("INSERT INTO DBMNG VALUES ('1','0','0','20240101000000','20240101000000','20240101000000')");
    // This first read is needed: without it the flag 1 call below would be the first, would want
    // the dropped column and would throw too.
    chk_dbmng(0);
    sql("ALTER TABLE DBMNG DROP RTLSTUPDDTTM");
    EXPECT_NO_THROW(chk_dbmng(1)); // after the run's first read only STOPF is read
    EXPECT_THROW(chk_dbmng(0), dbmng_error);
}
