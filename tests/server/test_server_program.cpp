// QMARK as a process with its database on the private server.
#include "fbserver.h"

#include "common/fbdb.h"
#include "common/inifile.h"
#include "common/secret.h"
#include "support/appfolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>

namespace {

const char* const login_error = "Your user name and password are not defined.";

// The [FB] lines of the settings file: the server's login, the password stored as the settings dialog
// stores it (protected with the key file of the program's own config folder).
std::string fb_section(const AppFolder& app, const Login& login)
{
    return "[FB]\nUSER=" + login.user
        + "\nPSWD=" + protect_pswd(login.pswd, app.path().toStdString() + "/config/qmark/pswd.key") + "\n";
}

// Rows per table of every table TBMNG lists, through the server.
std::map<std::string, long> server_counts(const std::string& db, const Login& login)
{
    return table_row_counts({db, login.user, login.pswd});
}

// Lets the process object see an end that came meanwhile.
bool running(QProcess& p)
{
    if (p.state() != QProcess::NotRunning)
        p.waitForFinished(0);
    return p.state() != QProcess::NotRunning;
}

size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// What isql-fb, another client of the server, saw while the program ran.
struct Reading {
    int rc = -1;
    long racemst = -1, racedtl = -1, oddstrif = -1;
    bool program_running_after = false; // the program had not ended when the reading was done
    std::string out;
};

Reading read_through_isql(const PrivateServer& srv, const std::string& db, QProcess& program)
{
    Reading r;
    r.rc = srv.isql(db,
        "SET HEADING OFF;\nSELECT (SELECT COUNT(*) FROM RACEMST), (SELECT COUNT(*) FROM RACEDTL), "
        "(SELECT COUNT(*) FROM ODDSTRIF) FROM RDB$DATABASE;\n",
        srv.admin(), &r.out);
    std::istringstream in(r.out);
    in >> r.racemst >> r.racedtl >> r.oddstrif;
    r.program_running_after = running(program);
    return r;
}

class ServerProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!private_server().ok())
            GTEST_SKIP() << "the private Firebird server cannot run here: " << private_server().why();
    }
    PrivateServer& srv = private_server();
};

TEST_F(ServerProgram, ImportGivesTheEmbeddedRowCountsAndAnotherClientSeesCommittedRows)
{
    AppFolder embedded, served;
    ASSERT_TRUE(embedded.ok());
    ASSERT_TRUE(served.ok());
    const std::string db = srv.db_path("import.fdb");
    ASSERT_EQ(srv.create_db("import.fdb", srv.user()), "");
    // A feed twice the sample's, so the import lasts long enough for many readings in its course.
    SampleFeedOptions feed;
    feed.days = 4;
    ASSERT_GT(embedded.write_feed(feed), 0);
    const long records = served.write_feed(feed);
    ASSERT_GT(records, 0);
    embedded.write_setup_ini();
    served.write_setup_ini("QMDB=" + db + "\n", fb_section(served, srv.user()));
    // The served set-up waits halfway until a reading was taken, however fast the import and slow the
    // reader: a part of the import is then committed for the reader to see.
    const QString marker = served.file("hold-halfway");
    {
        QFile m(marker);
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    }
    served.add_jvlink_test("HoldOption=3\nHoldAfterRecords=" + std::to_string(records / 2)
        + "\nHoldMarker=" + marker.toStdString());

    // Both at once: the same feed, one into the embedded file, one through the server.
    QProcess pe, ps;
    embedded.start(pe);
    served.start(ps);
    std::vector<Reading> seen;
    QElapsedTimer t;
    t.start();
    bool held_reading = false;
    while (running(ps) && t.elapsed() < 300000) {
        running(pe);
        const bool held = served.read_file("JVLink/calls.log").find(" -> held\n") != std::string::npos;
        seen.push_back(read_through_isql(srv, db, ps));
        if (held && !held_reading) {
            held_reading = true;
            QFile::remove(marker);
        }
        QThread::msleep(50);
    }
    QFile::remove(marker);
    EXPECT_TRUE(held_reading) << "the served set-up never reached its halfway hold";
    ASSERT_EQ(ps.state(), QProcess::NotRunning) << "the program through the server did not end";
    if (pe.state() != QProcess::NotRunning)
        pe.waitForFinished(240000);
    ASSERT_EQ(pe.state(), QProcess::NotRunning) << "the embedded program did not end";
    std::string err_s = ps.readAllStandardError().toStdString();
    std::string err_e = pe.readAllStandardError().toStdString();
    EXPECT_EQ(ps.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ps.exitCode(), 0) << err_s;
    EXPECT_EQ(pe.exitCode(), 0) << err_e;
    EXPECT_EQ(err_s.find("[error]"), std::string::npos) << err_s;

    auto want = embedded.row_counts();
    auto got = server_counts(db, srv.admin());
    ASSERT_GT(want["RACEMST"], 0);
    EXPECT_EQ(got, want);

    // Every reading worked while the program held its connections; while it still ran, the reader saw
    // the rows it had committed, part of the import and then all of it.
    long final_dtl = got["RACEDTL"];
    bool saw_part = false, saw_all = false;
    for (const Reading& r : seen) {
        EXPECT_EQ(r.rc, 0) << r.out;
        if (!r.program_running_after)
            continue;
        saw_part
            = saw_part || (r.racemst > 0 && r.racedtl < final_dtl) || (r.racedtl > 0 && r.oddstrif < got["ODDSTRIF"]);
        saw_all = saw_all || (r.racedtl == final_dtl && r.oddstrif == got["ODDSTRIF"]);
    }
    std::string trace, last; // RACEMST/RACEDTL/ODDSTRIF as read, each change once
    for (const Reading& r : seen) {
        std::string one
            = std::to_string(r.racemst) + "/" + std::to_string(r.racedtl) + "/" + std::to_string(r.oddstrif);
        if (one != last)
            trace += " " + one;
        last = one;
    }
    EXPECT_TRUE(saw_part) << trace;
    EXPECT_TRUE(saw_all) << trace;
}

TEST_F(ServerProgram, WrongPasswordGivesTheEnginesLoginErrorOnceAndQuitStillWorks)
{
    AppFolder app;
    ASSERT_TRUE(app.ok());
    const std::string db = srv.db_path("login.fdb");
    ASSERT_EQ(srv.create_db("login.fdb", srv.user()), "");
    app.write_ini("[DB]\nQMDB=" + db + "\nAUTO_UPD_F=1\n[GEN]\nSTART_CNT=1\n"
        + fb_section(app, { srv.user().user, srv.user().pswd + "x" }));
    QProcess p;
    app.start(p);
    std::string err;
    QElapsedTimer t;
    t.start();
    while (err.find("[error]") == std::string::npos && p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        p.waitForReadyRead(200);
        err += p.readAllStandardError().toStdString();
    }
    ASSERT_NE(err.find("[error]"), std::string::npos) << err;
    ASSERT_EQ(p.state(), QProcess::Running) << err;

    signal_process(p, SIGTERM);
    ASSERT_TRUE(p.waitForFinished(20000));
    err += p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(count_of(err, "[error]"), 1u) << err;
    size_t at = err.find("[error]");
    EXPECT_NE(err.find(login_error, at), std::string::npos) << err;
    // the password never shows
    EXPECT_EQ(err.find(srv.user().pswd), std::string::npos) << err;
}

// A password typed into the settings file by hand is stored protected by the program's first shutdown;
// the program logs in with it through the server before and after, and does not write it again.
TEST_F(ServerProgram, APlainPasswordIsProtectedAtShutdownAndStillLogsIn)
{
    AppFolder app;
    ASSERT_TRUE(app.ok());
    const std::string db = srv.db_path("plainpw.fdb");
    ASSERT_EQ(srv.create_db("plainpw.fdb", srv.user()), "");
    const Login& login = srv.user();
    app.write_ini("[DB]\nQMDB=" + db + "\nAUTO_UPD_F=1\nCHK_INTVAL=60\nDEL_TKBT_F=0\nDEL_VOTE_F=0\n"
        + "DEL_ODDS_F=0\nDEL_RODDS_F=0\nDEL_NEWS_F=0\n[GEN]\nSTART_CNT=1\n[FB]\nUSER=" + login.user
        + "\nPSWD=" + login.pswd + "\n");
    const std::string key_file = app.path().toStdString() + "/config/qmark/pswd.key";
    // The update thread waits for its next cycle: it logged in and wrote through the server.
    auto waiting = [&] {
        std::string out;
        return srv.isql(db, "SET HEADING OFF;\nSELECT DBSTATF FROM DBMNG;\n", srv.admin(), &out) == 0
            && out.find('1') != std::string::npos;
    };
    std::string sealed;
    for (const char* run : { "plain in the file", "protected in the file" }) {
        SCOPED_TRACE(run);
        QProcess p;
        app.start(p);
        std::string err;
        QElapsedTimer t;
        t.start();
        while (running(p) && !waiting() && t.elapsed() < 120000) {
            p.waitForReadyRead(200);
            err += p.readAllStandardError().toStdString();
        }
        ASSERT_TRUE(running(p)) << err;
        ASSERT_TRUE(waiting()) << err;
        signal_process(p, SIGTERM);
        ASSERT_TRUE(p.waitForFinished(20000));
        err += p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << err;
        EXPECT_EQ(err.find("[error]"), std::string::npos) << err;
        EXPECT_EQ(err.find(login.pswd), std::string::npos) << err;
        EXPECT_FALSE(waiting()) << "the thread ended with the program";

        const std::string ini = app.read_file("QMARK.INI");
        EXPECT_EQ(ini.find(login.pswd), std::string::npos) << ini;
        std::optional<std::string> stored = TIniFile(app.file("QMARK.INI").toStdString()).read("FB", "PSWD");
        ASSERT_TRUE(stored) << ini;
        EXPECT_TRUE(is_protected(*stored)) << ini;
        EXPECT_EQ(unprotect_pswd(*stored, key_file), login.pswd);
        if (!sealed.empty()) {
            EXPECT_EQ(*stored, sealed) << "a protected value is not written again";
        }
        sealed = *stored;
    }
}

} // namespace
