#include "common/clientdataset.h"
#include "common/csv.h"
#include "common/msgbox.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "support/dmfixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <mutex>

namespace {

using Vals = std::vector<fb::Value>;
const fb::Value N = std::nullopt;
fb::Value V(const char* s)
{
    return std::string(s);
}

std::string show(const Vals& v)
{
    std::string s;
    for (const auto& x : v)
        s += (x ? "[" + *x + "]" : std::string("NULL")) + " ";
    return s;
}

TEST(CsvParse, ValuesByTheImportRules)
{
    struct Case {
        const char* line;
        size_t max;
        Vals want;
    } cases[] = {
        { R"("a""b","x,y",,"")", 5, { V("a\"b"), V("x,y"), N, N } }, // quoted empty is NULL
        { "q", 5, { V("q") } },
        { R"("a"",b")", 5, { V("a\",b") } }, // a pair before a comma stays inside
        { ",", 5, { N } }, // a row of NULLs, not no row
        { "", 5, {} },
        { "a,b,c,d", 2, { V("a"), V("b") } }, // extra values ignored
        { "a,b,", 5, { V("a"), V("b") } },
        { R"(a""b,c)", 5, { V("a\"b"), V("c") } }, // pairs collapse in unquoted values too
        { R"("a"b",c)", 5, { V("a\"b"), V("c") } }, // a lone quote inside is kept
        { R"("abc)", 5, { V("ab") } }, // the line end ends it; the opening quote and the last character dropped
        { "\"東京", 5, { V("東") } }, // never half a character
        { "\"ab\"x,😀", 5, { V("ab\"x,") } },
        { "\"東京\"", 5, { V("東京") } },
        { R"("a,b,c)", 5, { V("a,b,") } },
        { R"(" ",  ,x)", 5, { V(" "), V("  "), V("x") } }, // blanks are values
        { "東京,\"日本,語\",ｶﾅ", 5, { V("東京"), V("日本,語"), V("ｶﾅ") } },
        { "x", 0, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(csv_values(c.line, c.max)), show(c.want)) << c.line;

    struct Name {
        const char* line;
        const char* name;
    } names[] = { { "ITKBT,junk,more", "ITKBT" }, { "ITKBT", "ITKBT" }, { "", "" }, { ",x", "" },
        { R"("A","B")", R"("A")" } };
    for (const auto& n : names)
        EXPECT_EQ(csv_table_name(n.line), n.name) << n.line;

    EXPECT_EQ(csv_quote_ident("itkbt"), "\"ITKBT\"");
    EXPECT_EQ(csv_quote_ident("a\"; DROP"), "\"A\"\"; DROP\"");
    EXPECT_EQ(csv_quote_ident("表ab"), "\"表AB\""); // only ASCII letters change
    EXPECT_EQ(csv_insert_sql("\"T\"", { V("a'b"), N }, 4), "INSERT INTO \"T\" VALUES ('a''b',NULL,NULL,NULL)");
    EXPECT_EQ(csv_insert_sql("\"T\"", {}, 4), "");
}

TEST(CsvParse, Utf8Validity)
{
    struct Case {
        std::string bytes;
        bool ok;
    } cases[] = {
        { "", true }, { "plain,ascii\r\n", true }, { "東京ｶﾅ😀", true }, { "\x93\x8c\x8b\x9e", false }, // 東京 in CP932
        { "\xC0\xAF", false }, // overlong
        { "\xED\xA0\x80", false }, // surrogate
        { "\xF4\x90\x80\x80", false }, // past U+10FFFF
        { "\xE6\x9D", false }, // cut off at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(csv_is_utf8(c.bytes), c.ok) << c.bytes;
}

std::vector<std::string> read_all(const QByteArray& bytes, size_t max_line = 65535,
    std::vector<size_t>* line_nos = nullptr)
{
    QByteArray copy = bytes;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    CsvOptions o;
    o.max_line = max_line;
    CsvLineReader r(b, csv_detect(b), o);
    std::vector<std::string> out;
    std::string line;
    while (r.next(line)) {
        out.push_back(line);
        if (line_nos)
            line_nos->push_back(r.line_no());
    }
    return out;
}

TEST(CsvRead, LinesPiecesAndEncodings)
{
    using L = std::vector<std::string>;
    EXPECT_EQ(read_all("T\r\na,b\r\n\r\nc\r\n"), (L { "T", "a,b", "", "c" }));
    EXPECT_EQ(read_all("T\na,b\n\nc\n"), (L { "T", "a,b", "", "c" }));
    EXPECT_EQ(read_all("T\nx\r\r\n"), (L { "T", "x\r" })); // one LF, then one CR
    EXPECT_EQ(read_all("T\nno end"), (L { "T", "no end" }));
    EXPECT_EQ(read_all(""), L {});
    EXPECT_EQ(read_all("\xEF\xBB\xBFT\nx\n"), (L { "T", "x" })); // a byte-order mark is not part of the name

    // 65,535 bytes at most per read, the line end included.
    QByteArray longl(70000, 'x');
    auto pieces = read_all("T\r\n" + longl + "\r\nz\r\n");
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[1].size(), 65535u);
    EXPECT_EQ(pieces[2].size(), 70000u - 65535u);
    EXPECT_EQ(pieces[3], "z");
    // exactly 65,535 bytes before CR LF: the line end is a piece of its own, an empty line
    pieces = read_all(QByteArray(65535, 'y') + "\r\nz\n");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1], "");

    // Pieces of one long line all name the line they begin in.
    std::vector<size_t> nos;
    read_all("T\nab\nlong line\nz", 4, &nos);
    EXPECT_EQ(nos, (std::vector<size_t> { 1, 2, 3, 3, 3, 4 }));

    // A piece never ends inside a character: UTF-8 (3 bytes) and CP932 (2 bytes) with a tiny limit.
    pieces = read_all("a東京\n", 5);
    EXPECT_EQ(pieces, (L { "a東", "京" }));
    pieces = read_all("a\x93\x8c\x8b\x9e\n", 4);
    EXPECT_EQ(pieces, (L { "a東", "京" }));

    // A file that is not UTF-8 is CP932 as a whole, decoded line by line.
    EXPECT_EQ(read_all("ITKBT\r\n" + QByteArray::fromStdString(utf8_to_cp932("東京,ソ表,～\r\n"))),
        (L { "ITKBT", "東京,ソ表,～" }));
}

// A device that takes a fixed number of bytes and refuses the rest, like a full disk.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room)
        : room_(room)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QByteArray got;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* d, qint64 n) override
    {
        qint64 k = std::min(n, room_ - (qint64)got.size());
        if (k <= 0)
            return -1;
        got.append(d, k);
        return k;
    }

private:
    qint64 room_;
};

class Csv : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        if (HasFatalFailure())
            return;
        set_retry_pause_ms(1);
        // boxes recorded; a question is answered by answer
        set_msg_presenter([this](const std::string& t, MsgKind k) {
            std::lock_guard<std::mutex> lk(mtx);
            boxes.push_back(t);
            return k == MsgKind::Question ? answer : 1;
        });
        sql("INSERT INTO CDCONV VALUES ('0001','1','札幌','札')");
        sql("INSERT INTO CDCONV VALUES ('0001','2','函館',NULL)");
    }
    std::string file(const char* name) const { return tmp.path().toStdString() + "/" + name; }
    void put(const std::string& path, const QByteArray& bytes)
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray get(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    int import_bytes(const QByteArray& bytes)
    {
        put(file("in.csv"), bytes);
        return csv_import(dm->sq_tb, dm->sq_wk, file("in.csv"));
    }
    using Rows = std::vector<std::vector<std::string>>;
    Rows itkbt() { return rows("SELECT CSVFLD2, CSVFLD1, CSVHDR, RFU FROM ITKBT ORDER BY CSVFLD2, CSVFLD1"); }
    Rows cdconv() { return rows("SELECT * FROM CDCONV ORDER BY CDKIND, CD"); }
    std::string question(const std::string& name) const
    {
        return "インポート先テーブル[" + name
            + "]は、テーブル管理データに存在しません。\n強制的にインポートを開始しますか？";
    }

    std::string refusal(const std::string& name) const
    {
        return "このテーブルには取り込めません。\n" + csv_upper_name(name);
    }

    std::mutex mtx;
    int answer = 2;
};

TEST_F(Csv, ExportBytesAndFailures)
{
    ASSERT_TRUE(open_cds_sql(dm->scds_sql,
        "SELECT CAST('x\"y' AS VARCHAR(8)) A, CAST(NULL AS VARCHAR(4)) B, CAST('p,q' AS VARCHAR(8)) C "
        "FROM RDB$DATABASE UNION ALL SELECT '表示', NULL, ' ' FROM RDB$DATABASE"));
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(csv_write(b, dm->scds_sql));
    EXPECT_EQ(b.data().toStdString(), "\"A\",\"B\",\"C\"\r\n\"x\"\"y\",\"\",\"p,q\"\r\n\"表示\",\"\",\" \"\r\n");
    // the header follows the grid's order, the values the fields'
    EXPECT_EQ(csv_header_line(dm->scds_sql, { 2, 0, 1 }), "\"C\",\"A\",\"B\"\r\n");

    // a write that does not complete
    FullDevice full(20);
    EXPECT_FALSE(csv_write(full, dm->scds_sql));

    // to a file: UTF-8 without a byte-order mark
    EXPECT_EQ(csv_export(file("out.csv"), dm->scds_sql), 0);
    EXPECT_EQ(get(file("out.csv")), b.data());
    EXPECT_TRUE(boxes.empty());

    // a folder that does not exist
    EXPECT_EQ(csv_export(file("no/such/out.csv"), dm->scds_sql), -2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "ファイルオープンに失敗しました！[" + file("no/such/out.csv") + "]");
}

TEST_F(Csv, ExportOfALargeResultEqualsTheWholeResultsLines)
{
    fill_horses(50000);
    const std::string select = "SELECT BLDNO, HSNM, BTHDT FROM HORSE ORDER BY BLDNO";
    fb::Query whole(&dm->sc_main);
    whole.open(select);
    std::string expected = csv_header_line(whole.columns());
    for (const fb::Row& r : whole.rows())
        expected += csv_record_line(r);

    // the grid has read its first rows only; the export reads the statement again, every row
    ASSERT_TRUE(open_cds_sql(dm->scds_sql, select));
    ASSERT_LT(dm->scds_sql.row_count(), whole.row_count());
    int steps = 0;
    EXPECT_EQ(csv_export(file("big.csv"), dm->scds_sql, {}, [&] { return ++steps > 0; }), 0);
    EXPECT_GE(steps, 50) << "events are served between steps";
    const QByteArray got = get(file("big.csv"));
    EXPECT_EQ(got.size(), (qsizetype)expected.size());
    EXPECT_TRUE(got.toStdString() == expected);
    EXPECT_LT(dm->scds_sql.row_count(), whole.row_count()) << "the grid's rows are not touched";
    EXPECT_TRUE(boxes.empty());

    // a cancel between steps (a quit) leaves the previous file whole
    steps = 0;
    EXPECT_EQ(csv_export(file("big.csv"), dm->scds_sql, {}, [&] { return ++steps < 3; }), -3);
    EXPECT_TRUE(get(file("big.csv")).toStdString() == expected);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Csv, ExportOfNothingCreatesNoFile)
{
    struct Case {
        const char* what;
        const char* select; // null: the dataset closed
    } cases[] = { { "empty result", "SELECT * FROM ITKBT" }, { "closed", nullptr } };
    put(file("kept.csv"), "old");
    for (const auto& c : cases) {
        boxes.clear();
        dm->scds_sql.close();
        if (c.select) {
            ASSERT_TRUE(open_cds_sql(dm->scds_sql, c.select));
        }
        EXPECT_EQ(csv_export(file("new.csv"), dm->scds_sql), 0) << c.what;
        EXPECT_EQ(csv_export(file("kept.csv"), dm->scds_sql), 0) << c.what;
        EXPECT_EQ(boxes, std::vector<std::string>(2, "エクスポートするデータがありません。")) << c.what;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file("new.csv")))) << c.what;
        EXPECT_EQ(get(file("kept.csv")), "old") << c.what;
    }
}

TEST_F(Csv, ImportRowsByTheRules)
{
    sql("INSERT INTO ITKBT VALUES ('old','old','old','o')");
    using R = std::vector<std::string>;
    struct Case {
        const char* what;
        QByteArray file;
        Rows want;
    } cases[] = {
        { "values, short rows, quoted empty, empty lines",
            "ITKBT,junk\r\n\"a\"\"b\",\"x,y\",,\"\"\r\n\r\nq\r\n\"a\"\",b\",,\"hdr,\"\"x\"\",y\"\r\n,\r\nw,x,y,z,"
            "extra\r\n",
            { R { "NULL", "NULL", "NULL", "NULL" }, R { "a\",b", "NULL", "hdr,\"x\",y", "NULL" },
                R { "a\"b", "x,y", "NULL", "NULL" }, R { "q", "NULL", "NULL", "NULL" }, R { "w", "x", "y", "z" } } },
        { "LF line ends",
            "ITKBT,junk\n\"a\"\"b\",\"x,y\",,\"\"\n\nq\n\"a\"\",b\",,\"hdr,\"\"x\"\",y\"\n,\nw,x,y,z,extra\n",
            { R { "NULL", "NULL", "NULL", "NULL" }, R { "a\",b", "NULL", "hdr,\"x\",y", "NULL" },
                R { "a\"b", "x,y", "NULL", "NULL" }, R { "q", "NULL", "NULL", "NULL" }, R { "w", "x", "y", "z" } } },
        { "a line over 65,535 bytes is read in pieces, each a row",
            "ITKBT\r\np1,q1" + QByteArray(65535 - 5, ',') + "p2,q2\r\n",
            { R { "p1", "q1", "NULL", "NULL" }, R { "p2", "q2", "NULL", "NULL" } } },
        { "Japanese text in UTF-8", "ITKBT\r\n東京,ｶﾅ,東京優駿（日本ダービー）～,\r\n",
            { R { "東京", "ｶﾅ", "東京優駿（日本ダービー）～", "NULL" } } },
        { "a CP932 file", "ITKBT\r\n" + QByteArray::fromStdString(utf8_to_cp932("東京,ｶﾅ,ソ表能～－,\r\n")),
            { R { "東京", "ｶﾅ", "ソ表能～－", "NULL" } } },
        { "only the table name", "ITKBT\r\n", {} },
        { "a value without its closing quote stored without its last character",
            "ITKBT\r\n東京,\"東京優駿\r\n", { R { "東京", "東京優", "NULL", "NULL" } } },
    };
    for (const auto& c : cases) {
        boxes.clear();
        EXPECT_EQ(import_bytes(c.file), 0) << c.what;
        EXPECT_EQ(itkbt(), c.want) << c.what;
        EXPECT_TRUE(boxes.empty()) << c.what << ": " << (boxes.empty() ? "" : boxes[0]);
    }
    EXPECT_EQ(cdconv().size(), 2u);
}

TEST_F(Csv, ExportedFileRoundTripsOnceItsFirstLineIsTheTable)
{
    sql("INSERT INTO ITKBT VALUES ('x\"y','p,q','a\"\",b 東京優駿（日本ダービー）','1')");
    sql("INSERT INTO ITKBT VALUES ('\"','\"\"',',\",','2')");
    sql("INSERT INTO ITKBT VALUES ('ｶﾅ漢字', NULL, '  ', ' ')");
    const Rows before = itkbt();
    ASSERT_TRUE(open_cds_sql(dm->scds_sql, "SELECT * FROM ITKBT"));
    ASSERT_EQ(csv_export(file("x.csv"), dm->scds_sql), 0);
    QByteArray bytes = get(file("x.csv"));
    ASSERT_TRUE(bytes.startsWith("\"CSVFLD2\",\"CSVFLD1\",\"CSVHDR\",\"RFU\"\r\n"));

    // As exported, the first line names no table: the question, and nothing changes either way.
    EXPECT_EQ(import_bytes(bytes), 0);
    EXPECT_EQ(boxes, std::vector<std::string> { question("\"CSVFLD2\"") });
    EXPECT_EQ(itkbt(), before);
    answer = 1;
    boxes.clear();
    EXPECT_EQ(import_bytes(bytes), 0);
    // no table has that name: refused before any statement
    EXPECT_EQ(boxes, (std::vector<std::string> { question("\"CSVFLD2\""), refusal("\"CSVFLD2\"") }));
    EXPECT_EQ(itkbt(), before);

    answer = 2;
    boxes.clear();
    bytes = "ITKBT" + bytes.mid(bytes.indexOf("\r\n"));
    sql("DELETE FROM ITKBT");
    EXPECT_EQ(import_bytes(bytes), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(itkbt(), before);
}

TEST_F(Csv, TableNamesFromTheFileChangeNoOtherTable)
{
    sql("INSERT INTO ITKBT VALUES ('keep','keep','keep','k')");
    const Rows it = itkbt(), cd = cdconv();
    answer = 1;
    using namespace std::string_literals;
    struct Name {
        std::string name;
        bool nul = false; // refused at once, before any statement
    } names[] = {
        { "ITKBT\"; DELETE FROM \"CDCONV" },
        { "CDCONV;DELETE FROM ITKBT" },
        { "ITKBT WHERE 1=0" },
        { "CDCONV\" WHERE CD='1" },
        { "ITKBT\"--" },
        { "" },
        { "ITKBT\0\"; DELETE FROM \"CDCONV"s, true },
    };
    for (const Name& c : names) {
        const std::string& n = c.name;
        boxes.clear();
        QByteArray f = QByteArray::fromStdString(n) + "\r\n0001,9,x,y\r\n";
        EXPECT_EQ(import_bytes(f), 0) << n;
        if (c.nul)
            EXPECT_EQ(boxes, std::vector<std::string> { "NUL文字を含む行は取り込めません。(1行目)" });
        else
            EXPECT_EQ(boxes, (std::vector<std::string> { question(n), refusal(n) })) << n;
        EXPECT_EQ(itkbt(), it) << n;
        EXPECT_EQ(cdconv(), cd) << n;
    }
    // an empty file asks with an empty name and changes nothing
    boxes.clear();
    EXPECT_EQ(import_bytes(""), 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], question(""));
    EXPECT_EQ(itkbt(), it);

    // a lower-case name is not in TBMNG as written, but forced it imports into that table
    boxes.clear();
    EXPECT_EQ(import_bytes("cdconv\r\n0002,1,x,\r\n"), 0);
    EXPECT_EQ(boxes, std::vector<std::string> { question("cdconv") });
    EXPECT_EQ(cdconv(), (Rows { { "0002", "1", "x", "NULL" } }));

    // declined: nothing is deleted
    answer = 2;
    EXPECT_EQ(import_bytes("itkbt\r\n"), 0);
    EXPECT_EQ(itkbt(), it);
}

// A DELETE on the monitoring table of attachments would end every other connection; a view or a
// system table is no place for rows either.
TEST_F(Csv, ImportIntoAViewOrASystemOrMonitoringTableIsRefusedBeforeAnyStatement)
{
    sql("CREATE VIEW V_CDCONV AS SELECT * FROM CDCONV");
    sql("INSERT INTO ITKBT VALUES ('keep','keep','keep','k')");
    const Rows it = itkbt(), cd = cdconv();
    const std::string relations = one("SELECT COUNT(*) FROM RDB$RELATIONS");
    fb::Connection other; // a session of another program
    other.attach({ db_path, "SYSDBA", "" });
    auto alive = [&](fb::Connection& c) {
        fb::Query q(&c);
        try {
            q.open("SELECT COUNT(*) FROM MON$ATTACHMENTS");
            return true;
        } catch (const fb::DbError&) {
            return false;
        }
    };
    answer = 1; // OK at the question
    const char* names[] = { "MON$ATTACHMENTS", "mon$statements", "RDB$RELATIONS", "SEC$USERS", "v_cdconv",
        "NO_SUCH_TABLE" };
    for (const char* n : names) {
        boxes.clear();
        EXPECT_EQ(import_bytes(QByteArray(n) + "\r\n0009,1,x,y\r\n"), 0) << n;
        EXPECT_EQ(boxes, (std::vector<std::string> { question(n), refusal(n) })) << n;
        EXPECT_TRUE(alive(other)) << n;
        EXPECT_TRUE(alive(dm->sc_main)) << n;
        EXPECT_TRUE(alive(dm->sc_dbstat)) << n;
        EXPECT_EQ(itkbt(), it) << n;
        EXPECT_EQ(cdconv(), cd) << n;
        EXPECT_EQ(one("SELECT COUNT(*) FROM RDB$RELATIONS"), relations) << n;
    }
}

TEST_F(Csv, ImportRefusesALineHoldingANulWithItsLineNumber)
{
    const QByteArray nul("\0", 1);
    const QByteArray utf8 = "ITKBT\r\n東,b\r\nc" + nul + "d,e\r\n\"f\",\"g" + nul + "\"\r\nh,i\r\n";
    for (const QByteArray& f : { utf8, QByteArray::fromStdString(utf8_to_cp932(utf8.toStdString())) }) {
        boxes.clear();
        EXPECT_EQ(import_bytes(f), 0);
        EXPECT_EQ(boxes, (std::vector<std::string> { "NUL文字を含む行は取り込めません。(3行目)",
                             "NUL文字を含む行は取り込めません。(4行目)" }));
        EXPECT_EQ(itkbt(), (Rows { { "h", "i", "NULL", "NULL" }, { "東", "b", "NULL", "NULL" } }));
    }
}

TEST_F(Csv, ImportOfAMissingFile)
{
    EXPECT_EQ(csv_import(dm->sq_tb, dm->sq_wk, file("none.csv")), -2);
    EXPECT_EQ(boxes, std::vector<std::string> { "ファイルオープンに失敗しました！[" + file("none.csv") + "]" });
    EXPECT_EQ(cdconv().size(), 2u);
}

} // namespace
