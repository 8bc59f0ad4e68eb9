// QMARK as a process on the sample feed, in program folders of its own.
#include "support/appfolder.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// What the sample feed holds, per table the set-up and the normal pass fill.
const std::map<std::string, long> expected = {
    {"RACEMST", 12}, {"RACEDTL", 120}, {"RFD", 12}, {"VOTEMST", 12}, {"VOTETFWK", 12}, {"VOTEUREN", 12},
    {"VOTEWIDE", 12}, {"VOTEUTAN", 12}, {"VOTETRIO", 12}, {"VOTETRIF", 12}, {"ODDSTFWK", 12}, {"ODDSUREN", 12},
    {"ODDSWIDE", 12}, {"ODDSUTAN", 12}, {"ODDSTRIO", 12}, {"ODDSTRIF", 12}, {"HORSE", 5}, {"JKY", 5},
    {"TRNR", 5}, {"BRDR", 5}, {"OWNR", 5}, {"BRD", 5}, {"FOAL", 5}, {"RECORD", 5}, {"TRNG", 5},
    {"SCHEDULE", 5}, {"RACEPLCTTL", 120}, {"HORSEPRICE", 5}, {"HORSEORIGIN", 5}, {"TKBTMST", 12}, {"DBMNG", 1},
};

// Demands exact counts for the tables in expected, but only that TKBTDTL is not empty.
void expect_sample_rows(const AppFolder& app)
{
    auto counts = app.row_counts();
    for (const auto& [t, n] : expected)
        EXPECT_EQ(counts[t], n) << t;
    EXPECT_GT(counts["TKBTDTL"], 0);
}

// A process that stays alive costs the full ms, so these waits add directly to the test's running
// time.
bool running_within(QProcess& p, int ms)
{
    return !p.waitForFinished(ms);
}

TEST(MainJob, FillsTheDatabaseQuitsAndASecondRunAddsNothing)
{
    AppFolder app;
    ASSERT_TRUE(app.ok());
    app.write_setup_ini();
    int code = -1;
    std::string err;
    ASSERT_TRUE(app.run(240000, &code, &err)) << err;
    EXPECT_EQ(code, 0) << err;
    expect_sample_rows(app);

    // Read after the program has exited. A completed pass must leave the set-up flag at 0; the
    // SIGTERM test below looks for the opposite after an interrupted one.
    std::string ini = app.read_file("QMARK.INI");
    EXPECT_NE(ini.find("SETUP_F=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("START_CNT=2"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[WINDOW]"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("PSWD"), std::string::npos) << "an absent password stays absent: " << ini;
    QDate today = QDate::currentDate();
    // For 10 March 2024 the path is Log/2024/0310.LOG.
    EXPECT_FALSE(app.read_file(QString("Log/%1/%2.LOG").arg(today.year()).arg(today.toString("MMdd"))).empty());

    // Counts alone would miss rows whose content changed, so the text of three tables is kept and
    // compared after the second run. The settings are written again because the first run has left
    // SETUP_F at 0.
    std::string before = app.dump("RACEMST") + app.dump("RACEDTL") + app.dump("ODDSTRIF");
    app.write_setup_ini();
    ASSERT_TRUE(app.run(240000, &code, &err)) << err;
    EXPECT_EQ(code, 0);
    expect_sample_rows(app);
    EXPECT_EQ(app.dump("RACEMST") + app.dump("RACEDTL") + app.dump("ODDSTRIF"), before);
}

TEST(MainJob, SecondInstanceIsRefusedAndAKilledRunLeavesNoLock)
{
    AppFolder app;
    ASSERT_TRUE(app.ok());
    app.write_ini("[DB]\nAUTO_UPD_F=0\n[GEN]\nSTART_CNT=1\n");
    QProcess first;
    app.start(first);
    // The first instance has to be up before the second starts, or there would be nothing to
    // refuse it.
    ASSERT_TRUE(running_within(first, 3000)) << first.readAllStandardError().toStdString();

    // Starts at 0 so that a code which was never filled in cannot pass for the expected 255.
    int code = 0;
    std::string err;
    ASSERT_TRUE(app.run(30000, &code, &err));
    EXPECT_EQ(code, 255);
    EXPECT_NE(err.find("は既に起動されています。"), std::string::npos) << err;

    // On Unix kill sends SIGKILL, which a process cannot handle, so the program gets no chance to
    // tidy up. Waiting for its end keeps the next start from meeting a first instance that is
    // still alive.
    first.kill();
    first.waitForFinished(5000);
    QProcess again;
    app.start(again);
    EXPECT_TRUE(running_within(again, 3000)) << again.readAllStandardError().toStdString();
    signal_process(again, SIGTERM);
    EXPECT_TRUE(again.waitForFinished(15000));
    EXPECT_EQ(again.exitCode(), 0);
}

TEST(MainJob, SigtermDuringAPassEndsCleanlyAndALaterRunCompletes)
{
    AppFolder app;
    ASSERT_TRUE(app.ok());
    // a slow download, so the signal arrives inside the set-up pass
    QFile ini(app.file("JVLink/jvlink.ini"));
    // Append keeps the settings already in the file and adds the delay as a section at the end.
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("\n[Test]\nDownloadMsPerFile=400\n");
    ini.close();
    app.write_setup_ini();
    QProcess p;
    app.start(p);
    ASSERT_TRUE(running_within(p, 4000));
    QElapsedTimer t;
    t.start();
    signal_process(p, SIGTERM);
    // The wait allows more time than the 13 seconds tested next, so a stop that is merely slow is
    // reported with its own figure instead of as a time-out.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_LT(t.elapsed(), 13000);
    // Death by the signal itself would show as CrashExit; the exit code has a meaning only after a
    // normal exit.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    // the interrupted set-up was not cleared: the next run does it again, whole
    std::string s = app.read_file("QMARK.INI");
    EXPECT_NE(s.find("SETUP_F=1"), std::string::npos) << s;
    // The file is written anew without the delay, so the full run that follows is not slowed. It
    // is closed before the program starts, which puts the text on disk.
    QFile::remove(app.file("JVLink/jvlink.ini"));
    QFile fresh(app.file("JVLink/jvlink.ini"));
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.write("[JVLink]\nServiceKey=SAMPLEKEY0000000\n");
    fresh.close();
    int code = -1;
    std::string err;
    // The settings are deliberately not written again here: the run has to pick up the SETUP_F=1
    // that the interrupted one left behind.
    ASSERT_TRUE(app.run(240000, &code, &err)) << err;
    EXPECT_EQ(code, 0);
    expect_sample_rows(app);
}

TEST(MainJob, DatabaseThatCannotBeOpenedGivesOneErrorAndQuitStillWorks)
{
    AppFolder app;
    ASSERT_TRUE(app.ok());
    // The folder "nowhere" is not created, so the database path cannot be opened.
    app.write_ini("[DB]\nQMDB=" + app.path().toStdString() + "/nowhere/QMDB.FDB\nAUTO_UPD_F=1\n[GEN]\nSTART_CNT=1\n");
    QProcess p;
    app.start(p);
    ASSERT_TRUE(running_within(p, 4000));
    signal_process(p, SIGTERM);
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 0);
    std::string err = p.readAllStandardError().toStdString();
    size_t first = err.find("[error]");
    ASSERT_NE(first, std::string::npos) << err;
    // Searching from first + 1 steps past the message already found, so a hit here is a second
    // one.
    EXPECT_EQ(err.find("[error]", first + 1), std::string::npos) << err;
}

// Something other than a file under the settings file's name: one error, then a start as without
// a file (the database beside the program is opened), and a FIFO never holds the start up.
TEST(MainJob, SettingsFileThatIsAFolderOrAFifoIsReportedAndTheStartTakesEveryDefault)
{
    // make returns 0 on success, as mkdir and mkfifo do; still tells whether the object kept its
    // kind after the run. The lambdas capture nothing, which lets them convert to these plain
    // function pointers.
    struct Case {
        const char* what;
        int (*make)(const char* path);
        bool (*still)(const QFileInfo& fi);
    } cases[] = {
        {"folder", [](const char* p) { return ::mkdir(p, 0700); }, [](const QFileInfo& fi) { return fi.isDir(); }},
        {"FIFO", [](const char* p) { return ::mkfifo(p, 0600); },
            [](const QFileInfo& fi) { return !fi.isFile() && !fi.isDir() && fi.exists(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder app;
        ASSERT_TRUE(app.ok());
        // no feed: no first-start prompts and no update pass, only the start itself
        ASSERT_TRUE(QDir(app.file("JVLink")).removeRecursively());
        const std::string ini = app.file("QMARK.INI").toStdString();
        ASSERT_EQ(c.make(ini.c_str()), 0);
        // program_attached opens the database from the test process too, so the engine's
        // environment is set up ahead of its first call.
        fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
        QProcess p;
        app.start(p);
        std::string err;
        auto program_attached = [&] {
            fb::Connection own;
            own.attach({app.db(), "SYSDBA", ""});
            fb::Query q(&own);
            // Leaves out the test's own connection and the engine's system attachments, so a count
            // other than 0 means the program has the database open.
            q.open("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION "
                   "AND MON$SYSTEM_FLAG=0");
            return q.rows()[0][0] != "0";
        };
        QElapsedTimer t;
        t.start();
        bool attached = false;
        // Opening a FIFO for reading normally blocks until a writer comes, so a start held up that
        // way would use up the 30 seconds with attached still false. The state test ends the loop
        // early when the program has quit.
        while (!attached && t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
            // Also serves as the pause between two polls. Output is gathered piece by piece
            // because each read empties the buffer.
            p.waitForReadyRead(250);
            err += p.readAllStandardError().toStdString();
            attached = program_attached();
        }
        EXPECT_TRUE(attached) << err;
        signal_process(p, SIGTERM);
        EXPECT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 0);
        err += p.readAllStandardError().toStdString();
        const std::string shown = "[error] 設定ファイルを読み込めません。\n" + ini + "\n";
        // An assertion, since the next line searches from the hit + 1: with npos that sum wraps to
        // 0 and the search would start at the beginning.
        ASSERT_NE(err.find(shown), std::string::npos) << err;
        EXPECT_EQ(err.find(shown, err.find(shown) + 1), std::string::npos) << err; // once
        EXPECT_TRUE(c.still(QFileInfo(app.file("QMARK.INI")))) << "left as it was";
    }
}

} // namespace
