// QMARK killed (SIGKILL) at chosen moments of a set-up, and of a normal pass run alone: the database
// stays sound, no mark passes a file that was not finished, and the next run ends with exactly the
// rows of an uninterrupted one.
#include "faultkit.h"

#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace faults;

namespace {

// The feed's records: those the set-up reads and those of the normal pass.
struct FeedSize {
    long all = 0;
    long stored = 0;
};

using Point = std::map<std::string, std::string>;

struct Moment {
    const char* name;
    bool setup; // a run with the set-up, else one of the normal pass alone
    std::function<Point(const FeedSize&)> point; // where the stand-in holds the run for the kill
};

Point at(int option, const char* key, const std::string& value)
{
    return {{"HoldOption", std::to_string(option)}, {key, value}};
}

std::function<Point(const FeedSize&)> fixed(int option, const char* key, const char* value)
{
    return [=](const FeedSize&) { return at(option, key, value); };
}

std::function<Point(const FeedSize&)> setup_share(double share)
{
    return [share](const FeedSize& n) { return at(3, "HoldAfterRecords", std::to_string((long)(share * n.all))); };
}

const Moment moments[] = {
    {"SetupOpened", true, fixed(3, "HoldAfterRecords", "0")},
    {"SetupAt8Percent", true, setup_share(0.08)},
    // the third file's first record is read: the batch holds its rows, not yet committed
    {"SetupInsideABatch", true, fixed(3, "HoldAtFile", "3")},
    {"SetupAt30Percent", true, setup_share(0.30)},
    {"SetupAt55Percent", true, setup_share(0.55)},
    {"SetupAt80Percent", true, setup_share(0.80)},
    {"SetupLastFile", true, fixed(3, "HoldAtFile", "-1")},
    // a normal pass alone: no set-up reads its files again, only its mark can bring a lost row back
    {"NormalSecondFile", false, fixed(1, "HoldAtFile", "2")},
    {"NormalAt50Percent", false,
        [](const FeedSize& n) { return at(1, "HoldAfterRecords", std::to_string(n.stored / 2)); }},
    {"NormalLastFile", false, fixed(1, "HoldAtFile", "-1")},
    {"NormalClosed", false, fixed(1, "HoldAtClose", "1")},
};

void PrintTo(const Moment& m, std::ostream* os)
{
    *os << m.name;
}

class KilledRun : public ::testing::TestWithParam<Moment> {};

TEST_P(KilledRun, LeavesASoundDatabaseAndTheNextRunCompletesIt)
{
    const Moment& m = GetParam();
    const Reference& ref = reference(m.setup);
    AppFolder app;
    ASSERT_TRUE(app.ok());
    FeedSize n;
    n.all = prepare(app);
    n.stored = feed_records(app, "stored");
    write_ini(app, m.setup);

    // no connection of the test's own is open across the kill: the run is held, not watched
    QProcess p;
    std::string err;
    {
        Hold hold(app, m.name, m.point(n));
        app.start(p);
        bool reached = hold.reached(p, err);
        signal_process(p, SIGKILL);
        p.waitForFinished(10000);
        ASSERT_TRUE(reached) << err;
    }

    EXPECT_TRUE(sound_database(app));
    EXPECT_TRUE(marks_behind_unfinished(app));
    EXPECT_EQ(setup_still_asked(app), m.setup); // the shutdown never ran

    err.clear();
    ASSERT_TRUE(run_one_cycle(app, err)) << err;
    EXPECT_EQ(boxes(err), 0u) << err;
    EXPECT_FALSE(setup_still_asked(app));
    EXPECT_TRUE(sound_database(app)); // (validation wants the database to itself)
    Db db(app);
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
    std::string last_stored;
    for (const auto& [name, ts] : feed_files(app, "stored"))
        last_stored = std::max(last_stored, ts);
    EXPECT_EQ(db.one("SELECT NMLSTUPDDTTM FROM DBMNG"), last_stored);
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRun, ::testing::ValuesIn(moments),
    [](const ::testing::TestParamInfo<Moment>& i) { return std::string(i.param.name); });

// A quit by signal in the middle of the set-up: the program's own quit path ends the pass, and the
// database stays connected until the shutdown closes it (the engine would cut it off on its own).
class SignalledRun : public ::testing::TestWithParam<int> {};

TEST_P(SignalledRun, EndsThePassWithoutAnErrorAndKeepsTheSetupAsked)
{
    AppFolder app;
    ASSERT_TRUE(app.ok());
    prepare(app);
    write_ini(app);
    Hold hold(app, "the signal", {{"HoldOption", "3"}, {"HoldAfterRecords", "2000"}});
    QProcess p;
    app.start(p);
    std::string err;
    ASSERT_TRUE(hold.reached(p, err)) << err;
    signal_process(p, GetParam());
    // the program takes the quit while the pass is held (it waits up to 10 s for the pass to end),
    // so the pass meets the quit at its next record
    QThread::msleep(2000);
    hold.release();
    bool ended = p.waitForFinished(60000);
    err += p.readAllStandardError().toStdString();
    if (!ended)
        p.kill();
    ASSERT_TRUE(ended) << err;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(boxes(err), 0u) << err;
    Db db(app);
    EXPECT_EQ(db.one("SELECT DBSTATF FROM DBMNG"), "0"); // the thread's last statement still ran
    EXPECT_TRUE(marks_behind_unfinished(app));
    EXPECT_TRUE(setup_still_asked(app));
    EXPECT_NE(app.read_file("QMARK.INI").find("START_CNT=2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRun, ::testing::Values(SIGTERM, SIGINT),
    [](const ::testing::TestParamInfo<int>& i) { return std::string(i.param == SIGTERM ? "Term" : "Int"); });

} // namespace
