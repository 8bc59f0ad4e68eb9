/*
 * Runs backups and restores through gbak_backup and gbak_restore, partly with the installed gbak
 * and partly with a GbakWrap that records each start and can act out special cases. The real runs
 * compare table contents before and after; the wrapped runs check arguments, environment and
 * number of starts. A backup is written beside its target and then renamed, while a restore first
 * creates a copy beside the database and then replaces the database. Tests that restore close the
 * program's connections beforehand and reopen them afterwards. Message boxes are collected in
 * boxes, which the loops clear for each case.
 */
#include "common/gbak.h"

#include "support/dmfixture.h"
#include "support/gbakwrap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const std::string pw = "Gbak-Secret-4711";

// A file that cannot be opened gives an empty string, so a missing file and an empty one look
// alike to the caller.
std::string read_file(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The ASSERT leaves only this helper: a file that cannot be opened marks the test as failed, but
// the caller carries on.
void write_file(const std::string& path, const std::string& data)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data.data(), (qint64)data.size());
}

QStringList files_in(const std::string& dir)
{
    return QDir(QString::fromStdString(dir)).entryList(QDir::Files, QDir::Name);
}

class Gbak : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        gbak = real_gbak();
        // A skip raised in SetUp keeps the test body from running, but TearDown still runs, so it
        // must cope with a fixture that stopped here.
        if (gbak.empty())
            GTEST_SKIP() << "gbak is not installed";
        bk_dir = tmp.path().toStdString() + "/Backup";
        QDir().mkpath(QString::fromStdString(bk_dir));
        sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('1', 'A', 'first')");
        sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('2', 'B', 'second')");
    }
    void TearDown() override
    {
        // The free-space source outlives a test, and one test installs a lambda that refers to its
        // own local variables. Without this reset, a later backup would call it after those
        // variables are gone.
        set_free_space_source(nullptr);
        DmFixture::TearDown();
    }

    // Everything the round trip compares: shipped rows and rows of the test.
    std::vector<std::vector<std::string>> content()
    {
        // Both queries are ordered so that two snapshots can be compared element by element, and
        // both yield three columns so that their rows fit in one list.
        auto a = rows("SELECT TBNO, TBNM, TBNMJ FROM TBMNG ORDER BY TBNO");
        auto b = rows("SELECT CSVFLD2, CSVFLD1, CSVHDR FROM ITKBT ORDER BY CSVFLD2");
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Deletes, alters and adds rows in ITKBT and removes the lowest row of TBMNG, so a restore
    // that merged data or skipped a table would be noticed.
    void change_rows()
    {
        sql("DELETE FROM ITKBT WHERE CSVFLD2 = '1'");
        sql("UPDATE ITKBT SET CSVHDR = 'changed'");
        sql("INSERT INTO ITKBT (CSVFLD2, CSVFLD1, CSVHDR) VALUES ('3', 'C', 'third')");
        sql("DELETE FROM TBMNG WHERE TBNO <= (SELECT MIN(TBNO) FROM TBMNG)");
    }
    std::string backup_file(const std::string& name)
    {
        std::string f = bk_dir + "/" + name;
        // This check does not stop the test, so the path is returned even when the backup failed.
        EXPECT_EQ(gbak_backup(gbak, "SYSDBA", pw, db_path, f, "-G"), 0);
        return f;
    }

    std::string gbak, bk_dir;
};

TEST_F(Gbak, RoundTripRestoresExactlyTheRowsOfTheBackup)
{
    auto at_backup = content();
    ASSERT_GT(at_backup.size(), 2u);
    std::string f = backup_file("QMDB1.FBK"); // taken while the program is connected
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(f)));
    EXPECT_EQ(files_in(bk_dir), QStringList { "QMDB1.FBK" }); // no temporary file left beside it
    // A backup holds the whole database, so neither the group nor others may read the file.
    EXPECT_EQ(QFileInfo(QString::fromStdString(f)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    change_rows();
    ASSERT_NE(content(), at_backup);
    // Listed before the restore, so that the temporary database made during it would show up as an
    // extra name.
    QStringList beside = files_in(tmp.path().toStdString());

    // An attachment that is still open makes the restore fail, as the held-database case further
    // down shows, so the program has to let go first.
    dm->close_connections();
    EXPECT_EQ(gbak_restore(gbak, "SYSDBA", pw, f, db_path), 0);
    dm->open_connections();
    EXPECT_EQ(content(), at_backup);
    EXPECT_EQ(files_in(tmp.path().toStdString()), beside); // the restored copy is gone
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Gbak, FailedBackupIsReportedAndLeavesTheOlderFile)
{
    std::string garbage = tmp.path().toStdString() + "/garbage.fdb";
    write_file(garbage, std::string(40000, 'x'));
    std::string older = bk_dir + "/QMDB2.FBK";
    write_file(older, "the generation written before");

    // The return value is -1 in every case; only the code in the box tells them apart. Code 1
    // appears when gbak ran and failed, code 2 when there was no gbak to start.
    struct Case {
        const char* what;
        std::string gbak, db;
        const char* box;
    } cases[] = {
        { "database that is no database", gbak, garbage, "バックアップに失敗しました。(エラーコード:1)" },
        { "database that does not exist", gbak, tmp.path().toStdString() + "/none.fdb",
            "バックアップに失敗しました。(エラーコード:1)" },
        { "no gbak", tmp.path().toStdString() + "/bin/gbak", db_path, "バックアップに失敗しました。(エラーコード:2)" },
    };
    for (const auto& c : cases) {
        boxes.clear();
        // The target is the existing older file. A backup written straight into it would destroy
        // that generation before the failure was known.
        EXPECT_EQ(gbak_backup(c.gbak, "SYSDBA", pw, c.db, older, "-G"), -1) << c.what;
        EXPECT_EQ(boxes, std::vector<std::string> { c.box }) << c.what;
        EXPECT_EQ(read_file(older), "the generation written before") << c.what;
        EXPECT_EQ(files_in(bk_dir), QStringList { "QMDB2.FBK" }) << c.what;
    }
}

TEST_F(Gbak, FailedRestoreLeavesTheDatabaseAsItWas)
{
    std::string good = backup_file("QMDB1.FBK");
    std::string cut = bk_dir + "/cut.FBK";
    // At most the first 20000 bytes are kept, so the file begins like a genuine backup and breaks
    // off partway.
    write_file(cut, read_file(good).substr(0, 20000));
    change_rows();
    auto before = content();
    QStringList beside = files_in(tmp.path().toStdString());

    struct Case {
        const char* what;
        std::string gbak, bk;
        bool hold; // another application stays attached
        const char* box;
    } cases[] = {
        { "truncated backup", gbak, cut, false, "リストアに失敗しました。(エラーコード:1)" },
        { "missing backup", gbak, bk_dir + "/none.FBK", false, "リストアに失敗しました。(エラーコード:1)" },
        { "database held by another application", gbak, good, true, "リストアに失敗しました。(エラーコード:1)" },
        { "no gbak", tmp.path().toStdString() + "/bin/gbak", good, false, "リストアに失敗しました。(エラーコード:2)" },
    };
    dm->close_connections();
    for (const auto& c : cases) {
        boxes.clear();
        fb::Connection other;
        if (c.hold)
            other.attach({ db_path, "SYSDBA", "" });
        EXPECT_EQ(gbak_restore(c.gbak, "SYSDBA", pw, c.bk, db_path), -1) << c.what;
        other.detach();
        EXPECT_EQ(boxes, std::vector<std::string> { c.box }) << c.what;
        // The comparison runs while dm is still closed, so it shows the state of the database file
        // without relying on the program's connections.
        EXPECT_EQ(content(), before) << c.what;
        EXPECT_EQ(files_in(tmp.path().toStdString()), beside) << c.what;
    }
    EXPECT_NO_THROW(dm->open_connections());
    dm->sq_main.open("SELECT COUNT(*) FROM ITKBT");
    // Of the two rows from SetUp, change_rows deleted '1', kept '2' and added '3', which leaves 2.
    EXPECT_EQ(dm->sq_main.field(0).value_or(""), "2");
}

TEST_F(Gbak, ReplaceThatFailsAfterRemovingTheDatabaseFallsBackToTheRestoredCopy)
{
    std::string f = backup_file("QMDB1.FBK");
    // Taken before change_rows, so it equals what the backup holds.
    auto at_backup = content();
    change_rows();
    GbakWrap wrap(tmp.path().toStdString() + "/fake", GbakMode::droprep);
    dm->close_connections();
    // The second gbak run fails after the database is gone, but the copy from the first run is
    // complete and takes its place, so the caller still sees success.
    EXPECT_EQ(gbak_restore(wrap.path(), "SYSDBA", pw, f, db_path), 0);
    dm->open_connections();
    EXPECT_EQ(content(), at_backup);
    ASSERT_EQ(wrap.runs().size(), 2u); // the copy, then the replace that removed the database
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Gbak, PasswordOnlyInTheEnvironmentAndOptionsSplit)
{
    GbakWrap wrap(tmp.path().toStdString() + "/fake", GbakMode::pass);
    const std::string target = bk_dir + "/QMDB1.FBK";
    struct Case {
        const char* option;
        std::vector<std::string> switches;
    } cases[] = {
        { "-G", { "-G" } },
        { "", {} }, // no empty argument
        { "  -G   -IG ", { "-G", "-IG" } },
    };
    for (const auto& c : cases) {
        size_t n = wrap.runs().size();
        EXPECT_EQ(gbak_backup(wrap.path(), "SYSDBA", pw, db_path, target, c.option), 0) << c.option;
        auto runs = wrap.runs();
        ASSERT_EQ(runs.size(), n + 1) << c.option;
        const auto& r = runs.back();
        // Guards the iterator arithmetic below, which steps over the first two entries of argv.
        ASSERT_GE(r.argv.size(), 2u);
        std::vector<std::string> args(r.argv.begin() + 2, r.argv.end());
        std::vector<std::string> want { "-B" };
        want.insert(want.end(), c.switches.begin(), c.switches.end());
        want.push_back(db_path);
        // One more than want, because the last argument is a temporary name that cannot be
        // predicted. With "-G", want holds -B, -G and the database, 3 entries, so 4 arguments are
        // expected and the last is checked only by its prefix.
        ASSERT_EQ(args.size(), want.size() + 1) << c.option;
        EXPECT_EQ(std::vector<std::string>(args.begin(), args.end() - 1), want) << c.option;
        // written beside the target first, then renamed
        EXPECT_EQ(args.back().rfind(target + ".", 0), 0u) << args.back();
        EXPECT_EQ(r.user, "SYSDBA");
        EXPECT_EQ(r.password, pw);
        EXPECT_EQ(r.firebird, std::string(std::getenv("FIREBIRD")));
    }

    dm->close_connections();
    EXPECT_EQ(gbak_restore(wrap.path(), "SYSDBA", pw, target, db_path), 0);
    dm->open_connections();
    auto runs = wrap.runs();
    // Three backups and the two steps of one restore make five runs, so index 3 is the create step
    // and index 4 the replace.
    ASSERT_EQ(runs.size(), 5u);
    std::vector<std::string> create(runs[3].argv.begin() + 2, runs[3].argv.end());
    std::vector<std::string> replace(runs[4].argv.begin() + 2, runs[4].argv.end());
    ASSERT_EQ(create.size(), 3u);
    EXPECT_EQ(create[0], "-C");
    EXPECT_EQ(create[1], target);
    EXPECT_EQ(create[2].rfind(db_path + ".", 0), 0u); // a new file beside the database
    EXPECT_EQ(replace, (std::vector<std::string> { "-REP", target, db_path }));

    // A command line can be read by other processes, so the whole argv of every run is searched
    // for the password, even as part of a longer argument.
    for (const auto& r : runs) {
        EXPECT_EQ(r.password, pw);
        for (const auto& a : r.argv) {
            EXPECT_EQ(a.find(pw), std::string::npos) << a;
            EXPECT_NE(a, "-PAS");
            EXPECT_NE(a, "-USER");
        }
    }
}

TEST_F(Gbak, TooLittleRoomGivesMinus9WithoutStartingGbak)
{
    GbakWrap wrap(tmp.path().toStdString() + "/fake", GbakMode::ok);
    const int64_t size = QFileInfo(QString::fromStdString(db_path)).size();
    ASSERT_GT(size, 0);
    const char* room = "バックアップ先のディスク容量が不足しています。";
    // The room needed is the size of the database: with size - 1 free the backup is refused, with
    // exactly size it goes ahead. The 8 TiB case is 2 to the power of 43, whose low 32 bits are
    // all zero, so a value cut to 32 bits would look like a full disk.
    struct Case {
        int64_t avail;
        int result;
    } cases[] = {
        { size - 1, -9 }, { -1, -9 }, // the folder cannot be queried
        { 0, -9 }, { size, 0 }, { int64_t(8) << 40, 0 }, // 8 TiB: no 32-bit wrap
    };
    std::string seen_dir;
    for (const auto& c : cases) {
        boxes.clear();
        size_t n = wrap.runs().size();
        set_free_space_source([&](const std::string& dir) {
            seen_dir = dir;
            return c.avail;
        });
        EXPECT_EQ(gbak_backup(wrap.path(), "SYSDBA", pw, db_path, bk_dir + "/QMDB1.FBK", "-G"), c.result) << c.avail;
        EXPECT_EQ(seen_dir, bk_dir);
        // A refused backup must add no run, a permitted one exactly one.
        EXPECT_EQ(wrap.runs().size(), n + (c.result == 0 ? 1 : 0)) << c.avail;
        EXPECT_EQ(boxes, c.result == 0 ? std::vector<std::string> {} : std::vector<std::string> { room }) << c.avail;
    }
}

// A backup folder that does not exist is named as such, not taken for a full disk, whatever the free
// space: -1, no file, gbak not started.
TEST_F(Gbak, MissingFolderIsNamedAndGbakNotStarted)
{
    GbakWrap wrap(tmp.path().toStdString() + "/fake", GbakMode::ok);
    const std::string head = "バックアップ先のフォルダがありません。\n";
    struct Case {
        const char* what;
        std::string file, folder;
        bool fake_room; // the free-space source answers plenty
    } cases[] = {
        { "one level missing", bk_dir + "/none/QMDB1.FBK", bk_dir + "/none", false },
        { "two levels missing", bk_dir + "/a/b/QMDB1.FBK", bk_dir + "/a/b", false },
        { "missing, room reported", bk_dir + "/none/QMDB1.FBK", bk_dir + "/none", true },
        { "a file where the folder would be", db_path + "/QMDB1.FBK", db_path, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // The lambda is wrapped in FreeSpaceFn because the conditional operator finds no common
        // type for a bare lambda and nullptr.
        set_free_space_source(c.fake_room ? FreeSpaceFn([](const std::string&) { return int64_t(1) << 40; }) : nullptr);
        EXPECT_EQ(gbak_backup(wrap.path(), "SYSDBA", pw, db_path, c.file, "-G"), -1);
        // The box names the full folder of the target, even when a folder further up is missing
        // too.
        EXPECT_EQ(boxes, std::vector<std::string> { head + c.folder });
        EXPECT_TRUE(wrap.runs().empty());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c.file)));
    }
    EXPECT_EQ(files_in(bk_dir), QStringList {});
}

TEST_F(Gbak, EventsAreHandledDuringABackupOnly)
{
    GbakWrap wrap(tmp.path().toStdString() + "/fake", GbakMode::slow);
    bool fired = false;
    // A zero timer fires only when events are processed, so fired tells whether gbak_backup
    // handled events while it waited.
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_EQ(gbak_backup(wrap.path(), "SYSDBA", pw, db_path, bk_dir + "/QMDB1.FBK", "-G"), 0);
    EXPECT_TRUE(fired);

    GbakWrap quick(tmp.path().toStdString() + "/quick", GbakMode::ok);
    fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    dm->close_connections();
    EXPECT_EQ(gbak_restore(quick.path(), "SYSDBA", pw, bk_dir + "/QMDB1.FBK", db_path), 0);
    EXPECT_EQ(quick.runs().size(), 2u);
    // The restore must not run event handlers, since the program has no database connection during
    // it. The timer stays pending until processEvents below.
    EXPECT_FALSE(fired);
    dm->open_connections();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

} // namespace
