// Import benchmark: a made-up set-up feed through the real set-up pass (TJVLink, the dispatcher and
// the converters) into a fresh database, then again over the stored rows, against the engine's own
// limit: the same INSERT statements replayed in one transaction into another fresh database.
//   bench_import [--records N | --days N] [--second N | --second all] [--dir FOLDER]
#include "common/appdir.h"
#include "common/appstate.h"
#include "common/dm.h"
#include "common/fbdb.h"
#include "common/msgbox.h"
#include "common/sqlexec.h"
#include "common/uibridge.h"
#include "engine/dbmng.h"
#include "engine/storedpass.h"
#include "platform/jvlink.h"
#include "support/dbfixture.h"
#include "support/samplefeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using clk = std::chrono::steady_clock;

// The fixed mix of a race day: 3 courses x 12 races, each with RA, 16 SE, HR, H1, H6, O1 to O6 and
// UM, KS, CH for its 16 runners.
constexpr int courses = 3, races = 12, runners = 16;
constexpr long records_per_day = courses * races * (1 + runners + 1 + 1 + 1 + 6 + 3 * runners);
const std::vector<std::string> kinds
    = { "RA", "SE", "HR", "H1", "H6", "O1", "O2", "O3", "O4", "O5", "O6", "UM", "KS", "CH" };
const std::string setup_list = ":RACE:RA:,:RACE:SE:,:RACE:HR:,:RACE:H1:,:RACE:H6:,:RACE:O1:,:RACE:O2:,"
                               ":RACE:O3:,:RACE:O4:,:RACE:O5:,:RACE:O6:,:DIFN:UM:,:DIFN:KS:,:DIFN:CH:,";
const std::string setup_from = "20000101000000";

double secs(clk::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A value of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when absent.
long status_kb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// The peak before the last reset_peak(): the kernel keeps one figure, for getrusage too.
long earlier_peak_kb = 0;

// Starts the peak-memory figure afresh at the current resident size, so a pass's peak is its own.
void reset_peak()
{
    earlier_peak_kb = std::max(earlier_peak_kb, status_kb("VmHWM"));
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

// The peak of the whole run: the feed's making, both passes and the replay.
long lifetime_peak_kb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return std::max({ earlier_peak_kb, status_kb("VmHWM"), (long)u.ru_maxrss });
}

// Counts the records the pass hands to the converters: it shows each one's number on panel 3.
class CountingSink : public UiSink {
public:
    void sb_set_text(int panel, const std::string& text) override
    {
        if (panel == 3 && !text.empty() && text[0] >= '0' && text[0] <= '9')
            ++records;
    }
    void sb_set_prog(int) override { }
    void tray_icon_set(int, const std::string&) override { }
    std::atomic<long> records { 0 };
};

// What the statements of one pass did, and, when spooling, their INSERT texts for the replay.
struct Tally {
    long selects = 0, inserts = 0, updates = 0, deletes = 0;
    std::map<std::string, long> inserts_by_table;
    std::FILE* spool = nullptr;
    double spool_secs = 0;

    void see(const std::string& sql)
    {
        if (sql.compare(0, 7, "SELECT ") == 0) {
            ++selects;
        } else if (sql.compare(0, 12, "INSERT INTO ") == 0) {
            ++inserts;
            size_t end = sql.find_first_of(" (", 12);
            ++inserts_by_table[sql.substr(12, end - 12)];
            if (spool) {
                auto t0 = clk::now();
                uint64_t n = sql.size();
                if (std::fwrite(&n, sizeof n, 1, spool) != 1 || std::fwrite(sql.data(), 1, n, spool) != n)
                    throw std::runtime_error("cannot write the statement spool");
                spool_secs += secs(clk::now() - t0);
            }
        } else if (sql.compare(0, 7, "UPDATE ") == 0) {
            ++updates;
        } else if (sql.compare(0, 7, "DELETE ") == 0) {
            ++deletes;
        }
    }
};

struct PassResult {
    long records = 0;
    Tally tally;
    double seconds = 0;
    long peak_kb = -1;
    std::string last;
};

PassResult run_pass(TJVLink& jvl, CountingSink& sink, const std::string& from, std::FILE* spool)
{
    PassResult r;
    r.tally.spool = spool;
    sink.records = 0;
    set_sql_observer([&r](const std::string& sql) { r.tally.see(sql); });
    reset_peak();
    auto t0 = clk::now();
    r.last = upd_stored_data(jvl, setup_list, from, 3);
    r.seconds = secs(clk::now() - t0);
    r.peak_kb = status_kb("VmHWM");
    set_sql_observer(nullptr);
    r.records = sink.records;
    return r;
}

// Every table the pass inserted into holds as many rows as were inserted: nothing lost, and a
// second pass replaced its rows rather than adding to them. Returns the mismatches.
int check_tables(const PassResult& first)
{
    int bad = 0;
    for (const auto& [table, n] : first.tally.inserts_by_table) {
        fb::Query q(&dm->sc_main);
        q.open("SELECT COUNT(*) FROM " + table);
        long have = std::atol(q.field(0).value_or("0").c_str());
        if (have != n) {
            std::printf("check: %s holds %ld rows, %ld were inserted\n", table.c_str(), have, n);
            ++bad;
        }
    }
    return bad;
}

struct Replay {
    long rows = 0;
    double seconds = 0;
};

// The spooled INSERTs in one transaction on a connection of their own: no SELECT, no converter, one
// commit. Only the engine's calls are timed, not reading the spool.
Replay replay(const std::string& spool_path, const std::string& db)
{
    Replay r;
    std::FILE* in = std::fopen(spool_path.c_str(), "rb");
    if (!in)
        throw std::runtime_error("cannot read the statement spool");
    fb::Connection c;
    c.attach(test_db_params(db));
    clk::duration spent {};
    auto t0 = clk::now();
    isc_tr_handle tr = c.begin();
    spent += clk::now() - t0;
    std::string sql;
    uint64_t n = 0;
    while (std::fread(&n, sizeof n, 1, in) == 1) {
        sql.resize(n);
        if (std::fread(sql.data(), 1, n, in) != n)
            throw std::runtime_error("the statement spool is cut short");
        ISC_STATUS_ARRAY st;
        auto t1 = clk::now();
        isc_dsql_execute_immediate(st, c.handle(), &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
        spent += clk::now() - t1;
        fb::check(st, "execute", sql);
        ++r.rows;
    }
    std::fclose(in);
    auto t2 = clk::now();
    c.commit(tr);
    spent += clk::now() - t2;
    r.seconds = secs(spent);
    return r;
}

// The time stamps of the set-up files, oldest first.
std::vector<std::string> feed_stamps(const std::string& feed)
{
    std::vector<std::string> out;
    QDir setup(QString::fromStdString(feed + "setup"));
    for (const QString& spec : setup.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(setup.filePath(spec)).entryList(QDir::Files))
            out.push_back(f.left(14).toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

double per_s(double n, double s)
{
    return s > 0 ? n / s : 0;
}

void print_pass(const char* name, const PassResult& p)
{
    const Tally& t = p.tally;
    std::printf("%s: records %ld, rows written %ld, seconds %.1f, records/s %.0f, rows/s %.0f, peak RSS %.1f MB"
                " (statements: %ld SELECT, %ld INSERT, %ld UPDATE, %ld DELETE)\n",
        name, p.records, t.inserts, p.seconds, per_s(p.records, p.seconds), per_s(t.inserts, p.seconds),
        p.peak_kb / 1024.0, t.selects, t.inserts, t.updates, t.deletes);
}

int usage()
{
    std::fprintf(stderr,
        "usage: bench_import [--records N | --days N] [--second N | --second all] [--dir FOLDER]\n"
        "  --records N  about N records, in whole race days of %ld (default 200000)\n"
        "  --days N     N race days\n"
        "  --second N   the second pass reads the last race days, about N records (default 50000)\n"
        "  --second all the second pass reads the whole feed again\n"
        "  --dir F      work in folder F and keep it (default: a temporary folder, removed)\n",
        records_per_day);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto whole_days = [](long records) { return std::max(1L, (records + records_per_day / 2) / records_per_day); };
    long days = whole_days(200000);
    long second_days = whole_days(50000); // 0: all
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a != "--records" && a != "--days" && a != "--second" && a != "--dir")
            return usage();
        if (i + 1 >= argc)
            return usage();
        std::string v = argv[++i];
        if (a == "--dir") {
            dir = v;
            continue;
        }
        if (a == "--second" && v == "all") {
            second_days = 0;
            continue;
        }
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (!end || *end || n <= 0)
            return usage();
        if (a == "--days")
            days = n;
        else if (a == "--records")
            days = whole_days(n);
        else
            second_days = whole_days(n);
    }
    if (second_days == 0 || second_days > days)
        second_days = days;

    std::unique_ptr<QTemporaryDir> tmp;
    if (dir.empty()) {
        tmp = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/bench_import-XXXXXX");
        if (!tmp->isValid()) {
            std::fprintf(stderr, "bench_import: cannot make a temporary folder\n");
            return 1;
        }
        dir = tmp->path().toStdString();
    }
    QDir().mkpath(QString::fromStdString(dir));
    const std::string base = QDir(QString::fromStdString(dir)).absolutePath().toStdString() + "/";
    const std::string feed = base + "JVLink/";

    int boxes = 0;
    set_msg_presenter([&boxes](const std::string& text, MsgKind) {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        ++boxes;
        return 1;
    });
    set_log_enabled(false);
    set_prog_dir(base);
    unsetenv("QMARK_JVLINK_DIR");
    run_stat = 5;

    try {
        std::printf("feed: %ld race days of %ld records in %s\n", days, records_per_day, feed.c_str());
        std::fflush(stdout);
        QDir().mkpath(QString::fromStdString(feed));
        SampleFeedOptions o;
        o.days = (int)days;
        o.courses = courses;
        o.races = races;
        o.runners = runners;
        o.file_per_day = true;
        o.runner_masters = true;
        o.kinds = kinds;
        auto tg = clk::now();
        long written = write_sample_feed(feed, o);
        std::printf("feed written: %ld records in %.1f s\n", written, secs(clk::now() - tg));

        const std::string db1 = make_test_db(base + "db");
        const std::string db2 = make_test_db(base + "bulk");
        Tdm owned;
        dm = &owned;
        dm->params = test_db_params(db1);
        dm->open_connections();
        chk_dbmng(0);

        auto sink = std::make_shared<CountingSink>();
        set_ui_sink(sink);
        TJVLink jvl(base);
        if (jvl.JVInit("BENCH") != 0)
            throw std::runtime_error("JVInit failed");

        const std::string spool_path = base + "inserts.spool";
        std::FILE* spool = std::fopen(spool_path.c_str(), "wb");
        if (!spool)
            throw std::runtime_error("cannot write " + spool_path);
        std::setvbuf(spool, nullptr, _IOFBF, 1 << 20);
        PassResult first = run_pass(jvl, *sink, setup_from, spool);
        if (std::fclose(spool) != 0)
            throw std::runtime_error("cannot write " + spool_path);
        int bad = check_tables(first);
        std::printf("set-up pass done (statement spool %.1f s of it)\n", first.tally.spool_secs);
        std::fflush(stdout);

        // From the time stamp of the last file before the days the second pass reads: every day has the
        // same files, so that is the (days - second_days) * (files per day)-th.
        std::vector<std::string> stamps = feed_stamps(feed);
        const size_t per_day = stamps.size() / days;
        const std::string second_from
            = second_days == days ? setup_from : stamps[(size_t)(days - second_days) * per_day - 1];
        std::printf("second pass reads the last %ld race days, the files after %s\n", second_days, second_from.c_str());
        std::fflush(stdout);
        PassResult second = run_pass(jvl, *sink, second_from, nullptr);
        bad += check_tables(first);
        dm->close_connections();
        dm = nullptr;
        set_ui_sink(nullptr);

        Replay bulk = replay(spool_path, db2);
        std::remove(spool_path.c_str());

        bool complete = !first.last.empty() && !second.last.empty() && first.records == written
            && second.records == second_days * records_per_day && stamps.size() == per_day * days && bad == 0
            && boxes == 0;
        if (!complete)
            std::printf("incomplete: records %ld of %ld and %ld of %ld, %d table mismatches, %d boxes\n", first.records,
                written, second.records, second_days * records_per_day, bad, boxes);
        print_pass("set-up pass", first);
        print_pass("second pass", second);
        std::printf("bulk limit: rows %ld in one transaction, seconds %.1f, rows/s %.0f\n", bulk.rows, bulk.seconds,
            per_s(bulk.rows, bulk.seconds));
        const double bulk_rate = per_s(bulk.rows, bulk.seconds);
        std::printf("ratio: set-up pass %.3f, second pass %.3f of the bulk limit (INSERT rows/s); "
                    "lifetime peak RSS %.1f MB\n",
            bulk_rate > 0 ? per_s(first.tally.inserts, first.seconds) / bulk_rate : 0,
            bulk_rate > 0 ? per_s(second.tally.inserts, second.seconds) / bulk_rate : 0, lifetime_peak_kb() / 1024.0);
        return complete ? 0 : 1;
    } catch (const fb::DbError& e) {
        std::fprintf(
            stderr, "bench_import: %s: %s\n%s\n", e.op.c_str(), e.message.c_str(), e.sql.substr(0, 200).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import: %s\n", e.what());
    }
    return 1;
}
