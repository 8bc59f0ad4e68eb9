// Real-time request planning: which spec and key each planner asks for, from the races stored and
// the fixed clock.
#include "common/helpers.h"
#include "engine/rtplan.h"
#include "engine_fixture.h"

namespace {

std::string day(const std::string& spec, const std::string& d)
{
    return spec + d + "    ";
}

// One request for each spec of specs, for every race key of races, race by race.
std::string races_for(std::initializer_list<const char*> specs, std::initializer_list<const char*> races)
{
    std::string out;
    for (const char* r : races)
        for (const char* s : specs)
            out += std::string(s) + r;
    return out;
}

class RtPlan : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        rt_lstupd_dttm = "20240308090000"; // fetched today already: no catch-up unless a case asks
    }

    void at(int h, int m, QDate d = QDate(2024, 3, 8))
    {
        set_clock([=] { return QDateTime(d, QTime(h, m, 0)); });
    }

    void race(const std::string& opdt, const std::string& cd, const std::string& rno, const std::string& posttm)
    {
        sql("INSERT INTO RACEMST (OPDT,RCOURSECD,RNO,POSTTM) VALUES ('" + opdt + "','" + cd + "','" + rno + "','"
            + posttm + "')");
    }

    // A row of a final-data table for a race, of data kind datf.
    void final_row(const std::string& table, const std::string& race12, const std::string& datf)
    {
        std::string cols = "OPDT,RCOURSECD,RNO,DATF", vals = "'" + race12.substr(0, 8) + "','" + race12.substr(8, 2)
            + "','" + race12.substr(10, 2) + "','" + datf + "'";
        if (table.rfind("RODDS", 0) == 0) { // the time series are keyed by announcement too
            cols += ",KAI,NITIME,RLSDTTM";
            vals += ",'01','01','03081000'";
        }
        sql("INSERT INTO " + table + " (" + cols + ") VALUES (" + vals + ")");
    }
};

} // namespace

TEST(RtRequests, ItemsBySixteenWithTheKeyTrimmed)
{
    auto r = rt_requests("0B1220240308    0B31202403080602" "0B14 20240309   " "0B31");
    ASSERT_EQ(r.size(), 3u); // a trailing partial item is no request
    EXPECT_EQ(r[0].spec, "0B12");
    EXPECT_EQ(r[0].key, "20240308");
    EXPECT_EQ(r[1].spec, "0B31");
    EXPECT_EQ(r[1].key, "202403080602");
    EXPECT_EQ(r[2].key, "20240309");
    EXPECT_TRUE(rt_requests("").empty());
}

TEST_F(RtPlan, TodaysOddsAreAskedUntilTheirFinalRowIsStored)
{
    race("20240308", "06", "01", "0950"); // already started at 10:00
    race("20240308", "06", "02", "1020");
    struct Case {
        const char* datf; // of the stored ODDSTFWK row of race 01, "" for none
        std::string expect;
    } cases[] = {
        { "", day("0B12", "20240308") + "0B31202403080601" "0B31202403080602" },
        { "3", day("0B12", "20240308") + "0B31202403080601" "0B31202403080602" },
        { "4", day("0B12", "20240308") + "0B31202403080602" },
        { "9", day("0B12", "20240308") + "0B31202403080602" },
        { "A", day("0B12", "20240308") + "0B31202403080602" }, // a text comparison: letters count as final
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datf);
        sql("DELETE FROM ODDSTFWK");
        if (*c.datf)
            final_row("ODDSTFWK", "202403080601", c.datf);
        EXPECT_EQ(make_rt_keys(":0B12:RA:,:0B31:O1:,"), c.expect);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RtPlan, EachSpecStopsAtItsOwnFinalTable)
{
    race("20240308", "06", "01", "0930");
    struct Case {
        const char* item;
        const char* table; // nullptr: no final table, never asked after post time
    } cases[] = {
        { ":0B31:O1:,", "ODDSTFWK" }, { ":0B32:O2:,", "ODDSUREN" }, { ":0B33:O3:,", "ODDSWIDE" },
        { ":0B34:O4:,", "ODDSUTAN" }, { ":0B35:O5:,", "ODDSTRIO" }, { ":0B36:O6:,", "ODDSTRIF" },
        { ":0B41:O1:,", "RODDSTFWK" }, { ":0B42:O2:,", "RODDSUREN" }, { ":0B43:O3:,", "RODDSWIDE" },
        { ":0B44:O4:,", "RODDSUTAN" }, { ":0B45:O5:,", "RODDSTRIO" }, { ":0B46:O6:,", "RODDSTRIF" },
        { ":0B20:H1:,", "VOTETFWK" }, { ":0B20:H6:,", "VOTETRIF" },
        { ":0B37:O1:,", nullptr }, { ":0B20:O1:,", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string asked = std::string(c.item).substr(1, 4) + "202403080601";
        if (!c.table) {
            EXPECT_EQ(make_rt_keys(c.item), "");
            continue;
        }
        EXPECT_EQ(make_rt_keys(c.item), asked);
        final_row(c.table, "202403080601", "3");
        EXPECT_EQ(make_rt_keys(c.item), asked); // not final yet
        sql(std::string("UPDATE ") + c.table + " SET DATF='4'");
        EXPECT_EQ(make_rt_keys(c.item), "");
        // another race's final row does not count
        sql(std::string("UPDATE ") + c.table + " SET RNO='02'");
        EXPECT_EQ(make_rt_keys(c.item), asked);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RtPlan, PostTimeDecidesBetweenAskingAndChecking)
{
    race("20240308", "06", "11", "1530");
    race("20240308", "06", "12", ""); // no post time: counts as started
    final_row("ODDSTFWK", "202403080611", "4");
    final_row("ODDSTFWK", "202403080612", "4");
    struct Case {
        int h, m;
        const char* list;
        std::string expect;
    } cases[] = {
        // odds before and at the post time without a check, afterwards only while not final
        { 15, 29, ":0B31:O1:,", "0B31202403080611" },
        { 15, 30, ":0B31:O1:,", "0B31202403080611" },
        { 15, 31, ":0B31:O1:,", "" },
        // votes only after the post time, until final
        { 15, 30, ":0B20:H1:,", "0B20202403080612" },
        { 15, 31, ":0B20:H1:,", "0B20202403080612" "0B20202403080611" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.h * 100 + c.m) + c.list);
        at(c.h, c.m);
        EXPECT_EQ(make_rt_keys(c.list), c.expect);
    }
}

TEST_F(RtPlan, TrifectaVotesOnlyForEachCoursesLastFourRaces)
{
    at(13, 0);
    for (int r = 1; r <= 12; ++r)
        race("20240308", "05", zero_pad(r, 2), "0900");
    for (int r = 1; r <= 3; ++r)
        race("20240308", "07", zero_pad(r, 2), "0910");
    for (int r = 1; r <= 5; ++r) // a course code beyond 10 has no threshold
        race("20240308", "30", zero_pad(r, 2), "0920");
    const auto c05 = { "202403080509", "202403080510", "202403080511", "202403080512" };
    const auto c07 = { "202403080701", "202403080702", "202403080703" };
    const auto c30 = { "202403083001", "202403083002", "202403083003", "202403083004", "202403083005" };
    auto joined = [](std::initializer_list<std::initializer_list<const char*>> groups) {
        std::string out;
        for (auto g : groups)
            for (const char* k : g)
                out += std::string("0B20") + k;
        return out;
    };
    EXPECT_EQ(make_rt_keys(":0B20:H6:,"), joined({ c05, c07, c30 }));

    // a final trifecta-vote row ends that race only
    final_row("VOTETRIF", "202403080510", "5");
    EXPECT_EQ(make_rt_keys(":0B20:H6:,"),
        joined({ { "202403080509", "202403080511", "202403080512" }, c07, c30 }));

    // win votes know no threshold: every started race of course 05
    std::string h1 = make_rt_keys(":0B20:H1:,");
    EXPECT_EQ(h1.size(), 20u * 16);
    EXPECT_EQ(h1.substr(0, 16), "0B20202403080501");
}

TEST_F(RtPlan, DayRequestsForTodayAndComingDaysWithTheirRaces)
{
    race("20240309", "06", "01", "1000");
    race("20240309", "06", "02", "1030");
    race("20240310", "30", "01", "2200"); // coming days take every course
    const std::string list = ":0B11:WH:,:0B12:RA:,:0B13:DM:,:0B14:WE:,:0B20:H1:,:0B31:O1:,:0B41:O1:,";
    const std::string expect = day("0B11", "20240308") + day("0B12", "20240308") + day("0B13", "20240308")
        + day("0B14", "20240308") // today's days even without races today
        + day("0B13", "20240309") + day("0B14", "20240309")
        + races_for({ "0B20", "0B31", "0B41" }, { "202403090601", "202403090602" })
        + day("0B13", "20240310") + day("0B14", "20240310") + races_for({ "0B20", "0B31", "0B41" }, { "202403103001" });
    EXPECT_EQ(make_rt_keys(list), expect);
}

TEST_F(RtPlan, MissedDaysAreExactlyTheRaceDaysBetweenTheMarkAndToday)
{
    race("20240303", "30", "01", "2200"); // a course beyond 10 only: no race day here
    race("20240304", "06", "01", "1000");
    race("20240305", "06", "01", "1000");
    race("20240305", "30", "01", "2200");
    race("20240307", "06", "01", "1000");
    race("20240307", "06", "02", "1030");
    race("20240308", "06", "01", "1000"); // today
    const std::string list = ":0B11:WH:,:0B12:RA:,:0B14:WE:,:0B13:DM:,";
    const std::string todays = day("0B11", "20240308") + day("0B12", "20240308") + day("0B14", "20240308")
        + day("0B13", "20240308");
    auto missed = [](std::initializer_list<const char*> dates) {
        std::string out;
        for (const char* d : dates)
            out += day("0B12", d) + day("0B14", d) + day("0B13", d);
        return out;
    };
    struct Case {
        const char* mark;
        std::string catch_up;
    } cases[] = {
        { "20240306120000", missed({ "20240307" }) },
        { "20240304235959", missed({ "20240305", "20240307" }) }, // the mark's own day is not asked again
        { "20240302000000", missed({ "20240304", "20240305", "20240307" }) },
        { "20240308000000", "" },
        { "20240309000000", "" }, // a mark ahead of the clock
        // An empty mark asks for no earlier day: the comparison with NULL finds none.
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mark);
        rt_lstupd_dttm = c.mark;
        EXPECT_EQ(make_rt_keys(list), todays + c.catch_up);
    }
    // acceptance example: the item of today comes first, the mark's day is not asked
    rt_lstupd_dttm = "20240306100000";
    EXPECT_EQ(make_rt_keys(":0B12:RA:,"), day("0B12", "20240308") + day("0B12", "20240307"));
}

TEST_F(RtPlan, EachRequestOnceInTheOrderFirstPlanned)
{
    race("20240308", "06", "01", "1100");
    race("20240308", "06", "02", "1130");
    race("20240309", "06", "01", "1000");
    rt_lstupd_dttm = "20240307000000";
    EXPECT_EQ(make_rt_keys(":0B31:O1:,:0B12:RA:,:0B31:O1:,:0B12:SE:,:0B14:WE:,:0B14:AV:,"),
        day("0B12", "20240308") + day("0B14", "20240308") + "0B31202403080601" "0B31202403080602"
            + day("0B14", "20240309") + "0B31202403090601");
}

TEST_F(RtPlan, SetupWindowsCountBackFromToday)
{
    // acceptance example: the time series first, then the day, then the votes
    race("20240301", "06", "01", "1000");
    EXPECT_EQ(make_setup_rt_keys(":0B12:RA:,:0B41:O1:,:0B20:H1:,", "20240301000000"),
        "0B41202403010601" + day("0B12", "20240301") + "0B20202403010601");

    race("20230308", "06", "01", "1000"); // 366 days back
    race("20230309", "06", "01", "1000"); // 365 days back
    race("20240229", "06", "01", "1000"); // 8 days back
    race("20240301", "06", "02", "1030"); // 7 days back, second race of the day
    race("20240305", "30", "01", "2200"); // a course beyond 10
    race("20240309", "06", "01", "1000");
    const std::string list = ":0B11:WH:,:0B20:H1:,:0B31:O1:,:0B41:O1:,";
    struct Case {
        const char* from;
        std::string expect;
    } cases[] = {
        { "20230101000000",
            "0B41202303090601" "0B41202402290601"
            "0B41202403010601" + day("0B11", "20240301") + "0B20202403010601" "0B31202403010601"
            "0B41202403010602" "0B20202403010602" "0B31202403010602"
            "0B41202403090601" + day("0B11", "20240309") + "0B20202403090601" "0B31202403090601" },
        { "20240302000000",
            "0B41202403090601" + day("0B11", "20240309") + "0B20202403090601" "0B31202403090601" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(make_setup_rt_keys(list, c.from), c.expect);
    }
}

TEST_F(RtPlan, BeforePostTimeTakesEveryRaceUpToTheLimitOfToday)
{
    race("20240308", "06", "01", "0900");
    race("20240308", "06", "02", "1005");
    race("20240308", "06", "03", "1030");
    race("20240308", "06", "04", "1031");
    race("20240308", "06", "05", "2359");
    race("20240309", "06", "01", "0900");
    // the time series, votes and day specs are never asked by this planner
    const std::string list = ":0B31:O1:,:0B12:RA:,:0B32:O2:,:0B41:O1:,:0B20:H1:,";
    struct Case {
        int h, m, minutes;
        std::string expect;
    } cases[] = {
        { 10, 0, 30, races_for({ "0B31", "0B32" }, { "202403080601", "202403080602", "202403080603" }) },
        { 10, 0, 0, races_for({ "0B31", "0B32" }, { "202403080601" }) },
        { 10, 0, 31, races_for({ "0B31", "0B32" }, { "202403080601", "202403080602", "202403080603", "202403080604" }) },
        { 23, 54, 5,
            races_for({ "0B31", "0B32" },
                { "202403080601", "202403080602", "202403080603", "202403080604", "202403080605" }) },
        { 23, 58, 5, "" }, // the limit wraps to 00:03
        { 8, 0, 1440, "" }, // a whole day wraps to now
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.h * 100 + c.m) + "+" + std::to_string(c.minutes));
        at(c.h, c.m);
        settings_edit([&](TSettings& s) { s.bfr_odds_min = c.minutes; });
        EXPECT_EQ(make_bfrodds_keys(list), c.expect);
    }
}

TEST_F(RtPlan, NoRacesStoredLeavesOnlyTodaysDays)
{
    rt_lstupd_dttm = "20240301000000";
    const std::string list = ":0B12:RA:,:0B20:H6:,:0B31:O1:,:0B36:O6:,";
    EXPECT_EQ(make_rt_keys(list), day("0B12", "20240308"));
    EXPECT_EQ(make_setup_rt_keys(list, "20200101000000"), "");
    settings_edit([](TSettings& s) { s.bfr_odds_min = 30; });
    EXPECT_EQ(make_bfrodds_keys(list), "");
    EXPECT_TRUE(boxes.empty());
}
