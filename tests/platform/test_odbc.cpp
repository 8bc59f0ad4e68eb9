// ODBC data sources through unixODBC, on a temporary ODBC configuration.
#include "platform/odbcinst.h"
#include "support/odbcenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sys/wait.h>
#include <unistd.h>

using odbc::Outcome;
using odbc::Request;

namespace {

const std::string db_path = "/srv/qmark/DB/QMDB.FDB";
const std::vector<odbc::Attr> keys { { "Database", db_path }, { "UID", "SYSDBA" } };

struct Side {
    const char* name;
    bool system;
    Request add, config, remove;
};
const Side sides[] = {
    { "user", false, Request::add, Request::config, Request::remove },
    { "system", true, Request::add_sys, Request::config_sys, Request::remove_sys },
};

class OdbcTest : public OdbcFixture {
protected:
    static QString file_of(bool system) { return system ? sys_ini() : user_ini(); }
    // No password may reach either file, under any key.
    void expect_no_password()
    {
        for (const QString& f : { user_ini(), sys_ini() }) {
            QByteArray b = file_bytes(f).toLower();
            EXPECT_FALSE(b.contains("password")) << f.toStdString();
            EXPECT_FALSE(b.contains("pwd")) << f.toStdString();
        }
    }
};

} // namespace

TEST_F(OdbcTest, AttributeListIsPairsEndedByZeroBytes)
{
    static const char want[] = "DSN=FB_QMARK\0Database=/x/DB/QMDB.FDB\0UID=SYSDBA\0";
    EXPECT_EQ(odbc::attr_list({ { "DSN", "FB_QMARK" }, { "Database", "/x/DB/QMDB.FDB" }, { "UID", "SYSDBA" } }),
        std::string(want, sizeof want)); // the literal's own zero byte ends the list
    EXPECT_EQ(odbc::attr_list({}), std::string("\0", 1));
}

TEST_F(OdbcTest, RequestCodesAreTheInstallersNumbers)
{
    // the dialog passes its list position + 1
    EXPECT_EQ(int(Request::add), ODBC_ADD_DSN);
    EXPECT_EQ(int(Request::config), ODBC_CONFIG_DSN);
    EXPECT_EQ(int(Request::remove), ODBC_REMOVE_DSN);
    EXPECT_EQ(int(Request::add_sys), ODBC_ADD_SYS_DSN);
    EXPECT_EQ(int(Request::config_sys), ODBC_CONFIG_SYS_DSN);
    EXPECT_EQ(int(Request::remove_sys), ODBC_REMOVE_SYS_DSN);
}

TEST_F(OdbcTest, DriverCheckFindsOnlyRegisteredDrivers)
{
    EXPECT_TRUE(odbc::driver_installed(fb_driver_name));
    EXPECT_TRUE(odbc::driver_installed("SQLite3"));
    EXPECT_FALSE(odbc::driver_installed("Firebird"));
    EXPECT_FALSE(odbc::driver_installed(""));

    write_drivers("[SQLite3]\nDriver=" + sqlite_driver_lib() + "\n");
    EXPECT_FALSE(odbc::driver_installed(fb_driver_name));
    EXPECT_TRUE(odbc::driver_installed("SQLite3"));

    QFile::remove(sys_dir() + "/odbcinst.ini");
    EXPECT_FALSE(odbc::driver_installed(fb_driver_name));
    EXPECT_TRUE(odbc::installed_drivers().empty());
}

// A driver without a set-up library of its own (as every driver Debian ships): unixODBC's configure
// call fails with its general error and the data source is written with the profile calls instead.
TEST_F(OdbcTest, AddConfigureRemoveWithoutDriverSetup)
{
    for (const Side& s : sides) {
        SCOPED_TRACE(s.name);
        reset_files();
        const QString mine = file_of(s.system), other = file_of(!s.system);
        // a neighbour of another name in the same file, and one of the same name in the other file
        put_file(mine, "[OTHER]\nDriver=SQLite3\nDatabase=/other.db\n");
        put_file(other, "[FB_QMARK]\nDriver=SQLite3\nDatabase=/theirs.db\n");
        const QByteArray other_before = file_bytes(other);

        ASSERT_EQ(odbc::dsn_operation(s.add, fb_driver_name, "FB_QMARK", keys), Outcome::added);
        auto sec = section(mine, "FB_QMARK");
        EXPECT_EQ(sec["Driver"], fb_driver_name);
        EXPECT_EQ(sec["Database"], db_path);
        EXPECT_EQ(sec["UID"], "SYSDBA");
        EXPECT_EQ(file_bytes(other), other_before);
        expect_no_password();

        // adding again replaces the section rather than adding a second one
        ASSERT_EQ(odbc::dsn_operation(s.add, fb_driver_name, "FB_QMARK", keys), Outcome::added);
        EXPECT_EQ(file_bytes(mine).count("[FB_QMARK]"), 1);

        // configure: the keys change, the driver and the neighbours stay; a password left by some
        // earlier tool goes
        ASSERT_TRUE(odbc::write_profile_string("FB_QMARK", "Password", "secret", mine.toStdString()));
        std::vector<odbc::Attr> moved { { "Database", "/new/DB/QMDB.FDB" }, { "UID", "READER" } };
        ASSERT_EQ(odbc::dsn_operation(s.config, fb_driver_name, "FB_QMARK", moved), Outcome::configured);
        sec = section(mine, "FB_QMARK");
        EXPECT_EQ(sec["Driver"], fb_driver_name);
        EXPECT_EQ(sec["Database"], "/new/DB/QMDB.FDB");
        EXPECT_EQ(sec["UID"], "READER");
        EXPECT_EQ(sec.count("Password"), 0u);
        EXPECT_EQ(file_bytes(other), other_before);

        ASSERT_EQ(odbc::dsn_operation(s.remove, fb_driver_name, "FB_QMARK", keys), Outcome::removed);
        EXPECT_FALSE(has_section(mine, "FB_QMARK"));
        EXPECT_EQ(section(mine, "OTHER")["Database"], "/other.db");
        EXPECT_EQ(file_bytes(other), other_before);
        expect_no_password();
    }
}

TEST_F(OdbcTest, SystemDataSourceIntoAMissingSystemFile)
{
    // unixODBC's first write fails while the system odbc.ini does not exist yet
    ASSERT_FALSE(QFile::exists(sys_ini()));
    ASSERT_EQ(odbc::dsn_operation(Request::add_sys, fb_driver_name, "FB_QMARK", keys), Outcome::added);
    EXPECT_EQ(section(sys_ini(), "FB_QMARK")["Database"], db_path);
    EXPECT_FALSE(has_section(user_ini(), "FB_QMARK"));
}

TEST_F(OdbcTest, RefusedOperationsChangeNothing)
{
    put_file(user_ini(), "[KEEP]\nDriver=SQLite3\n");
    put_file(sys_ini(), "[KEEP]\nDriver=SQLite3\n");
    const QByteArray user_before = file_bytes(user_ini()), sys_before = file_bytes(sys_ini());
    struct Case {
        const char* what;
        Request r;
        std::string driver, dsn;
        std::vector<odbc::Attr> keys;
    } cases[] = {
        { "unknown driver", Request::add, "No Such Driver", "FB_QMARK", keys },
        { "unknown driver, system", Request::add_sys, "No Such Driver", "FB_QMARK", keys },
        { "configure a missing data source", Request::config, fb_driver_name, "FB_QMARK", keys },
        { "configure a missing system data source", Request::config_sys, fb_driver_name, "FB_QMARK", keys },
        { "remove a missing data source", Request::remove, fb_driver_name, "FB_QMARK", keys },
        { "remove a missing system data source", Request::remove_sys, fb_driver_name, "FB_QMARK", keys },
        { "empty name", Request::add, fb_driver_name, "", keys },
        { "name with a bracket", Request::add, fb_driver_name, "A]B", keys },
        { "name with a line break", Request::add, fb_driver_name, "A\n[KEEP]", keys },
        { "value with a line break", Request::add, fb_driver_name, "FB_QMARK", { { "Database", "/x\nPassword=1" } } },
        { "driver with a line break", Request::add, "SQLite3\nX=1", "FB_QMARK", keys },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(odbc::dsn_operation(c.r, c.driver, c.dsn, c.keys), Outcome::config_failed);
        EXPECT_EQ(file_bytes(user_ini()), user_before);
        EXPECT_EQ(file_bytes(sys_ini()), sys_before);
    }
}

TEST_F(OdbcTest, SystemDataSourceNeedsWriteAccess)
{
    // As a user who may read but not write the system folder, as an ordinary user is with /etc.
    put_file(sys_ini(), "[FB_QMARK]\nDriver=SQLite3\n");
    const QByteArray before = file_bytes(sys_ini());
    auto run_as_reader = [&](Request r) -> int {
        if (geteuid() != 0) {
            QFile::setPermissions(sys_ini(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            QFile::setPermissions(sys_dir(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
            int o = int(odbc::dsn_operation(r, fb_driver_name, "FB_QMARK", keys));
            QFile::setPermissions(sys_dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(sys_ini(), QFile::ReadOwner | QFile::WriteOwner);
            return o;
        }
        pid_t pid = fork();
        if (pid == 0) {
            // the child never returns into the test program
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(100);
            _exit(int(odbc::dsn_operation(r, fb_driver_name, "FB_QMARK", keys)));
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    for (Request r : { Request::add_sys, Request::config_sys, Request::remove_sys }) {
        SCOPED_TRACE(int(r));
        EXPECT_EQ(run_as_reader(r), int(Outcome::config_failed));
        EXPECT_EQ(file_bytes(sys_ini()), before);
    }
}

// A driver with a set-up library of its own: the installer hands it the request (system requests as
// the plain ones in the system mode), and the follow-up never wipes what it wrote.
TEST_F(OdbcTest, DriverSetupDoesTheWorkAndIsNotUndone)
{
    QTemporaryDir tmp;
    const QString log = tmp.filePath("setup.log");
    setenv("QMARK_ODBC_SETUP_LOG", log.toLocal8Bit().constData(), 1);
    write_drivers(std::string("[") + fb_driver_name + "]\nDriver=" + sqlite_driver_lib()
        + "\nSetup=" + QMARK_ODBC_SETUP_STUB + "\n");
    struct Step {
        Request r;
        Outcome expected;
        const char* logged; // request the set-up got, and the installer's mode then
    } steps[] = {
        { Request::add, Outcome::added, "1 1\n" },
        { Request::config, Outcome::configured, "2 1\n" },
        { Request::remove, Outcome::removed, "3 1\n" },
        { Request::add_sys, Outcome::added, "1 2\n" },
        { Request::config_sys, Outcome::configured, "2 2\n" },
        { Request::remove_sys, Outcome::removed, "3 2\n" },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.r));
        QFile::remove(log);
        const bool sys = odbc::is_system(s.r);
        EXPECT_EQ(odbc::dsn_operation(s.r, fb_driver_name, "FB_QMARK", keys), s.expected);
        EXPECT_EQ(file_bytes(log).toStdString(), s.logged);
        const QString mine = file_of(sys);
        if (s.expected == Outcome::removed) {
            EXPECT_FALSE(has_section(mine, "FB_QMARK"));
        } else {
            auto sec = section(mine, "FB_QMARK");
            EXPECT_EQ(sec["Driver"], fb_driver_name);
            EXPECT_EQ(sec["Database"], db_path);
            EXPECT_EQ(sec["UID"], "SYSDBA");
        }
        // no stub of the same name in the other file
        EXPECT_FALSE(has_section(file_of(!sys), "FB_QMARK"));
        expect_no_password();
    }

    // A set-up that says no is not overruled by writing the data source anyway.
    setenv("QMARK_ODBC_SETUP_MODE", "refuse", 1);
    EXPECT_EQ(odbc::dsn_operation(Request::add, fb_driver_name, "FB_QMARK", keys), Outcome::config_failed);
    EXPECT_FALSE(has_section(user_ini(), "FB_QMARK"));

    // A set-up that reports success but wrote nothing: the follow-up writes the name (and its keys).
    setenv("QMARK_ODBC_SETUP_MODE", "idle", 1);
    EXPECT_EQ(odbc::dsn_operation(Request::add_sys, fb_driver_name, "FB_QMARK", keys), Outcome::added);
    EXPECT_EQ(section(sys_ini(), "FB_QMARK")["Database"], db_path);
    EXPECT_EQ(odbc::dsn_operation(Request::remove_sys, fb_driver_name, "FB_QMARK", keys), Outcome::removed);
    EXPECT_FALSE(has_section(sys_ini(), "FB_QMARK"));
    unsetenv("QMARK_ODBC_SETUP_MODE");
    unsetenv("QMARK_ODBC_SETUP_LOG");
}

TEST_F(OdbcTest, TestConnectionThroughTheDriverManager)
{
    if (sqlite_driver_lib().empty())
        GTEST_SKIP() << "libsqliteodbc is not installed";
    QTemporaryDir tmp;
    const std::string db = tmp.filePath("test.db").toStdString();
    ASSERT_EQ(odbc::dsn_operation(Request::add, "SQLite3", "QM_SQLITE", { { "Database", db } }), Outcome::added);
    ASSERT_EQ(
        odbc::dsn_operation(Request::add_sys, "SQLite3", "QM_SQLITE_SYS", { { "Database", db } }), Outcome::added);
    write_drivers(default_drivers() + "\n[Gone]\nDriver=/nonexistent/libOdbcFb.so\n");
    ASSERT_EQ(odbc::dsn_operation(Request::add, "Gone", "QM_GONE", { { "Database", db } }), Outcome::added);

    struct Case {
        const char* dsn;
        bool ok;
        const char* error_part;
    } cases[] = {
        { "QM_SQLITE", true, "" },
        { "QM_SQLITE_SYS", true, "" },
        { "NO_SUCH_DSN", false, "[unixODBC][Driver Manager]Data source name not found" },
        { "QM_GONE", false, "/nonexistent/libOdbcFb.so" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        odbc::ConnectResult r = odbc::test_connect(c.dsn, "SYSDBA", "pw;x}");
        EXPECT_EQ(r.ok, c.ok) << r.error;
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find("pw;x}"), std::string::npos);
    }
    EXPECT_TRUE(QFile::exists(QString::fromStdString(db)));
}
