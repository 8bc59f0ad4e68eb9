/*
 * Runs download_file against a local HTTP server and checks three results of each call: the return
 * code, the target file's content and the message box text. The fixture gives each test a fresh
 * temporary folder and a presenter that records boxes instead of showing them. One test walks a
 * table of replies and failures, where a failed call must leave the target as it was, whether old
 * content or no file. The other makes the call from a plain thread.
 */
#include "common/download.h"
#include "common/msgbox.h"
#include "support/testhttp.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// QCoreApplication keeps references to argc and argv, so they are static and outlive the call. An
// instance that already exists is left in place.
void ensure_app()
{
    static int argc = 1;
    static char name[] = "test_download";
    static char* argv[] = { name, nullptr };
    static std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
}

// A missing file gives nullopt and an empty one gives "", which lets the table tell "nothing
// written" (the 500 case) from "empty file written" (the 204 case).
std::optional<std::string> slurp(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_app();
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path().toStdString() + "/";
        // ctest runs with QMARK_MSGBOX=stderr, which would bypass the recording presenter
        if (const char* e = std::getenv("QMARK_MSGBOX"))
            saved_env = e;
        ::unsetenv("QMARK_MSGBOX");
        // The lock is there because a box can be raised on the thread that runs the download, as
        // in the second test.
        set_msg_presenter([this](const std::string& t, MsgKind) {
            std::lock_guard<std::mutex> lk(mtx);
            boxes.push_back(t);
            return 1;
        });
    }
    // The presenter captures this, so it has to be removed before the fixture is destroyed.
    void TearDown() override
    {
        set_msg_presenter(nullptr);
        if (saved_env)
            ::setenv("QMARK_MSGBOX", saved_env->c_str(), 1);
    }

    QTemporaryDir tmp;
    std::string dir;
    std::optional<std::string> saved_env;
    std::mutex mtx;
    std::vector<std::string> boxes;
};

TEST_F(Download, RepliesTimeOutsAndTargets)
{
    std::string big;
    // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once (0, 7, 14
    // ... 252, 3 ...), NUL, CR and LF included. A text-mode write or a stop at NUL would show.
    for (int i = 0; i < 300000; ++i)
        big += static_cast<char>(i * 7 % 256);
    const std::string list = "20240310,\x82\xa0\x82\xa2,\\~\r\n"; // CP932 bytes as they come
    TestHttp http({ { "/list.txt", { "200 OK", list } }, { "/big.bin", { "200 OK", big } },
        { "/empty", { "204 No Content", "" } }, { "/boom", { "500 Internal Server Error", "<html>error page</html>" } },
        { "/silent", { "", "" } } });
    ASSERT_GT(http.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(http.port());
    const std::string prefix = "HTTP DownLoad Error\n";

    struct Case {
        const char* what;
        std::string url;
        std::string target; // relative to the temporary folder
        // nullopt creates no file; each case has its own target name, so nothing is left over from
        // an earlier one.
        std::optional<std::string> before; // the target's content before the call
        int timeout_ms;
        int rc;
        std::optional<std::string> after; // the target's content after the call
        std::string box; // "" no box; else the whole text, or the prefix when ending in '*'
    } cases[] = {
        { "200 into a new file", base + "/list.txt", "a.txt", std::nullopt, 10000, 0, list, "" },
        { "200 replaces a file", base + "/big.bin", "b.bin", "old", 10000, 0, big, "" },
        { "204 gives an empty file", base + "/empty", "e.txt", "old", 10000, 0, "", "" },
        { "404 keeps the old file", base + "/missing", "c.txt", "old", 10000, -1, "old",
            prefix + "HTTP 404 Not Found" },
        { "500 writes nothing", base + "/boom", "d.txt", std::nullopt, 10000, -1, std::nullopt,
            prefix + "HTTP 500 Internal Server Error" },
        { "closed port", "http://127.0.0.1:" + std::to_string(closed_port()) + "/list.txt", "f.txt", "old", 10000, -1,
            "old", prefix + "*" },
        { "silent server", base + "/silent", "g.txt", "old", 300, -1, "old", prefix + "No reply within 300 ms" },
        { "not http", "file:///etc/hostname", "h.txt", std::nullopt, 10000, -1, std::nullopt,
            prefix + "Protocol \"file\" is unknown" },
        { "no such folder", base + "/list.txt", "nofolder/i.txt", std::nullopt, 10000, -1, std::nullopt, prefix + "*" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        const std::string target = dir + c.target;
        // The temporary stream closes at the end of this statement, so the old content is on disk
        // before the download starts.
        if (c.before)
            std::ofstream(target, std::ios::binary) << *c.before;
        EXPECT_EQ(download_file(c.url, target, c.timeout_ms), c.rc);
        EXPECT_EQ(slurp(target), c.after);
        if (c.box.empty()) {
            // The message after << is evaluated only on failure, so front() is not called on an
            // empty vector.
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            if (c.box.back() == '*') {
                // rfind with position 0 matches only at the start of the text.
                EXPECT_EQ(boxes[0].rfind(prefix, 0), 0u) << boxes[0];
                EXPECT_GT(boxes[0].size(), prefix.size()) << "the reason follows the line break";
            } else {
                EXPECT_EQ(boxes[0], c.box);
            }
        }
    }
    // the reply header lands beside the target, not in the working folder
    auto hdr = slurp(dir + "http_header.txt");
    ASSERT_TRUE(hdr);
    EXPECT_EQ(hdr->rfind("HTTP ", 0), 0u) << *hdr;
}

TEST_F(Download, WorksOnAThreadWithoutEventLoop)
{
    TestHttp http({ { "/x", { "200 OK", "body bytes" } } });
    const std::string target = dir + "x.txt";
    // 99 is neither of the codes the table expects (0 and -1), so a call that never assigned rc
    // would fail the check.
    int rc = 99;
    std::thread t([&] { rc = download_file("http://127.0.0.1:" + std::to_string(http.port()) + "/x", target); });
    // The join comes before rc and boxes are read, so those reads need no lock.
    t.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(slurp(target), "body bytes");
    auto hdr = slurp(dir + "http_header.txt");
    ASSERT_TRUE(hdr);
    EXPECT_NE(hdr->find("HTTP 200 OK\r\n"), std::string::npos) << *hdr;
    EXPECT_TRUE(boxes.empty());
}

} // namespace
