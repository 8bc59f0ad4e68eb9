// scripts/create-db: makes the database beside the program from the shipped schema, and never replaces a
// file that is already there.
#include "dbtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

using namespace dbtest;

const QString source_dir = QStringLiteral(QMARK_SOURCE_DIR);

struct ScriptRun {
    int code;
    std::string out;
};

ScriptRun create_db(const QString& root, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList { root + QStringLiteral("/scripts/create-db") } + args);
    if (!p.waitForFinished(120000))
        return { -1, "create-db did not finish" };
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll().toStdString() };
}

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string count_tables(const std::string& db)
{
    fb::engine_env_init(test_engine_dir());
    fb::Connection c;
    c.attach(test_db_params(db));
    fb::Query q(&c);
    q.open("SELECT COUNT(*) FROM TBMNG");
    return q.field(0).value_or("");
}

TEST(CreateDb, MakesTheDatabaseBesideTheProgramWithOrWithoutItsEngineFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct Case {
        const char* label;
        QStringList args;
        QString expect;
    };
    const Case cases[] = {
        // a program folder without an engine folder: the script makes one of its own
        { "default path", { tmp.filePath("prog") }, tmp.filePath("prog/DB/QMDB.FDB") },
        // the build's program folder with its engine, and a database path of its own
        { "given path", { QStringLiteral(QMARK_BIN_DIR), tmp.filePath("other/x's/QMDB.FDB") },
            tmp.filePath("other/x's/QMDB.FDB") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptRun r = create_db(source_dir, c.args);
        ASSERT_EQ(r.code, 0) << r.out;
        ASSERT_TRUE(QFile::exists(c.expect)) << r.out;
        EXPECT_EQ(count_tables(c.expect.toStdString()), "54");
        // nothing but the database is left in its folder
        EXPECT_EQ(QDir(QFileInfo(c.expect).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("QMDB.FDB") });
    }
}

TEST(CreateDb, LeavesAnExistingFileAlone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString prog = tmp.filePath("prog");
    const QString db = prog + QStringLiteral("/DB/QMDB.FDB");
    ASSERT_EQ(create_db(source_dir, { prog }).code, 0);
    {
        fb::engine_env_init(test_engine_dir());
        fb::Connection c;
        c.attach(test_db_params(db.toStdString()));
        fb::Query q(&c);
        q.execute("INSERT INTO CDCONV VALUES ('0001','1','user data',NULL)");
    }
    const QByteArray before = file_bytes(db);
    ScriptRun again = create_db(source_dir, { prog });
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(file_bytes(db), before);

    // Not even a file that is no database is replaced.
    const QString junk = tmp.filePath("junk.FDB");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a database");
    }
    ScriptRun j = create_db(source_dir, { prog, junk });
    EXPECT_EQ(j.code, 0) << j.out;
    EXPECT_EQ(file_bytes(junk), QByteArray("not a database"));
}

// site.ini holds the default administrator password: the build's copy and a program folder's copy after
// the script are the owner's alone, whether the script made the database or found it there.
TEST(CreateDb, TheSiteFileIsTheOwnersAlone)
{
    auto mode = [](const QString& f) { return (int)(QFileInfo(f).permissions() & 0x7777); };
    const int owner_rw = (int)(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser);
    EXPECT_EQ(mode(QStringLiteral(QMARK_BIN_DIR "/site.ini")), owner_rw) << "the build's copy";

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString prog = tmp.filePath("prog");
    const QString site = prog + QStringLiteral("/site.ini");
    ASSERT_TRUE(QDir().mkpath(prog));
    ASSERT_TRUE(QFile::copy(source_dir + QStringLiteral("/db/site.ini"), site));
    for (const char* run : { "database made", "database there" }) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(QFile::setPermissions(site, QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        ScriptRun r = create_db(source_dir, { prog });
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(mode(site), owner_rw);
    }
}

// The folders the program writes into lie beside DB/ however the database came about: made now,
// already there (the folders removed since), or on a server (here one that does not answer).
TEST(CreateDb, LaysOutTheProgramFolderWhateverTheDatabase)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString prog = tmp.filePath("prog");
    const QStringList folders = { "Log", "SQL", "SQL/History", "Backup" };
    struct Case {
        const char* label;
        QStringList args;
        bool made; // the script reports success
    };
    const Case cases[] = {
        { "database made", { prog }, true },
        { "database already there", { prog }, true },
        { "database on a server", { prog, QStringLiteral("localhost/1:/srv/QMDB.FDB") }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* f : { "Log", "SQL", "Backup" })
            QDir(prog + "/" + f).removeRecursively();
        qputenv("ISC_PASSWORD", "not-used");
        ScriptRun r = create_db(source_dir, c.args);
        qunsetenv("ISC_PASSWORD");
        EXPECT_EQ(r.code == 0, c.made) << r.out;
        for (const QString& f : folders)
            EXPECT_TRUE(QFileInfo(prog + "/" + f).isDir()) << f.toStdString() << "\n" << r.out;
    }
    EXPECT_TRUE(QFile::exists(prog + "/DB/QMDB.FDB"));
}

TEST(CreateDb, AFailedSchemaLeavesNoDatabase)
{
    // A copy of the scripts and the schema with a statement the engine refuses at the end.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.filePath("src");
    ASSERT_TRUE(QDir().mkpath(root + "/scripts") && QDir().mkpath(root + "/db"));
    for (const char* f :
        { "/scripts/create-db", "/scripts/make-engine-dir", "/db/schema.sql", "/db/seed.sql", "/db/firebird.conf" })
        ASSERT_TRUE(QFile::copy(source_dir + f, root + f)) << f;
    {
        QFile f(root + "/db/seed.sql");
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("INSERT INTO NOSUCHTABLE VALUES ('x');\n");
    }
    const QString prog = tmp.filePath("prog");
    ScriptRun r = create_db(root, { prog });
    EXPECT_NE(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("NOSUCHTABLE"), std::string::npos) << r.out;
    EXPECT_TRUE(QDir(prog + "/DB").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
