/*
 * Builds a private folder in which the QMARK program can run as a real process, and looks at what
 * it leaves behind. The constructor fills the folder and records in ok_ whether every step worked;
 * the writers then shape QMARK.INI and JVLink/ before start or run launches the program there.
 * Afterwards read_file, row_counts and dump inspect the results, the last two through a database
 * connection opened in the test process itself.
 */
#include "support/appfolder.h"

#include "common/fbdb.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <csignal>

void signal_process(QProcess& p, int sig)
{
    qint64 pid = p.processId();
    if (pid > 0 && p.state() != QProcess::NotRunning)
        ::kill((pid_t)pid, sig);
}

namespace {
bool sh(const QStringList& args)
{
    // Standard error is forwarded, so a failing script's message shows up in the test output. A
    // bash that cannot start, a run over two minutes, a crash and a non-zero exit code all come
    // back as false.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("bash", args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

const char* every_setup_kind = ":RACE:RA:,:RACE:SE:,:RACE:HR:,:RACE:H1:,:RACE:H6:,:RACE:O1:,:RACE:O2:,:RACE:O3:,"
                               ":RACE:O4:,:RACE:O5:,:RACE:O6:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,:DIFN:BR:,:DIFN:BN:,"
                               ":DIFN:RC:,:BLDN:HN:,:BLDN:SK:,:SNPN:CK:,:SLOP:HC:,:YSCH:YS:,:HOSN:HS:,:HOYU:HY:,";
}

AppFolder::AppFolder()
{
    if (!tmp_.isValid())
        return;
    QString bin = QMARK_BIN_DIR;
    QString src = QMARK_SOURCE_DIR;
    QString d = tmp_.path();
    // Each step runs only if the one before it succeeded, so ok_ is true only for a complete
    // folder. The two-argument arg() fills both places in one pass, so a percent sign in a path is
    // not substituted again, and the single quotes keep paths with spaces whole.
    ok_ = sh({"-c", QString("cp '%1/QMARK' '%1/site.ini' '%2/' && cp -a '%1/engine' '%2/engine' && mkdir -p '%2/Log'")
                        .arg(bin, d)})
        && sh({src + "/scripts/create-db", d})
        && sh({src + "/scripts/install-feed", src + "/testdata/feed", d + "/JVLink"});
}

void AppFolder::write_ini(const std::string& text)
{
    // The old file is truncated, so settings do not add up over several calls: the last write_ini
    // or write_setup_ini wins.
    QFile f(file("QMARK.INI"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.data(), (qint64)text.size());
}

void AppFolder::write_setup_ini(const std::string& extra_db, const std::string& extra_gen)
{
    // extra_db lands inside [DB] and extra_gen inside [GEN]. A non-empty extra_db must end in a
    // newline, or the [GEN] header would be glued to its last line and no longer start a section.
    write_ini(std::string("[DB]\nSETUP_F=1\nSETUP_FROM_DTTM=19860101000000\nSU_UPD_DAT=") + every_setup_kind
              + "\nAUTO_UPD_F=1\nUPD_QUIT_F=1\nCHK_INTVAL=1\n"
              // the sample races are older than a week: no purge at start
              + "DEL_TKBT_F=0\nDEL_VOTE_F=0\nDEL_ODDS_F=0\nDEL_RODDS_F=0\nDEL_NEWS_F=0\n" + extra_db + "[GEN]\nSTART_CNT=1\nLOG_F=1\n" + extra_gen);
}

long AppFolder::write_feed(const SampleFeedOptions& o)
{
    // This also removes jvlink.ini, so add_jvlink_test has to be called after write_feed, not
    // before.
    QDir(file("JVLink")).removeRecursively();
    QDir().mkpath(file("JVLink"));
    return write_sample_feed(file("JVLink").toStdString(), o);
}

void AppFolder::add_jvlink_test(const std::string& lines)
{
    QFile f(file("JVLink/jvlink.ini"));
    f.open(QIODevice::Append);
    f.write(("\n[Test]\n" + lines + "\n").c_str());
}

std::string AppFolder::read_file(const QString& rel) const
{
    QFile f(file(rel));
    // A file that cannot be opened and an empty one look the same to the caller.
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    return f.readAll().toStdString();
}

void AppFolder::start(QProcess& p, const std::function<void(QProcessEnvironment&)>& edit) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QMARK_MSGBOX", "stderr");
    env.insert("XDG_RUNTIME_DIR", path());
    env.insert("XDG_CONFIG_HOME", path() + "/config");
    // The child inherits the test process's environment, where engine_env_init may have set
    // FIREBIRD; without the removal QMARK would not look for the engine by itself. edit runs after
    // these defaults, so it can override them.
    env.remove("FIREBIRD");
    env.remove("QMARK_JVLINK_DIR");
    if (edit)
        edit(env);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(path());
    p.start(file("QMARK"), {});
    p.waitForStarted(10000);
}

bool AppFolder::run(int timeout_ms, int* exit_code, std::string* err) const
{
    QProcess p;
    start(p);
    bool done = p.waitForFinished(timeout_ms);
    if (!done) {
        // The second wait collects the killed process, so that its exit status and remaining error
        // output can be read below. A crash or this kill gives the exit code -1000.
        p.kill();
        p.waitForFinished(5000);
    }
    if (exit_code)
        *exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1000;
    if (err)
        *err = p.readAllStandardError().toStdString();
    return done;
}

std::map<std::string, long> table_row_counts(const fb::ConnParams& p)
{
    std::map<std::string, long> out;
    fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
    fb::Connection c;
    c.attach(p);
    fb::Query q(&c);
    q.open("SELECT TRIM(TBNM) FROM TBMNG");
    // The names are copied out first because the same query object is reopened for each count.
    std::vector<std::string> tables;
    for (const auto& r : q.rows())
        tables.push_back(*r[0]);
    for (const auto& t : tables) {
        q.open("SELECT COUNT(*) FROM " + t);
        out[t] = std::stol(*q.rows()[0][0]);
    }
    return out;
}

std::map<std::string, long> AppFolder::row_counts() const
{
    return table_row_counts({db(), "SYSDBA", ""});
}

std::string AppFolder::dump(const std::string& table) const
{
    fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
    fb::Connection c;
    c.attach({db(), "SYSDBA", ""});
    fb::Query q(&c);
    // The sort is by column position, so the table needs at least three columns. A row of A, null,
    // 5 becomes "A|<null>|5|".
    q.open("SELECT * FROM " + table + " ORDER BY 1, 2, 3");
    std::string s;
    for (const auto& r : q.rows()) {
        for (const auto& v : r)
            s += (v ? *v : std::string("<null>")) + "|";
        s += "\n";
    }
    return s;
}
