// The real-time and before-post-time odds passes against the stand-in's real-time snapshots and a real
// database: what is requested, what is stored, when the day's announcements are cleared, and how the
// real-time mark moves.
#include "converters/convcore.h"
#include "converters/converters.h"
#include "engine/rtpass.h"
#include "engine/rtplan.h"
#include "engine_fixture.h"
#include "support/rowlock.h"

#include <QFile>

namespace {

using Fields = std::vector<std::pair<int, std::string>>;

// Heads the log of a pass that opened a request; a pass that opens nothing leaves the log empty.
const std::string rt_head = "--- リアルタイムデータ ---";
// A header of its own lets the log tell this pass from the real-time one.
const std::string bodds_head = "--- リアルタイムデータ（指定時間前オッズ） ---";

// The fields that name a race, at offsets counted from 0: day 11 to 18, course 19, meeting 21, day
// of meeting 23, race 25. They join up without gaps, and the meeting fields stay at 01 in these
// tests.
Fields at_race(const std::string& opdt, const std::string& cd, const std::string& rno)
{
    return { { 11, opdt }, { 19, cd }, { 21, "01" }, { 23, "01" }, { 25, rno } };
}

// A full record of the converter into table: key fields filled, then the given fields on top.
std::string rec(const char* table, const Fields& fields, char datf = '7')
{
    const ConvSpec* s = conv_spec(table);
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and an empty record returned.
    EXPECT_NE(s, nullptr) << table;
    if (!s)
        return std::string();
    Fields f;
    // Every key gets digits first, because a record with a blank key might not be stored; callers
    // then need to give only the fields they care about.
    for (const KeyField& k : s->keys)
        f.emplace_back(k.off, digits(k.len, k.off));
    // Added last so that the caller's values replace the defaults at the same offsets.
    f.insert(f.end(), fields.begin(), fields.end());
    return build_record(s->id, s->len, datf, "20240301", f);
}

// Course 06 and the made date are fixed, so two calls with the same day and race build the same
// record and lead to one row, not two.
std::string ra_of(const std::string& opdt, const std::string& rno)
{
    return rec("RACEMST", at_race(opdt, "06", rno));
}

std::string se_of(const std::string& opdt, const std::string& rno, int horse)
{
    Fields f = at_race(opdt, "06", rno);
    // The ten digits at offset 30 keep two horses of one race apart, so they become two rows.
    f.emplace_back(30, digits(10, horse));
    return rec("RACEDTL", f);
}

// Win and place odds of a race, announced at rls ("MMDDHHNN").
std::string o1_of(const std::string& race12, const std::string& rls, char datf = '1')
{
    // The twelve digits are day, course and race: "202403080601" splits into 20240308, 06 and 01.
    // That is also the key form of a race request, so one string serves for both the snapshot and
    // its record.
    Fields f = at_race(race12.substr(0, 8), race12.substr(8, 2), race12.substr(10, 2));
    f.emplace_back(27, rls);
    return rec("ODDSTFWK", f, datf);
}

std::string we_of(const std::string& opdt, const std::string& rls)
{
    // Weather belongs to a course, not a race, so the announcement time sits at 25, where race
    // records hold the race number.
    return rec("WEATHER", { { 11, opdt }, { 19, "06" }, { 21, "01" }, { 23, "01" }, { 25, rls }, { 33, "1" } });
}

// A record no converter serves.
const std::string bad_record = "XX" + std::string(60, ' ') + "\r\n";

// Base state of these tests: the clock stands at 2024-03-08 10:00:00 and the mark at noon the day
// before, so no day has been missed and today is still to be fetched. Tests that need a missed day
// move the mark to 20240306.
class RtPass : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(jvl1->JVInit("TEST"), 0);
        // Cuts the pass's waits to a twentieth; the order of requests does not depend on them.
        set_thrd_wait_scale(0.05);
        set_mark("20240307120000");
    }

    // The real-time mark as the cycle would have loaded it, in the row and in memory.
    void set_mark(const std::string& m)
    {
        // The row is replaced, not added to, so that DBMNG holds a single one.
        sql("DELETE FROM DBMNG");
        // No column list, so the values follow the table's column order, with the real-time mark
        // last. An empty mark is stored as NULL, the state before the first real-time fetch.
        sql("INSERT INTO DBMNG VALUES ('1','0','0','20240301000000','20240301000000',"
            + (m.empty() ? std::string("NULL") : "'" + m + "'") + ")");
        // Memory has to agree with the row: make_rt_keys() is handed the list alone, so the tests
        // that plan through it depend on state set here.
        rt_lstupd_dttm = m;
    }

    // Stored races steer the plan: their days and numbers become request keys, and the post time
    // (HHMM) decides whether a race has started or lies within the odds limit.
    void race(const std::string& opdt, const std::string& cd, const std::string& rno, const std::string& posttm)
    {
        sql("INSERT INTO RACEMST (OPDT,RCOURSECD,RNO,POSTTM) VALUES ('" + opdt + "','" + cd + "','" + rno + "','"
            + posttm + "')");
    }

    void snapshot(const std::string& spec, const std::string& key, const std::vector<std::string>& recs)
    {
        jvfeed_write_rt(feed, spec, key, recs);
    }

    // The real-time requests made, as "spec key -> result".
    std::vector<std::string> rt_opens()
    {
        std::vector<std::string> out;
        for (const auto& l : journal_with("JVRTOpen")) {
            size_t p = l.find("spec=");
            std::string s = l.substr(p + 5);
            // Replaces the five characters " key=" with one space, turning "0B12 key=20240308 ->
            // 0" into "0B12 20240308 -> 0".
            s.replace(s.find(" key="), 5, " ");
            out.push_back(s);
        }
        return out;
    }

    // Takes whatever may follow FROM, so a condition can be passed along with the table.
    int count(const std::string& select) { return std::stoi(one("SELECT COUNT(*) FROM " + select)); }
    bool cached(const std::string& name) { return QFile::exists(QString::fromStdString(feed + "cache/" + name)); }
};

} // namespace

TEST_F(RtPass, DayRequestStoresItsRecordsAndMovesTheMark)
{
    snapshot("0B12", "20240308",
        { ra_of("20240308", "01"), se_of("20240308", "01", 1), se_of("20240308", "01", 2), rec("RFD", at_race("20240308", "06", "01")) });
    // Each list entry has the form ":spec:identifier:,". The three entries share 0B12, so they
    // lead to one request, not three.
    std::string r = upd_rt_data(*jvl1, ":0B12:RA:,:0B12:SE:,:0B12:HR:,", "20240307120000", 0);

    EXPECT_EQ(r, "20240308100000"); // the day fetched and the time of the pass
    EXPECT_EQ(rt_opens(), std::vector<std::string> { "0B12 20240308 -> 0" });
    EXPECT_EQ(count("RACEMST"), 1);
    EXPECT_EQ(count("RACEDTL"), 2);
    EXPECT_EQ(count("RFD"), 1);
    // the kind of the file's last record, the count of all it stored
    EXPECT_EQ(log_lines(), (std::vector<std::string> { rt_head, "払戻:4(KEY=20240308)" }));
    EXPECT_FALSE(cached("rt-0B12-20240308")); // the finished file was deleted
    EXPECT_TRUE(sink->has_text(1, "リアルタイムデータ"));
    EXPECT_TRUE(sink->has_text(3, "OK!"));
    EXPECT_EQ(sink->icons().back().first, 5);
    // The last text in panel 0 is empty and the last progress is 0, so nothing of the pass stays
    // on display.
    EXPECT_EQ(sink->texts(0).back(), "");
    EXPECT_EQ(sink->progress().back(), 0);
    EXPECT_EQ(journal_with("JVClose").size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RtPass, RequestsFollowThePlanAndFinalOddsStopThem)
{
    race("20240308", "06", "01", "0930"); // already started
    race("20240308", "06", "02", "1100");
    race("20240309", "06", "01", "1000");
    // Marked today already, so no earlier day is in the plan, yet today's day requests are still
    // made.
    set_mark("20240308090000");
    snapshot("0B31", "202403080601", { o1_of("202403080601", "03080950", '4') }); // final odds
    snapshot("0B31", "202403080602", { o1_of("202403080602", "03080955") });
    const std::string list = ":0B12:RA:,:0B31:O1:,:0B14:WE:,";

    // every planned request is opened once, in the plan's order, with the key trimmed
    std::vector<std::string> planned;
    // The plan is taken from the planner and checked against a literal list first. A failure there
    // is the planner's; a failure further down is the pass's.
    for (const RtRequest& q : rt_requests(make_rt_keys(list)))
        planned.push_back(q.spec + " " + q.key);
    // Per day, the day requests come before the race requests. For the coming day 0B12 is not
    // asked for, but the weather and the odds are. The started race 01 is still included because
    // no final odds are stored for it yet.
    ASSERT_EQ(planned,
        (std::vector<std::string> { "0B12 20240308", "0B14 20240308", "0B31 202403080601", "0B31 202403080602",
            "0B14 20240309", "0B31 202403090601" }));
    // The two requests served carry race keys, which do not move the mark.
    EXPECT_EQ(upd_rt_data(*jvl1, list, rt_lstupd_dttm, 0), ""); // no day of the plan was served
    std::vector<std::string> expect;
    // Only today's two race keys have snapshots; the other four answer -1, no data, and the pass
    // goes on to the next.
    for (const auto& p : planned)
        expect.push_back(p + (p.find("0B31 2024030806") == 0 ? " -> 0" : " -> -1"));
    EXPECT_EQ(rt_opens(), expect);
    EXPECT_EQ(rows("SELECT RNO,DATF FROM ODDSTFWK ORDER BY RNO"),
        (std::vector<std::vector<std::string>> { { "01", "4" }, { "02", "1" } }));

    // the final row is stored now: the started race is asked no more, the coming one still is
    QFile::remove(QString::fromStdString(feed + "calls.log"));
    // The journal was removed first, so it now holds this second pass alone.
    upd_rt_data(*jvl1, list, rt_lstupd_dttm, 0);
    // The results are cut off, since what matters here is which requests are made.
    std::vector<std::string> again;
    for (const auto& l : rt_opens())
        again.push_back(l.substr(0, l.find(" ->")));
    EXPECT_EQ(again,
        (std::vector<std::string> { "0B12 20240308", "0B14 20240308", "0B31 202403080602", "0B14 20240309",
            "0B31 202403090601" }));
}

TEST_F(RtPass, UnlistedKindsArePassedOverAndTheFileIsReadOn)
{
    // An unlisted kind comes first and another stands between the two races, so stopping at either
    // would lose a race.
    snapshot("0B12", "20240308",
        { se_of("20240308", "01", 1), ra_of("20240308", "01"), rec("RFD", at_race("20240308", "06", "01")),
            ra_of("20240308", "02") });
    // The mark argument is empty here, and a served day still gives a new mark.
    EXPECT_EQ(upd_rt_data(*jvl1, ":0B12:RA:,", "", 0), "20240308100000");
    EXPECT_EQ(count("RACEMST"), 2);
    EXPECT_EQ(count("RACEDTL"), 0);
    EXPECT_EQ(count("RFD"), 0);
    // The log counts the two records stored, not the four read.
    EXPECT_EQ(log_lines(), (std::vector<std::string> { rt_head, "レース詳細:2(KEY=20240308)" }));
}

// Returning a mark here would count today as fetched although its file was read only in part, so
// the result must be empty even though the second request succeeds.
TEST_F(RtPass, AConverterFailureEndsOnlyThatRequestAndKeepsTheMark)
{
    set_mark("20240306120000");
    race("20240307", "06", "01", "1000"); // a missed day
    // The bad record stands in the middle: race 01 before it must be kept and race 02 after it
    // must not be read.
    snapshot("0B12", "20240308", { ra_of("20240308", "01"), bad_record, ra_of("20240308", "02") });
    snapshot("0B12", "20240307", { ra_of("20240307", "02") });
    // the list names the unserved kind, so it reaches the dispatcher and fails there
    EXPECT_EQ(upd_rt_data(*jvl1, ":0B12:RA:,:0B12:XX:,", rt_lstupd_dttm, 0), "");

    // Today comes before the missed day, so the failure hits the first request and the second
    // shows that the pass went on.
    EXPECT_EQ(rt_opens(), (std::vector<std::string> { "0B12 20240308 -> 0", "0B12 20240307 -> 0" }));
    // Three rows: the race set up by the test, the missed day's race 02 and today's race 01 from
    // before the failure.
    EXPECT_EQ(rows("SELECT OPDT||RNO FROM RACEMST ORDER BY 1"),
        (std::vector<std::vector<std::string>> { { "2024030701" }, { "2024030702" }, { "2024030801" } }));
    EXPECT_TRUE(sink->has_text(3, "Error!"));
    EXPECT_TRUE(cached("rt-0B12-20240308")); // the failed request's file is not deleted
    EXPECT_FALSE(cached("rt-0B12-20240307"));
    // the header again for the second request: no file end had been seen before it opened
    EXPECT_EQ(log_lines(), (std::vector<std::string> { rt_head, rt_head, "レース詳細:1(KEY=20240307)" }));
    // A failed request is closed too; otherwise there would be one close for two opens.
    EXPECT_EQ(journal_with("JVClose").size(), 2u);
}

TEST_F(RtPass, AFailedRequestKeepsTheMarkSoItsDayIsAskedForAgain)
{
    set_mark("20240306120000");
    race("20240307", "06", "01", "1000"); // a missed day
    snapshot("0B12", "20240307", { ra_of("20240307", "02") });
    snapshot("0B12", "20240308", { ra_of("20240308", "01") });
    const std::string list = ":0B12:RA:,";
    // The fault is tied to one spec and key, so today's request still succeeds and the missed
    // day's fails with -52.
    fault(*jvl1, [](TJVLink::Faults& f) { f.rtopen_results["0B12 20240307"] = jvrc::download_failed; });

    // Today was stored, but a mark of 20240308 would put 20240307 behind it and drop that day from
    // later plans. So one failed request holds the mark for the whole pass.
    EXPECT_EQ(upd_rt_data(*jvl1, list, rt_lstupd_dttm, 0), "");
    EXPECT_EQ(rt_opens(), (std::vector<std::string> { "0B12 20240308 -> 0", "0B12 20240307 -> -52" }));
    EXPECT_TRUE(sink->has_text(0, "データ取得要求に失敗しました。(エラーコード:-52)"));
    EXPECT_EQ(rows("SELECT OPDT||RNO FROM RACEMST ORDER BY 1"),
        (std::vector<std::vector<std::string>> { { "2024030701" }, { "2024030801" } }));

    // The mark stayed, so the next cycle's plan asks for the failed day again, and gets it.
    std::vector<std::string> planned;
    for (const RtRequest& q : rt_requests(make_rt_keys(list)))
        planned.push_back(q.spec + " " + q.key);
    EXPECT_EQ(planned, (std::vector<std::string> { "0B12 20240308", "0B12 20240307" }));
    // With the fault gone, both days are served and the mark moves to the later one at last.
    fault(*jvl1, [](TJVLink::Faults& f) { f.rtopen_results.clear(); });
    EXPECT_EQ(upd_rt_data(*jvl1, list, rt_lstupd_dttm, 0), "20240308100000");
    // Today's race was fetched twice and is still a single row, so asking again does no harm.
    EXPECT_EQ(rows("SELECT OPDT||RNO FROM RACEMST ORDER BY 1"),
        (std::vector<std::vector<std::string>> { { "2024030701" }, { "2024030702" }, { "2024030801" } }));
}

namespace {

enum class Fault { none, read_error, open_error, close_error };

// One situation and the mark that the pass must return for it. An empty result means that the mark
// stays where it is.
struct MarkCase {
    const char* name;
    const char* mark;
    const char* list;
    std::vector<std::string> snapshots; // "spec key" served with a record of that spec
    Fault fault;
    const char* expect;
    const char* panel0; // a message shown in panel 0, or nullptr
};

// The mark moves to the latest day served under a day key, if that day is after the mark's own and
// not after today, with the clock's time added. From 20240306120000, data for 20240307 gives
// 20240307100000. Data for 20240308 under a mark of 20240308090000 gives nothing, and neither does
// a race key alone nor a coming day.
const MarkCase mark_cases[] = {
    { "day_of_today", "20240307120000", ":0B12:RA:,", { "0B12 20240308" }, Fault::none, "20240308100000", nullptr },
    { "empty_mark", "", ":0B12:RA:,", { "0B12 20240308" }, Fault::none, "20240308100000", nullptr },
    { "race_key_of_today_stays_at_today", "20240307120000", ":0B12:RA:,:0B31:O1:,",
        { "0B12 20240308", "0B31 202403080611" }, Fault::none, "20240308100000", nullptr },
    { "race_key_alone", "20240307120000", ":0B31:O1:,", { "0B31 202403080611" }, Fault::none, "", nullptr },
    { "already_today", "20240308090000", ":0B12:RA:,:0B31:O1:,", { "0B12 20240308", "0B31 202403080611" },
        Fault::none, "", nullptr },
    { "missed_day", "20240306120000", ":0B12:RA:,", { "0B12 20240307" }, Fault::none, "20240307100000", nullptr },
    // no data (-1) for the missed day is no failure
    { "missed_day_without_data", "20240306120000", ":0B12:RA:,", { "0B12 20240308" }, Fault::none, "20240308100000",
        nullptr },
    { "coming_day", "20240307120000", ":0B14:WE:,", { "0B14 20240309" }, Fault::none, "", nullptr },
    { "nothing_opens", "20240307120000", ":0B12:RA:,", {}, Fault::none, "", nullptr },
    { "read_error", "20240307120000", ":0B12:RA:,", { "0B12 20240308" }, Fault::read_error, "",
        "データ読み込みに失敗しました。(エラーコード:-51)" },
    { "open_error", "20240307120000", ":0B12:RA:,", { "0B12 20240308" }, Fault::open_error, "",
        "データ取得要求に失敗しました。(エラーコード:-99)" },
    { "close_error_keeps_the_result", "20240307120000", ":0B12:RA:,", { "0B12 20240308" }, Fault::close_error,
        "20240308100000", "データ要求終了に失敗しました。(エラーコード:-7)" },
};

class RtMark : public RtPass, public ::testing::WithParamInterface<MarkCase> { };

} // namespace

TEST_P(RtMark, MovesOnlyByTheRule)
{
    const MarkCase& c = GetParam();
    set_mark(c.mark);
    // A race on each of three days gives the planner a possible missed day, today and a coming
    // day; the case's mark and list then choose among them.
    race("20240307", "06", "01", "1000");
    race("20240308", "06", "11", "1100");
    race("20240309", "06", "01", "1000");
    for (const std::string& s : c.snapshots) {
        // "0B12 20240308" splits into the spec before the space and the key after it.
        std::string spec = s.substr(0, 4), key = s.substr(5);
        // 0B12 and 0B14 are asked for by day, 0B31 by the twelve digits of a race, so the key fits
        // the builder that the spec selects.
        std::string r = spec == "0B12" ? ra_of(key, "05") : spec == "0B14" ? we_of(key, "03080900") : o1_of(key, "03080950");
        // Two equal records: the read error strikes after the first, leaving one unread, and
        // without a fault the second only replaces the first one's row.
        snapshot(spec, key, { r, r });
    }
    // At most one fault per case. The close fails after the records were read and stored, which is
    // why that case keeps its result while the other two lose theirs.
    fault(*jvl1, [&](TJVLink::Faults& f) {
        if (c.fault == Fault::read_error)
            f.read_error_after = 1;
        if (c.fault == Fault::open_error)
            f.rtopen_result = -99;
        if (c.fault == Fault::close_error)
            f.close_result = -7;
    });
    EXPECT_EQ(upd_rt_data(*jvl1, c.list, c.mark, 0), c.expect);
    if (c.panel0) {
        EXPECT_TRUE(sink->has_text(0, c.panel0));
    }
    // The header is written once a request has opened, so these cases must leave no log at all.
    if (c.snapshots.empty() || c.fault == Fault::open_error) {
        EXPECT_TRUE(log_lines().empty()); // nothing opened, nothing logged
    }
    // the pass returns the mark; only the thread stores it
    EXPECT_EQ(dbmng_marks()[2], *c.mark ? c.mark : "NULL");
}

INSTANTIATE_TEST_SUITE_P(Cases, RtMark, ::testing::ValuesIn(mark_cases),
    [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

TEST_F(RtPass, DayClearingOnlyWhenTheDaysAnnouncementsArrive)
{
    set_mark("20240308090000");
    // Clearing before the data are there would leave the day without any announcements, so the
    // first two cases check that the old rows survive a request that brings none.
    struct Case {
        const char* name;
        bool served;
        int rtopen; // 0: the snapshot decides
        bool cleared;
    } cases[] = {
        { "no data for the day", false, 0, false },
        { "request refused", true, -99, false },
        { "data", true, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : { "WEATHER", "WITHDRAW", "JKYCHNG", "POSTTMCHNG", "COURSECHNG" })
            sql(std::string("DELETE FROM ") + t);
        // Three rows test the reach of the clearing: today at the course in the snapshot, today at
        // another course, and the day before.
        sql("INSERT INTO WEATHER (OPDT,RCOURSECD,RLSDTTM,CHNGKINDF) VALUES ('20240308','06','03080800','1')");
        sql("INSERT INTO WEATHER (OPDT,RCOURSECD,RLSDTTM,CHNGKINDF) VALUES ('20240308','05','03080800','1')");
        sql("INSERT INTO WEATHER (OPDT,RCOURSECD,RLSDTTM,CHNGKINDF) VALUES ('20240307','06','03070800','1')");
        for (const char* t : { "WITHDRAW", "JKYCHNG" })
            sql(std::string("INSERT INTO ") + t + " (OPDT,RCOURSECD,RNO,UMANO) VALUES ('20240308','06','01','03')");
        for (const char* t : { "POSTTMCHNG", "COURSECHNG" })
            sql(std::string("INSERT INTO ") + t + " (OPDT,RCOURSECD,RNO) VALUES ('20240308','06','01')");
        // Each round starts without the last one's snapshot, so the served flag alone decides
        // whether there are data.
        QFile::remove(QString::fromStdString(feed + "rt/0B14/20240308"));
        if (c.served)
            snapshot("0B14", "20240308", { we_of("20240308", "03080930") });
        fault(*jvl1, [&](TJVLink::Faults& f) {
            // The fault is reset first, as it would otherwise carry over into the round where the
            // snapshot is to decide.
            f.rtopen_result.reset();
            if (c.rtopen)
                f.rtopen_result = c.rtopen;
        });

        upd_rt_data(*jvl1, ":0B14:WE:,", rt_lstupd_dttm, 0);
        if (c.cleared) {
            // Both of today's old rows are gone, course 05 included although the snapshot has
            // nothing for it: the clearing goes by day, not by course. The day before is
            // untouched.
            EXPECT_EQ(rows("SELECT OPDT,RLSDTTM FROM WEATHER ORDER BY OPDT"),
                (std::vector<std::vector<std::string>> { { "20240307", "03070800" }, { "20240308", "03080930" } }));
            for (const char* t : { "WITHDRAW", "JKYCHNG", "POSTTMCHNG", "COURSECHNG" })
                EXPECT_EQ(count(t), 0) << t;
        } else {
            // The three seeded rows are all still there.
            EXPECT_EQ(count("WEATHER"), 3);
            for (const char* t : { "WITHDRAW", "JKYCHNG", "POSTTMCHNG", "COURSECHNG" })
                EXPECT_EQ(count(t), 1) << t;
        }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RtPass, AFailedDayClearingIsUndoneBeforeItsBoxAndFailsItsRequest)
{
    // The race request runs first, so there is finished work that the later failure must neither
    // undo nor keep locked.
    snapshot("0B12", "20240308", { ra_of("20240308", "01") });
    snapshot("0B14", "20240308", { we_of("20240308", "03080930") });
    sql("INSERT INTO WEATHER (OPDT,RCOURSECD,RLSDTTM,CHNGKINDF) VALUES ('20240308','06','03080800','1')");
    for (const char* t : { "WITHDRAW", "JKYCHNG" })
        sql(std::string("INSERT INTO ") + t + " (OPDT,RCOURSECD,RNO,UMANO) VALUES ('20240308','06','01','03')");
    // the third table's clearing is refused, after two were cleared
    sql("CREATE EXCEPTION E_TEST_FAIL 'refused'");
    sql("CREATE TRIGGER T_TEST_FAIL FOR JKYCHNG BEFORE DELETE AS BEGIN EXCEPTION E_TEST_FAIL; END");
    // An attachment reads the triggers when it is made, so the pass's connections are renewed to
    // meet this one.
    dm->close_connections();
    dm->open_connections();
    // Starting at -1 tells a box that never came up from one that saw no races.
    int seen_races = -1;
    bool updated = false;
    // Runs while the pass waits for the answer to its box, which is the moment when a transaction
    // left open would block other users.
    set_msg_presenter([&](const std::string& text, MsgKind) {
        boxes.push_back(text);
        // while the box waits, another application writes the earlier request's race and a cleared row
        seen_races = count("RACEMST");
        // Each write waits at most a second for its lock, so both succeed only if the pass had
        // committed the race and rolled back the clearing before showing the box.
        updated = write_within(db_path, "UPDATE RACEMST SET RNM='user' WHERE OPDT='20240308'", 1)
            && write_within(db_path, "UPDATE WEATHER SET CHNGKINDF='2' WHERE OPDT='20240308'", 1);
        return 1;
    });

    EXPECT_EQ(upd_rt_data(*jvl1, ":0B12:RA:,:0B14:WE:,", rt_lstupd_dttm, 0), ""); // no mark
    EXPECT_EQ(rt_opens(), (std::vector<std::string> { "0B12 20240308 -> 0", "0B14 20240308 -> 0" }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("SQL実行でエラーが発生しました。\nDELETE FROM JKYCHNG", 0), 0u) << boxes[0];
    EXPECT_EQ(seen_races, 1);
    EXPECT_TRUE(updated);
    // The other application's change is still there at the end, so nothing the pass did later
    // wrote over it.
    EXPECT_EQ(one("SELECT RNM FROM RACEMST"), "user");
    // the day's announcements as they were, and none of the request's records read
    EXPECT_EQ(rows("SELECT RLSDTTM,CHNGKINDF FROM WEATHER"), (std::vector<std::vector<std::string>> { { "03080800", "2" } }));
    for (const char* t : { "WITHDRAW", "JKYCHNG" })
        EXPECT_EQ(count(t), 1) << t;
    // The weather request leaves no count line, since its records were never read.
    EXPECT_EQ(log_lines(), (std::vector<std::string> { rt_head, "レース詳細:1(KEY=20240308)" }));
}

// Unlike a converter failure, which ends one request, a refused commit ends the whole pass.
TEST_F(RtPass, LostRowsStopThePassWithoutTheirCount)
{
    set_mark("20240306120000");
    race("20240307", "06", "09", "1000"); // a missed day, asked for after today
    snapshot("0B12", "20240308", { ra_of("20240308", "01") });
    snapshot("0B12", "20240307", { ra_of("20240307", "02") });
    // the engine refuses the commit of today's race
    sql("CREATE EXCEPTION E_TEST_COMMIT 'commit refused'");
    // Fires at commit, not at insert: the converter reports success and the rows are lost only
    // afterwards. Race 09 does not match, so the row set up above is unaffected.
    sql("CREATE TRIGGER T_TEST_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (EXISTS (SELECT 1 FROM RACEMST WHERE RNO = '01')) THEN EXCEPTION E_TEST_COMMIT; END");
    dm->close_connections();
    dm->open_connections();
    int failed = 0;
    // The optional last argument receives the failure code, as the empty result alone looks the
    // same as a pass with nothing new.
    EXPECT_EQ(upd_rt_data(*jvl1, ":0B12:RA:,", rt_lstupd_dttm, 0, &failed), "");
    EXPECT_EQ(failed, -999);
    // The missed day was planned next but is not asked for any more.
    EXPECT_EQ(rt_opens(), std::vector<std::string> { "0B12 20240308 -> 0" });
    // No count line, because it would report a race that had been rolled back.
    EXPECT_EQ(log_lines(), std::vector<std::string> { rt_head });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("SQL実行でエラーが発生しました。\nCOMMIT\n", 0), 0u) << boxes[0];
    EXPECT_EQ(rows("SELECT OPDT||RNO FROM RACEMST"), (std::vector<std::vector<std::string>> { { "2024030709" } }));
}

TEST_F(RtPass, BeforePostTimeOddsForTheRacesTheLimitSelects)
{
    // Kept to show at the end that this pass leaves the real-time mark alone.
    const std::string mark = rt_lstupd_dttm;
    race("20240308", "06", "10", "0930"); // already run
    race("20240308", "06", "11", "1005");
    race("20240308", "06", "12", "1100"); // beyond the limit
    // All three races have data, so race 12 can be missing only because the limit left it out.
    for (const char* k : { "202403080610", "202403080611", "202403080612" })
        snapshot("0B31", k, { o1_of(k, "03081000") });
    // At 10:00 a limit of 10 minutes reaches to 10:10: post times 09:30 and 10:05 are within it,
    // 11:00 is not. Races already run count as within.
    settings_edit([](TSettings& s) { s.bfr_odds_min = 10; });
    // The day request for races is in the list to show that this pass ignores it.
    const std::string list = ":0B31:O1:,:0B12:RA:,";

    // The result is empty although two races were stored: this pass has no mark to move.
    EXPECT_EQ(upd_bfrodds_data(*jvl1, list, "ignored", 1), "");
    EXPECT_EQ(rt_opens(), (std::vector<std::string> { "0B31 202403080610 -> 0", "0B31 202403080611 -> 0" }));
    EXPECT_EQ(rows("SELECT RNO,RLSDTTM FROM BODDSTFWK ORDER BY RNO,RLSDTTM"),
        (std::vector<std::vector<std::string>> { { "10", "03081000" }, { "11", "03081000" } }));
    EXPECT_EQ(count("ODDSTFWK"), 0); // the latest odds are the real-time pass's
    EXPECT_EQ(count("WEATHER"), 0);
    EXPECT_EQ(log_lines(),
        (std::vector<std::string> { bodds_head, "オッズ（単複枠）:1(KEY=202403080610)",
            "オッズ（単複枠）:1(KEY=202403080611)" }));
    EXPECT_TRUE(sink->has_text(1, "リアルタイムオッズデータ"));
    EXPECT_EQ(rt_lstupd_dttm, mark);

    // a later announcement is a row of its own; the same one again replaces its row
    set_clock([] { return QDateTime(QDate(2024, 3, 8), QTime(10, 3, 0)); });
    snapshot("0B31", "202403080611", { o1_of("202403080611", "03081003") });
    // Both races are read again. Race 10 brings the same announcement and replaces its row, race
    // 11 brings a new one, so there are three rows and not four.
    upd_bfrodds_data(*jvl1, list, "", 0);
    EXPECT_EQ(rows("SELECT RNO,RLSDTTM FROM BODDSTFWK ORDER BY RNO,RLSDTTM"),
        (std::vector<std::vector<std::string>> { { "10", "03081000" }, { "11", "03081000" }, { "11", "03081003" } }));

    // at 23:58 with 5 minutes the limit is 00:03 and no race of today qualifies
    set_clock([] { return QDateTime(QDate(2024, 3, 8), QTime(23, 58, 0)); });
    settings_edit([](TSettings& s) { s.bfr_odds_min = 5; });
    // The journal still holds the earlier passes, so the check compares sizes before and after.
    auto before = rt_opens().size();
    upd_bfrodds_data(*jvl1, list, "", 0);
    EXPECT_EQ(rt_opens().size(), before);
    EXPECT_EQ(count("BODDSTFWK"), 3);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RtPass, SetupFlagOpensTheSetupPlan)
{
    race("20240301", "06", "01", "1000");
    // The last argument, 1, selects the setup plan in place of the real-time one.
    EXPECT_EQ(upd_rt_data(*jvl1, ":0B12:RA:,:0B41:O1:,:0B20:H1:,", "20240301000000", 1), "");
    // The setup plan has an order of its own, here with a race request ahead of the day request.
    // Nothing is served, so each answers -1 and the pass carries on through the plan.
    EXPECT_EQ(rt_opens(),
        (std::vector<std::string> { "0B41 202403010601 -> -1", "0B12 20240301 -> -1", "0B20 202403010601 -> -1" }));
}

TEST_F(RtPass, QuitOrAnEmptyListOpensNothing)
{
    // Data are ready for today, so lack of data cannot be why nothing is opened.
    snapshot("0B12", "20240308", { ra_of("20240308", "01") });
    EXPECT_EQ(upd_rt_data(*jvl1, "", "", 0), "");
    EXPECT_EQ(upd_bfrodds_data(*jvl1, "", "", 0), "");
    run_stat = 9;
    EXPECT_EQ(upd_rt_data(*jvl1, ":0B12:RA:,", "", 0), "");
    EXPECT_EQ(upd_bfrodds_data(*jvl1, ":0B31:O1:,", "", 0), "");
    EXPECT_TRUE(journal_with("JVRTOpen").empty());
    // Not even the display is touched, so the passes must give up before they show anything.
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(RtPass, TheCycleRunsBeforePostTimeThenRealTimeThenStoredPasses)
{
    // Row and memory are both emptied; a mark left in memory would not be a first start.
    sql("DELETE FROM DBMNG"); // a first start: the marks a week back
    rt_lstupd_dttm.clear();
    race("20240308", "06", "11", "1005");
    // This one snapshot is read twice, once by each odds pass, and has to end up in two different
    // tables.
    snapshot("0B31", "202403080611", { o1_of("202403080611", "03081000") });
    snapshot("0B12", "20240308", { ra_of("20240308", "11") });
    stored_file("20240302093000", "a", { ra("01") });
    // The list entry for 0B31 feeds both odds passes, and bfr_odds_upd_f switches on the one
    // before post time. Race 11 at 10:05 lies within the 10 minutes.
    settings_edit([](TSettings& s) {
        s.bfr_odds_upd_f = 1;
        s.bfr_odds_min = 10;
        s.rt_upd_dat = ":0B31:O1:,:0B12:RA:,";
        s.tw_upd_dat = ":RACE:RA:,";
        s.nm_upd_dat = ":RACE:RA:,";
    });
    ASSERT_TRUE(start_update_thread({ jvl1.get(), jvl2.get(), jvl3.get() }));
    // With these settings the thread ends by itself after its cycle; the 60 seconds only keep a
    // hang from blocking the run.
    ASSERT_TRUE(wait_until([] { return !upd_thrd_f; }, 60000)) << "the update thread did not end";

    // The number is asked for at run time, because it depends on how many controls the process has
    // made before.
    const std::string i1 = "inst=" + std::to_string(jvl1->instance_no()) + " ";
    const std::string i2 = "inst=" + std::to_string(jvl2->instance_no()) + " ";
    std::vector<std::string> opens;
    // Both names are searched for, since "JVRTOpen" does not contain "JVOpen". Journal order is
    // call order, so the filtered list shows the order of the passes.
    for (const auto& l : journal())
        if (l.find("JVRTOpen") != std::string::npos || l.find("JVOpen") != std::string::npos)
            opens.push_back(l.substr(0, l.find(" ->")));
    EXPECT_EQ(opens,
        (std::vector<std::string> {
            i1 + "JVRTOpen spec=0B31 key=202403080611", // before-post-time odds
            i1 + "JVRTOpen spec=0B12 key=20240308", // real time: today's day first
            i1 + "JVRTOpen spec=0B31 key=202403080611",
            i2 + "JVOpen spec=RACE from=" + week_back + " opt=2", // this week
            i2 + "JVOpen spec=RACE from=" + week_back + " opt=1", // normal
        }));
    EXPECT_EQ(count("BODDSTFWK"), 1);
    EXPECT_EQ(count("ODDSTFWK"), 1);
    // In column order: the normal mark takes the stored file's time stamp, this week's stays a
    // week back, and the real-time one becomes today at the fixed clock's time.
    EXPECT_EQ(dbmng_marks(), (std::vector<std::string> { "20240302093000", week_back, "20240308100000" }));
    EXPECT_TRUE(boxes.empty());
}
