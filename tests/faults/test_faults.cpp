// QMARK as a process under faults of what it depends on: a row locked by another connection, the
// feed folder gone in the middle of a pass, a database it cannot write, a settings file it cannot
// write at shutdown. Nothing stored may be lost or damaged, and the program must stay in control.
#include "faultkit.h"

#include "common/textconv.h"
#include "support/rowlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <memory>

using namespace faults;

namespace {

// Makes a file read-only for this process: by its mode, or for root (whom modes do not stop) by the
// immutable flag. Undone when it goes. ok() is false where neither can be done here.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path)
        : path_(path)
    {
        if (geteuid() != 0) {
            ok_ = QFile::setPermissions(path_, QFileDevice::ReadOwner);
            by_mode_ = true;
        } else {
            ok_ = immutable(true);
        }
    }
    ~ReadOnlyFile() { undo(); }
    bool ok() const { return ok_; }
    void undo()
    {
        if (!ok_)
            return;
        if (by_mode_)
            QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        else
            immutable(false);
        ok_ = false;
    }

private:
    bool immutable(bool on)
    {
        int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    QString path_;
    bool ok_ = false;
    bool by_mode_ = false;
};

// A small file system of its own (tmpfs) at a folder; unmounted when it goes. ok() is false where
// this process may not mount.
class SmallFs {
public:
    SmallFs(const QString& dir, long long bytes)
        : dir_(QFile::encodeName(dir).toStdString())
    {
        QDir().mkpath(dir);
        std::string opt = "size=" + std::to_string(bytes) + ",mode=0700";
        ok_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opt.c_str()) == 0;
        if (!ok_)
            why_ = std::strerror(errno);
    }
    ~SmallFs()
    {
        if (ok_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

private:
    std::string dir_;
    bool ok_ = false;
    std::string why_;
};

TEST(LockedRow, TheImportRetriesShowsTheBoxAfterTheThirdAttemptAndLosesNothing)
{
    const Reference& ref = reference();
    AppFolder app;
    ASSERT_TRUE(app.ok());
    prepare(app);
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
    // the runs of the converter's prepared DELETE that waited (a second and more) on that row; the box
    // shows the statement with its values
    std::set<std::string> attempts;
    {
        Db mon(app);
        const std::string box = "SQL実行でエラーが発生しました。\n" + del;
        const std::string prepared = "DELETE FROM RACEMST WHERE OPDT=? AND RCOURSECD=? AND RNO=?";
        bool shown = wait_for(p, app, "the box of the locked row", [&] {
            for (const auto& r : mon.rows("SELECT MON$STATEMENT_ID, MON$TIMESTAMP FROM MON$STATEMENTS"
                                          " WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION AND MON$STATE=1"
                                          " AND MON$TIMESTAMP < DATEADD(-1 SECOND TO CURRENT_TIMESTAMP)"
                                          " AND MON$SQL_TEXT = " + sql_str(prepared)))
                if (r[0] && r[1])
                    attempts.insert(*r[0] + " " + *r[1]);
            return err.find(box) != std::string::npos;
        }, 180000, err);
        ASSERT_TRUE(shown) << err;
        EXPECT_EQ(attempts.size(), 3u) << "the statement must wait in three attempts before its box";
        EXPECT_EQ(count_of(err, box), 1u) << err;
    }
    lock->release();
    size_t before = journal(app).size() - 1; // the set-up's request is the last one so far
    EXPECT_TRUE(wait_for(p, app, "the end of the cycle", [&] { return cycle_done(app, before); }, 240000, err)) << err;
    EXPECT_TRUE(quit(p, err)) << err;

    // the record that met the lock failed, so the set-up ended with its failure shown once and is
    // not asked for again; what the database holds is still the whole import
    EXPECT_EQ(count_of(err, "データセットアップに失敗しました。(エラーコード:-999)"), 1u) << err;
    Db db(app);
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
    EXPECT_FALSE(setup_still_asked(app));
    EXPECT_TRUE(marks_behind_unfinished(app));

    std::string err2;
    ASSERT_TRUE(run_one_cycle(app, err2)) << err2;
    EXPECT_EQ(boxes(err2), 0u) << err2;
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
    EXPECT_FALSE(setup_still_asked(app));
}

// How the feed folder goes away in the middle of a pass, and how it comes back.
struct FeedFault {
    const char* name;
    bool setup;              // in a set-up, else in a normal pass run alone
    const char* skip_reason; // when the fault cannot be made here
    std::function<void(AppFolder&)> make, undo;
};

// When the fault comes: well inside the pass, with files still to read (the stand-in loads a file
// whole at its first record, so the one being read still completes). records: those of the feed.
std::map<std::string, std::string> fault_point(const FeedFault& f, long records)
{
    if (f.setup)
        return {{"HoldOption", "3"}, {"HoldAfterRecords", std::to_string(records * 3 / 10)}};
    return {{"HoldOption", "1"}, {"HoldAtFile", "2"}};
}

void PrintTo(const FeedFault& f, std::ostream* os)
{
    *os << f.name;
}

// Moved away whole: the stand-in reads the feed by its path, so to the program it is gone. Only the
// stand-in's journal goes on in an empty folder of that name, so the test still sees every call.
void move_away(AppFolder& a)
{
    ASSERT_TRUE(QDir().rename(a.file("JVLink"), a.file("JVLink.away")));
    ASSERT_TRUE(QDir().mkdir(a.file("JVLink")));
    ASSERT_TRUE(QFile::rename(a.file("JVLink.away/calls.log"), a.file("JVLink/calls.log")));
}

void move_back(AppFolder& a)
{
    ASSERT_TRUE(QFile::rename(a.file("JVLink/calls.log"), a.file("JVLink.away/calls.log")));
    ASSERT_TRUE(QDir(a.file("JVLink")).removeRecursively());
    ASSERT_TRUE(QDir().rename(a.file("JVLink.away"), a.file("JVLink")));
}

const FeedFault feed_faults[] = {
    {"RemovedInSetup", true, nullptr, move_away, move_back},
    {"RemovedInNormalPass", false, nullptr, move_away, move_back},
    {"UnreadableInSetup", true, geteuid() == 0 ? "file modes do not stop root, who runs the tests here" : nullptr,
        [](AppFolder& a) { QFile::setPermissions(a.file("JVLink"), QFileDevice::Permissions()); },
        [](AppFolder& a) {
            QFile::setPermissions(a.file("JVLink"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }},
};

class FeedFolder : public ::testing::TestWithParam<FeedFault> {};

TEST_P(FeedFolder, GoneMidPassThePassKeepsItsMarkAndCompletesWhenItIsBack)
{
    const FeedFault& f = GetParam();
    if (f.skip_reason)
        GTEST_SKIP() << f.skip_reason;
    const Reference& ref = reference(f.setup);
    AppFolder app;
    ASSERT_TRUE(app.ok());
    const long records = prepare(app);
    write_ini(app, f.setup);
    Hold hold(app, "the fault", fault_point(f, records));
    QProcess p;
    app.start(p);
    std::string err;
    {
        ASSERT_TRUE(hold.reached(p, err)) << err;
        if (!f.setup) {
            const auto reqs = journal(app);
            ASSERT_FALSE(reqs.empty());
            EXPECT_EQ(reqs.back().option, 1);
            EXPECT_LT((int)reqs.back().started.size(), reqs.back().readcount) << "files are left to read";
        }
        f.make(app);
        hold.release();
        Db db(app);
        // the database is fresh: DBSTATF becomes 1 first at the wait after the cycle
        bool waiting = wait_for(p, app, "the wait after the cycle", [&] { return db.one("SELECT DBSTATF FROM DBMNG") == "1"; }, 240000, err);
        f.undo(app);
        ASSERT_TRUE(waiting) << err;
        EXPECT_LT(db.total_rows(), ref.total_rows); // the import stopped with the folder
    }
    EXPECT_TRUE(quit(p, err)) << err;
    // a set-up that could not read its data ends with that failure, shown once; a normal pass shows
    // its failure only in the status bar
    EXPECT_EQ(boxes(err), f.setup ? 1u : 0u) << err;
    EXPECT_EQ(count_of(err, "データセットアップに失敗しました。(エラーコード:"), f.setup ? 1u : 0u) << err;
    EXPECT_FALSE(setup_still_asked(app));
    EXPECT_TRUE(marks_behind_unfinished(app));
    if (f.setup)
        write_ini(app, true); // the user asks for the set-up again

    std::string err2;
    ASSERT_TRUE(run_one_cycle(app, err2)) << err2;
    EXPECT_EQ(boxes(err2), 0u) << err2;
    EXPECT_TRUE(sound_database(app));
    Db db(app);
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
    EXPECT_FALSE(setup_still_asked(app));
}

INSTANTIATE_TEST_SUITE_P(Faults, FeedFolder, ::testing::ValuesIn(feed_faults),
    [](const ::testing::TestParamInfo<FeedFault>& i) { return std::string(i.param.name); });

TEST(DatabaseFault, ReadOnlyFileGivesOneClearErrorAndNothingIsLostOnceItIsWritable)
{
    const Reference& ref = reference();
    AppFolder app;
    ASSERT_TRUE(app.ok());
    prepare(app);
    write_ini(app);
    const Dump fresh = Db(app).dump();
    ReadOnlyFile ro(app.file("DB/QMDB.FDB"));
    if (!ro.ok())
        GTEST_SKIP() << "the database file cannot be made read-only here (no immutable flag on this file system)";
    QProcess p;
    app.start(p);
    std::string err;
    ASSERT_TRUE(wait_for(p, app, "the error of the read-only database",
        [&] { return boxes(err) > 0 || err.find("[error]") != std::string::npos; }, 60000, err))
        << err;
    EXPECT_TRUE(quit(p, err)) << err;
    EXPECT_EQ(count_of(err, "[error]") + boxes(err), 1u) << err;
    EXPECT_NE(err.find("QMDB.FDB"), std::string::npos) << err;
    EXPECT_TRUE(setup_still_asked(app));
    ro.undo();
    EXPECT_TRUE(sound_database(app));
    {
        Db db(app);
        EXPECT_TRUE(same_rows(fresh, db.dump()));
        EXPECT_EQ(db.rows("SELECT * FROM DBMNG").size(), 0u);
    }

    std::string err2;
    ASSERT_TRUE(run_one_cycle(app, err2)) << err2;
    Db db(app);
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
}

TEST(DatabaseFault, FullFolderStopsEachPassWithOneClearErrorNoMarkMovesAndNothingIsLostOnceThereIsRoom)
{
    const Reference& ref = reference();
    AppFolder app;
    ASSERT_TRUE(app.ok());
    prepare(app);
    const long long db_size = QFileInfo(app.file("DB/QMDB.FDB")).size();
    // room for the empty database and a few percent of the set-up
    SmallFs fs(app.file("DBFS"), db_size + 3 * 1024 * 1024);
    if (!fs.ok())
        GTEST_SKIP() << "no small file system can be mounted here (" << fs.why() << ")";
    const std::string small_db = app.file("DBFS/QMDB.FDB").toStdString();
    ASSERT_TRUE(QFile::copy(app.file("DB/QMDB.FDB"), QString::fromStdString(small_db)));
    write_ini(app, true, "QMDB=" + small_db + "\n");

    QProcess p;
    app.start(p);
    std::string err;
    EXPECT_TRUE(wait_for(p, app, "the end of the cycle", [&] { return cycle_done(app, 0, small_db); }, 240000, err)) << err;
    EXPECT_TRUE(quit(p, err)) << err;
    // each pass that met the full disk stopped at its first failed statement, with one box naming
    // the cause: the set-up and the normal pass after it; the set-up then ended with its failure box
    EXPECT_EQ(count_of(err, "[error]"), 0u) << err;
    const size_t setup_failed = count_of(err, "データセットアップに失敗しました。(エラーコード:-999)");
    EXPECT_EQ(setup_failed, 1u) << err;
    EXPECT_GE(boxes(err), setup_failed + 1) << err;
    EXPECT_LE(boxes(err), setup_failed + 2) << err;
    EXPECT_EQ(count_of(err, "No space left on device"), boxes(err) - setup_failed) << err;
    EXPECT_FALSE(setup_still_asked(app));
    EXPECT_TRUE(sound_database(app, small_db));
    EXPECT_TRUE(marks_behind_unfinished(app, small_db));

    // the same file where there is room
    ASSERT_TRUE(QFile::remove(app.file("DB/QMDB.FDB")));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(small_db), app.file("DB/QMDB.FDB")));
    write_ini(app);
    std::string err2;
    ASSERT_TRUE(run_one_cycle(app, err2)) << err2;
    EXPECT_EQ(boxes(err2), 0u) << err2;
    EXPECT_TRUE(sound_database(app));
    Db db(app);
    EXPECT_TRUE(same_rows(ref.rows, db.dump()));
}

// What happens to the program's folder while it runs, and how it is put right after.
struct SettingsFault {
    const char* name;
    // makes the fault; returns a reason to skip, or an empty text
    std::function<std::string(AppFolder&, std::unique_ptr<ReadOnlyFile>&)> make;
    std::function<void(AppFolder&, std::unique_ptr<ReadOnlyFile>&)> undo;
    bool write_fails; // else the settings must reach the file
    bool logged;      // the log folder is still there to take the error
};

void PrintTo(const SettingsFault& f, std::ostream* os)
{
    *os << f.name;
}

const SettingsFault settings_faults[] = {
    {"ReadOnlyFile",
        [](AppFolder& a, std::unique_ptr<ReadOnlyFile>& ro) {
            ro = std::make_unique<ReadOnlyFile>(a.file("QMARK.INI"));
            return ro->ok() ? std::string() : std::string("the settings file cannot be made read-only here");
        },
        [](AppFolder&, std::unique_ptr<ReadOnlyFile>& ro) { ro.reset(); }, true, true},
    // the folder removed with everything in it (a moved folder the program simply follows)
    {"FolderMissing",
        [](AppFolder& a, std::unique_ptr<ReadOnlyFile>&) {
            return QDir(a.path()).removeRecursively() ? std::string() : std::string("cannot remove the folder");
        },
        [](AppFolder&, std::unique_ptr<ReadOnlyFile>&) {}, true, false},
    // an update replaced the program file while it ran
    {"ProgramReplaced",
        [](AppFolder& a, std::unique_ptr<ReadOnlyFile>&) {
            bool ok = QFile::remove(a.file("QMARK")) && QFile::copy(QString(QMARK_BIN_DIR) + "/QMARK", a.file("QMARK"));
            return ok ? std::string() : std::string("cannot replace the program file");
        },
        [](AppFolder&, std::unique_ptr<ReadOnlyFile>&) {}, false, true},
};

class SettingsAtShutdown : public ::testing::TestWithParam<SettingsFault> {};

TEST_P(SettingsAtShutdown, TheShutdownStillEndsAndAFailedWriteIsShown)
{
    const SettingsFault& f = GetParam();
    AppFolder app; // the small sample feed: only the shutdown matters here
    ASSERT_TRUE(app.ok());
    app.add_jvlink_test("Journal=1");
    write_ini(app);
    const std::string before = app.read_file("QMARK.INI");
    QProcess p;
    app.start(p);
    std::string err;
    ASSERT_TRUE(wait_for(p, app, "the end of the cycle", [&] { return cycle_done(app, 0); }, 240000, err)) << err;
    std::unique_ptr<ReadOnlyFile> ro;
    std::string skip = f.make(app, ro);
    if (!skip.empty()) {
        quit(p, err);
        GTEST_SKIP() << skip;
    }
    bool ended = quit(p, err);
    f.undo(app, ro);
    EXPECT_TRUE(ended) << err;
    QString log;
    for (const QString& y : QDir(app.file("Log")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& d : QDir(app.file("Log/" + y)).entryList(QDir::Files))
            log += QString::fromStdString(app.read_file("Log/" + y + "/" + d));
    if (f.write_fails) {
        EXPECT_NE(err.find("設定ファイルを書き込めません。"), std::string::npos) << err;
        EXPECT_EQ(boxes(err), 1u) << err;
        if (f.logged) {
            EXPECT_TRUE(log.contains("設定ファイルを書き込めません")) << log.toStdString();
            EXPECT_EQ(app.read_file("QMARK.INI"), before); // left as it was, not half written
        }
    } else {
        EXPECT_EQ(boxes(err), 0u) << err;
        std::string ini = app.read_file("QMARK.INI");
        EXPECT_NE(ini.find("SETUP_F=0"), std::string::npos) << ini;
        EXPECT_NE(ini.find("START_CNT=2"), std::string::npos) << ini;
        EXPECT_TRUE(QDir(app.path()).entryList({"*deleted*"}).isEmpty()) << "written beside, not into QMARK.INI";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsAtShutdown, ::testing::ValuesIn(settings_faults),
    [](const ::testing::TestParamInfo<SettingsFault>& i) { return std::string(i.param.name); });

} // namespace
