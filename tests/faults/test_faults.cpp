// QMARK as a process on a set-up feed of a few thousand records, under crashes and faults: what it
// stores must survive them.
#include "support/appfolder.h"

#include "common/fbdb.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

const char* setup_kinds = ":RACE:RA:,:RACE:SE:,:RACE:HR:,:RACE:H1:,:RACE:H6:,:RACE:O1:,:RACE:O2:,:RACE:O3:,"
                          ":RACE:O4:,:RACE:O5:,:RACE:O6:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,:DIFN:BR:,:DIFN:BN:,"
                          ":DIFN:RC:,:BLDN:HN:,:BLDN:SK:,:SNPN:CK:,:SLOP:HC:,:YSCH:YS:,:HOSN:HS:,:HOYU:HY:,";

QString ts14(const QDateTime& t)
{
    return t.toString("yyyyMMddHHmmss");
}

// The feed: four race days written a file per kind and day into setup/; the last day's files are
// moved to stored/, so the normal pass after the set-up reads several files of its own as well.
long make_feed(AppFolder& app)
{
    SampleFeedOptions o;
    o.days = 4;
    o.courses = 2;
    o.races = 6;
    o.runners = 12;
    o.file_per_day = true;
    o.runner_masters = true;
    QDateTime now = QDateTime::currentDateTime();
    o.setup_ts = ts14(now.addDays(-3)).toStdString();
    o.stored_ts = ts14(now.addSecs(-3600)).toStdString();
    long n = app.write_feed(o);
    QDir setup(app.file("JVLink/setup"));
    std::vector<QString> files;
    for (const QString& spec : setup.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(setup.filePath(spec)).entryList(QDir::Files))
            files.push_back(spec + "/" + f);
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return a.section('/', 1) < b.section('/', 1);
    });
    for (size_t i = files.size() * 3 / 4; i < files.size(); ++i) {
        QDir().mkpath(app.file("JVLink/stored/" + files[i].section('/', 0, 0)));
        QFile::rename(setup.filePath(files[i]), app.file("JVLink/stored/" + files[i]));
    }
    app.add_jvlink_test("Journal=1");
    return n;
}

// A set-up of the whole feed, then passes every hour: the test ends the run itself.
void write_ini(AppFolder& app, bool setup = true)
{
    app.write_ini(std::string("[DB]\nSETUP_F=") + (setup ? "1" : "0") + "\nSETUP_FROM_DTTM=19860101000000\nSU_UPD_DAT="
        + setup_kinds + "\nRT_UPD_DAT=\nAUTO_UPD_F=1\nUPD_QUIT_F=0\nCHK_INTVAL=60\n"
        + "DEL_TKBT_F=0\nDEL_VOTE_F=0\nDEL_ODDS_F=0\nDEL_RODDS_F=0\nDEL_NEWS_F=0\n[GEN]\nSTART_CNT=1\nLOG_F=1\n");
}

// A connection of the test's own to the program's database (the engine lets several processes in).
struct Db {
    fb::Connection c;
    explicit Db(const AppFolder& app)
    {
        fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
        c.attach({app.db(), "SYSDBA", ""});
    }
    std::vector<fb::Row> rows(const std::string& sql)
    {
        fb::Query q(&c);
        q.open(sql);
        return q.rows();
    }
    std::string one(const std::string& sql)
    {
        auto r = rows(sql);
        return r.empty() || !r[0][0] ? std::string() : *r[0][0];
    }
    std::vector<std::string> tables()
    {
        std::vector<std::string> out;
        for (const auto& r : rows("SELECT TRIM(TBNM) FROM TBMNG ORDER BY 1"))
            out.push_back(*r[0]);
        return out;
    }
    // Every row of every table the program fills, as sorted text; DBMNG apart (its marks hold times).
    std::map<std::string, std::vector<std::string>> dump()
    {
        std::map<std::string, std::vector<std::string>> out;
        for (const auto& t : tables()) {
            if (t == "DBMNG")
                continue;
            auto& lines = out[t];
            for (const auto& r : rows("SELECT * FROM " + t)) {
                std::string s;
                for (const auto& v : r)
                    s += (v ? *v : std::string("<null>")) + "|";
                lines.push_back(std::move(s));
            }
            std::sort(lines.begin(), lines.end());
        }
        return out;
    }
    long total_rows()
    {
        std::string sql;
        for (const auto& t : tables())
            if (t != "DBMNG")
                sql += (sql.empty() ? "SELECT " : " + ") + std::string("(SELECT COUNT(*) FROM ") + t + ")";
        return std::stol(one(sql + " FROM RDB$DATABASE"));
    }
};

// Waits, serving the process, until cond() holds; false when the process ended first or on the time-out.
bool wait_for(QProcess& p, const std::function<bool()>& cond, int timeout_ms, std::string* err)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (cond())
            return true;
        if (p.state() == QProcess::NotRunning || t.elapsed() > timeout_ms)
            return false;
        p.waitForFinished(50);
        if (err)
            *err += p.readAllStandardError().toStdString();
    }
}

// Ends a run the way a user's quit does and waits for the program to close.
bool quit(QProcess& p, std::string* err)
{
    ::kill((pid_t)p.processId(), SIGTERM);
    bool done = p.waitForFinished(60000);
    if (err)
        *err += p.readAllStandardError().toStdString();
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs QMARK until its first cycle is over (it then waits for the next one), then quits it.
void run_one_cycle(AppFolder& app, std::string* err)
{
    QProcess p;
    app.start(p);
    std::string e;
    bool waiting = wait_for(p, [&] {
        try {
            Db db(app);
            return db.one("SELECT DBSTATF FROM DBMNG") == "1";
        } catch (const fb::DbError&) {
            return false;
        }
    }, 240000, &e);
    EXPECT_TRUE(waiting) << e;
    EXPECT_TRUE(quit(p, &e)) << e;
    if (err)
        *err = e;
}

TEST(FaultsProbe, CleanRun)
{
    AppFolder app;
    ASSERT_TRUE(app.ok());
    long n = make_feed(app);
    write_ini(app);
    QElapsedTimer t;
    t.start();
    std::string err;
    run_one_cycle(app, &err);
    std::printf("records %ld, run %lld ms\n", n, (long long)t.elapsed());
    Db db(app);
    std::printf("rows %ld\n", db.total_rows());
    std::printf("%s\n", app.read_file("JVLink/calls.log").substr(0, 3000).c_str());
    std::printf("stderr: %s\n", err.c_str());
}

} // namespace
