// The converter skeleton on its first member, the race record RA into RACEMST, against a real database.
#include "common/dm.h"
#include "common/sqlexec.h"
#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/registry.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int ra_len = 1272;
const char* const race_date = "20240310";

// One value of the RA value list: its position in VALUES and the field it is read from.
struct RaField {
    int no;
    int off;
    int len;
};

// Values 1 to 74 in column order, groups expanded entry by entry.
std::vector<RaField> ra_fields()
{
    std::vector<RaField> f = { { 1, 11, 8 }, { 2, 19, 2 }, { 3, 25, 2 }, { 4, 21, 2 }, { 5, 23, 2 }, { 6, 27, 1 },
        { 7, 28, 4 }, { 8, 32, 60 }, { 9, 92, 60 }, { 10, 152, 60 }, { 11, 212, 120 }, { 12, 332, 120 },
        { 13, 452, 120 }, { 14, 572, 20 }, { 15, 592, 12 }, { 16, 604, 6 }, { 17, 610, 1 }, { 18, 611, 3 },
        { 19, 614, 1 }, { 20, 615, 1 }, { 21, 616, 2 }, { 22, 618, 3 }, { 23, 621, 1 } };
    auto group = [&](int no, int off, int len, int count, int stride) {
        for (int e = 0; e < count; ++e)
            f.push_back({ no + e, off + e * stride, len });
    };
    group(24, 622, 3, 5, 3);
    for (RaField x : { RaField { 29, 637, 60 }, { 30, 697, 4 }, { 31, 701, 4 }, { 32, 705, 2 }, { 33, 707, 2 },
             { 34, 709, 2 }, { 35, 711, 2 } })
        f.push_back(x);
    group(36, 713, 8, 7, 8);
    group(43, 769, 8, 5, 8);
    group(48, 809, 8, 5, 8);
    group(53, 849, 8, 3, 8);
    for (RaField x : { RaField { 56, 873, 4 }, { 57, 877, 4 }, { 58, 881, 2 }, { 59, 883, 2 }, { 60, 885, 2 },
             { 61, 887, 1 }, { 62, 888, 1 }, { 63, 889, 1 }, { 64, 890, 75 }, { 65, 965, 4 }, { 66, 969, 3 },
             { 67, 972, 3 }, { 68, 975, 3 }, { 69, 978, 3 } })
        f.push_back(x);
    group(70, 981, 72, 4, 72);
    f.push_back({ 74, 1269, 1 });
    return f;
}

// A distinct text filling the whole field: its number first, a letter marking its last byte.
std::string pattern(int no, int len)
{
    if (len == 1)
        return std::string(1, (char)('A' + no % 26));
    std::string s = std::string(1, (char)('0' + no / 10)) + (char)('0' + no % 10);
    while ((int)s.size() < len - 1)
        s += (char)('a' + (no + s.size()) % 26);
    if ((int)s.size() < len)
        s += 'Z';
    return s;
}

std::string full_ra(char datf = '1', const std::string& datmkdt = "20240301")
{
    std::vector<std::pair<int, std::string>> f;
    for (const RaField& x : ra_fields())
        f.emplace_back(x.off, pattern(x.no, x.len));
    return build_record("RA", ra_len, datf, datmkdt, f);
}

// An RA of the standard race (RNO as given) with its main title.
std::string race_ra(const std::string& rno, char datf, const std::string& datmkdt, const std::string& name = "new")
{
    return build_record("RA", ra_len, datf, datmkdt,
        { { 11, race_date }, { 19, "06" }, { 21, "01" }, { 23, "05" }, { 25, rno }, { 32, name } });
}

class Skeleton : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        set_retry_pause_ms(1); // failing statements are part of these tests
        set_sql_observer([this](const std::string& sql, const fb::Params&) { ran.push_back(sql); });
    }
    void TearDown() override
    {
        set_sql_observer(nullptr);
        DmFixture::TearDown();
    }
    std::vector<std::string> ran; // every statement that ran, in order

    // A stored race row, optionally with a creation date ("NULL" for none).
    void store_race(const std::string& rno, const std::string& datmkdt, const std::string& name = "old")
    {
        sql("INSERT INTO RACEMST (OPDT,RCOURSECD,RNO,RNM,DATF,DATMKDT) VALUES ('" + std::string(race_date) + "','06','"
            + rno + "','" + name + "','1'," + (datmkdt == "NULL" ? datmkdt : "'" + datmkdt + "'") + ")");
    }
    void store_entry(const std::string& rno, const std::string& bldno, const std::string& datf)
    {
        sql("INSERT INTO RACEDTL (OPDT,RCOURSECD,RNO,BLDNO,DATF) VALUES ('" + std::string(race_date) + "','06','" + rno
            + "','" + bldno + "','" + datf + "')");
    }
    std::string race_name(const std::string& rno)
    {
        return one("SELECT RNM FROM RACEMST WHERE OPDT='" + std::string(race_date) + "' AND RCOURSECD='06' AND RNO='"
            + rno + "'");
    }
    int race_rows(const std::string& rno)
    {
        return std::stoi(one("SELECT COUNT(*) FROM RACEMST WHERE OPDT='" + std::string(race_date)
            + "' AND RCOURSECD='06' AND RNO='" + rno + "'"));
    }
    // The race's entry rows as "BLDNO/DATF", in BLDNO order.
    std::string entries(const std::string& rno)
    {
        std::string s;
        for (const auto& r : rows("SELECT BLDNO, DATF FROM RACEDTL WHERE OPDT='" + std::string(race_date)
                 + "' AND RCOURSECD='06' AND RNO='" + rno + "' ORDER BY BLDNO"))
            s += (s.empty() ? "" : " ") + r[0] + "/" + r[1];
        return s;
    }
    // True when the last statement of the record was the member's SELECT.
    bool last_was_select() { return !ran.empty() && ran.back().rfind("SELECT DATMKDT", 0) == 0; }
    bool box_with(const std::string& text)
    {
        return std::any_of(
            boxes.begin(), boxes.end(), [&](const std::string& b) { return b.find(text) != std::string::npos; });
    }
};

TEST(RaFields, CoverTheRecordOnce)
{
    // the test's own value list covers bytes 11 to 1269 without gap or overlap
    std::vector<int> used(ra_len, 0);
    for (const RaField& f : ra_fields())
        for (int i = 0; i < f.len; ++i)
            ++used[f.off + i];
    for (int i = 11; i < 1270; ++i)
        ASSERT_EQ(used[i], 1) << "byte " << i;
    EXPECT_EQ(ra_fields().size(), 74u);
}

TEST_F(Skeleton, RaFullLengthPutsEveryValueInItsColumn)
{
    const ConvSpec* spec = conv_spec("RACEMST");
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->len, ra_len);

    ASSERT_EQ(conv_ra_record(full_ra('1', "20240301")), conv_ok);
    auto r = rows("SELECT * FROM RACEMST");
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 77u) << "RACEMST must have the 77 columns of the value list";
    std::vector<std::string> want(77);
    for (const RaField& f : ra_fields())
        want[f.no - 1] = pattern(f.no, f.len);
    want[74] = "1";
    want[75] = "20240301";
    want[76] = "NULL";
    for (int i = 0; i < 77; ++i)
        EXPECT_EQ(r[0][i], want[i]) << "column " << i + 1;
    EXPECT_TRUE(boxes.empty());

    // bytes past the kind's length are not read
    sql("DELETE FROM RACEMST");
    std::string longer = full_ra('1', "20240301") + std::string(28, 'X');
    ASSERT_EQ(conv_ra_record(longer), conv_ok);
    EXPECT_EQ(rows("SELECT * FROM RACEMST"), r);
}

TEST_F(Skeleton, ShortRaReadsNulBeyondItsEnd)
{
    ASSERT_EQ(conv_ra_record(full_ra('2', "20240301").substr(0, 1000)), conv_ok);
    auto r = rows("SELECT * FROM RACEMST");
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 77u);
    for (const RaField& f : ra_fields()) {
        std::string want = pattern(f.no, f.len);
        if (f.no == 70)
            want = want.substr(0, 1000 - 981); // the 19 bytes the record has
        else if (f.no > 70)
            want = "NULL";
        EXPECT_EQ(r[0][f.no - 1], want) << "column " << f.no;
    }
    EXPECT_EQ(r[0][74], "2");
    EXPECT_EQ(r[0][75], "20240301");
    EXPECT_EQ(r[0][76], "NULL");
}

TEST_F(Skeleton, TextRulesOfValues)
{
    struct Case {
        const char* rno;
        std::string field; // UTF-8, written in CP932 at the main title (60 bytes)
        const char* stored;
    };
    const Case cases[] = {
        { "01", "東京優駿（日本ダービー）", "東京優駿（日本ダービー）" },
        { "02", "O'Brien Stakes", "O'Brien Stakes" },
        { "03", "  AB", "  AB" },
        { "04", "AB　 　", "AB" },
        { "05", "　", "NULL" },
        { "06", " 　  　", "NULL" },
        { "07", "", "NULL" },
        { "08", std::string(60, ' '), "NULL" },
        { "09", "～ＡＢ①", "～ＡＢ①" },
        { "10",
            [] {
                std::string s;
                for (int i = 0; i < 60; ++i)
                    s += "ｱ";
                return s;
            }(),
            nullptr },
        { "11",
            [] {
                std::string s;
                for (int i = 0; i < 30; ++i)
                    s += "競";
                return s;
            }(),
            nullptr },
        { "12", "''", "''" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rno);
        ASSERT_EQ(conv_ra_record(race_ra(c.rno, '1', "20240301", c.field)), conv_ok);
        EXPECT_EQ(race_name(c.rno), c.stored ? std::string(c.stored) : c.field);
    }
    // a lead byte without its trail byte reads as one replacement character
    std::string rec = race_ra("13", '1', "20240301", "AB");
    rec[34] = '\x82';
    ASSERT_EQ(conv_ra_record(rec), conv_ok);
    EXPECT_EQ(race_name("13"), "AB\xEF\xBF\xBD");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Skeleton, ReplaceRule)
{
    struct Case {
        const char* rno;
        const char* stored; // stored DATMKDT; nullptr: no row, "NULL": a NULL date
        char datf;
        const char* datmkdt;
        int result;
        int rows_after;
        const char* name_after; // RNM afterwards
        bool select_only; // no statement ran after the SELECT
    };
    const Case cases[] = {
        { "01", nullptr, '1', "20240301", conv_ok, 1, "new", false },
        { "02", "20240302", '1', "20240301", conv_skip, 1, "old", true },
        { "03", "20240301", '1', "20240301", conv_ok, 1, "new", false },
        { "04", "NULL", '1', "20240301", conv_ok, 1, "new", false },
        { "05", "", '1', "20240301", conv_ok, 1, "new", false },
        { "06", "2024030", '1', "20240301", conv_ok, 1, "new", false }, // a prefix is the smaller
        { "07", "2024031", '1', "20240301", conv_skip, 1, "old", true }, // the first differing byte decides
        { "08", "20240301", '1', "2024    ", conv_skip, 1, "old", true },
        { "13", "20240301", '1', "2024030A", conv_ok, 1, "new", false },
        { "09", "20240228", '5', "20240301", conv_ok, 1, "new", false },
        { "10", "20240302", '0', "20240301", conv_ok, 0, "", false },
        { "11", "20240228", '0', "20240301", conv_ok, 0, "", false },
        { "12", nullptr, '0', "20240301", conv_ok, 0, "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rno);
        if (c.stored)
            store_race(c.rno, c.stored);
        EXPECT_EQ(conv_ra_record(race_ra(c.rno, c.datf, c.datmkdt)), c.result);
        EXPECT_EQ(last_was_select(), c.select_only);
        EXPECT_EQ(race_rows(c.rno), c.rows_after);
        EXPECT_EQ(race_name(c.rno), c.name_after);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Skeleton, KeyWithTrailingBlankMatchesAndIsStoredTrimmed)
{
    ASSERT_EQ(conv_ra_record(race_ra("1 ", '1', "20240301", "first")), conv_ok);
    EXPECT_EQ(one("SELECT RNO || '|' FROM RACEMST"), "1|");
    // the same key bytes find the stored row: a newer record replaces it, an older one is skipped
    ASSERT_EQ(conv_ra_record(race_ra("1 ", '1', "20240302", "second")), conv_ok);
    EXPECT_EQ(conv_ra_record(race_ra("1 ", '1', "20240228", "third")), conv_skip);
    EXPECT_EQ(rows("SELECT RNO, RNM FROM RACEMST"), (std::vector<std::vector<std::string>> { { "1", "second" } }));
    // and the record withdrawing it deletes it
    EXPECT_EQ(conv_ra_record(race_ra("1 ", '0', "20240303")), conv_ok);
    EXPECT_EQ(one("SELECT COUNT(*) FROM RACEMST"), "0");
}

TEST_F(Skeleton, RaClearsEarlyEntriesOfAStoredRace)
{
    struct Case {
        char datf;
        const char* datmkdt;
        bool stored; // RACEMST holds the race (DATMKDT 20240305)
        int result;
        const char* entries_after;
    };
    const Case cases[] = {
        { '3', "20240301", true, conv_skip, "C/2" }, // also when the RA itself is skipped
        { '2', "20240306", true, conv_ok, "C/2" },
        { '7', "20240306", true, conv_ok, "C/2" },
        { '1', "20240306", true, conv_ok, "A/1 B/1 C/2" },
        { '9', "20240306", true, conv_ok, "A/1 B/1 C/2" },
        { 'A', "20240306", true, conv_ok, "A/1 B/1 C/2" },
        { '0', "20240306", true, conv_ok, "A/1 B/1 C/2" },
        { '2', "20240306", false, conv_ok, "A/1 B/1 C/2" },
        { '8', "20240306", true, conv_ok, "A/1 B/1 C/2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind ") + c.datf + (c.stored ? " stored" : " not stored"));
        sql("DELETE FROM RACEMST");
        sql("DELETE FROM RACEDTL");
        store_entry("11", "A", "1");
        store_entry("11", "B", "1");
        store_entry("11", "C", "2");
        store_entry("12", "D", "1");
        if (c.stored)
            store_race("11", "20240305");
        EXPECT_EQ(conv_ra_record(race_ra("11", c.datf, c.datmkdt)), c.result);
        EXPECT_EQ(entries("11"), c.entries_after);
        EXPECT_EQ(entries("12"), "D/1");
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Skeleton, FailedSelectStopsTheRecord)
{
    store_race("02", "20240228");
    store_race("03", "20240228");
    store_entry("01", "A", "1");
    store_entry("02", "B", "1");
    // the SELECT names DATMKDT; nothing after it runs
    sql("ALTER TABLE RACEMST ALTER COLUMN DATMKDT TO DATMKDT_RENAMED");

    // no stored row: nothing is inserted, no clean-up runs
    EXPECT_EQ(conv_ra_record(race_ra("01", '3', "20240301")), conv_fail);
    EXPECT_EQ(race_rows("01"), 0);
    EXPECT_EQ(entries("01"), "A/1");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(box_with("SELECT DATMKDT FROM RACEMST WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='01'"));

    // a stored row stays as it was, and its entries
    boxes.clear();
    EXPECT_EQ(conv_ra_record(race_ra("02", '3', "20240301")), conv_fail);
    EXPECT_EQ(race_name("02"), "old");
    EXPECT_EQ(entries("02"), "B/1");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(box_with("INSERT"));
    EXPECT_FALSE(box_with("DELETE"));

    // kind "0": no DELETE and no INSERT after the failed SELECT
    boxes.clear();
    EXPECT_EQ(conv_ra_record(race_ra("03", '0', "20240301")), conv_fail);
    EXPECT_EQ(race_rows("03"), 1);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Skeleton, FailedDeleteStopsTheRecordAndFailedCleanUpDoesNotCount)
{
    sql("CREATE EXCEPTION EX_REFUSED 'refused by the test'");
    sql("CREATE TRIGGER RACEMST_NO_DELETE FOR RACEMST BEFORE DELETE AS BEGIN "
        "IF (OLD.RNO = '01') THEN EXCEPTION EX_REFUSED; END");
    sql("CREATE TRIGGER RACEDTL_NO_DELETE FOR RACEDTL BEFORE DELETE AS BEGIN EXCEPTION EX_REFUSED; END");
    store_race("01", "20240228");
    store_race("02", "20240228");
    store_entry("02", "A", "1");

    // the DELETE fails: no INSERT follows, the stored row stays, the result is -999
    EXPECT_EQ(conv_ra_record(race_ra("01", '1', "20240301")), conv_fail);
    EXPECT_TRUE(box_with("DELETE FROM RACEMST WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='01'"));
    EXPECT_FALSE(box_with("INSERT"));
    EXPECT_EQ(race_name("01"), "old");

    // the clean-up fails: its box is shown, the record is still stored with 0
    boxes.clear();
    EXPECT_EQ(conv_ra_record(race_ra("02", '4', "20240301")), conv_ok);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(box_with("DELETE FROM RACEDTL WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='02' AND DATF='1'"));
    EXPECT_EQ(race_name("02"), "new");
    EXPECT_EQ(entries("02"), "A/1");
}

} // namespace
