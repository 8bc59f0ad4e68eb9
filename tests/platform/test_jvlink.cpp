/*
 * Exercises TJVLink, which serves records from a feed folder on disk, together with the jvfeed
 * functions that write such a folder. A JvFeed test starts with a fresh folder and a service key;
 * add() writes source files and remembers their records, and read_all() turns a request into
 * events to compare with expected_events(). The normal order is JVInit, JVOpen or JVRTOpen, JVRead
 * until 0, then JVClose; other orders are tested for their result codes. Delays, failures and hold
 * points come from set_faults() or the [Test] section of jvlink.ini, and calls.log shows what
 * happened inside.
 */
#include "platform/jvfeed.h"
#include "platform/jvlink.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// A plain record: id, data kind, creation date, a numbered body with bytes that text handling would
// change (CP932 double-byte, backslash, NUL, lone LF), CR LF.
std::string rec(const std::string& id, int n, size_t len = 48)
{
    // The NUL is added as a string of its own because a plain literal would end there. With n = 1
    // this part is 22 bytes long; 24 blanks bring it to 46 and CR LF to the default 48.
    std::string r
        = id + "1" + "20240301" + "#" + std::to_string(n) + " \x81\x40\x83\x41\\\x7e" + std::string(1, '\0') + "\n";
    // A longer body is left whole, not cut to len. The subtraction is unsigned, so len must be at
    // least 2.
    if (r.size() < len - 2)
        r += std::string(len - 2 - r.size(), ' ');
    return r + "\r\n";
}

// Different values of first give the files of a test different record numbers, so a record served
// from the wrong file fails the comparison: recs("RA", 2, 20) holds #20 and #21.
std::vector<std::string> recs(const std::string& id, int count, int first = 1)
{
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i)
        v.push_back(rec(id, first + i));
    return v;
}

// Stores the bytes exactly as given, for names the feed writer refuses and for content it would
// complete with CR LF. The stream is a temporary, so the file is closed when the statement ends.
void write_raw(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A file that does not exist reads as an empty string; the loops that poll calls.log depend on
// this while the journal has not been created.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Event {
    // A positive value is the record's length, -1 the end of one file, 0 the end of the request,
    // and anything below -1 an error.
    int rc;
    std::string buff; // record bytes for rc > 0
    std::string file;
    bool operator==(const Event& o) const { return rc == o.rc && buff == o.buff && file == o.file; }
};

// Used by the test framework to print a failed comparison. Twelve bytes of a rec() record reach up
// to the "#", so its number is not printed, although operator== compares the whole record.
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "{" << e.rc << " " << e.file << " " << e.buff.substr(0, 12) << "}";
}

// What a whole request must give: each file's records, then its -1, and finally 0.
std::vector<Event> expected_events(const std::vector<std::pair<std::string, std::vector<std::string>>>& files)
{
    std::vector<Event> v;
    for (const auto& [name, rs] : files) {
        for (const auto& r : rs)
            v.push_back({ static_cast<int>(r.size()), r, name });
        // Added for a file without records too, since such a file still reports its end.
        v.push_back({ -1, "", name });
    }
    v.push_back({ 0, "", "" });
    return v;
}

// Reads until 0 or an error, as the passes do (size is never reset between calls).
std::vector<Event> read_all(TJVLink& jv)
{
    std::vector<Event> v;
    int size = 131072;
    // Bounds the loop, so that a reader which never reports 0 fails the test instead of hanging
    // it.
    for (int guard = 0; guard < 100000; ++guard) {
        std::string buff, file;
        int rc = jv.JVRead(buff, size, file);
        if (rc > 0) {
            EXPECT_EQ(size, rc);
        }
        // The buffer counts only for a record and the name not at all at the end of the request,
        // so both are blanked where they would make equal results compare as different.
        v.push_back({ rc, rc > 0 ? buff : "", rc == 0 ? "" : file });
        // -1 only ends a file, so reading goes on to the next one. An error is stored first and
        // then stops the loop, which makes it the last event of the list.
        if (rc == 0 || rc < -1)
            break;
    }
    return v;
}

// For callers that need the result code alone; the two counts and the last time stamp are dropped.
int jvopen(TJVLink& j, const std::string& spec, const std::string& from, int option)
{
    int r, d;
    std::string l;
    return j.JVOpen(spec, from, option, r, d, l);
}

class JvFeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        app = tmp.path().toStdString() + "/";
        feed = app + "JVLink/";
        // The folder must exist before a TJVLink is made, because its constructor throws
        // jvlink_missing when it finds no feed folder.
        fs::create_directories(feed);
        ::unsetenv("QMARK_JVLINK_DIR");
        // Without a key in the settings file, JVOpen and JVRTOpen answer no_service_key and no
        // test would get as far as reading.
        jvfeed_set_service_key(feed, "TESTKEY-0001");
    }
    // The hook is static and so shared by all instances. Tests install lambdas that refer to their
    // own local variables, which must not be called once the test is over.
    void TearDown() override { TJVLink::set_ui_hook(nullptr); }

    // Pass false where the state before JVInit matters, or where faults have to be set before
    // JVInit runs.
    std::unique_ptr<TJVLink> make(bool init = true)
    {
        auto j = std::make_unique<TJVLink>(app);
        if (init) {
            EXPECT_EQ(j->JVInit("XR517306/XT482951/QMARK/2024.03.08"), 0);
        }
        return j;
    }
    void add(const std::string& sub, const std::string& spec, const std::string& ts, const std::string& tag,
        const std::vector<std::string>& rs)
    {
        jvfeed_write_file(feed, sub, spec, ts, tag, rs);
        // The key is the name under which JVRead serves the file, for example
        // "stored-RACE-20240301100000_a". Adding the same name again replaces both the file and
        // the records expected from it.
        content[sub + "-" + spec + "-" + ts + "_" + tag] = rs;
    }
    // Keeps the order of names, which is the order in which the files must be served. at() throws
    // on a mistyped name, where operator[] would quietly add an empty file.
    std::vector<std::pair<std::string, std::vector<std::string>>> files(const std::vector<std::string>& names)
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> v;
        for (const auto& n : names)
            v.emplace_back(n, content.at(n));
        return v;
    }
    // A feed of several specs, time stamps and folders, with names that must not be served.
    void standard_feed()
    {
        add("stored", "RACE", "20240301100000", "a", recs("RA", 3));
        add("stored", "RACE", "20240302100000", "b", recs("SE", 2));
        add("stored", "DIFN", "20240301120000", "um", recs("UM", 1));
        add("stored", "DIFN", "20240302100000", "ks", recs("KS", 2));
        // No request of the table asks for BLOD. Its stamp is later than the other stored ones, so
        // serving it by mistake would also show in the last time stamp.
        add("stored", "BLOD", "20240305000000", "hn", recs("HN", 1));
        add("week", "RACE", "20240306090000", "w", recs("RA", 1, 10));
        add("setup", "RACE", "19990101000000", "old", recs("RA", 2, 20));
        add("setup", "DIFN", "20240301110000", "s", recs("UM", 1, 30));
        // This entry and the next three must not be served: a .tmp name, a name without a time
        // stamp, one with 13 digits instead of 14, and a folder whose name would fit. The record
        // numbers 97 to 99 appear in no expected list.
        write_raw(feed + "stored/RACE/20240303000000_x.tmp", rec("RA", 99));
        write_raw(feed + "stored/RACE/README", rec("RA", 98));
        write_raw(feed + "stored/RACE/2024030400000_short", rec("RA", 97));
        fs::create_directories(feed + "stored/RACE/20240304000000_dir");
    }

    QTemporaryDir tmp;
    std::string app, feed;
    std::map<std::string, std::vector<std::string>> content;
};

TEST(JVLinkFeedDir, EnvironmentWinsAndMissingFolderMeansNotInstalled)
{
    QTemporaryDir tmp;
    const std::string app = tmp.path().toStdString() + "/";
    const std::string other = app + "other/";
    fs::create_directories(other);
    struct Case {
        // An empty variable counts as unset and falls back to JVLink/ beside the program. One that
        // names a missing folder does not fall back: construction fails even though JVLink/ is
        // there.
        const char* env; // nullptr: unset
        bool beside; // JVLink/ beside the program exists
        std::string expect; // feed folder, "" when construction must fail
    } cases[] = {
        { nullptr, true, app + "JVLink/" },
        { nullptr, false, "" },
        { "", true, app + "JVLink/" },
        { "other", true, other },
        { "missing", true, "" },
    };
    for (const auto& c : cases) {
        // Removes what the previous case left, so that only c.beside decides whether the folder
        // exists.
        fs::remove_all(app + "JVLink");
        if (c.beside)
            fs::create_directories(app + "JVLink");
        if (c.env)
            ::setenv("QMARK_JVLINK_DIR", *c.env ? (app + c.env).c_str() : "", 1);
        else
            ::unsetenv("QMARK_JVLINK_DIR");
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        if (c.expect.empty()) {
            EXPECT_THROW(TJVLink { app }, jvlink_missing);
        } else {
            TJVLink j(app);
            // Compares the folders themselves, not how their paths are spelled. The closing slash
            // is checked separately; the variable was set without one.
            EXPECT_EQ(fs::canonical(j.feed_dir()), fs::canonical(c.expect));
            EXPECT_EQ(j.feed_dir().back(), '/');
        }
    }
    ::unsetenv("QMARK_JVLINK_DIR");
}

TEST_F(JvFeed, OpenSelectsNewerFilesOfTheSpecsAndReadsThemByteForByte)
{
    standard_feed();
    // The start time is exclusive: from 20240301100000 the file with that very stamp is left out.
    // Files come in the order of their stamps, equal stamps in the order of the specs, and a spec
    // given twice serves its files once. Option 1 takes stored/, 2 takes week/, and 3 takes setup/
    // and stored/ together. When nothing matches, the result is -1 and last gives back the start
    // time.
    struct Case {
        std::string spec, from;
        int option;
        int rc;
        std::vector<std::string> files; // in the order they must be served
        std::string last;
    } cases[] = {
        { "RACEDIFN", "20240301000000", 1, 0,
            { "stored-RACE-20240301100000_a", "stored-DIFN-20240301120000_um", "stored-RACE-20240302100000_b",
                "stored-DIFN-20240302100000_ks" },
            "20240302100000" },
        // the same time stamp is served in the order of the request's specs
        { "DIFNRACE", "20240301000000", 1, 0,
            { "stored-RACE-20240301100000_a", "stored-DIFN-20240301120000_um", "stored-DIFN-20240302100000_ks",
                "stored-RACE-20240302100000_b" },
            "20240302100000" },
        { "RACERACE", "20240301100000", 1, 0, { "stored-RACE-20240302100000_b" }, "20240302100000" },
        { "RACE", "20240302100000", 1, -1, {}, "20240302100000" },
        { "TCOV", "19000101000000", 1, -1, {}, "19000101000000" },
        // option 1 never reads setup/
        { "RACEDIFN", "19000101000000", 1, 0,
            { "stored-RACE-20240301100000_a", "stored-DIFN-20240301120000_um", "stored-RACE-20240302100000_b",
                "stored-DIFN-20240302100000_ks" },
            "20240302100000" },
        { "RACE", "19000101000000", 2, 0, { "week-RACE-20240306090000_w" }, "20240306090000" },
        { "DIFN", "20240301000000", 2, -1, {}, "20240301000000" },
        { "RACEDIFN", "19000101000000", 3, 0,
            { "setup-RACE-19990101000000_old", "stored-RACE-20240301100000_a", "setup-DIFN-20240301110000_s",
                "stored-DIFN-20240301120000_um", "stored-RACE-20240302100000_b", "stored-DIFN-20240302100000_ks" },
            "20240302100000" },
        { "RACE", "20000101000000", 3, 0, { "stored-RACE-20240301100000_a", "stored-RACE-20240302100000_b" },
            "20240302100000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec + " " + c.from + " opt " + std::to_string(c.option));
        // With an empty cache every selected file has to be downloaded, which is why the download
        // count can be compared with the number of files below.
        fs::remove_all(feed + "cache");
        auto jv = make();
        // Starts from values no case expects, so the checks also show that JVOpen sets both counts
        // when it returns -1.
        int readcount = -9, downloadcount = -9;
        std::string last;
        ASSERT_EQ(jv->JVOpen(c.spec, c.from, c.option, readcount, downloadcount, last), c.rc);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(readcount, static_cast<int>(c.files.size()));
        EXPECT_EQ(downloadcount, static_cast<int>(c.files.size()));
        if (c.rc == 0) {
            EXPECT_EQ(jv->JVStatus(), downloadcount);
            EXPECT_EQ(read_all(*jv), expected_events(files(c.files)));
            std::string b, f;
            int size = 0;
            EXPECT_EQ(jv->JVRead(b, size, f), 0) << "0 again after the end";
        }
        EXPECT_EQ(jv->JVClose(), 0);
    }
}

// JVSkip drops the rest of the current file together with its -1. File a gives one of its three
// records and b both of its two, yet neither reports an end, and the next read already belongs to
// the following file.
TEST_F(JvFeed, SkipEndsTheCurrentFileWithoutItsEnd)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 3));
    add("stored", "RACE", "20240302100000", "b", recs("RA", 2, 10));
    add("stored", "RACE", "20240303100000", "c", recs("RA", 1, 20));
    auto jv = make();
    int rc, dc, size = 131072;
    std::string last, b, f;
    ASSERT_EQ(jv->JVOpen("RACE", "20240301000000", 1, rc, dc, last), 0);
    ASSERT_EQ(rc, 3);

    ASSERT_GT(jv->JVRead(b, size, f), 0);
    EXPECT_EQ(f, "stored-RACE-20240301100000_a");
    EXPECT_EQ(jv->JVSkip(), 0);
    // b: read to its last record, then skip: no -1 for b either
    ASSERT_GT(jv->JVRead(b, size, f), 0);
    EXPECT_EQ(b, content["stored-RACE-20240302100000_b"][0]);
    ASSERT_GT(jv->JVRead(b, size, f), 0);
    EXPECT_EQ(jv->JVSkip(), 0);
    // c is read normally; a skip right after its -1 has no current file and changes nothing
    std::vector<Event> rest = read_all(*jv);
    EXPECT_EQ(rest, expected_events(files({ "stored-RACE-20240303100000_c" })));
    EXPECT_EQ(jv->JVSkip(), 0);
    EXPECT_EQ(jv->JVRead(b, size, f), 0);
    EXPECT_EQ(jv->JVClose(), 0);
    // Between the end of the data and the close a skip is still accepted with 0; after the close
    // there is no request left and the code changes.
    EXPECT_EQ(jv->JVSkip(), jvrc::not_open);
}

TEST_F(JvFeed, SkipAfterAFileEndDoesNotLoseTheNextFile)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 1));
    add("stored", "RACE", "20240302100000", "b", recs("RA", 2, 10));
    auto jv = make();
    int rc, dc, size = 0;
    std::string last, b, f;
    ASSERT_EQ(jv->JVOpen("RACE", "20240301000000", 1, rc, dc, last), 0);
    ASSERT_GT(jv->JVRead(b, size, f), 0);
    // This -1 leaves no current file. A skip that took b for the current one would lose its two
    // records, which the comparison below expects in full.
    ASSERT_EQ(jv->JVRead(b, size, f), -1);
    EXPECT_EQ(jv->JVSkip(), 0);
    EXPECT_EQ(read_all(*jv), expected_events(files({ "stored-RACE-20240302100000_b" })));
}

TEST_F(JvFeed, RecordsAreSplitAtCrLfOnlyAndSizeIsNoLimit)
{
    const std::string we = "WE" + std::string(38, '1') + "\r\n"; // 42 bytes
    const std::string h6 = "H6" + std::string(102886, '7') + "\r\n"; // 102890 bytes
    // The literal needs the s suffix because it contains a NUL. Its LF CR pair is in the wrong
    // order to be a line end, so the record runs on to the CR LF at its close.
    const std::string lf = "RA\n\r\x81\x0a\x00 inner breaks\r\n"s; // lone LF and CR stay inside
    // Bytes left after the last CR LF are served as a record of their own, with nothing added to
    // them.
    const std::string frag = "RA tail without a line end";
    write_raw(feed + "stored/MING/20240301000001_x", we + h6 + lf + frag);
    // A file without bytes still counts as one of the files to read, hence the 2 below, and gives
    // a -1 but no record.
    write_raw(feed + "stored/MING/20240301000002_empty", "");
    auto jv = make();
    int rc, dc;
    std::string last;
    ASSERT_EQ(jv->JVOpen("MING", "20240101000000", 1, rc, dc, last), 0);
    EXPECT_EQ(rc, 2);

    // size goes in and comes out of each call. It leaves the first read as 42 and enters the
    // second unchanged, where a record of 102890 bytes must still arrive whole.
    int size = 131072;
    std::string b, f;
    ASSERT_EQ(jv->JVRead(b, size, f), 42);
    EXPECT_EQ(b, we);
    EXPECT_EQ(size, 42);
    ASSERT_EQ(jv->JVRead(b, size, f), 102890) << "an incoming size of 42 does not cut the record";
    EXPECT_EQ(b, h6);
    EXPECT_EQ(size, 102890);
    ASSERT_EQ(jv->JVRead(b, size, f), static_cast<int>(lf.size()));
    EXPECT_EQ(b, lf);
    ASSERT_EQ(jv->JVRead(b, size, f), static_cast<int>(frag.size()));
    EXPECT_EQ(b, frag);
    EXPECT_EQ(jv->JVRead(b, size, f), -1);
    EXPECT_EQ(f, "stored-MING-20240301000001_x");
    EXPECT_EQ(jv->JVRead(b, size, f), -1) << "an empty file gives only its end";
    EXPECT_EQ(f, "stored-MING-20240301000002_empty");
    EXPECT_EQ(jv->JVRead(b, size, f), 0);
}

TEST_F(JvFeed, FiledeleteRemovesOnlyServedCacheCopies)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 1));
    add("stored", "RACE", "20240302100000", "b", recs("RA", 1, 5));
    // The two victims lie where paths relative to cache/ would lead: "../victim" to the feed
    // folder and "../../victim" to the program folder above it. Their content is checked after the
    // attempts.
    write_raw(feed + "victim", "keep");
    write_raw(app + "victim", "keep");
    const std::string a = "stored-RACE-20240301100000_a", bname = "stored-RACE-20240302100000_b";

    auto jv = make();
    auto other = make();
    int rc, dc;
    std::string last;
    ASSERT_EQ(jv->JVOpen("RACE", "20240301000000", 1, rc, dc, last), 0);
    EXPECT_EQ(dc, 2);
    // A name becomes deletable once this instance has served the file; the open request alone is
    // not enough, although the download was part of it.
    EXPECT_EQ(jv->JVFiledelete(a), -1) << "not served yet";
    read_all(*jv);

    // The name has to equal a served one exactly. A folder in front, a path behind or a line feed
    // at the end of an otherwise good name must each be refused.
    for (const std::string& name : std::vector<std::string> { "../victim", "../../victim", "/etc/passwd", "",
             "stored-RACE-20240301100000_a/../../victim", "cache/" + a, "stored-RACE-20240301100000_a\n",
             "rt-0B12-../../victim", "victim" })
        EXPECT_EQ(jv->JVFiledelete(name), -1) << name;
    EXPECT_EQ(other->JVFiledelete(a), -1) << "another instance did not serve it";
    EXPECT_TRUE(fs::exists(feed + "cache/" + a));
    EXPECT_EQ(jv->JVFiledelete(a), 0);
    EXPECT_FALSE(fs::exists(feed + "cache/" + a));
    EXPECT_EQ(jv->JVFiledelete(a), -1) << "gone";
    // Only the copy in cache/ goes; the source file stays, so a later request can fetch it again.
    EXPECT_TRUE(fs::exists(feed + "stored/RACE/20240301100000_a"));
    EXPECT_EQ(slurp(feed + "victim"), "keep");
    EXPECT_EQ(slurp(app + "victim"), "keep");
    EXPECT_EQ(jv->JVClose(), 0);

    // the deleted copy is downloaded again, the kept one is not
    ASSERT_EQ(jv->JVOpen("RACE", "20240301000000", 1, rc, dc, last), 0);
    // The first count covers the files to read, the second those that must be fetched first. Here
    // a was deleted from cache/ and b was kept, so it is two to read and one to download.
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(dc, 1);
    EXPECT_EQ(read_all(*jv), expected_events(files({ a, bname })));
    EXPECT_EQ(jv->JVClose(), 0);

    // a changed source makes its cached copy stale
    add("stored", "RACE", "20240302100000", "b", recs("RA", 3, 50));
    // The start time leaves out a, so the single download is b. Its source now has three records
    // instead of one, and the name being in cache/ must not be enough to reuse the old copy.
    ASSERT_EQ(jv->JVOpen("RACE", "20240302000000", 1, rc, dc, last), 0);
    EXPECT_EQ(dc, 1);
    EXPECT_EQ(read_all(*jv), expected_events(files({ bname })));
}

TEST_F(JvFeed, ArgumentAndStateChecks)
{
    // There is data for both kinds of request, so a refused call cannot be mistaken for one that
    // found nothing and returned -1.
    add("stored", "RACE", "20240301100000", "a", recs("RA", 1));
    jvfeed_write_rt(feed, "0B12", "20240308", recs("RA", 1));
    // How far the instance is taken before the call: not initialised, initialised, initialised
    // with a request open, or initialised while the settings file has an empty key.
    enum Step { none, init, open, no_key };
    struct Case {
        const char* what;
        Step before;
        std::function<int(TJVLink&)> call;
        int rc;
    } cases[] = {
        { "JVInit empty id", none, [](TJVLink& j) { return j.JVInit(""); }, jvrc::bad_sid },
        { "JVInit 65 bytes", none, [](TJVLink& j) { return j.JVInit(std::string(65, 'x')); }, jvrc::bad_sid },
        { "JVInit control byte", none, [](TJVLink& j) { return j.JVInit("a\nb"); }, jvrc::bad_sid },
        { "JVInit UNKNOWN", none, [](TJVLink& j) { return j.JVInit("UNKNOWN"); }, 0 },
        { "JVInit twice, while open", open, [](TJVLink& j) { return j.JVInit("UNKNOWN"); }, 0 },
        { "JVOpen before JVInit", none, [](TJVLink& j) { return jvopen(j, "RACE", "20240101000000", 1); },
            jvrc::not_init },
        { "JVOpen after a failed JVInit", none,
            [](TJVLink& j) {
                // The result is ignored here; the row checks that a failed JVInit leaves the
                // instance as unable to open as one never initialised.
                j.JVInit("");
                return jvopen(j, "RACE", "20240101000000", 1);
            },
            jvrc::not_init },
        { "JVRTOpen before JVInit", none, [](TJVLink& j) { return j.JVRTOpen("0B12", "20240308"); }, jvrc::not_init },
        { "JVOpen empty spec", init, [](TJVLink& j) { return jvopen(j, "", "20240101000000", 1); }, jvrc::bad_spec },
        { "JVOpen 3 characters", init, [](TJVLink& j) { return jvopen(j, "RAC", "20240101000000", 1); },
            jvrc::bad_spec },
        { "JVOpen lower case", init, [](TJVLink& j) { return jvopen(j, "race", "20240101000000", 1); },
            jvrc::bad_spec },
        { "JVOpen path spec", init, [](TJVLink& j) { return jvopen(j, "RACE../x", "20240101000000", 1); },
            jvrc::bad_spec },
        { "JVOpen 8-digit from", init, [](TJVLink& j) { return jvopen(j, "RACE", "19860101", 3); },
            jvrc::bad_fromdate },
        { "JVOpen non-digit from", init, [](TJVLink& j) { return jvopen(j, "RACE", "2024010100000x", 1); },
            jvrc::bad_fromdate },
        { "JVOpen option 0", init, [](TJVLink& j) { return jvopen(j, "RACE", "20240101000000", 0); },
            jvrc::bad_option },
        { "JVOpen option 4", init, [](TJVLink& j) { return jvopen(j, "RACE", "20240101000000", 4); },
            jvrc::bad_option },
        { "JVOpen without service key", no_key, [](TJVLink& j) { return jvopen(j, "RACE", "20240101000000", 1); },
            jvrc::no_service_key },
        { "JVRTOpen without service key", no_key, [](TJVLink& j) { return j.JVRTOpen("0B12", "20240308"); },
            jvrc::no_service_key },
        { "JVOpen while open", open, [](TJVLink& j) { return jvopen(j, "RACE", "20240101000000", 1); },
            jvrc::already_open },
        { "JVRTOpen while open", open, [](TJVLink& j) { return j.JVRTOpen("0B12", "20240308"); }, jvrc::already_open },
        { "JVRTOpen 7-digit key", init, [](TJVLink& j) { return j.JVRTOpen("0B12", "2024030"); }, jvrc::bad_key },
        { "JVRTOpen path key", init, [](TJVLink& j) { return j.JVRTOpen("0B12", "../../etc"); }, jvrc::bad_key },
        { "JVRTOpen key with path", init, [](TJVLink& j) { return j.JVRTOpen("0B12", "20240308/../x"); },
            jvrc::bad_key },
        { "JVRTOpen untrimmed key", init, [](TJVLink& j) { return j.JVRTOpen("0B12", "20240308    "); },
            jvrc::bad_key },
        { "JVRTOpen path spec", init, [](TJVLink& j) { return j.JVRTOpen("../x", "20240308"); }, jvrc::bad_spec },
        { "JVRTOpen two specs", init, [](TJVLink& j) { return j.JVRTOpen("0B120B15", "20240308"); }, jvrc::bad_spec },
        { "JVClose with nothing open", init, [](TJVLink& j) { return j.JVClose(); }, 0 },
        { "JVClose before JVInit", none, [](TJVLink& j) { return j.JVClose(); }, 0 },
        { "JVRead with nothing open", init,
            [](TJVLink& j) {
                std::string b, f;
                int s = 0;
                return j.JVRead(b, s, f);
            },
            jvrc::not_open },
        { "JVStatus with nothing open", init, [](TJVLink& j) { return j.JVStatus(); }, jvrc::not_open },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written for each row, not only for no_key, so that the empty key of one row does not
        // reach the next. It is done before the instance is made.
        jvfeed_set_service_key(feed, c.before == no_key ? "" : "TESTKEY-0001");
        auto jv = make(c.before != none);
        if (c.before == open) {
            int r, d;
            std::string l;
            ASSERT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
        }
        EXPECT_EQ(c.call(*jv), c.rc);
    }
}

// A second JVInit ends the running request without a JVClose. If the request stayed open, the
// JVOpen at the end would return already_open instead of 0.
TEST_F(JvFeed, JVInitClosesAnOpenRequest)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 1));
    auto jv = make();
    int r, d;
    std::string l;
    ASSERT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
    ASSERT_EQ(jv->JVInit("XR517306/XT482951/QMARK/2024.03.08"), 0);
    std::string b, f;
    int s = 0;
    EXPECT_EQ(jv->JVRead(b, s, f), jvrc::not_open);
    EXPECT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
}

TEST_F(JvFeed, RealTimeSnapshotsOfDaysAndRaces)
{
    // Three record kinds in one snapshot: real-time data is kept under a request's spec and key,
    // not split by kind, and is served as a single file.
    std::vector<std::string> day = { rec("RA", 1), rec("SE", 2), rec("HR", 3) };
    std::vector<std::string> race = recs("O1", 2);
    jvfeed_write_rt(feed, "0B12", "20240308", day);
    jvfeed_write_rt(feed, "0B31", "202403080611", race);
    auto jv = make();

    struct Case {
        std::string spec, key;
        int rc;
        std::vector<std::string> records;
    } cases[] = {
        { "0B12", "20240308", 0, day },
        { "0B12", "20240309", -1, {} },
        { "0B31", "202403080611", 0, race },
        { "0B31", "202403080612", -1, {} },
        { "0B15", "20240308", -1, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec + " " + c.key);
        // The rows share one instance, so each has to close its request; otherwise the next open
        // would be refused as already open.
        ASSERT_EQ(jv->JVRTOpen(c.spec, c.key), c.rc);
        if (c.rc == 0) {
            const std::string name = "rt-" + c.spec + "-" + c.key;
            EXPECT_EQ(read_all(*jv), expected_events({ { name, c.records } }));
            // The copy may be deleted while its request is still open, once it has been read.
            EXPECT_EQ(jv->JVFiledelete(name), 0);
            EXPECT_FALSE(fs::exists(feed + "cache/" + name));
        }
        EXPECT_EQ(jv->JVClose(), 0);
    }

    // a snapshot that changed is fetched anew, even when the old copy was left in cache/
    ASSERT_EQ(jv->JVRTOpen("0B12", "20240308"), 0);
    read_all(*jv);
    EXPECT_EQ(jv->JVClose(), 0);
    std::vector<std::string> later = { rec("RA", 7), rec("SE", 8) };
    // Same spec and key, other records. The earlier copy was not deleted, so a reader that went by
    // the name alone would serve the three old records instead of these two.
    jvfeed_write_rt(feed, "0B12", "20240308", later);
    ASSERT_EQ(jv->JVRTOpen("0B12", "20240308"), 0);
    EXPECT_EQ(read_all(*jv), expected_events({ { "rt-0B12-20240308", later } }));
}

TEST_F(JvFeed, InjectedFaultsGiveTheirCodes)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 3));
    add("stored", "RACE", "20240302100000", "b", recs("RA", 3, 10));
    jvfeed_write_rt(feed, "0B12", "20240308", recs("RA", 2));
    int r, d;
    std::string l, b, f;
    int s = 131072;

    { // a read error after the chosen record, in every request of the instance
        auto jv = make();
        TJVLink::Faults fl;
        // Counts the records of the whole request, not of one file, and leaves out the -1. File a
        // gives three and b its first, then the next read fails.
        fl.read_error_after = 4;
        fl.read_error_code = -502;
        jv->set_faults(fl);
        ASSERT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
        std::vector<Event> got = read_all(*jv);
        ASSERT_EQ(got.size(), 6u); // 3 records, -1, 1 record, the error
        EXPECT_EQ(got[4].buff, content["stored-RACE-20240302100000_b"][0]);
        EXPECT_EQ(got[5].rc, -502);
        EXPECT_EQ(jv->JVClose(), 0);
        // With 0 the very first read fails. The knob applies to a real-time request in the same
        // way.
        fl.read_error_after = 0;
        fl.read_error_code = jvrc::read_failed;
        jv->set_faults(fl);
        ASSERT_EQ(jv->JVRTOpen("0B12", "20240308"), 0);
        EXPECT_EQ(jv->JVRead(b, s, f), jvrc::read_failed);
        EXPECT_EQ(jv->JVClose(), 0);
    }
    { // a negative status, a failing open and close, while the request itself stays usable
        auto jv = make();
        TJVLink::Faults fl;
        fl.status_result = -201;
        fl.close_result = -202;
        jv->set_faults(fl);
        ASSERT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
        EXPECT_EQ(jv->JVStatus(), -201);
        EXPECT_EQ(jv->JVClose(), -202);
        EXPECT_EQ(jv->JVRead(b, s, f), jvrc::not_open) << "a failing close still closes";
        // Clears the status and close faults, without which the last JVClose of this block would
        // return -202 again.
        fl = {};
        fl.open_result = -203;
        fl.rtopen_result = -204;
        jv->set_faults(fl);
        // A failed open must leave nothing open: the read finds no request, and JVRTOpen can go on
        // to give its own fault code instead of already_open.
        EXPECT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), -203);
        EXPECT_EQ(jv->JVRead(b, s, f), jvrc::not_open);
        EXPECT_EQ(jv->JVRTOpen("0B12", "20240308"), -204);
        EXPECT_EQ(jv->JVClose(), 0);
    }
    { // a failing JVInit on one instance leaves it unable to open
        // Made without JVInit because the fault has to be in place before the first JVInit is
        // called.
        auto jv = make(false);
        TJVLink::Faults fl;
        fl.init_result = -1;
        jv->set_faults(fl);
        EXPECT_EQ(jv->JVInit("XR517306/XT482951/QMARK/2024.03.08"), -1);
        EXPECT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), jvrc::not_init);
    }
    { // a download that cannot land in cache/
        fs::remove_all(feed + "cache");
        write_raw(feed + "cache", "a file where the folder should be");
        auto jv = make();
        // JVOpen still succeeds and counts two files to fetch. The failure of the download shows
        // later, in JVStatus and JVRead, whereas JVRTOpen below returns it directly.
        ASSERT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
        EXPECT_EQ(d, 2);
        EXPECT_EQ(jv->JVStatus(), jvrc::download_failed);
        EXPECT_EQ(jv->JVRead(b, s, f), jvrc::download_failed);
        EXPECT_EQ(jv->JVClose(), 0);
        EXPECT_EQ(jv->JVRTOpen("0B12", "20240308"), jvrc::download_failed);
        EXPECT_EQ(jv->JVClose(), 0);
        fs::remove(feed + "cache");
    }
}

TEST_F(JvFeed, SlowDownloadShowsProgressThroughStatus)
{
    // The digit completes the 14-digit stamp, so the files are one second apart and are served in
    // the order of i.
    for (int i = 0; i < 5; ++i)
        add("stored", "RACE", "2024030110000" + std::to_string(i), "f", recs("RA", 2, 10 * i));
    int r, d;
    std::string l, b, f;
    int s = 131072;
    { // one file a minute: nothing has arrived, reading waits for the download, and close cancels it
        auto jv = make();
        TJVLink::Faults fl;
        fl.download_ms_per_file = 60000;
        jv->set_faults(fl);
        ASSERT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
        EXPECT_EQ(r, 5);
        EXPECT_EQ(d, 5);
        EXPECT_EQ(jv->JVStatus(), 0);
        // The read answers with a code of its own for a file that has not arrived, which lets a
        // caller tell waiting from failure.
        EXPECT_EQ(jv->JVRead(b, s, f), jvrc::not_downloaded);
        EXPECT_EQ(jv->JVClose(), 0);
        // Closing stops the download that was under way, so the first file must not turn up in
        // cache/.
        EXPECT_FALSE(fs::exists(feed + "cache/stored-RACE-20240301100000_f"));
    }
    {
        auto jv = make();
        TJVLink::Faults fl;
        fl.download_ms_per_file = 20;
        jv->set_faults(fl);
        ASSERT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
        ASSERT_EQ(d, 5);
        std::vector<int> seen;
        // Polls until the fifth file is reported, at most 3000 times with 5 ms between, so a stuck
        // download fails the check below after some 15 seconds.
        for (int i = 0; i < 3000 && (seen.empty() || seen.back() < 5); ++i) {
            seen.push_back(jv->JVStatus());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(seen.back(), 5);
        // The count may stay the same between two calls but must not go back, as a caller shows it
        // as progress.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_GE(seen.front(), 0);
        std::vector<std::string> names;
        for (int i = 0; i < 5; ++i)
            names.push_back("stored-RACE-2024030110000" + std::to_string(i) + "_f");
        EXPECT_EQ(read_all(*jv), expected_events(files(names)));
        EXPECT_EQ(jv->JVClose(), 0);
        // everything is in cache/ now: nothing to download
        ASSERT_EQ(jv->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
        EXPECT_EQ(d, 0);
        EXPECT_EQ(jv->JVClose(), 0);
    }
    // Served names contain no dot, so a name with an extension would be an unfinished copy.
    // Checked after both blocks, this covers the cancelled download as well as the completed one.
    for (const auto& e : fs::directory_iterator(feed + "cache"))
        EXPECT_EQ(e.path().extension(), "") << "no half copy left: " << e.path();
}

// A hold point of the test knobs, and where the request must stand when it holds.
struct HoldCase {
    const char* name;
    int option; // of the request
    TJVLink::Hold hold;
    const char* held; // the journal's hold line (after "inst=N "), or nullptr when nothing may hold
};

TEST_F(JvFeed, HoldStopsTheRequestAtItsPointUntilTheMarkerGoes)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 3));
    add("stored", "RACE", "20240302100000", "b", recs("RA", 2, 10));
    add("stored", "RACE", "20240303100000", "c", recs("RA", 2, 20));
    add("week", "RACE", "20240303100000", "w", recs("RA", 2, 30));
    // While this file exists a hold lasts; removing it lets the request go on. It lies outside the
    // feed folder.
    const std::string marker = app + "release";
    auto hold = [&](int option, int at_file, long after, bool at_close) {
        TJVLink::Hold h;
        h.option = option;
        h.at_file = at_file;
        h.after_records = after;
        h.at_close = at_close;
        h.marker = marker;
        return h;
    };
    // A file number holds after that file's first record: the second file gives 3 + 1 = 4 records,
    // the last one (-1) 3 + 2 + 1 = 6. For at_file 0 names no file, and for after_records -1 names
    // no count, while 0 means before the first record. The last row sets every kind of hold for
    // option 1 but sends option 2, so nothing may stop.
    const HoldCase cases[] = {
        { "SecondFile", 1, hold(1, 2, -1, false), "Hold opt=1 file=stored-RACE-20240302100000_b records=4 -> held" },
        { "LastFile", 1, hold(1, -1, -1, false), "Hold opt=1 file=stored-RACE-20240303100000_c records=6 -> held" },
        { "BeforeTheFirstRecord", 1, hold(1, 0, 0, false), "Hold opt=1 file=stored-RACE-20240301100000_a records=0 -> held" },
        { "AfterFourRecords", 1, hold(1, 0, 4, false), "Hold opt=1 file=stored-RACE-20240302100000_b records=4 -> held" },
        { "AtClose", 1, hold(1, 0, -1, true), "Hold opt=1 at=close records=0 -> held" },
        { "OtherOption", 2, hold(1, 2, 0, true), nullptr },
    };
    const std::vector<std::string> stored = { "stored-RACE-20240301100000_a", "stored-RACE-20240302100000_b",
        "stored-RACE-20240303100000_c" };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below search the whole journal, so it must not contain lines of an earlier
        // case.
        fs::remove(feed + "calls.log");
        // The marker has to exist before the request starts, or there would be nothing to hold it.
        write_raw(marker, "");
        auto jv = make();
        TJVLink::Faults fl;
        fl.hold = c.hold;
        jv->set_faults(fl);
        // The blanks on both sides make the number match as a whole: " inst=1 " is not found in "
        // inst=12 ".
        const std::string inst = " inst=" + std::to_string(jv->instance_no()) + " ";
        // The request runs on another thread because the hold blocks inside one of its calls,
        // while this thread watches the journal and removes the marker.
        auto run = std::async(std::launch::async, [&] {
            EXPECT_EQ(jvopen(*jv, "RACE", "20240101000000", c.option), 0);
            std::vector<Event> got = read_all(*jv);
            EXPECT_EQ(jv->JVClose(), 0);
            return got;
        });
        std::string log;
        if (c.held) {
            for (int i = 0; i < 60000 && log.find(" -> held\n") == std::string::npos; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                log = slurp(feed + "calls.log");
            }
            EXPECT_NE(log.find(inst + c.held + "\n"), std::string::npos) << log;
            // A zero wait only asks for the state. The journal line alone would not prove that the
            // call is really blocked.
            EXPECT_NE(run.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "held until released";
            // Must come before run.get(), which would otherwise wait for a request that is still
            // held.
            fs::remove(marker);
        }
        std::vector<Event> got = run.get();
        EXPECT_EQ(got, expected_events(files(c.option == 1 ? stored : std::vector<std::string> { "week-RACE-20240303100000_w" })))
            << "a hold changes nothing of what is read";
        log = slurp(feed + "calls.log");
        if (c.held) {
            // First and last position are equal only when the line occurs once, so the request did
            // not stop again after its release.
            EXPECT_EQ(log.find(" -> held\n"), log.rfind(" -> held\n")) << "it holds once: " << log;
            EXPECT_NE(log.find(inst + "Hold -> released after "), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("Hold"), std::string::npos) << log;
        }
        fs::remove(marker);
    }
    { // a file dropped after its first record as an unwanted kind holds in JVSkip
        fs::remove(feed + "calls.log");
        write_raw(marker, "");
        auto jv = make();
        TJVLink::Faults fl;
        fl.hold = hold(1, 2, -1, false);
        jv->set_faults(fl);
        ASSERT_EQ(jvopen(*jv, "RACE", "20240101000000", 1), 0);
        int s = 0;
        std::string b, f;
        // Five calls: three records and the -1 of a, then the first record of b. The last of them
        // returns although the marker exists, so the hold falls in the call after it, here JVSkip.
        for (int i = 0; i < 5; ++i) // file a whole, the first record of b
            jv->JVRead(b, s, f);
        ASSERT_EQ(f, "stored-RACE-20240302100000_b");
        // Blocks like the read in the cases above, so it also needs a thread of its own until the
        // marker is gone.
        auto skip = std::async(std::launch::async, [&] { return jv->JVSkip(); });
        std::string log;
        for (int i = 0; i < 60000 && log.find(" -> held\n") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            log = slurp(feed + "calls.log");
        }
        EXPECT_NE(log.find("Hold opt=1 file=stored-RACE-20240302100000_b records=4 -> held\n"), std::string::npos) << log;
        fs::remove(marker);
        EXPECT_EQ(skip.get(), 0);
        // Once released, the skip has done its normal work: b's second record is dropped and the
        // next record comes from c.
        EXPECT_GT(jv->JVRead(b, s, f), 0);
        EXPECT_EQ(f, "stored-RACE-20240303100000_c");
        EXPECT_EQ(jv->JVClose(), 0);
    }
}

TEST_F(JvFeed, HoldGivesUpAfterItsBoundAndIsReadFromTheSettingsFile)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 3));
    const std::string marker = app + "never removed";
    write_raw(marker, "");
    // Appends, because the same file already holds the service key. It is written before the
    // instance is made; the knobs are not picked up by instances that exist already, as the next
    // test shows.
    std::ofstream(feed + "jvlink.ini", std::ios::app)
        << "[Test]\nHoldOption=1\nHoldAfterRecords=2\nHoldMarker=" << marker << "\nHoldMaxMs=200\n";
    auto jv = make();
    ASSERT_EQ(jvopen(*jv, "RACE", "20240101000000", 1), 0);
    // After 200 ms the request goes on by itself and still delivers all three records; giving up
    // is not an error for the caller.
    EXPECT_EQ(read_all(*jv), expected_events(files({ "stored-RACE-20240301100000_a" })));
    EXPECT_EQ(jv->JVClose(), 0);
    const std::string log = slurp(feed + "calls.log");
    const std::string inst = " inst=" + std::to_string(jv->instance_no()) + " ";
    EXPECT_NE(log.find(inst + "Hold opt=1 file=stored-RACE-20240301100000_a records=2 -> held\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(inst + "Hold -> gave up after "), std::string::npos) << log;
    // The hold waits for the marker to go but does not remove it.
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(JvFeed, TestKnobsInTheSettingsFile)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 3));
    auto first = make(false);
    // Instance numbers rise by one with each construction, so the number of the next instance can
    // be written into its knob before it exists.
    const int second_no = first->instance_no() + 1;
    const std::string ini = feed + "jvlink.ini";
    // The number is part of the key: if the first instance is 6, the line reads InitResult7=-1 and
    // concerns instance 7 alone. The other knobs apply to any instance made after this point.
    std::ofstream(ini, std::ios::app) << "[Test]\nInitResult" << second_no
                                      << "=-1\nReadErrorAfter=1\nReadErrorCode=-77\nDownloadMsPerFile=0\n"
                                         "StatusResult=-9\nJournal=1\n";
    auto second = make(false);
    auto third = make(false);
    ASSERT_EQ(second->instance_no(), second_no);
    const std::string sid = "XR517306/XT482951/QMARK/2024.03.08";
    // Of the three results only the second is not 0, so the sum is -1.
    EXPECT_EQ(first->JVInit(sid) + second->JVInit(sid) + third->JVInit(sid), -1);
    EXPECT_EQ(first->JVInit(sid), 0) << "created before the knob";
    EXPECT_EQ(second->JVInit(sid), -1);
    int r, d, s = 0;
    std::string l, b, f;
    ASSERT_EQ(third->JVOpen("RACE", "20240101000000", 1, r, d, l), 0);
    EXPECT_EQ(third->JVStatus(), -9);
    // ReadErrorAfter=1 lets one record through and the next read returns the chosen code, though
    // the file has two more.
    EXPECT_GT(third->JVRead(b, s, f), 0);
    EXPECT_EQ(third->JVRead(b, s, f), -77);
    EXPECT_EQ(third->JVClose(), 0);
    EXPECT_NE(slurp(feed + "calls.log").find("inst=" + std::to_string(second_no) + " JVInit"), std::string::npos);
}

TEST_F(JvFeed, JournalRecordsCallsButNeverTheKey)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 2));
    add("stored", "RACE", "20240302093000", "b", recs("SE", 2));
    // JVInit is left out here so that the journal is switched on before it and its line is
    // recorded too.
    auto jv = make(false);
    TJVLink::Faults fl;
    fl.journal = true;
    jv->set_faults(fl);
    TJVLink::set_ui_hook([](const std::string&) { return std::optional<std::string>("SECRET-KEY-42"); });
    ASSERT_EQ(jv->JVInit("XR517306/XT482951/QMARK/2024.03.08"), 0);
    EXPECT_EQ(jv->JVSetUIProperties(), 0);
    int r, d, s = 0;
    std::string l, b, f;
    ASSERT_EQ(jv->JVOpen("RACE", "20240301000000", 1, r, d, l), 0);
    jv->JVStatus();
    // The four reads give the record lines: two records of a, its -1, and the first record of b.
    // The skip then drops the rest of b, so the read after it reaches the end with 0.
    jv->JVRead(b, s, f);
    jv->JVRead(b, s, f);
    jv->JVRead(b, s, f);
    jv->JVRead(b, s, f);
    jv->JVSkip();
    // f still has the name of b from the fourth read, which makes it a served name that may be
    // deleted.
    jv->JVFiledelete(f);
    jv->JVRead(b, s, f);
    jv->JVClose();

    const std::string log = slurp(feed + "calls.log");
    const std::string inst = " inst=" + std::to_string(jv->instance_no()) + " ";
    // The line end is part of the search, so "JVStatus -> 2" would not match a longer number.
    // Presence is checked, not order.
    for (const std::string line :
        { "JVInit sid=XR517306/XT482951/QMARK/2024.03.08 -> 0", "JVSetUIProperties -> 0 key=<set>",
            "JVOpen spec=RACE from=20240301000000 opt=1 -> 0 read=2 dl=2 last=20240302093000", "JVStatus -> 2",
            "JVRead -> 48 file=stored-RACE-20240301100000_a", "JVRead -> -1 file=stored-RACE-20240301100000_a",
            "JVRead -> 48 file=stored-RACE-20240302093000_b", "JVSkip -> 0",
            "JVFiledelete name=stored-RACE-20240302093000_b -> 0", "JVRead -> 0", "JVClose -> 0" })
        EXPECT_NE(log.find(inst + line + "\n"), std::string::npos) << line << "\n" << log;
    // Neither the key typed in the dialog nor the one stored at set-up may appear; the journal
    // says just that a key is set.
    EXPECT_EQ(log.find("SECRET"), std::string::npos);
    EXPECT_EQ(log.find("TESTKEY"), std::string::npos);
}

TEST_F(JvFeed, ServiceKeyDialogAndSettingsFile)
{
    const std::string ini = feed + "jvlink.ini";
    {
        // Replaces the file written at set-up. The comment, the version and the [Test] section are
        // there to show below that saving a key keeps the rest of the file.
        std::ofstream(ini, std::ios::trunc)
            << "; kept\n[JVLink]\nServiceKey=OLD-KEY\nVersion=0402\n[Test]\nJournal=0\n";
    }
    ::chmod(ini.c_str(), 0644);
    auto jv = make();
    struct stat st;
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a readable key file is narrowed";
    EXPECT_EQ(jv->service_key(), "OLD-KEY");
    EXPECT_EQ(jv->version(), "0402");

    // No hook is installed yet, and without one there is no dialog to show.
    EXPECT_EQ(jv->JVSetUIProperties(), jvrc::no_ui);
    std::string shown;
    struct Case {
        // nullopt is a cancelled dialog and keeps the old key, while an empty answer is accepted
        // and clears it. Blanks around a key are trimmed; a blank inside, a control character or
        // 65 characters make it invalid and leave the old key.
        std::optional<std::string> answer;
        int rc;
        std::string key_after;
    } cases[] = {
        { std::nullopt, jvrc::ui_cancelled, "OLD-KEY" },
        { "bad\nKEY", jvrc::bad_service_key, "OLD-KEY" },
        { "with blank", jvrc::bad_service_key, "OLD-KEY" },
        { std::string(65, 'K'), jvrc::bad_service_key, "OLD-KEY" },
        { "  NEW-KEY-1234  ", 0, "NEW-KEY-1234" },
        { "", 0, "" },
        { "LAST-KEY", 0, "LAST-KEY" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancel)"));
        // Read before the call, because the dialog must be offered the key as it was, not the one
        // being entered.
        const std::string before = jv->service_key();
        TJVLink::set_ui_hook([&](const std::string& cur) {
            shown = cur;
            return c.answer;
        });
        EXPECT_EQ(jv->JVSetUIProperties(), c.rc);
        EXPECT_EQ(shown, before);
        EXPECT_EQ(jv->service_key(), c.key_after);
    }
    auto other = make();
    EXPECT_EQ(other->service_key(), "LAST-KEY") << "every instance shares the key";
    // Saving rewrites the settings file several times above; it must not become readable by others
    // again.
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = slurp(ini);
    EXPECT_NE(text.find("; kept"), std::string::npos);
    EXPECT_NE(text.find("Version=0402"), std::string::npos);
    EXPECT_NE(text.find("Journal=0"), std::string::npos);

    // A version is taken over only as four digits; "12" is too short and "01a0" has a letter, so
    // both give the default "0100".
    for (const auto& [v, expect] :
        std::vector<std::pair<std::string, std::string>> { { "12", "0100" }, { "01a0", "0100" }, { "0123", "0123" } }) {
        std::ofstream(ini, std::ios::trunc) << "[JVLink]\nVersion=" << v << "\n";
        // The instance was made long before this file was written, so the value has to be read
        // from the file anew.
        EXPECT_EQ(jv->version(), expect) << v;
    }
    fs::remove(ini);
    EXPECT_EQ(jv->version(), "0100");
    EXPECT_EQ(jv->service_key(), "");
}

TEST_F(JvFeed, ReadingGoesOnWhileTheDialogIsOpen)
{
    add("stored", "RACE", "20240301100000", "a", recs("RA", 50));
    add("stored", "RACE", "20240302100000", "b", recs("RA", 50, 100));
    auto jv = make();
    std::promise<std::vector<Event>> read_done;
    // Shared, because both the dialog and the final check read the result and a plain future gives
    // it up once.
    auto reader_result = read_done.get_future().share();
    std::promise<void> dialog_open;
    // Holds JVSetUIProperties open until the other thread is done. If that method blocked reads
    // meanwhile, the wait would end after 60 seconds with a cancelled dialog, and the expected 0
    // would fail instead of the test hanging.
    TJVLink::set_ui_hook([&](const std::string&) {
        dialog_open.set_value();
        // the dialog stays open until the update thread finished a whole request on this instance
        if (reader_result.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return std::optional<std::string>();
        return std::optional<std::string>("KEY-AFTER");
    });
    std::thread ui([&] { EXPECT_EQ(jv->JVSetUIProperties(), 0); });
    // The reading must not begin earlier, or it might finish before the dialog opens and prove
    // nothing.
    dialog_open.get_future().wait();
    std::thread upd([&] {
        int r, d;
        std::string l;
        std::vector<Event> ev;
        if (jv->JVOpen("RACE", "20240101000000", 1, r, d, l) == 0)
            ev = read_all(*jv);
        jv->JVClose();
        // Set even when JVOpen failed, with an empty list, so that the dialog is released at once
        // and the comparison reports the failure.
        read_done.set_value(ev);
    });
    upd.join();
    ui.join();
    EXPECT_EQ(reader_result.get(),
        expected_events(files({ "stored-RACE-20240301100000_a", "stored-RACE-20240302100000_b" })));
    EXPECT_EQ(jv->service_key(), "KEY-AFTER");
}

TEST_F(JvFeed, FeedWriterRefusesNamesOutsideTheLayout)
{
    struct Case {
        std::string sub, spec, ts, tag;
    } bad[] = {
        { "../x", "RACE", "20240301000000", "a" },
        { "rt", "RACE", "20240301000000", "a" },
        { "stored", "../R", "20240301000000", "a" },
        { "stored", "race", "20240301000000", "a" },
        { "stored", "RACE", "2024030100000", "a" },
        { "stored", "RACE", "20240301000000", "../a" },
        { "stored", "RACE", "20240301000000", "a.b" },
        { "stored", "RACE", "20240301000000", "a/b" },
    };
    // The bad rows cover each part of the path: an unknown or climbing folder, a spec that is not
    // upper-case, a 13-digit stamp, and a tag with a dot or slash. rt is refused here because
    // real-time data has its own writer.
    for (const auto& c : bad)
        EXPECT_THROW(jvfeed_write_file(feed, c.sub, c.spec, c.ts, c.tag, {}), jvfeed_error)
            << c.sub << "/" << c.spec << "/" << c.ts << "_" << c.tag;
    EXPECT_THROW(jvfeed_write_rt(feed, "0B12", "../20240308", {}), jvfeed_error);
    EXPECT_THROW(jvfeed_write_rt(feed, "0B12", "2024030", {}), jvfeed_error);
    EXPECT_THROW(jvfeed_write_rt(feed, "0b12", "20240308", {}), jvfeed_error);

    // CR LF is added only where a record lacks it; no temporary file remains
    jvfeed_write_file(feed, "setup", "RACE", "20240301000000", "", { "RA1\r\n", "RA2", "" });
    // The first record already ends in CR LF and stays as it is, the second gets one, and the
    // empty one becomes a bare CR LF. An empty tag still leaves the underscore in the name.
    EXPECT_EQ(slurp(feed + "setup/RACE/20240301000000_"), "RA1\r\nRA2\r\n\r\n");
    jvfeed_write_rt(feed, "0B31", "202403080611", { "O1x" });
    EXPECT_EQ(slurp(feed + "rt/0B31/202403080611"), "O1x\r\n");
    for (const auto& e : fs::recursive_directory_iterator(feed))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

} // namespace
