// QMARK as a process under faults of what it depends on: a row locked by another connection, the
// feed folder gone in the middle of a pass, a database it cannot write, a settings file it cannot
// write at shutdown. Nothing stored may be lost or damaged, and the program must stay in control.
#include "faultkit.h"

#include "common/textconv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace faults;

namespace {

size_t count_of(const std::string& s, const std::string& what)
{
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size()))
        ++n;
    return n;
}

size_t boxes(const std::string& err)
{
    return count_of(err, "[msg_box ");
}

bool setup_still_asked(const AppFolder& app)
{
    return app.read_file("QMARK.INI").find("SETUP_F=1") != std::string::npos;
}

void expect_sound(const AppFolder& app)
{
    int code = 0;
    std::string out = gfix(app, code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(validation_errors(out), "") << out;
}

// A transaction of another connection that updated one row and keeps it locked until released.
class RowLock {
public:
    RowLock(const std::string& db, const std::string& update)
    {
        fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
        c_.attach({db, "SYSDBA", ""});
        tr_ = c_.begin();
        ISC_STATUS_ARRAY st;
        isc_dsql_execute_immediate(st, c_.handle(), &tr_, 0, update.c_str(), SQL_DIALECT_V6, nullptr);
        fb::check(st, "execute", update);
    }
    ~RowLock() { release(); }
    void release() { c_.rollback(tr_); }

private:
    fb::Connection c_;
    isc_tr_handle tr_ = 0;
};

TEST(LockedRow, TheImportRetriesShowsTheBoxAfterTheThirdAttemptAndLosesNothing)
{
    const Reference& ref = reference();
    AppFolder app;
    ASSERT_TRUE(app.ok());
    make_feed(app);
    write_ini(app);
    std::string err;
    ASSERT_TRUE(run_one_cycle(app, err)) << err;

    // a race of the third day, so the set-up below has replaced rows before it comes to this one
    std::string where;
    {
        Db db(app);
        auto r = db.rows("SELECT OPDT, RCOURSECD, RNO FROM RACEMST ORDER BY OPDT, RCOURSECD, RNO");
        ASSERT_GT(r.size(), 30u);
        const auto& k = r[r.size() / 2];
        where = " WHERE OPDT='" + *k[0] + "' AND RCOURSECD='" + *k[1] + "' AND RNO='" + *k[2] + "'";
    }
    const std::string del = "DELETE FROM RACEMST" + where;
    auto lock = std::make_unique<RowLock>(app.db(), "UPDATE RACEMST SET DATMKDT=DATMKDT" + where);

    write_ini(app); // the set-up again: it replaces every row, the locked one too
    QProcess p;
    app.start(p);
    err.clear();
    std::set<std::string> attempts; // transactions in which the DELETE of that row waited
    {
        Db mon(app);
        const std::string box = "SQL実行でエラーが発生しました。\n" + del;
        bool shown = wait_for(p, [&] {
            for (const auto& r : mon.rows("SELECT MON$TRANSACTION_ID FROM MON$STATEMENTS"
                                          " WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION AND MON$STATE=1"
                                          " AND MON$SQL_TEXT STARTING WITH " + sql_str(del)))
                if (r[0])
                    attempts.insert(*r[0]);
            return err.find(box) != std::string::npos;
        }, 180000, err);
        ASSERT_TRUE(shown) << err;
        EXPECT_EQ(attempts.size(), 3u) << "the statement must wait in three attempts before its box";
        EXPECT_EQ(count_of(err, box), 1u) << err;
    }
    lock->release();
    size_t before = journal(app).size() - 1; // the set-up's request is the last one so far
    EXPECT_TRUE(wait_for(p, [&] { return cycle_done(app, before); }, 240000, err)) << err;
    EXPECT_TRUE(quit(p, err)) << err;

    // the record that met the lock failed, so the set-up did not complete and stays asked for;
    // what the database holds is still the whole import
    Db db(app);
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
    EXPECT_TRUE(setup_still_asked(app));
    EXPECT_TRUE(marks_behind_unfinished(app));

    std::string err2;
    ASSERT_TRUE(run_one_cycle(app, err2)) << err2;
    EXPECT_EQ(boxes(err2), 0u) << err2;
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
    EXPECT_FALSE(setup_still_asked(app));
}

// How the feed folder goes away in the middle of the set-up, and how it comes back.
struct FeedFault {
    const char* name;
    const char* skip_reason; // when the fault cannot be made here
    std::function<void(AppFolder&)> make, undo;
};

void PrintTo(const FeedFault& f, std::ostream* os)
{
    *os << f.name;
}

const FeedFault feed_faults[] = {
    {"Removed", nullptr,
        [](AppFolder& a) { ASSERT_TRUE(QDir().rename(a.file("JVLink"), a.file("JVLink.away"))); },
        [](AppFolder& a) { ASSERT_TRUE(QDir().rename(a.file("JVLink.away"), a.file("JVLink"))); }},
    {"Unreadable", geteuid() == 0 ? "file modes do not stop root, who runs the tests here" : nullptr,
        [](AppFolder& a) { QFile::setPermissions(a.file("JVLink"), QFileDevice::Permissions()); },
        [](AppFolder& a) {
            QFile::setPermissions(a.file("JVLink"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }},
};

class FeedFolder : public ::testing::TestWithParam<FeedFault> {};

TEST_P(FeedFolder, GoneMidPassTheSetupStaysAskedForAndCompletesWhenItIsBack)
{
    const FeedFault& f = GetParam();
    if (f.skip_reason)
        GTEST_SKIP() << f.skip_reason;
    const Reference& ref = reference();
    AppFolder app;
    ASSERT_TRUE(app.ok());
    make_feed(app);
    write_ini(app);
    QProcess p;
    app.start(p);
    std::string err;
    {
        Db db(app);
        ASSERT_TRUE(wait_for(p, [&] { return db.total_rows() >= ref.setup_rows * 3 / 10; }, 240000, err)) << err;
        f.make(app);
        // the database is fresh: DBSTATF becomes 1 first at the wait after the cycle
        bool waiting = wait_for(p, [&] { return db.one("SELECT DBSTATF FROM DBMNG") == "1"; }, 240000, err);
        f.undo(app);
        ASSERT_TRUE(waiting) << err;
    }
    EXPECT_TRUE(quit(p, err)) << err;
    EXPECT_EQ(boxes(err), 0u) << err;
    EXPECT_TRUE(setup_still_asked(app));
    EXPECT_TRUE(marks_behind_unfinished(app));
    {
        Db db(app);
        EXPECT_LT(db.total_rows(), ref.setup_rows); // the import stopped with the folder
    }

    std::string err2;
    ASSERT_TRUE(run_one_cycle(app, err2)) << err2;
    EXPECT_EQ(boxes(err2), 0u) << err2;
    expect_sound(app);
    Db db(app);
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
    EXPECT_FALSE(setup_still_asked(app));
}

INSTANTIATE_TEST_SUITE_P(Faults, FeedFolder, ::testing::ValuesIn(feed_faults),
    [](const ::testing::TestParamInfo<FeedFault>& i) { return std::string(i.param.name); });

} // namespace
