/*
 * Redirects all ODBC configuration of the test process to a temporary folder, so that tests can
 * register drivers and data sources without touching the machine's own. One folder serves the
 * whole process, and SetUp brings its files back to a known state before each test. The static
 * helpers hand out the paths and read or write the files directly, which lets a test check results
 * without going through the code under test.
 */
#include "support/odbcenv.h"

#include "platform/odbcinst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

const char* const fb_driver_name = "Firebird/InterBase(r) driver";

namespace {

struct OdbcEnv {
    QTemporaryDir tmp;
    QString sys, home, user;
};

// Made before the first ODBC call of the process and kept to its end.
OdbcEnv& odbc_env()
{
    // The lambda runs on the first call only, and the variables it sets stay set. Later fixtures
    // therefore share this folder, and anything a test leaves in it beyond the files reset_files
    // handles is still there for the next.
    static std::unique_ptr<OdbcEnv> env = [] {
        auto e = std::make_unique<OdbcEnv>();
        e->sys = e->tmp.filePath("etc");
        e->home = e->tmp.filePath("home");
        e->user = e->home + "/.odbc.ini";
        QDir().mkpath(e->sys);
        QDir().mkpath(e->home);
        // readable for every user, so that a test can act as one who may not write it
        QFile::setPermissions(e->tmp.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        // ODBCSYSINI names the folder, ODBCINSTINI the driver file inside it and ODBCINI the full
        // path of the user's file. The last argument 1 overwrites values inherited from the shell.
        setenv("ODBCSYSINI", e->sys.toLocal8Bit().constData(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1);
        setenv("ODBCINI", e->user.toLocal8Bit().constData(), 1);
        return e;
    }();
    return *env;
}

} // namespace

void OdbcFixture::SetUp()
{
    // This call must come before odbc::system_dir() below, because it sets the variables that the
    // folder is resolved from.
    OdbcEnv& e = odbc_env();
    ASSERT_TRUE(e.tmp.isValid());
    // Should anything have resolved the system folder before the variables were set, stop here
    // rather than touch the machine's own files.
    ASSERT_EQ(QDir(QString::fromStdString(odbc::system_dir())).canonicalPath(), QDir(e.sys).canonicalPath());
    const char* h = std::getenv("HOME");
    // The flag tells an unset HOME from an empty one, so that TearDown can restore either.
    had_home_ = h != nullptr;
    saved_home_ = h ? QByteArray(h) : QByteArray();
    // The user file is HOME's .odbc.ini, so a lookup through HOME and one through ODBCINI end at
    // the same file.
    setenv("HOME", e.home.toLocal8Bit().constData(), 1);
    reset_files();
}

void OdbcFixture::reset_files()
{
    // Both data source files are removed rather than emptied, so a test starts with them missing;
    // only the driver list exists.
    QFile::remove(sys_ini());
    QFile::remove(user_ini());
    write_drivers(default_drivers());
}

void OdbcFixture::TearDown()
{
    if (had_home_)
        setenv("HOME", saved_home_.constData(), 1);
    else
        unsetenv("HOME");
}

QString OdbcFixture::sys_dir()
{
    return odbc_env().sys;
}

QString OdbcFixture::sys_ini()
{
    return odbc_env().sys + "/odbc.ini";
}

QString OdbcFixture::user_ini()
{
    return odbc_env().user;
}

QString OdbcFixture::home_dir()
{
    return odbc_env().home;
}

std::string OdbcFixture::sqlite_driver_lib()
{
    // The first path that exists wins, and an empty result means the driver was not found in any
    // of these places.
    for (const char* p :
        { "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
            "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so" })
        if (QFileInfo::exists(p))
            return p;
    return "";
}

std::string OdbcFixture::default_drivers() const
{
    std::string lib = sqlite_driver_lib();
    // With a path that does not exist both drivers are still listed, but loading one fails.
    // Otherwise the Firebird name leads to the SQLite library, so a connection under that name
    // needs no Firebird driver.
    if (lib.empty())
        lib = "/nonexistent/libsqlite3odbc.so";
    return std::string("[") + fb_driver_name + "]\nDescription=stand-in for the Firebird driver\nDriver=" + lib
        + "\n\n[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" + lib + "\n";
}

void OdbcFixture::write_drivers(const std::string& text)
{
    put_file(sys_dir() + "/odbcinst.ini", QByteArray::fromStdString(text));
}

QByteArray OdbcFixture::file_bytes(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an empty one when a test compares bytes. It holds
    // no '=' or bracket, so section and has_section find nothing in it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void OdbcFixture::put_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // The ASSERT leaves only this function: the test is marked as failed, but the caller goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

std::map<std::string, std::string> OdbcFixture::section(const QString& path, const std::string& name)
{
    std::map<std::string, std::string> keys;
    bool in = false;
    for (const QByteArray& raw : file_bytes(path).split('\n')) {
        QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            in = line.mid(1, line.size() - 2).trimmed().toStdString() == name;
            continue;
        }
        // The split is at the first '=', so "Driver = /a=b" gives the key Driver with the value
        // /a=b. Lines with nothing before the '=' are skipped, and a repeated key keeps its last
        // value.
        int eq = line.indexOf('=');
        if (in && eq > 0)
            keys[line.left(eq).trimmed().toStdString()] = line.mid(eq + 1).trimmed().toStdString();
    }
    return keys;
}

bool OdbcFixture::has_section(const QString& path, const std::string& name)
{
    // This is a plain search for the bracketed name, so "[ name ]" with inner blanks is not found
    // here, although section accepts it.
    return file_bytes(path).contains(QByteArray::fromStdString("[" + name + "]"));
}
