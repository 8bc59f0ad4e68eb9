#include "common/appstate.h"
#include "common/msgbox.h"
#include "common/textconv.h"
#include "shell/itkbt.h"
#include "support/dmfixture.h"
#include "support/testhttp.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// ITKBT has no key and no order: compare the rows as a sorted list.
Rows sorted(Rows r)
{
    std::sort(r.begin(), r.end());
    return r;
}

const std::string done_prefix = "国際特別競走データ取り込みは終了しました。(";
const std::string ask = "国際特別競走データをダウンロードして取り込みます。\nよろしいですか？";

class Itkbt : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        saved_app_dir = app_dir;
        app_dir = tmp.path().toStdString() + "/"; // no Import folder yet: the command makes it
        set_msg_presenter([this](const std::string& t, MsgKind k) {
            boxes.push_back(t);
            return k == MsgKind::Question ? answer : 1;
        });
        sql("INSERT INTO ITKBT VALUES ('OLD1', 'OLD2', 'old header', NULL)");
        sql("INSERT INTO ITKBT VALUES ('OLD3', NULL, 'old header', NULL)");
    }
    void TearDown() override
    {
        app_dir = saved_app_dir;
        DmFixture::TearDown();
    }
    Rows table() { return sorted(rows("SELECT CSVFLD2, CSVFLD1, CSVHDR, RFU FROM ITKBT")); }
    const Rows old_rows
        = sorted({ { "OLD1", "OLD2", "old header", "NULL" }, { "OLD3", "NULL", "old header", "NULL" } });

    std::string local_copy() const
    {
        QFile f(QString::fromStdString(app_dir + "Import/International.csv"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(none)");
    }

    std::string saved_app_dir;
    int answer = 1;
};

TEST_F(Itkbt, ListReplacesTheTable)
{
    const std::string hdr = "HDR'X,名称,開催日"; // an apostrophe, and double-byte text in the provider's code
    const std::string file = utf8_to_cp932(hdr) + "\r\n" + "ABCD,EFGH,rest of the line\r\n" + "\r\n" // an empty line
        + "AB\r\n" // shorter than byte 6
        + utf8_to_cp932("国際,ＧⅠ") + "\r\n" // bytes, not characters: "国際" is 4 bytes
        + "O'NE,TW'O\n" // LF only
        + "LAST,9999"; // no line end at the end of the file
    const struct {
        const char* name;
        std::string body;
        Rows expect;
    } cases[] = {
        { "header only", utf8_to_cp932(hdr) + "\r\n", {} },
        { "races", file,
            { { "EFGH", "ABCD", hdr, "NULL" }, { "NULL", "NULL", hdr, "NULL" }, { "NULL", "AB", hdr, "NULL" },
                { "ＧⅠ", "国際", hdr, "NULL" }, { "TW'O", "O'NE", hdr, "NULL" }, { "9999", "LAST", hdr, "NULL" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttp srv({ { "/International.csv", { "200 OK", c.body } } }, "text/csv");
        boxes.clear();
        itkbt_import(srv.url("/International.csv"));
        EXPECT_EQ(table(), sorted(c.expect));
        EXPECT_EQ(boxes, (std::vector<std::string> { ask, done_prefix + std::to_string(c.expect.size()) + "件)" }));
        EXPECT_EQ(local_copy(), c.body);
        sql("INSERT INTO ITKBT VALUES ('OLD1', 'OLD2', 'old header', NULL)");
    }
}

// Every read takes at most 255 bytes, so a longer line is read as several.
TEST_F(Itkbt, LongLinesAreReadIn255ByteParts)
{
    std::string hdr(300, ' ');
    for (size_t i = 0; i < hdr.size(); ++i)
        hdr[i] = char('A' + i % 26);
    std::string race(260, ' ');
    for (size_t i = 0; i < race.size(); ++i)
        race[i] = char('0' + i % 10);
    const std::string h255 = hdr.substr(0, 255);
    const std::string cr_split(254, 'x'); // 254 bytes and CR fill one read; the LF is read as an empty line

    TestHttp srv({ { "/l.csv", { "200 OK", hdr + "\r\n" + race + "\r\n" + cr_split + "\r\nEND\r\n" } } }, "text/csv");
    itkbt_import(srv.url("/l.csv"));
    const Rows expect = {
        { hdr.substr(255 + 5, 4), hdr.substr(255, 4), h255, "NULL" }, // the rest of the header
        { race.substr(5, 4), race.substr(0, 4), h255, "NULL" },
        { "NULL", race.substr(255, 4), h255, "NULL" }, // its last 5 bytes
        { "xxxx", "xxxx", h255, "NULL" },
        { "NULL", "NULL", h255, "NULL" },
        { "NULL", "END", h255, "NULL" },
    };
    EXPECT_EQ(table(), sorted(expect));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), done_prefix + "6件)");
}

// A refused question, or a download that did not bring the list, leaves the table and the last copy.
TEST_F(Itkbt, NoListLeavesTheTable)
{
    TestHttp srv({ { "/ok.csv", { "200 OK", "HDR\r\nNEW1,NEW2\r\n" } },
        { "/down.csv", { "500 Internal Server Error", "<html>\r\nerror page\r\n</html>\r\n" } } }, "text/csv");
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/International.csv";
    const struct {
        const char* name;
        int answer;
        std::string url;
        std::string error; // the start of the download's box; empty: no box after the question
    } cases[] = {
        { "cancelled", 2, srv.url("/ok.csv"), "" },
        { "not found", 1, srv.url("/missing.csv"), "HTTP DownLoad Error\nHTTP 404" },
        { "server error", 1, srv.url("/down.csv"), "HTTP DownLoad Error\nHTTP 500" },
        { "no server", 1, refused, "HTTP DownLoad Error\n" },
        { "no address", 1, "", "HTTP DownLoad Error\n" },
    };
    QDir().mkpath(QString::fromStdString(app_dir + "Import"));
    {
        QFile f(QString::fromStdString(app_dir + "Import/International.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous copy\r\n");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        answer = c.answer;
        const int before = srv.requests();
        itkbt_import(c.url);
        EXPECT_EQ(table(), old_rows);
        EXPECT_EQ(local_copy(), "previous copy\r\n");
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], ask);
        if (c.error.empty()) {
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_EQ(srv.requests(), before); // nothing fetched
        } else {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].rfind(c.error, 0), 0u) << boxes[1];
        }
    }
}

TEST_F(Itkbt, UnreadableCopyLeavesTheTable)
{
    const std::string path = app_dir + "no-such-folder/International.csv";
    EXPECT_EQ(itkbt_load(path), -1);
    EXPECT_EQ(boxes, (std::vector<std::string> { "ファイルオープンに失敗しました！[" + path + "]" }));
    EXPECT_EQ(table(), old_rows);
}

} // namespace
