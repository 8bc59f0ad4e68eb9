// Import benchmark: a made-up set-up feed through the real set-up pass (TJVLink, the dispatcher and
// the converters) into a fresh database, then again over the stored rows, against the engine's own
// limit measured in the same round: the same INSERT rows, prepared once per table with parameters,
// in one transaction into another fresh database.
//   bench_import [--records N | --days N] [--second N | --second all] [--rounds N] [--dir FOLDER]
#include "common/appdir.h"
#include "common/appstate.h"
#include "common/dm.h"
#include "common/fbdb.h"
#include "common/fbstmt.h"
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

void spool_write(std::FILE* f, const void* p, size_t n)
{
    if (n && std::fwrite(p, 1, n, f) != n)
        throw std::runtime_error("cannot write the statement spool");
}

void spool_read(std::FILE* f, void* p, size_t n)
{
    if (n && std::fread(p, 1, n, f) != n)
        throw std::runtime_error("the statement spool is cut short");
}

// What the statements of one pass did, and, when spooling, their INSERTs with their values for the
// replay.
struct Tally {
    long selects = 0, inserts = 0, updates = 0, deletes = 0;
    std::map<std::string, long> inserts_by_table;
    std::FILE* spool = nullptr;
    double spool_secs = 0;
    double own_secs = 0; // all of this tally's time, spool included: the bench's, not the pipeline's

    void see(const std::string& sql, const fb::Params& params)
    {
        auto start = clk::now();
        count(sql, params);
        own_secs += secs(clk::now() - start);
    }

    void count(const std::string& sql, const fb::Params& params)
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
                spool_write(spool, &n, sizeof n);
                spool_write(spool, sql.data(), n);
                n = params.size();
                spool_write(spool, &n, sizeof n);
                for (const fb::Value& v : params) {
                    int64_t len = v ? (int64_t)v->size() : -1;
                    spool_write(spool, &len, sizeof len);
                    if (v)
                        spool_write(spool, v->data(), v->size());
                }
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
    set_sql_observer([&r](const std::string& sql, const fb::Params& p) { r.tally.see(sql, p); });
    reset_peak();
    auto t0 = clk::now();
    r.last = upd_stored_data(jvl, setup_list, from, 3);
    // the pipeline's time: the tally that watches its statements is the bench's own
    r.seconds = secs(clk::now() - t0) - r.tally.own_secs;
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

// The spooled INSERTs in one transaction on a connection of their own, each statement prepared once
// and run with its values: no SELECT, no converter, one commit. Only the engine's calls are timed, not
// reading the spool.
Replay replay(const std::string& spool_path, const std::string& db)
{
    Replay r;
    std::FILE* in = std::fopen(spool_path.c_str(), "rb");
    if (!in)
        throw std::runtime_error("cannot read the statement spool");
    fb::Connection c;
    c.attach(test_db_params(db));
    fb::Batch b(&c);
    b.begin_pass();
    clk::duration spent {};
    std::string sql;
    fb::Params params;
    uint64_t n = 0;
    while (std::fread(&n, sizeof n, 1, in) == 1) {
        sql.resize(n);
        spool_read(in, sql.data(), n);
        spool_read(in, &n, sizeof n);
        params.assign(n, std::nullopt);
        for (fb::Value& v : params) {
            int64_t len = 0;
            spool_read(in, &len, sizeof len);
            if (len >= 0) {
                v.emplace((size_t)len, '\0');
                spool_read(in, v->data(), (size_t)len);
            }
        }
        auto t1 = clk::now();
        b.exec(sql, params);
        spent += clk::now() - t1;
        ++r.rows;
    }
    std::fclose(in);
    auto t2 = clk::now();
    b.commit();
    spent += clk::now() - t2;
    b.end_pass();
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
                " (statements: %ld SELECT, %ld INSERT, %ld UPDATE, %ld DELETE; the bench's own statement tally,"
                " %.2f s, left out)\n",
        name, p.records, t.inserts, p.seconds, per_s(p.records, p.seconds), per_s(t.inserts, p.seconds),
        p.peak_kb / 1024.0, t.selects, t.inserts, t.updates, t.deletes, t.own_secs);
}

struct Round {
    bool complete = false;
    double setup_ratio = 0, second_ratio = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// One round: both passes into a fresh database, then the engine's limit into another.
Round run_round(const std::string& base, bool keep, long k, long written, long days, long second_days,
    const std::vector<std::string>& stamps, size_t per_day, int& boxes)
{
    const std::string tag = std::to_string(k);
    std::printf("round %ld\n", k);
    const std::string db1 = make_test_db(base + "db" + tag);
    const std::string db2 = make_test_db(base + "bulk" + tag);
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
    const int boxes_before = boxes;
    PassResult first = run_pass(jvl, *sink, setup_from, spool);
    if (std::fclose(spool) != 0)
        throw std::runtime_error("cannot write " + spool_path);
    int bad = check_tables(first);
    std::printf("set-up pass done (statement spool %.1f s of it)\n", first.tally.spool_secs);
    std::fflush(stdout);

    // From the time stamp of the last file before the days the second pass reads: every day has the
    // same files, so that is the (days - second_days) * (files per day)-th.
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
    if (!keep) { // a round's databases are not needed again
        std::remove(db1.c_str());
        std::remove(db2.c_str());
    }

    Round rd;
    rd.complete = !first.last.empty() && !second.last.empty() && first.records == written
        && second.records == second_days * records_per_day && bad == 0 && boxes == boxes_before;
    if (!rd.complete)
        std::printf("incomplete: records %ld of %ld and %ld of %ld, %d table mismatches, %d boxes\n", first.records,
            written, second.records, second_days * records_per_day, bad, boxes - boxes_before);
    print_pass("set-up pass", first);
    print_pass("second pass", second);
    const double bulk_rate = per_s(bulk.rows, bulk.seconds);
    std::printf("engine limit: rows %ld prepared once per table, in one transaction, seconds %.1f, rows/s %.0f\n",
        bulk.rows, bulk.seconds, bulk_rate);
    rd.setup_ratio = bulk_rate > 0 ? per_s(first.tally.inserts, first.seconds) / bulk_rate : 0;
    rd.second_ratio = bulk_rate > 0 ? per_s(second.tally.inserts, second.seconds) / bulk_rate : 0;
    std::printf("round %ld: set-up pass %.3f, second pass %.3f of the engine limit (INSERT rows/s)\n", k,
        rd.setup_ratio, rd.second_ratio);
    std::fflush(stdout);
    return rd;
}

int usage()
{
    std::fprintf(stderr,
        "usage: bench_import [--records N | --days N] [--second N | --second all] [--rounds N] [--dir FOLDER]\n"
        "  --records N  about N records, in whole race days of %ld (default 200000)\n"
        "  --days N     N race days\n"
        "  --second N   the second pass reads the last race days, about N records (default 50000)\n"
        "  --second all the second pass reads the whole feed again\n"
        "  --rounds N   N rounds on the same feed, each with its own limit; medians last (default 1)\n"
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
    long rounds = 1;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a != "--records" && a != "--days" && a != "--second" && a != "--rounds" && a != "--dir")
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
        else if (a == "--rounds")
            rounds = n;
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

        std::vector<std::string> stamps = feed_stamps(feed);
        const size_t per_day = stamps.size() / days;
        std::vector<double> setup_ratio, second_ratio;
        bool complete = stamps.size() == per_day * days;
        for (long k = 1; k <= rounds; ++k) {
            Round rd = run_round(base, !tmp, k, written, days, second_days, stamps, per_day, boxes);
            complete = complete && rd.complete;
            setup_ratio.push_back(rd.setup_ratio);
            second_ratio.push_back(rd.second_ratio);
        }
        std::printf("lifetime peak RSS %.1f MB\n", lifetime_peak_kb() / 1024.0);
        // the line scripts read
        std::printf("ratio: set-up pass %.2f, second pass %.2f of the engine limit\n", median(setup_ratio),
            median(second_ratio));
        return complete ? 0 : 1;
    } catch (const fb::DbError& e) {
        std::fprintf(
            stderr, "bench_import: %s: %s\n%s\n", e.op.c_str(), e.message.c_str(), e.sql.substr(0, 200).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import: %s\n", e.what());
    }
    return 1;
}
