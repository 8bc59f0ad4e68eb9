// Record dispatch: each identifier reaches its converter, others run nothing, and the pause flag holds
// both dispatchers until the updater is released.
#include "common/appstate.h"
#include "common/dm.h"
#include "common/sqlexec.h"
#include "converters/convcore.h"
#include "converters/converters.h"
#include "engine/dbmng_state.h"
#include "engine/dispatch.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>

namespace {

using Dispatcher = int (*)(std::string_view, std::string_view);

// Fixture for calling the two dispatchers directly. It counts the SQL statements run, so a test
// can prove that a record reached no converter at all, which an empty table alone would not show.
class Dispatch : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        set_retry_pause_ms(1);
        // run_stat is global and the pause tests set it to 9 or 999, so the value found here is
        // kept for TearDown to put back.
        saved_run_stat = run_stat;
        run_stat = 5;
        stop_f = 0;
        // The observer captures this fixture, so it must be taken off again before the fixture is
        // destroyed.
        set_sql_observer([this](const std::string&, const fb::Params&) { ++statements; });
    }
    void TearDown() override
    {
        // Removed first: a statement run after the fixture is gone would otherwise raise a counter
        // that no longer exists.
        set_sql_observer(nullptr);
        // A flag left at 1 would hold the next dispatcher call of a later test in the same
        // process.
        stop_f = 0;
        run_stat = saved_run_stat;
        DmFixture::TearDown();
    }

    int count(const std::string& table) { return std::stoi(one("SELECT COUNT(*) FROM " + table)); }

    // A record of a described member with every key field filled, so that it is stored.
    static std::string member_record(const ConvSpec& s)
    {
        // Offsets count from 0 and the fields join up: the date fills 11 to 18, then two digits
        // each at 19, 21, 23 and 25, then eight digits from 27. Records that use these places
        // differently are corrected by the key fields added below.
        std::vector<std::pair<int, std::string>> f
            = { { 11, "20240310" }, { 19, "06" }, { 21, "01" }, { 23, "05" }, { 25, "11" }, { 27, "03101530" } };
        // The key fields come after the general ones so that they win where the two overlap. Each
        // is filled from its own offset, which leaves no key blank.
        for (const KeyField& k : s.keys)
            f.emplace_back(k.off, digits(k.len, k.off));
        return build_record(s.id, s.len, '1', "20240301", f);
    }

    // Counts from here the statements the converters run.
    void mark_query() { statements = 0; }
    // Valid only after mark_query(), because the fixture's own statements may have been counted
    // before it.
    bool query_untouched() { return statements == 0; }
    int statements = 0;

    // The smallest race record the tests need: day, course and race number as the key, made on
    // 20240301. Tests age it by overwriting the made date at offset 3.
    std::string ra()
    {
        return build_record("RA", 1272, '1', "20240301", { { 11, "20240310" }, { 19, "06" }, { 25, "11" } });
    }

    int saved_run_stat = 1;
};

// One record to send and where it must land. The route is described by table, not by converter, so
// the check rests on what the database holds afterwards.
struct Route {
    const char* name;
    bool bodds; // conv_bodds_record, else conv_record
    const char* spec; // the data spec
    const char* id;
    const char* table; // where the record must land
    const char* other; // a table the record must not reach (the other twin), or nullptr
};

// The data spec is compared exactly, case and trailing space included: "0B41" sends O1 to
// RODDSTFWK, while "0b41" and "0B41 " leave it at ODDSTFWK. 0B41 diverts O1 but not O2, and 0B42
// diverts O2 but not O1. In the bodds rows the spec makes no difference to the table.
const Route routes[] = {
    { "TK", false, "", "TK", "TKBTMST", nullptr },
    { "RA", false, "", "RA", "RACEMST", nullptr },
    { "SE", false, "", "SE", "RACEDTL", nullptr },
    { "HR", false, "", "HR", "RFD", nullptr },
    { "H1", false, "", "H1", "VOTEMST", nullptr },
    { "H6", false, "", "H6", "VOTETRIF", nullptr },
    { "O1_none", false, "", "O1", "ODDSTFWK", "RODDSTFWK" },
    { "O1_0B31", false, "0B31", "O1", "ODDSTFWK", "RODDSTFWK" },
    { "O1_0B42", false, "0B42", "O1", "ODDSTFWK", "RODDSTFWK" },
    { "O1_0B41", false, "0B41", "O1", "RODDSTFWK", "ODDSTFWK" },
    { "O1_0b41", false, "0b41", "O1", "ODDSTFWK", "RODDSTFWK" },
    { "O1_0B41x", false, "0B41 ", "O1", "ODDSTFWK", "RODDSTFWK" },
    { "O2_none", false, "", "O2", "ODDSUREN", "RODDSUREN" },
    { "O2_0B41", false, "0B41", "O2", "ODDSUREN", "RODDSUREN" },
    { "O2_0B42", false, "0B42", "O2", "RODDSUREN", "ODDSUREN" },
    { "O3_0B43", false, "0B43", "O3", "ODDSWIDE", nullptr },
    { "O4", false, "", "O4", "ODDSUTAN", nullptr },
    { "O5", false, "", "O5", "ODDSTRIO", nullptr },
    { "O6", false, "", "O6", "ODDSTRIF", nullptr },
    { "UM", false, "", "UM", "HORSE", nullptr },
    { "KS", false, "", "KS", "JKY", nullptr },
    { "CH", false, "", "CH", "TRNR", nullptr },
    { "BR", false, "", "BR", "BRDR", nullptr },
    { "BN", false, "", "BN", "OWNR", nullptr },
    { "HN", false, "", "HN", "BRD", nullptr },
    { "SK", false, "", "SK", "FOAL", nullptr },
    { "RC", false, "", "RC", "RECORD", nullptr },
    { "HC", false, "", "HC", "TRNG", nullptr },
    { "WH", false, "", "WH", "WGHT", nullptr },
    { "WE", false, "", "WE", "WEATHER", nullptr },
    { "AV", false, "", "AV", "WITHDRAW", nullptr },
    { "JC", false, "", "JC", "JKYCHNG", nullptr },
    { "DM", false, "", "DM", "DMTIP", nullptr },
    { "YS", false, "", "YS", "SCHEDULE", nullptr },
    { "TC", false, "", "TC", "POSTTMCHNG", nullptr },
    { "CC", false, "", "CC", "COURSECHNG", nullptr },
    { "CK", false, "", "CK", "RACEPLCTTL", nullptr },
    { "HS", false, "", "HS", "HORSEPRICE", nullptr },
    { "HY", false, "", "HY", "HORSEORIGIN", nullptr },
    { "bodds_O1_0B41", true, "0B41", "O1", "BODDSTFWK", "RODDSTFWK" },
    { "bodds_O1_0B31", true, "0B31", "O1", "BODDSTFWK", "ODDSTFWK" },
    { "bodds_O1_none", true, "", "O1", "BODDSTFWK", "ODDSTFWK" },
    { "bodds_O2_0B42", true, "0B42", "O2", "BODDSUREN", "RODDSUREN" },
    { "bodds_O3", true, "", "O3", "BODDSWIDE", "ODDSWIDE" },
    { "bodds_O4", true, "", "O4", "BODDSUTAN", "ODDSUTAN" },
    { "bodds_O5", true, "", "O5", "BODDSTRIO", "ODDSTRIO" },
    { "bodds_O6", true, "", "O6", "BODDSTRIF", "ODDSTRIF" },
};

// GoogleTest finds this overload through the namespace of Route, so it has to stay beside the
// type. Without it a failure would print the struct's raw bytes.
void PrintTo(const Route& r, std::ostream* os)
{
    *os << r.name;
}

// WithParamInterface rather than TestWithParam, because the fixture already descends from
// testing::Test and must not inherit it twice.
class DispatchRoute : public Dispatch, public ::testing::WithParamInterface<Route> { };

TEST_P(DispatchRoute, ReachesItsConverter)
{
    const Route& r = GetParam();
    // Looked up by table because one identifier can have several converters: O1 alone lands in
    // ODDSTFWK, RODDSTFWK or BODDSTFWK.
    const ConvSpec* s = conv_spec(r.table);
    if (!s)
        GTEST_SKIP() << "the converter into " << r.table << " is not described yet";
    // Guards the route list itself: a row that pairs a table with the wrong identifier stops here
    // instead of blaming the dispatcher.
    ASSERT_EQ(s->id, r.id);
    std::string rec = member_record(*s);
    Dispatcher d = r.bodds ? conv_bodds_record : conv_record;
    EXPECT_EQ(d(r.spec, rec), conv_ok);
    EXPECT_EQ(count(r.table), 1);
    if (r.other) {
        // With the twin table empty, a record that was written to both would be caught too.
        EXPECT_EQ(count(r.other), 0);
    }
    // the converter's own result comes back unchanged: the same record again is stored again (equal
    // date), an older one is skipped
    EXPECT_EQ(d(r.spec, rec), conv_ok);
    // Offsets 3 to 10 hold the made date. Going from 20240301 to 20240228 changes nothing else, so
    // the key still meets the stored row and the age alone causes the skip.
    rec.replace(3, 8, "20240228");
    EXPECT_EQ(d(r.spec, rec), conv_skip);
    EXPECT_TRUE(boxes.empty());
}

// Test names may hold only letters, digits and underscores and must be unique, which is why the
// spec with a trailing space is named O1_0B41x.
INSTANTIATE_TEST_SUITE_P(Routes, DispatchRoute, ::testing::ValuesIn(routes),
    [](const ::testing::TestParamInfo<Route>& i) { return std::string(i.param.name); });

TEST_F(Dispatch, NoConverterRunsNoStatement)
{
    struct Case {
        bool bodds;
        std::string rec;
        int result;
    };
    // A good record without its identifier, so the cases built on it differ from a storable record
    // in their first characters alone.
    std::string body = ra().substr(2);
    // Covers wrong case, a shifted or cut identifier, near misses such as O7, a leading NUL (which
    // needs the explicit length 3) and bytes outside ASCII. IT is the special one: conv_record
    // accepts it and does nothing, while conv_bodds_record does not know it, just as it does not
    // know RA.
    const Case cases[] = {
        { false, "ra" + body, conv_unknown },
        { false, "Ra" + body, conv_unknown },
        { false, "rA" + body, conv_unknown },
        { false, " RA" + body, conv_unknown },
        { false, "XX" + body, conv_unknown },
        { false, "O7" + body, conv_unknown },
        { false, "o1" + body, conv_unknown },
        { false, "it", conv_unknown },
        { false, "", conv_unknown },
        { false, "R", conv_unknown },
        { false, "I", conv_unknown },
        { false, std::string("\0RA", 3), conv_unknown },
        { false, "\x82\xa0", conv_unknown },
        { false, "IT", conv_ok },
        { false, "IT" + body, conv_ok },
        { true, "IT" + body, conv_unknown },
        { true, ra(), conv_unknown },
        { true, "SE" + body, conv_unknown },
        { true, "o1" + body, conv_unknown },
        { true, "O7" + body, conv_unknown },
        { true, "O", conv_unknown },
        { true, "", conv_unknown },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.bodds ? "bodds " : "") + c.rec.substr(0, 3));
        // Reset per case, not per spec: once one spec has run a statement, the later specs of that
        // case report it as well.
        mark_query();
        for (const char* spec : { "", "0B41", "0B42", "RACE" }) {
            EXPECT_EQ((c.bodds ? conv_bodds_record : conv_record)(spec, c.rec), c.result) << spec;
            EXPECT_TRUE(query_untouched()) << spec;
        }
    }
    EXPECT_EQ(count("RACEMST"), 0);
    EXPECT_TRUE(boxes.empty());
}

// The order matters: the first call stores the row that the second is older than, and the renamed
// column leaves the table unusable for the converter, so that step comes last.
TEST_F(Dispatch, ConverterResultPassesThrough)
{
    EXPECT_EQ(conv_record("", ra()), conv_ok);
    std::string older = ra();
    older.replace(3, 8, "20240201");
    // Made on 20240201 against the stored 20240301, hence skipped.
    EXPECT_EQ(conv_record("0B12", older), conv_skip);
    // a failing statement's -999 comes back as it is
    sql("ALTER TABLE RACEMST ALTER COLUMN DATMKDT TO DATMKDT_RENAMED");
    // Any statement naming DATMKDT now fails. The error reaches the user as a box and the caller
    // as conv_fail.
    EXPECT_EQ(conv_record("", ra()), conv_fail);
    EXPECT_FALSE(boxes.empty());
}

TEST_F(Dispatch, GetRecspecNameComparesTheWholeText)
{
    struct Case {
        std::string id;
        const char* name;
    };
    // IT is known but has an empty name, which differs from the text for unknown identifiers. One
    // extra character, even a space or a NUL, makes a known identifier unknown.
    const Case cases[] = {
        { "TK", "特別登録馬" },
        { "RA", "レース詳細" },
        { "SE", "馬毎レース情報" },
        { "HR", "払戻" },
        { "H1", "票数１" },
        { "H6", "票数６（３連単）" },
        { "O1", "オッズ（単複枠）" },
        { "O2", "オッズ（馬連）" },
        { "O3", "オッズ（ワイド）" },
        { "O4", "オッズ（馬単）" },
        { "O5", "オッズ（３連複）" },
        { "O6", "オッズ（３連単）" },
        { "UM", "競走馬マスタ" },
        { "KS", "騎手マスタ" },
        { "CH", "調教師マスタ" },
        { "BR", "生産者マスタ" },
        { "BN", "馬主マスタ" },
        { "HN", "繁殖馬マスタ" },
        { "SK", "産駒マスタ" },
        { "RC", "レコードマスタ" },
        { "HC", "坂路調教" },
        { "WH", "馬体重" },
        { "WE", "天候馬場状態" },
        { "AV", "出走取消・競走除外" },
        { "JC", "騎手変更" },
        { "DM", "データマイニング予想" },
        { "YS", "開催スケジュール" },
        { "TC", "発走時刻変更" },
        { "CC", "コース変更" },
        { "CK", "出走別着度数" },
        { "HS", "競走馬市場取引価格" },
        { "HY", "競走馬名の意味由来" },
        { "IT", "" },
        { "ra", "不明データ" },
        { "RA1", "不明データ" },
        { "RA ", "不明データ" },
        { "R", "不明データ" },
        { "", "不明データ" },
        { "IT0", "不明データ" },
        { std::string("RA\0", 3), "不明データ" },
        { "O7", "不明データ" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(get_recspec_name(c.id), c.name) << "'" << c.id << "'";
    // Callers must cut the identifier out of a record first; passing the record itself finds no
    // name.
    EXPECT_EQ(get_recspec_name(ra()), "不明データ"); // a whole record
}

// How the pause ends, and for which dispatcher.
struct Release {
    const char* name;
    bool bodds;
    int run_stat; // the run state to set, or 0
    int stop_f; // the pause flag to set when run_stat is 0
};

void PrintTo(const Release& r, std::ostream* os)
{
    *os << r.name;
}

class DispatchPause : public Dispatch, public ::testing::WithParamInterface<Release> { };

// The dispatcher blocks its caller, so it runs on a second thread while this one watches it and
// then lets it go.
TEST_P(DispatchPause, WaitsWhilePausedUntilReleased)
{
    const Release& p = GetParam();
    // Set before the thread starts; later, the call could slip through before the flag is seen.
    stop_f = 1;
    // The bodds cases send IT, which stores nothing, so there the hold shows in the waiting alone.
    // The others send a race record, whose row also proves that the held record was converted
    // after the release.
    const std::string rec = p.bodds ? std::string("IT") : ra();
    const int expect = p.bodds ? conv_unknown : conv_ok;
    // launch::async is required: a deferred call would not start until asked for, and wait_for
    // would then report deferred instead of timeout.
    auto done
        = std::async(std::launch::async, [&] { return p.bodds ? conv_bodds_record("", rec) : conv_record("", rec); });
    // held: nothing converted while the flag stays 1 (a held call can never finish early)
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    EXPECT_EQ(count("RACEMST"), 0);
    // Here the flag stays 1 and the run state alone must end the wait.
    if (p.run_stat)
        run_stat = p.run_stat;
    else
        stop_f = p.stop_f;
    // a generous guard so that a dispatcher that never lets go fails instead of hanging the run
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Both ways out are opened before failing, because the future's destructor waits for the
        // call and would hang the test run if it were still held.
        stop_f = 0;
        run_stat = 9;
        done.wait();
        FAIL() << "the pause did not end";
    }
    EXPECT_EQ(done.get(), expect);
    // The pause delays a record but does not lose it: the held one is stored once.
    EXPECT_EQ(count("RACEMST"), p.bodds ? 0 : 1);
}

// Run states 9 and 999 end the pause with the flag still at 1; a run state of 0 in this table
// means that the flag is put back to 0 instead.
const Release releases[] = {
    { "conv_by_quit", false, 9, 0 },
    { "conv_by_shutdown", false, 999, 0 },
    { "conv_by_resume", false, 0, 0 },
    { "bodds_by_quit", true, 9, 0 },
    { "bodds_by_resume", true, 0, 0 },
};

INSTANTIATE_TEST_SUITE_P(Releases, DispatchPause, ::testing::ValuesIn(releases),
    [](const ::testing::TestParamInfo<Release>& i) { return std::string(i.param.name); });

TEST_F(Dispatch, PauseFlagWithQuitGoesOnAtOnce)
{
    // Called on the test's own thread this time, with the quit state already in place before the
    // first record.
    stop_f = 1;
    run_stat = 9;
    // both run the record without waiting: were they held, these calls would never return
    EXPECT_EQ(conv_record("", ra()), conv_ok);
    EXPECT_EQ(count("RACEMST"), 1);
    EXPECT_EQ(conv_bodds_record("", "IT"), conv_unknown);
    // a flag other than 1 never holds
    run_stat = 5;
    // The run state is back at 5 first, so quitting cannot be what lets this call through; the
    // value 2 alone is under test.
    stop_f = 2;
    EXPECT_EQ(conv_record("", "IT"), conv_ok);
}

} // namespace
