#pragma once
// What the fault tests share: a set-up feed of a few thousand records in a program folder, a
// connection of the test's own to the program's database, the stand-in's journal, runs of QMARK
// that end where the test says, and the rows of an uninterrupted run to compare with.
#include "support/appfolder.h"

#include "common/fbdb.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace faults {

// The feed and the database of a fault test. The feed: four race days, a file per kind and day; the
// last quarter of the files lies in stored/, so the normal pass after the set-up reads files of its
// own; the same time stamps in every folder of one test program; Journal=1. The database: forced
// writes off. Returns the number of records.
long prepare(AppFolder& app);

// A set-up of the whole feed (when setup), then passes every hour: the test ends each run itself.
// extra_db lines go into [DB].
void write_ini(AppFolder& app, bool setup = true, const std::string& extra_db = "");

using Dump = std::map<std::string, std::vector<std::string>>;

// A connection of the test's own to a database (the engine lets several processes in). Its
// statements are cancelled when they run longer than a minute, so a test never hangs on one.
struct Db {
    fb::Connection c;
    explicit Db(const std::string& path);
    explicit Db(const AppFolder& app)
        : Db(app.db())
    {
    }
    std::vector<fb::Row> rows(const std::string& sql);
    std::string one(const std::string& sql); // first column of the first row; NULL and none read ""
    std::vector<std::string> tables(); // those TBMNG lists but DBMNG (its marks hold times of day)
    Dump dump(); // every row of those tables, as sorted text
    long total_rows(); // rows of those tables
};

// The stand-in's calls.log, cut into the requests of JVOpen on the stored-data control.
struct Request {
    int option = 0;
    std::string dataspec; // the specs asked for, four characters each
    int readcount = 0;
    std::vector<std::string> started; // files whose first record was read, in order
    std::set<std::string> finished;   // files read to their end, or dropped whole as unwanted
    bool closed = false;
};
std::vector<Request> journal(const AppFolder& app);
// The files that any request finished.
std::set<std::string> finished_files(const std::vector<Request>& reqs);

// The feed's files of one folder ("stored", "setup"): the name JVRead reports -> its time stamp.
std::map<std::string, std::string> feed_files(const AppFolder& app, const std::string& sub);

// Records in the feed's files of one folder ("stored", "setup").
long feed_records(const AppFolder& app, const std::string& sub);

// Serves the process until cond() holds; false when the process ended first or after timeout_ms.
// Standard error read meanwhile is added to err; a wait that fails adds what it waited for and the
// last lines of the stand-in's journal.
bool wait_for(QProcess& p, const AppFolder& app, const std::string& what, const std::function<bool()>& cond,
    int timeout_ms, std::string& err);

// A point of a request where the stand-in stops reading until the test releases it: how a test
// reaches a moment of a run on a machine of any speed. point: the stand-in's hold keys besides the
// marker, e.g. {{"HoldOption", "1"}, {"HoldAtFile", "2"}}. Made before the run starts; the marker lies
// outside JVLink/, which some faults move away. Released when it goes.
class Hold {
public:
    Hold(AppFolder& app, const std::string& name, const std::map<std::string, std::string>& point);
    ~Hold() { release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // Serves the process until the stand-in holds at the point.
    bool reached(QProcess& p, std::string& err);
    void release();

private:
    AppFolder& app_;
    std::string name_;
    QString marker_;
};

// Sends SIGTERM and waits up to timeout_ms; true when the process ended by itself (else it is
// killed). Standard error read meanwhile is added to err.
bool end_by_sigterm(QProcess& p, int timeout_ms, std::string& err);

// Quits a run as a user does (SIGTERM); true when it ended by itself with code 0.
bool quit(QProcess& p, std::string& err);

// True once the journal shows the normal pass of a cycle closed and DBMNG shows the wait for the
// next cycle (so the marks are written). requests_before: journal requests before this run; db: the
// program's database when not the default one.
bool cycle_done(const AppFolder& app, size_t requests_before, const std::string& db = "");

// Runs QMARK through one cycle and quits it; false (with the reason in err) when it did not get there.
bool run_one_cycle(AppFolder& app, std::string& err);

// gfix -v -full finds no error in the program's database (or db when given). Warnings pass: a
// process killed while it stored rows can leave a pointer page's free-space marks behind, which is
// no damage.
::testing::AssertionResult sound_database(const AppFolder& app, const std::string& db = "");

// Boxes the program showed on standard error (QMARK_MSGBOX=stderr).
size_t boxes(const std::string& err);
// How often what occurs in s.
size_t count_of(const std::string& s, const std::string& what);
// QMARK.INI still asks for the set-up.
bool setup_still_asked(const AppFolder& app);

// The rows after an uninterrupted run of one cycle on this feed, with the set-up first or not (made
// once per test program).
struct Reference {
    Dump rows;
    long total_rows = 0;
    long setup_rows = 0; // of those, the rows a set-up stores before the normal pass
};
const Reference& reference(bool setup = true);

// Compares two dumps table by table, naming the first difference.
::testing::AssertionResult same_rows(const Dump& want, const Dump& got);

// The marks of DBMNG (of the program's database, or db) never passed a file of their pass (the normal
// pass: stored/, this week's: week/; of the specs that pass asked for) that no request finished.
// Empty DBMNG passes.
::testing::AssertionResult marks_behind_unfinished(const AppFolder& app, const std::string& db = "");

} // namespace faults
