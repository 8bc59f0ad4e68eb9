/*
 * Prepares a program folder, runs the program in it up to a chosen moment and judges what the run
 * left in the journal and the database. prepare() and write_ini() come before a start; then
 * wait_for() polls a condition while it collects the program's standard error in err. The
 * conditions here read JVLink/calls.log, and cycle_done() also asks the database over a new
 * connection each time. journal() cuts the log into requests, which cycle_done() and
 * marks_behind_unfinished() hold against DBMNG. reference() keeps the dump of an undisturbed
 * cycle, in the form same_rows() compares.
 */
#include "faultkit.h"

#include "platform/jvini.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sstream>
#include <thread>

namespace faults {

namespace {

// The literals join into one string, in which every entry, the last one too, ends with a comma.
const char* setup_kinds = ":RACE:RA:,:RACE:SE:,:RACE:HR:,:RACE:H1:,:RACE:H6:,:RACE:O1:,:RACE:O2:,:RACE:O3:,"
                          ":RACE:O4:,:RACE:O5:,:RACE:O6:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,:DIFN:BR:,:DIFN:BN:,"
                          ":DIFN:RC:,:BLDN:HN:,:BLDN:SK:,:SNPN:CK:,:SLOP:HC:,:YSCH:YS:,:HOSN:HS:,:HOYU:HY:,";

// One time base per test program, so every folder gets the same file names.
const QDateTime& base_time()
{
    static const QDateTime t = QDateTime::currentDateTime();
    return t;
}

QString ts14(const QDateTime& t)
{
    // Fixed width with the largest unit first, so comparing two stamps as text compares them as
    // times; marks_behind_unfinished() relies on that.
    return t.toString("yyyyMMddHHmmss");
}

// "... key=value ..." -> value
std::string field_of(const std::string& line, const std::string& key)
{
    // The blank in front keeps a key from matching the tail of a longer one. For " opt=1 read=5"
    // and the key opt, p lands on the first blank and 3 + 2 more characters lead to the 1.
    size_t p = line.find(" " + key + "=");
    if (p == std::string::npos)
        return std::string();
    p += key.size() + 2;
    size_t e = line.find(' ', p);
    // A value runs to the next blank, or to the end of the line when its field is the last one.
    return line.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// The last lines of the stand-in's journal.
std::string journal_tail(const AppFolder& app, size_t lines)
{
    const std::string log = app.read_file("JVLink/calls.log");
    size_t p = log.size();
    for (size_t n = 0; p > 0 && n <= lines; ++n)
        p = log.rfind('\n', p - 1);
    return log.substr(p == std::string::npos || p == 0 ? 0 : p + 1);
}

// Cancels the call that runs on a connection when it takes longer than the bound.
class CallBound {
public:
    CallBound(fb::Connection& c, int ms)
        : watch_([this, &c, ms] {
            std::unique_lock<std::mutex> lk(m_);
            // False only when the time is up and done_ is still unset; the predicate also covers a
            // wakeup without cause and a call that ended before this thread began to wait.
            if (!cv_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return done_; })) {
                ISC_STATUS_ARRAY st;
                // Runs with m_ held, so the destructor cannot get past its lock, and the
                // connection cannot go, while the cancel is under way. The cancelled call then
                // fails on the thread that made it.
                fb_cancel_operation(st, c.handle(), fb_cancel_raise);
            }
        })
    {
    }
    ~CallBound()
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            done_ = true;
        }
        cv_.notify_all();
        // The thread uses this object's members and the connection, so it has to be over before
        // either is destroyed.
        watch_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    // Stays the last member: members are built in the order of declaration, and the thread uses
    // the three above as soon as it starts.
    std::thread watch_;
};

const int db_call_bound_ms = 60000;

} // namespace

long prepare(AppFolder& app)
{
    SampleFeedOptions o;
    o.days = 4;
    o.courses = 2;
    o.races = 6;
    o.runners = 12;
    o.file_per_day = true;
    o.runner_masters = true;
    o.setup_ts = ts14(base_time().addDays(-3)).toStdString();
    o.stored_ts = ts14(base_time().addSecs(-3600)).toStdString();
    long n = app.write_feed(o);
    QDir setup(app.file("JVLink/setup"));
    std::vector<QString> files; // "<spec>/<name>", by time stamp
    // The whole list is taken before a file moves, so the renames below cannot disturb the
    // listing.
    for (const QString& spec : setup.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(setup.filePath(spec)).entryList(QDir::Files))
            files.push_back(spec + "/" + f);
    std::sort(files.begin(), files.end(),
        [](const QString& a, const QString& b) { return a.section('/', 1) < b.section('/', 1); });
    // Integer arithmetic rounds the start down: of 10 files the first 7 stay and those at 7, 8 and
    // 9 move, which are the newest because of the sort.
    for (size_t i = files.size() * 3 / 4; i < files.size(); ++i) {
        // A rename does not create folders, so the spec's folder has to be there first.
        QDir().mkpath(app.file("JVLink/stored/" + files[i].section('/', 0, 0)));
        QFile::rename(setup.filePath(files[i]), app.file("JVLink/stored/" + files[i]));
    }
    app.add_jvlink_test("Journal=1");
    // Forced writes off: these tests kill the program, not the machine, and what a killed process
    // wrote is in the system's cache either way; with them on the runs take twice as long.
    QProcess g;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points gfix at the engine in the program folder instead of one installed on the system.
    env.insert("FIREBIRD", app.file("engine"));
    g.setProcessEnvironment(env);
    g.setProcessChannelMode(QProcess::ForwardedChannels);
    g.start("gfix", {"-write", "async", "-user", "SYSDBA", QString::fromStdString(app.db())});
    // waitForFinished() is also false when gfix could not be started, so a missing tool ends here
    // as well.
    if (!g.waitForFinished(60000) || g.exitCode() != 0)
        throw std::runtime_error("gfix -write async failed");
    return n;
}

void write_ini(AppFolder& app, bool setup, const std::string& extra_db)
{
    // extra_db stands between the last [DB] key and the [GEN] header, so text passed in it needs
    // its own line end; without one the header would stick to its last line.
    app.write_ini(std::string("[DB]\nSETUP_F=") + (setup ? "1" : "0") + "\nSETUP_FROM_DTTM=19860101000000\nSU_UPD_DAT="
        + setup_kinds + "\nRT_UPD_DAT=\nAUTO_UPD_F=1\nUPD_QUIT_F=0\nCHK_INTVAL=60\n"
        + "DEL_TKBT_F=0\nDEL_VOTE_F=0\nDEL_ODDS_F=0\nDEL_RODDS_F=0\nDEL_NEWS_F=0\n" + extra_db
        + "[GEN]\nSTART_CNT=1\nLOG_F=1\n");
}

Db::Db(const std::string& path)
{
    fb::engine_env_init(std::string(QMARK_BIN_DIR) + "/engine");
    c.attach({path, "SYSDBA", ""});
}

std::vector<fb::Row> Db::rows(const std::string& sql)
{
    // Declared before the query and therefore destroyed after it: opening, fetching and closing
    // all fall under the time limit.
    CallBound bound(c, db_call_bound_ms);
    fb::Query q(&c);
    q.open(sql);
    return q.rows();
}

std::string Db::one(const std::string& sql)
{
    auto r = rows(sql);
    return r.empty() || !r[0][0] ? std::string() : *r[0][0];
}

std::vector<std::string> Db::tables()
{
    std::vector<std::string> out;
    // TRIM takes off the blanks that pad a fixed-width column, so that the comparison below and
    // the statements built from the names work.
    for (const auto& r : rows("SELECT TRIM(TBNM) FROM TBMNG ORDER BY 1"))
        if (*r[0] != "DBMNG")
            out.push_back(*r[0]);
    return out;
}

Dump Db::dump()
{
    Dump out;
    for (const auto& t : tables()) {
        // Makes the entry before a row is read, so an empty table is in the dump with no lines and
        // same_rows() does not take it for a missing one.
        auto& lines = out[t];
        for (const auto& r : rows("SELECT * FROM " + t)) {
            std::string s;
            // NULL gets a text of its own to keep it apart from an empty value: 1, NULL and an
            // empty text become "1|<null>||".
            for (const auto& v : r)
                s += (v ? *v : std::string("<null>")) + "|";
            lines.push_back(std::move(s));
        }
        // A SELECT without ORDER BY promises no order, and the set differences in same_rows() need
        // sorted input.
        std::sort(lines.begin(), lines.end());
    }
    return out;
}

long Db::total_rows()
{
    std::string sql;
    // Builds one statement for all tables, for two of them SELECT (count of A) + (count of B).
    // RDB$DATABASE is Firebird's one-row system table, so the sum comes back as a single value. At
    // least one table has to be listed.
    for (const auto& t : tables())
        sql += (sql.empty() ? "SELECT " : " + ") + std::string("(SELECT COUNT(*) FROM ") + t + ")";
    return std::stol(one(sql + " FROM RDB$DATABASE"));
}

std::vector<Request> journal(const AppFolder& app)
{
    std::vector<Request> out;
    std::map<std::string, size_t> open; // instance -> its request
    std::map<std::string, bool> skipped; // instance -> its last call was JVSkip
    std::istringstream in(app.read_file("JVLink/calls.log"));
    std::string line;
    while (std::getline(in, line)) {
        std::string inst = field_of(line, "inst");
        // The flag is read and then cleared on every line, so a JVFiledelete counts as a drop only
        // when the call logged just before it for the same instance was JVSkip.
        bool was_skip = skipped[inst];
        skipped[inst] = false;
        if (line.find(" JVOpen ") != std::string::npos) {
            Request r;
            r.option = std::atoi(field_of(line, "opt").c_str());
            r.dataspec = field_of(line, "spec");
            r.readcount = std::atoi(field_of(line, "read").c_str());
            // Keeps an index, not a pointer, because out may move its elements as it grows. An
            // instance that opens again goes on with the new request, and the old one stays as it
            // was.
            open[inst] = out.size();
            out.push_back(r);
            continue;
        }
        auto it = open.find(inst);
        // Calls of an instance with no open request, before its JVOpen or after its JVClose,
        // belong to no request.
        if (it == open.end())
            continue;
        Request& r = out[it->second];
        // Has to be tested before the next branch, whose pattern fits these lines too and would
        // enter the end of a file as a start.
        if (line.find(" JVRead -> -1 file=") != std::string::npos) {
            r.finished.insert(field_of(line, "file"));
        } else if (line.find(" JVRead -> ") != std::string::npos && line.find(" file=") != std::string::npos) {
            r.started.push_back(field_of(line, "file"));
        } else if (line.find(" JVSkip ") != std::string::npos) {
            skipped[inst] = true;
        } else if (line.find(" JVFiledelete ") != std::string::npos) {
            if (was_skip) // an unwanted kind: dropped whole, which the pass counts as done
                r.finished.insert(field_of(line, "name"));
        } else if (line.find(" JVClose ") != std::string::npos) {
            r.closed = true;
            open.erase(it);
        }
    }
    return out;
}

std::set<std::string> finished_files(const std::vector<Request>& reqs)
{
    std::set<std::string> out;
    for (const auto& r : reqs)
        out.insert(r.finished.begin(), r.finished.end());
    return out;
}

std::map<std::string, std::string> feed_files(const AppFolder& app, const std::string& sub)
{
    std::map<std::string, std::string> out;
    // A folder that does not exist lists nothing, so the map is then empty and not an error.
    QDir root(app.file(QString::fromStdString("JVLink/" + sub)));
    for (const QString& spec : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(root.filePath(spec)).entryList(QDir::Files))
            out[sub + "-" + spec.toStdString() + "-" + f.toStdString()] = f.left(14).toStdString();
    return out;
}

long feed_records(const AppFolder& app, const std::string& sub)
{
    long n = 0;
    QDir root(app.file(QString::fromStdString("JVLink/" + sub)));
    for (const QString& spec : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(root.filePath(spec)).entryList(QDir::Files))
            n += (long)count_of(app.read_file(QString::fromStdString("JVLink/" + sub) + "/" + spec + "/" + f), "\r\n");
    return n;
}

bool wait_for(QProcess& p, const AppFolder& app, const std::string& what, const std::function<bool()>& cond,
    int timeout_ms, std::string& err)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        // Asked before the state is looked at, and once more after the wait that saw the program
        // end, so a program that meets the condition and then ends still counts as a success.
        if (cond())
            return true;
        const bool ended = p.state() == QProcess::NotRunning;
        if (ended || t.elapsed() > timeout_ms) {
            err += p.readAllStandardError().toStdString();
            err += "\nwaited " + std::to_string(t.elapsed() / 1000) + " s in vain for " + what
                + (ended ? " (the program ended first, code " + std::to_string(p.exitCode()) + ")" : std::string())
                + "; the stand-in's journal ends with:\n" + journal_tail(app, 15);
            return false;
        }
        // Paces the loop and also lets QProcess empty the pipes; a program that writes much would
        // otherwise block on a full one.
        p.waitForFinished(50);
        err += p.readAllStandardError().toStdString();
    }
}

bool end_by_sigterm(QProcess& p, int timeout_ms, std::string& err)
{
    signal_process(p, SIGTERM);
    bool done = p.waitForFinished(timeout_ms);
    err += p.readAllStandardError().toStdString();
    if (!done) {
        p.kill();
        // Lets QProcess take note of the end before the caller goes on; the result stays false
        // even though the program is gone now.
        p.waitForFinished(5000);
    }
    return done;
}

bool quit(QProcess& p, std::string& err)
{
    return end_by_sigterm(p, 60000, err) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool cycle_done(const AppFolder& app, size_t requests_before, const std::string& path)
{
    auto reqs = journal(app);
    bool normal_closed = false;
    // The log is read from its start each time, so requests of earlier runs are passed over: with
    // 2 before this run, the look begins at index 2. Set-up requests carry another option and do
    // not count.
    for (size_t i = requests_before; i < reqs.size(); ++i)
        if (reqs[i].option == 1 && reqs[i].closed)
            normal_closed = true;
    // The journal comes first, so no connection is opened to the database until the normal pass
    // has closed.
    if (!normal_closed)
        return false;
    try {
        Db db(path.empty() ? app.db() : path);
        return db.one("SELECT DBSTATF FROM DBMNG") == "1";
    } catch (const fb::DbError&) {
        // An error from the database means not yet; wait_for() simply asks again until its time is
        // up.
        return false;
    }
}

bool run_one_cycle(AppFolder& app, std::string& err)
{
    // Counted before the start, or a request opened quickly would be taken for an old one.
    size_t before = journal(app).size();
    QProcess p;
    app.start(p);
    if (!wait_for(p, app, "the end of a cycle", [&] { return cycle_done(app, before); }, 300000, err)) {
        err = "the cycle did not end\n" + err;
        // The result no longer matters, but the program must not outlive the failed run.
        quit(p, err);
        return false;
    }
    if (!quit(p, err)) {
        err = "the quit did not end cleanly\n" + err;
        return false;
    }
    return true;
}

Hold::Hold(AppFolder& app, const std::string& name, const std::map<std::string, std::string>& point)
    : app_(app)
    , name_(name)
    , marker_(app.file("hold-" + QString::fromStdString(name)))
{
    QFile m(marker_);
    if (!m.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot make the hold's marker");
    // into the [Test] section that is there already: the stand-in reads the first one only
    const std::string ini = app.file("JVLink/jvlink.ini").toStdString();
    for (const auto& [k, v] : point)
        if (!jvini_set(ini, "Test", k, v))
            throw std::runtime_error("cannot write the hold into jvlink.ini");
    if (!jvini_set(ini, "Test", "HoldMarker", marker_.toStdString()))
        throw std::runtime_error("cannot write the hold into jvlink.ini");
}

bool Hold::reached(QProcess& p, std::string& err)
{
    return wait_for(p, app_, "the stand-in to hold at " + name_, [&] {
        // The line end in the pattern means that only a completely written line with this result
        // is found.
        return app_.read_file("JVLink/calls.log").find(" -> held\n") != std::string::npos;
    }, 300000, err);
}

void Hold::release()
{
    // Removing a file that is gone only returns false, so a test may release early and the
    // destructor may do it again.
    QFile::remove(marker_);
}

::testing::AssertionResult sound_database(const AppFolder& app, const std::string& db)
{
    QProcess g;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD", app.file("engine"));
    g.setProcessEnvironment(env);
    g.setProcessChannelMode(QProcess::MergedChannels);
    g.start("gfix", {"-v", "-full", "-user", "SYSDBA", QString::fromStdString(db.empty() ? app.db() : db)});
    if (!g.waitForFinished(180000)) {
        g.kill();
        g.waitForFinished(5000);
        return ::testing::AssertionFailure() << "gfix did not end";
    }
    std::string out = g.readAll().toStdString();
    if (g.exitStatus() != QProcess::NormalExit || g.exitCode() != 0)
        return ::testing::AssertionFailure() << "gfix failed: " << out;
    std::istringstream in(out);
    std::string line;
    // An exit code of 0 is not enough: any line besides the heading and the warning counts is
    // taken as an error. No output at all passes.
    while (std::getline(in, line))
        if (line.find("Summary of validation errors") == std::string::npos && line.find("warnings") == std::string::npos)
            return ::testing::AssertionFailure() << "gfix: " << out;
    return ::testing::AssertionSuccess() << out;
}

size_t count_of(const std::string& s, const std::string& what)
{
    size_t n = 0;
    // Goes on behind each match, so matches never overlap: "aa" occurs once in "aaa". what must
    // not be empty, since the search would then stay on the spot.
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
    // SETUP_FROM_DTTM cannot match by mistake, because the text searched for has the equals sign
    // right after SETUP_F.
    return app.read_file("QMARK.INI").find("SETUP_F=1") != std::string::npos;
}

const Reference& reference(bool setup)
{
    // References into a std::map stay valid when entries are added, so callers may keep the result
    // of one call across a call with the other value. A failed run throws before it stores
    // anything.
    static std::map<bool, Reference> made;
    auto it = made.find(setup);
    if (it != made.end())
        return it->second;
    AppFolder app;
    if (!app.ok())
        throw std::runtime_error("no program folder for the reference run");
    prepare(app);
    write_ini(app, setup);
    std::string err;
    if (!run_one_cycle(app, err))
        throw std::runtime_error("the reference run failed: " + err);
    Db db(app);
    Reference ref;
    ref.rows = db.dump();
    ref.total_rows = db.total_rows();
    ref.setup_rows = ref.total_rows;
    // Takes the tables whose names begin with TKBT off the total: 5000 rows with 40 in those
    // tables leave 4960.
    for (const auto& [t, lines] : ref.rows)
        if (t.rfind("TKBT", 0) == 0) // only the normal pass reads the special registrations
            ref.setup_rows -= (long)lines.size();
    return made[setup] = std::move(ref);
}

::testing::AssertionResult same_rows(const Dump& want, const Dump& got)
{
    for (const auto& [t, lines] : want) {
        auto it = got.find(t);
        if (it == got.end())
            return ::testing::AssertionFailure() << t << " is missing";
        const auto& g = it->second;
        if (g == lines)
            continue;
        std::vector<std::string> lost, extra;
        // Both sides have to be sorted, as dump() leaves them. Duplicates count one by one: a row
        // wanted twice and found once is one missing.
        std::set_difference(lines.begin(), lines.end(), g.begin(), g.end(), std::back_inserter(lost));
        std::set_difference(g.begin(), g.end(), lines.begin(), lines.end(), std::back_inserter(extra));
        auto f = ::testing::AssertionFailure();
        f << t << ": " << lines.size() << " rows wanted, " << g.size() << " found; " << lost.size() << " missing, "
          << extra.size() << " not wanted";
        if (!lost.empty())
            f << "\nfirst missing: " << lost[0].substr(0, 200);
        if (!extra.empty())
            f << "\nfirst not wanted: " << extra[0].substr(0, 200);
        return f;
    }
    // Every wanted table has been found by now, so a different number means tables that were not
    // wanted.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "tables differ: " << got.size() << " instead of " << want.size();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult marks_behind_unfinished(const AppFolder& app, const std::string& path)
{
    Db db(path.empty() ? app.db() : path);
    auto r = db.rows("SELECT NMLSTUPDDTTM, TWLSTUPDDTTM FROM DBMNG");
    if (r.empty())
        return ::testing::AssertionSuccess();
    const auto reqs = journal(app);
    const auto done = finished_files(reqs);
    struct Mark {
        const char* column;
        const char* sub;
        int option;
    };
    // The order must be that of the columns in the SELECT above, because the same index picks the
    // mark and its value.
    const Mark marks[] = {{"NMLSTUPDDTTM", "stored", 1}, {"TWLSTUPDDTTM", "week", 2}};
    for (size_t i = 0; i < 2; ++i) {
        // A NULL mark becomes an empty text, which sorts before every stamp, so no file counts as
        // passed.
        std::string m = r[0][i] ? *r[0][i] : std::string();
        std::set<std::string> specs; // none asked for: every spec counts
        for (const auto& q : reqs)
            if (q.option == marks[i].option)
                for (size_t k = 0; k + 4 <= q.dataspec.size(); k += 4)
                    specs.insert(q.dataspec.substr(k, 4));
        for (const auto& [name, ts] : feed_files(app, marks[i].sub)) {
            // In stored-RACE-... the first hyphen is at 6, so the four characters from 7 on are
            // the spec.
            std::string spec = name.substr(name.find('-') + 1, 4);
            // A mark equal to a file's stamp has passed that file. It makes no difference which
            // request finished the file, even one of another pass.
            if (ts <= m && !done.count(name) && (specs.empty() || specs.count(spec)))
                return ::testing::AssertionFailure()
                    << marks[i].column << " is " << m << " but " << name << " was never finished";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace faults
