// QMARK killed (SIGKILL) at chosen moments of a set-up, and of a normal pass run alone: the database
// stays sound, no mark passes a file that was not finished, and the next run ends with exactly the
// rows of an uninterrupted one.
#include "faultkit.h"

#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace faults;

namespace {

// What a moment can look at while the run goes on.
struct Watch {
    AppFolder& app;
    std::unique_ptr<Db> db;
    std::vector<Request> reqs; // the journal as last read
    long rows()
    {
        if (!db)
            db = std::make_unique<Db>(app);
        return db->total_rows();
    }
    // The latest request of a pass kind in the journal, or nullptr.
    const Request* last(int option)
    {
        reqs = journal(app);
        for (auto it = reqs.rbegin(); it != reqs.rend(); ++it)
            if (it->option == option)
                return &*it;
        return nullptr;
    }
};

struct Moment {
    const char* name;
    bool setup; // a run with the set-up, else one of the normal pass alone
    std::function<bool(Watch&)> reached;
};

std::function<bool(Watch&)> setup_share(double share)
{
    return [share](Watch& w) { return w.rows() >= (long)(share * reference(true).setup_rows); };
}

const Moment moments[] = {
    {"SetupOpened", true, [](Watch& w) { return w.last(3) != nullptr; }},
    {"SetupAt8Percent", true, setup_share(0.08)},
    // the third file's first record is read: the batch holds its rows, not yet committed
    {"SetupInsideABatch", true, [](Watch& w) {
         const Request* r = w.last(3);
         return r && r->started.size() >= 3;
     }},
    {"SetupAt30Percent", true, setup_share(0.30)},
    {"SetupAt55Percent", true, setup_share(0.55)},
    {"SetupAt80Percent", true, setup_share(0.80)},
    {"SetupLastFile", true, [](Watch& w) {
         const Request* r = w.last(3);
         return r && r->readcount > 0 && (int)r->started.size() == r->readcount;
     }},
    // a normal pass alone: no set-up reads its files again, only its mark can bring a lost row back
    {"NormalSecondFile", false, [](Watch& w) {
         const Request* r = w.last(1);
         return r && r->started.size() >= 2;
     }},
    {"NormalAt50Percent", false, [](Watch& w) { return w.rows() >= reference(false).total_rows / 2; }},
    {"NormalLastFile", false, [](Watch& w) {
         const Request* r = w.last(1);
         return r && r->readcount > 0 && (int)r->started.size() == r->readcount;
     }},
    {"NormalClosed", false, [](Watch& w) {
         const Request* r = w.last(1);
         return r && r->closed;
     }},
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
    prepare(app);
    write_ini(app, m.setup);

    QProcess p;
    app.start(p);
    std::string err;
    {
        Watch w{app, nullptr, {}};
        bool reached = wait_for(p, [&] { return m.reached(w); }, 300000, err);
        signal_process(p, SIGKILL);
        p.waitForFinished(10000);
        ASSERT_TRUE(reached) << "the moment never came\n" << err;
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
    QProcess p;
    app.start(p);
    std::string err;
    {
        Db db(app);
        ASSERT_TRUE(wait_for(p, [&] { return db.total_rows() >= 2000; }, 240000, err)) << err;
    }
    signal_process(p, GetParam());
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
