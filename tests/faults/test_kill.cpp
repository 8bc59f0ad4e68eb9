// QMARK killed (SIGKILL) at chosen moments of a set-up and the normal pass that follows it: the
// database stays sound, no mark passes a file that was not finished, and the next run ends with
// exactly the rows of an uninterrupted one.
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
    long rows()
    {
        if (!db)
            db = std::make_unique<Db>(app);
        return db->total_rows();
    }
    // The latest request of a pass kind in the journal, or nullptr.
    std::vector<Request> reqs;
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
    std::function<bool(Watch&)> reached;
};

std::function<bool(Watch&)> setup_share(double share)
{
    return [share](Watch& w) { return w.rows() >= (long)(share * reference().setup_rows); };
}

const Moment moments[] = {
    {"SetupOpened", [](Watch& w) { return w.last(3) != nullptr; }},
    {"SetupAt8Percent", setup_share(0.08)},
    {"SetupAt25Percent", setup_share(0.25)},
    {"SetupAt45Percent", setup_share(0.45)},
    {"SetupAt65Percent", setup_share(0.65)},
    {"SetupAt85Percent", setup_share(0.85)},
    {"SetupLastFile", [](Watch& w) {
         const Request* r = w.last(3);
         return r && r->readcount > 0 && (int)r->started.size() == r->readcount;
     }},
    {"NormalSecondFile", [](Watch& w) {
         const Request* r = w.last(1);
         return r && r->started.size() >= 2;
     }},
    {"NormalLastFile", [](Watch& w) {
         const Request* r = w.last(1);
         return r && r->readcount > 0 && (int)r->started.size() == r->readcount;
     }},
    {"NormalClosed", [](Watch& w) {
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
    const Reference& ref = reference();
    AppFolder app;
    ASSERT_TRUE(app.ok());
    make_feed(app);
    write_ini(app);

    QProcess p;
    app.start(p);
    std::string err;
    {
        Watch w{app, nullptr, {}};
        bool reached = wait_for(p, [&] { return GetParam().reached(w); }, 300000, err);
        ::kill((pid_t)p.processId(), SIGKILL);
        p.waitForFinished(10000);
        ASSERT_TRUE(reached) << "the moment never came\n" << err;
    }

    int code = 0;
    std::string out = gfix(app, code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(validation_errors(out), "") << out;
    if (!out.empty())
        std::printf("gfix: %s\n", out.c_str());
    EXPECT_TRUE(marks_behind_unfinished(app));
    // the shutdown never ran: the set-up is still asked for
    EXPECT_NE(app.read_file("QMARK.INI").find("SETUP_F=1"), std::string::npos);

    err.clear();
    ASSERT_TRUE(run_one_cycle(app, err)) << err;
    Db db(app);
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
    std::string last_stored;
    for (const auto& [name, ts] : feed_files(app, "stored"))
        last_stored = std::max(last_stored, ts);
    EXPECT_EQ(db.one("SELECT NMLSTUPDDTTM FROM DBMNG"), last_stored);
    EXPECT_NE(app.read_file("QMARK.INI").find("SETUP_F=0"), std::string::npos);
    EXPECT_EQ(err.find("SQL"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRun, ::testing::ValuesIn(moments),
    [](const ::testing::TestParamInfo<Moment>& i) { return std::string(i.param.name); });

} // namespace
