// Breeder, owner, breeding-horse, offspring and course-record masters (BR, BN, HN, SK, RC), the special
// registration (TK), the forecast and schedule (DM, YS), the per-starter totals, market prices and name
// origins (CK, HS, HY) on the real engine: every field checked against column maps written here from
// the record layouts.
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "converters/convcore.h"
#include "converters/converters.h"
#include "support/convtexts.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

// ---- Column maps ---------------------------------------------------------------------------------

struct Piece {
    int off, len;
};
using Col = std::vector<Piece>; // the pieces a column joins, in order; none: always NULL

// Columns are added in value-list order; each adder names the number its first column must have,
// so a map that drifts from the layout's numbering shows as an error.
struct Map {
    std::vector<Col> cols;
    std::vector<std::string> errors;

    void expect_no(int no)
    {
        if ((int)cols.size() + 1 != no)
            errors.push_back("column " + std::to_string(cols.size() + 1) + " given as " + std::to_string(no));
    }
    Map& f(int no, int off, int len)
    {
        expect_no(no);
        cols.push_back({{off, len}});
        return *this;
    }
    Map& joined(int no, Col pieces)
    {
        expect_no(no);
        cols.push_back(std::move(pieces));
        return *this;
    }
    Map& null(int no)
    {
        expect_no(no);
        cols.push_back({});
        return *this;
    }
    Map& grp(int first, int off, int len, int count, int stride)
    {
        for (int e = 0; e < count; ++e)
            f(first + e, off + e * stride, len);
        return *this;
    }
    Map& each(int first, int off, int count, int stride, const std::vector<Piece>& subs)
    {
        int no = first;
        for (int e = 0; e < count; ++e)
            for (Piece p : subs)
                f(no++, off + e * stride + p.off, p.len);
        return *this;
    }
    Map& tail(int first) { return f(first, 2, 1).f(first + 1, 3, 8).null(first + 2); }
};

const std::vector<Piece> small_year = {{0, 4}, {4, 10}, {14, 10}, {24, 36}};

// A jockey's or trainer's results of a year at base b: 56 columns from first.
Map& person_year(Map& m, int first, int b)
{
    return m.f(first, b, 4)
        .grp(first + 1, b + 4, 10, 4, 10)
        .f(first + 5, b + 44, 30)
        .f(first + 6, b + 74, 30)
        .f(first + 7, b + 104, 24)
        .grp(first + 8, b + 128, 24, 9, 24)
        .grp(first + 17, b + 344, 24, 9, 24)
        .grp(first + 26, b + 560, 24, 10, 24)
        .grp(first + 36, b + 800, 24, 10, 24)
        .grp(first + 46, b + 1040, 18, 10, 18);
}

Map tkbtdtl_map(int e)
{
    Map m;
    m.f(1, 11, 8).f(2, 19, 2).f(3, 25, 2).f(4, e, 3).f(5, e + 3, 10).f(6, e + 13, 36).f(7, e + 49, 2)
        .f(8, e + 51, 1).f(9, e + 52, 1).f(10, e + 53, 5).f(11, e + 58, 8).f(12, e + 66, 3).f(13, e + 69, 1)
        .null(14);
    return m;
}

constexpr int tk_len = 21657;
int tk_entry(int i) { return 655 + 70 * i; }

struct Kind {
    std::string id;
    int len;
    std::string table;
    int (*conv)(std::string_view);
    int values;                                     // the count the layout states
    std::function<Map()> map;
    std::vector<Piece> unstored;                    // record bytes from 11 on that no value takes
    std::vector<std::string> key;                   // primary key columns, leading the table in order
    std::map<int, std::string> texts;               // columns filled with these texts (UTF-8)
    std::vector<std::pair<int, std::string>> base;  // a record's key fields for the replace cases
    int marker_off, marker_col;                     // a field that shows which record a row came from
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> k = {
        {"BR", 545, "BRDR", conv_br_record, 17,
         [] {
             Map m;
             m.f(1, 11, 8).f(2, 19, 72).f(3, 91, 72).f(4, 163, 72).f(5, 235, 168).f(6, 403, 20)
                 .each(7, 423, 2, 60, small_year).tail(15);
             return m;
         },
         {}, {"BRDRCD"}, {{2, wide(72, 0)}, {4, half(72)}, {5, "O'Hara " + digits(161, 1)}},
         {{11, "01234567"}}, 403, 6},
        {"BN", 477, "OWNR", conv_bn_record, 17,
         [] {
             Map m;
             m.f(1, 11, 6).f(2, 17, 64).f(3, 81, 64).f(4, 145, 50).f(5, 195, 100).f(6, 295, 60)
                 .each(7, 355, 2, 60, small_year).tail(15);
             return m;
         },
         {}, {"OWNRCD"}, {{2, wide(64, 3)}, {4, half(50)}, {6, wide(60, 5)}},
         {{11, "123456"}}, 295, 6},
        {"HN", 251, "BRD", conv_hn_record, 19,
         [] {
             Map m;
             m.f(1, 11, 10).f(2, 21, 8).f(3, 29, 10).f(4, 39, 1).f(5, 40, 36).f(6, 76, 40).f(7, 116, 80)
                 .f(8, 196, 4).f(9, 200, 1).f(10, 201, 1).f(11, 202, 2).f(12, 204, 1).f(13, 205, 4)
                 .f(14, 209, 20).f(15, 229, 10).f(16, 239, 10).tail(17);
             return m;
         },
         {}, {"BRDNO"}, {{5, wide(36, 7)}, {6, half(40)}, {14, wide(20, 2)}},
         {{11, "1100012345"}}, 209, 14},
        {"SK", 208, "FOAL", conv_sk_record, 14,
         [] {
             Map m;
             m.f(1, 11, 10).f(2, 21, 8).f(3, 29, 1).f(4, 30, 1).f(5, 31, 2).f(6, 33, 1).f(7, 34, 4).f(8, 38, 8)
                 .f(9, 46, 20).f(10, 66, 10).f(11, 76, 10).tail(12);
             return m;
         },
         {{86, 120}}, // pedigree entries 3 to 14
         {"BLDNO"}, {{9, wide(20, 9)}},
         {{11, "2022100001"}}, 46, 9},
        {"RC", 501, "RECORD", conv_rc_record, 47,
         [] {
             Map m;
             m.f(1, 12, 8).f(2, 20, 2).f(3, 26, 2).f(4, 11, 1).f(5, 22, 2).f(6, 24, 2).f(7, 28, 4).f(8, 32, 60)
                 .f(9, 92, 1).f(10, 93, 2).f(11, 95, 4).f(12, 99, 2).f(13, 101, 1).f(14, 102, 4).f(15, 106, 1)
                 .f(16, 107, 1).f(17, 108, 1)
                 .each(18, 109, 3, 130,
                       {{0, 10}, {10, 36}, {46, 2}, {48, 1}, {49, 5}, {54, 34}, {88, 3}, {91, 5}, {96, 34}})
                 .tail(45);
             return m;
         },
         {}, {"OPDT", "RCOURSECD", "RNO", "RCDKINDF"},
         {{8, wide(60, 4)}, {19, wide(36, 1)}, {23, wide(34, 6)}, {44, "O'Neill " + wide(26, 8)}},
         {{11, "1"}, {12, "20240407"}, {20, "09"}, {26, "11"}}, 32, 8},
        {"TK", tk_len, "TKBTMST", conv_tk_record, 35,
         [] {
             Map m;
             m.f(1, 11, 8).f(2, 19, 2).f(3, 25, 2).f(4, 21, 2).f(5, 23, 2).f(6, 27, 1).f(7, 28, 4).f(8, 32, 60)
                 .f(9, 92, 60).f(10, 152, 60).f(11, 212, 120).f(12, 332, 120).f(13, 452, 120).f(14, 572, 20)
                 .f(15, 592, 12).f(16, 604, 6).f(17, 610, 1).f(18, 611, 3).f(19, 614, 1).f(20, 615, 2)
                 .f(21, 617, 3).f(22, 620, 1).grp(23, 621, 3, 5, 3).f(28, 636, 4).f(29, 640, 2).f(30, 642, 2)
                 .f(31, 644, 8).f(32, 652, 3).tail(33);
             return m;
         },
         {{655, 21000}}, // the entries: rows of TKBTDTL
         {"OPDT", "RCOURSECD", "RNO"}, {{8, wide(60, 11)}, {14, wide(20, 12)}},
         {{11, "20240407"}, {19, "09"}, {25, "11"}}, 32, 8},
        {"TK", tk_len, "TKBTDTL", nullptr, 14, [] { return tkbtdtl_map(tk_entry(0)); },
         {}, {}, {}, {}, 0, 0},
        {"DM", 303, "DMTIP", conv_dm_record, 27,
         [] {
             Map m;
             m.f(1, 11, 8).f(2, 19, 2).f(3, 25, 2).f(4, 27, 4).f(5, 21, 2).f(6, 23, 2);
             for (int i = 0; i < 18; ++i) // time, plus margin, minus margin; the horse number is left out
                 m.joined(7 + i, {{33 + 15 * i, 5}, {38 + 15 * i, 4}, {42 + 15 * i, 4}});
             m.tail(25);
             return m;
         },
         [] {
             std::vector<Piece> v;
             for (int i = 0; i < 18; ++i)
                 v.push_back({31 + 15 * i, 2});
             return v;
         }(),
         {"OPDT", "RCOURSECD", "RNO"}, {},
         {{11, "20240407"}, {19, "09"}, {25, "11"}}, 27, 4},
        {"YS", 382, "SCHEDULE", conv_ys_record, 44,
         [] {
             Map m;
             m.f(1, 11, 8).f(2, 19, 2).f(3, 21, 2).f(4, 23, 2).f(5, 25, 1)
                 .each(6, 26, 3, 118,
                       {{0, 4}, {4, 60}, {64, 20}, {84, 12}, {96, 6}, {102, 3}, {105, 1}, {106, 2}, {108, 3},
                        {111, 1}, {112, 4}, {116, 2}})
                 .tail(42);
             return m;
         },
         {}, {"OPDT", "RCOURSECD"}, {{7, wide(60, 13)}, {20, wide(20, 14)}, {31, half(60)}},
         {{11, "20240406"}, {19, "06"}}, 30, 7},
        {"CK", 6870, "RACEPLCTTL", conv_ck_record, 337,
         [] {
             Map m;
             m.f(1, 11, 8).f(2, 19, 2).f(3, 25, 2).f(4, 27, 10).f(5, 21, 2).f(6, 23, 2).f(7, 37, 36)
                 .grp(8, 73, 9, 6, 9).f(14, 127, 18).f(15, 145, 18).grp(16, 163, 18, 7, 18)
                 .grp(23, 289, 18, 12, 18).grp(35, 505, 18, 9, 18).grp(44, 667, 18, 9, 18)
                 .grp(53, 829, 18, 10, 18).grp(63, 1009, 18, 10, 18).grp(73, 1189, 18, 10, 18)
                 .f(83, 1369, 12).f(84, 1381, 3).f(85, 1384, 5).f(86, 1389, 34);
             person_year(m, 87, 1423);
             person_year(m, 143, 2643);
             m.f(199, 3863, 5).f(200, 3868, 34);
             person_year(m, 201, 3902);
             person_year(m, 257, 5122);
             m.f(313, 6342, 6).f(314, 6348, 64).f(315, 6412, 64).each(316, 6476, 2, 60, small_year);
             m.f(324, 6596, 8).f(325, 6604, 72).f(326, 6676, 72).each(327, 6748, 2, 60, small_year);
             m.tail(335);
             return m;
         },
         {}, {"OPDT", "RCOURSECD", "RNO", "BLDNO"},
         {{7, wide(36, 15)}, {86, wide(34, 16)}, {200, wide(34, 17)}, {314, wide(64, 18)}, {326, wide(72, 19)}},
         {{11, "20240407"}, {19, "09"}, {25, "11"}, {27, "2020104321"}}, 37, 7},
        {"HS", 200, "HORSEPRICE", conv_hs_record, 14,
         [] {
             Map m;
             m.f(1, 11, 10).f(2, 45, 6).f(3, 171, 8).f(4, 179, 8).f(5, 21, 10).f(6, 31, 10).f(7, 41, 4)
                 .f(8, 51, 40).f(9, 91, 80).f(10, 187, 1).f(11, 188, 10).tail(12);
             return m;
         },
         {}, {"BLDNO", "SPNSRCD", "SOPDT"}, {{8, wide(40, 20)}, {9, wide(80, 21)}},
         {{11, "2021105555"}, {45, "012345"}, {171, "20220701"}}, 188, 11},
        {"HY", 123, "HORSEORIGIN", conv_hy_record, 6,
         [] {
             Map m;
             m.f(1, 11, 10).f(2, 21, 36).f(3, 57, 64).tail(4);
             return m;
         },
         {}, {"BLDNO"}, {{2, wide(36, 22)}, {3, "O'" + wide(62, 2)}},
         {{11, "2021105555"}}, 57, 3},
    };
    return k;
}

const Kind& kind(const std::string& table)
{
    for (const Kind& k : kinds())
        if (k.table == table)
            return k;
    throw std::logic_error("no table " + table);
}

// ---- Records and expected values -----------------------------------------------------------------

bool in_header(Piece p) { return p.off < 11; }

void fill(std::string& r, const Map& m, const std::map<int, std::string>& texts, Distinct& d)
{
    for (size_t c = 0; c < m.cols.size(); ++c) {
        auto t = texts.find((int)c + 1);
        if (t != texts.end()) {
            std::string b = utf8_to_cp932(t->second);
            EXPECT_EQ(b.size(), (size_t)m.cols[c][0].len) << "text of column " << c + 1;
            r.replace(m.cols[c][0].off, b.size(), b);
            continue;
        }
        for (Piece p : m.cols[c])
            if (!in_header(p))
                r.replace(p.off, p.len, d.next(p.len));
    }
}

// A TK entry: serial number i + 1, a horse name of full-width characters, distinct others.
void fill_entry(std::string& r, int i, Distinct& d)
{
    Map m = tkbtdtl_map(tk_entry(i));
    m.cols.erase(m.cols.begin(), m.cols.begin() + 3); // the race key is the header's
    std::string serial = std::to_string(1000 + i + 1).substr(1);
    fill(r, m, {{1, serial}, {3, wide(36, i)}}, d);
}

// A full-length record with a distinct value in every field, '#' in the bytes no value takes.
std::string full_record(const Kind& k, char datf = '1', const std::string& date = "20240301")
{
    std::string r = build_record(k.id, k.len, datf, date, {});
    std::fill(r.begin() + 11, r.end() - 2, '#');
    Distinct d;
    fill(r, k.map(), k.texts, d);
    if (k.id == "TK")
        for (int i = 0; i < 300; ++i)
            fill_entry(r, i, d);
    return r;
}

// What a column holds after storing rec (any length): its pieces' bytes that the record has, each cut
// at a NUL, joined, decoded and right-trimmed; "NULL" when nothing is left.
std::string expected(const Col& pieces, const std::string& rec)
{
    std::string bytes;
    for (Piece p : pieces)
        if (p.off < (int)rec.size()) {
            std::string b = rec.substr(p.off, std::min<int>(p.len, (int)rec.size() - p.off));
            bytes += b.substr(0, b.find('\0'));
        }
    std::string v = rtrim_sp(cp932_to_utf8(bytes));
    return v.empty() ? "NULL" : v;
}

std::vector<std::string> expected_row(const Map& m, const std::string& rec)
{
    std::vector<std::string> v;
    for (const Col& c : m.cols)
        v.push_back(expected(c, rec));
    return v;
}

// The TKBTDTL rows a TK record gives: one per entry whose first byte it holds and is not a blank.
std::vector<std::vector<std::string>> expected_entries(const std::string& rec)
{
    std::vector<std::vector<std::string>> v;
    for (int i = 0; i < 300; ++i) {
        int e = tk_entry(i);
        if (e < (int)rec.size() && rec[e] != ' ')
            v.push_back(expected_row(tkbtdtl_map(e), rec));
    }
    return v;
}

class MasterTkStarter : public DmFixture {
protected:
    std::vector<std::vector<std::string>> table_rows(const std::string& table)
    {
        return rows("SELECT * FROM " + table);
    }

    // Stores rec into an empty table and compares its only row (and TK's entry rows) with the maps.
    void check_record(const Kind& k, const std::string& rec, const std::string& what)
    {
        SCOPED_TRACE(k.id + " " + what);
        sql("DELETE FROM " + k.table);
        if (k.id == "TK")
            sql("DELETE FROM TKBTDTL");
        boxes.clear();
        EXPECT_EQ(k.conv(rec), conv_ok);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
        auto got = table_rows(k.table);
        ASSERT_EQ(got.size(), 1u);
        Map m = k.map();
        ASSERT_EQ(got[0].size(), m.cols.size());
        auto want = expected_row(m, rec);
        for (size_t c = 0; c < want.size(); ++c)
            EXPECT_EQ(got[0][c], want[c]) << "column " << c + 1;
        if (k.id == "TK") {
            // the rows of a race have no order of their own: compare them sorted
            auto got_e = table_rows("TKBTDTL"), want_e = expected_entries(rec);
            std::sort(got_e.begin(), got_e.end());
            std::sort(want_e.begin(), want_e.end());
            ASSERT_EQ(got_e.size(), want_e.size());
            for (size_t i = 0; i < got_e.size(); ++i)
                EXPECT_EQ(got_e[i], want_e[i]) << "entry row " << i;
        }
    }
};

// ---- Tests ---------------------------------------------------------------------------------------

// The maps follow the layouts' numbering and cover each record once; the converters' descriptions and
// the schema agree with them on the value count, the widths, the named columns and the keys.
TEST_F(MasterTkStarter, ValueListsMatchTheRecordAndTheSchema)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.table);
        Map m = k.map();
        EXPECT_TRUE(m.errors.empty()) << m.errors[0];
        ASSERT_EQ((int)m.cols.size(), k.values);

        if (k.conv) {
            std::vector<int> used(k.len, 0);
            auto take = [&](Piece p) {
                for (int i = p.off; i < p.off + p.len; ++i)
                    used[i]++;
            };
            for (const Col& col : m.cols)
                for (Piece p : col)
                    if (!in_header(p))
                        take(p);
            for (Piece p : k.unstored)
                take(p);
            for (int i = 11; i < k.len - 2; ++i)
                ASSERT_EQ(used[i], 1) << "record byte " << i;
        }

        const ConvSpec* spec = conv_spec(k.table.c_str());
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->len, k.len);
        std::string full = full_record(kind(k.id == "TK" ? "TKBTMST" : k.table));
        EXPECT_EQ(conv_values(*spec, Rec(full, k.len)).size(), m.cols.size());

        auto fields = rows("SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS rf"
                           " JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
                           " WHERE rf.RDB$RELATION_NAME = '" + k.table + "' ORDER BY rf.RDB$FIELD_POSITION");
        ASSERT_EQ(fields.size(), m.cols.size());
        for (size_t c = 0; c < m.cols.size(); ++c) {
            int width = 0;
            for (Piece p : m.cols[c])
                width += p.len;
            if (width) {
                EXPECT_EQ(fields[c][1], std::to_string(width)) << "width of column " << c + 1 << " " << fields[c][0];
            }
        }
        std::vector<std::string> names;
        for (auto& f : fields)
            names.push_back(f[0]);
        std::vector<std::string> want_tail = {"DATF", "DATMKDT", "RFU"};
        if (k.table == "TKBTDTL") {
            EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
                      (std::vector<std::string>{"OPDT", "RCOURSECD", "RNO"}));
            EXPECT_EQ(names.back(), "RFU");
            EXPECT_EQ(std::count(names.begin(), names.end(), "DATF"), 0);
        } else {
            EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + (long)k.key.size()), k.key);
            EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), want_tail);
        }

        auto pk = rows("SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c"
                       " JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME"
                       " WHERE c.RDB$RELATION_NAME = '" + k.table + "' AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"
                       " ORDER BY s.RDB$FIELD_POSITION");
        std::vector<std::string> pk_cols;
        for (auto& r : pk)
            pk_cols.push_back(r[0]);
        EXPECT_EQ(pk_cols, k.key); // none for TKBTDTL: its rows are found by the race alone
    }
}

TEST_F(MasterTkStarter, EveryFieldOfAFullRecordLandsInItsColumn)
{
    for (const Kind& k : kinds())
        if (k.conv)
            check_record(k, full_record(k), "full record");

    // The traps on the stored rows.
    std::string r = full_record(kind("RECORD"));
    EXPECT_EQ(conv_where(*conv_spec("RECORD"), Rec(r, 501)),
              " WHERE OPDT='" + r.substr(12, 8) + "' AND RCOURSECD='" + r.substr(20, 2) + "' AND RNO='"
                  + r.substr(26, 2) + "' AND RCDKINDF='" + r.substr(11, 1) + "'");

    r = full_record(kind("RACEPLCTTL"));
    conv_ck_record(r);
    auto row = table_rows("RACEPLCTTL").at(0);
    for (auto [col, b] : std::vector<std::pair<int, int>>{{87, 1423}, {143, 2643}, {201, 3902}, {257, 5122},
                                                          {316, 6476}, {320, 6536}, {327, 6748}, {331, 6808}})
        EXPECT_EQ(row[col - 1], r.substr(b, 4)) << "set year in column " << col;
    for (auto [col, b] : std::vector<std::pair<int, int>>{{87, 1423}, {143, 2643}, {201, 3902}, {257, 5122}}) {
        EXPECT_EQ(row[col + 5 - 1], r.substr(b + 44, 30));   // turf
        EXPECT_EQ(row[col + 7 - 1], r.substr(b + 104, 24));  // jump races
        EXPECT_EQ(row[col + 46 - 1], r.substr(b + 1040, 18)); // first jump block by racecourse
        EXPECT_EQ(row[col + 55 - 1], r.substr(b + 1202, 18)); // last one
    }
    EXPECT_EQ(row[85], wide(34, 16));

    r = full_record(kind("BRDR"));
    conv_br_record(r);
    row = table_rows("BRDR").at(0);
    EXPECT_EQ(row[6], r.substr(423, 4));
    EXPECT_EQ(row[10], r.substr(483, 4));
    EXPECT_EQ(row[13], r.substr(507, 36));
    EXPECT_EQ(row[4], "O'Hara " + digits(161, 1));

    r = full_record(kind("DMTIP"));
    conv_dm_record(r);
    row = table_rows("DMTIP").at(0);
    EXPECT_EQ(row[6], r.substr(33, 13)); // the first entry, without its horse number
    EXPECT_EQ(row[23], r.substr(288, 13));

    for (const std::string t : {"BRDR", "FOAL", "DMTIP"}) {
        auto got = table_rows(t);
        ASSERT_EQ(got.size(), 1u);
        for (const auto& v : got[0])
            EXPECT_EQ(v.find('#'), std::string::npos) << t << ": bytes that are not stored";
    }
}

// Blank fields, also a blank results block, are NULL; only the key, DATF and DATMKDT remain.
TEST_F(MasterTkStarter, BlankFieldsAreNull)
{
    for (const Kind& k : kinds()) {
        if (!k.conv)
            continue;
        auto f = k.base;
        f.emplace_back(k.marker_off, " 　 "); // half-width and full-width blanks mixed
        std::string r = build_record(k.id, k.len, '1', "20240301", f);
        check_record(k, r, "blank record");
        auto row = table_rows(k.table).at(0);
        EXPECT_EQ((size_t)std::count(row.begin(), row.end(), "NULL"), row.size() - k.key.size() - 2) << k.id;
    }
}

// The entries of TK: a row for every entry whose first byte is not a half-width blank, whatever the
// number of registered horses says.
TEST_F(MasterTkStarter, TkWritesARowPerNonBlankEntry)
{
    const Kind& tk = kind("TKBTMST");
    std::string full = full_record(tk);
    auto blank_entry = [](std::string& r, int i) { r.replace(tk_entry(i), 70, std::string(70, ' ')); };
    struct Case {
        const char* what;
        std::function<void(std::string&)> edit;
        size_t rows;
    };
    const std::vector<Case> cases = {
        {"300 entries, 12 registered", [](std::string& r) { r.replace(652, 3, "012"); }, 300},
        {"12 entries, then blanks",
         [&](std::string& r) {
             for (int i = 12; i < 300; ++i)
                 blank_entry(r, i);
         },
         12},
        {"first byte blank, rest filled: skipped",
         [&](std::string& r) {
             for (int i = 0; i < 300; i += 2)
                 r[tk_entry(i)] = ' ';
         },
         150},
        {"first byte only: a row of NULLs but one",
         [&](std::string& r) {
             for (int i = 0; i < 300; ++i)
                 blank_entry(r, i);
             for (int i : {0, 150, 299})
                 r[tk_entry(i)] = 'x';
         },
         3},
        {"no entries",
         [&](std::string& r) {
             for (int i = 0; i < 300; ++i)
                 blank_entry(r, i);
         },
         0},
    };
    for (const Case& c : cases) {
        std::string r = full;
        c.edit(r);
        check_record(tk, r, c.what);
        auto got = table_rows("TKBTDTL");
        EXPECT_EQ(got.size(), c.rows) << c.what;
        for (const auto& row : got)
            EXPECT_EQ(row.back(), "NULL"); // RFU
    }
}

// A truncated record stores the bytes it has: whole fields, the part of a cut field, NULL beyond; a TK
// entry that begins beyond the end is empty.
TEST_F(MasterTkStarter, ShortRecordsStoreWhatTheyHold)
{
    const std::vector<std::pair<std::string, std::vector<int>>> cuts = {
        {"BRDR", {25, 200, 430, 500, 544}},
        {"OWNR", {20, 300, 360, 470}},
        {"BRD", {30, 100, 230, 250}},
        {"FOAL", {25, 70, 90, 207}},
        {"RECORD", {29, 100, 120, 250, 400, 500}},
        {"TKBTMST", {30, 600, 655, 690, 655 + 70 * 5, 655 + 70 * 5 + 1, 655 + 70 * 12 + 30, 21650}},
        {"DMTIP", {30, 35, 50, 290, 302}},
        {"SCHEDULE", {22, 100, 150, 300, 381}},
        {"RACEPLCTTL", {40, 1000, 1500, 2700, 4000, 6400, 6550, 6800, 6869}},
        {"HORSEPRICE", {175, 180, 190, 199}},
        {"HORSEORIGIN", {22, 60, 122}},
    };
    for (auto& [table, lens] : cuts) {
        const Kind& k = kind(table);
        std::string full = full_record(k);
        for (int len : lens)
            check_record(k, full.substr(0, len), "cut at " + std::to_string(len));
    }
    // The entry counts that the cuts give, spelled out.
    std::string full = full_record(kind("TKBTMST"));
    for (auto [len, n] : std::vector<std::pair<int, size_t>>{{655, 0}, {656, 1}, {655 + 70 * 5, 5}, {21650, 300}}) {
        sql("DELETE FROM TKBTMST");
        sql("DELETE FROM TKBTDTL");
        EXPECT_EQ(conv_tk_record(full.substr(0, len)), conv_ok);
        EXPECT_EQ(table_rows("TKBTDTL").size(), n) << "cut at " << len;
    }

    // An HS record that ends before its market code holds no whole key: it fails before any statement
    // (a row of NULL keys could never be found again).
    set_retry_pause_ms(1);
    sql("DELETE FROM HORSEPRICE");
    EXPECT_EQ(conv_hs_record(full_record(kind("HORSEPRICE")).substr(0, 60)), conv_fail);
    EXPECT_TRUE(table_rows("HORSEPRICE").empty());
}

// The replace rule and the withdrawal (data kind "0"), per table; a marker field shows which record
// the row came from, and TK's entry rows go and come with its header row.
TEST_F(MasterTkStarter, ReplaceRuleAndWithdrawal)
{
    enum After { New, Old, Gone };
    struct Case {
        const char* what;
        const char* stored; // DATMKDT of the stored row; nullptr: none; "": NULL
        char datf;
        const char* date;
        int result;
        After after;
    };
    const Case cases[] = {
        {"no stored row", nullptr, '1', "20240301", conv_ok, New},
        {"stored row newer", "20240302", '2', "20240301", conv_skip, Old},
        {"same date replaces", "20240301", '2', "20240301", conv_ok, New},
        {"stored date NULL", "", '2', "20240301", conv_ok, New},
        {"record newer", "20240301", '7', "20240305", conv_ok, New},
        {"withdrawal of a newer row", "20240309", '0', "20240301", conv_ok, Gone},
        {"withdrawal without a row", nullptr, '0', "20240301", conv_ok, Gone},
    };
    for (const Kind& k : kinds()) {
        if (!k.conv)
            continue;
        bool tk = k.id == "TK";
        // The old record has three entries, the new one two.
        auto rec = [&](char datf, const std::string& date, const std::string& marker) {
            auto f = k.base;
            f.emplace_back(k.marker_off, marker);
            if (tk)
                for (int i = 0; i < (marker == "OLD" ? 3 : 2); ++i) {
                    f.emplace_back(tk_entry(i), "00" + std::to_string(i + 1));
                    f.emplace_back(tk_entry(i) + 13, marker + std::to_string(i));
                }
            return build_record(k.id, k.len, datf, date, f);
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(k.id + std::string(" ") + c.what);
            sql("DELETE FROM " + k.table);
            sql("DELETE FROM TKBTDTL");
            if (c.stored) {
                ASSERT_EQ(k.conv(rec('1', *c.stored ? c.stored : "20240101", "OLD")), conv_ok);
                if (!*c.stored)
                    sql("UPDATE " + k.table + " SET DATMKDT = NULL");
            }
            boxes.clear();
            EXPECT_EQ(k.conv(rec(c.datf, c.date, "NEW")), c.result);
            EXPECT_TRUE(boxes.empty());
            auto got = table_rows(k.table);
            auto entries = table_rows("TKBTDTL");
            if (c.after == Gone) {
                EXPECT_TRUE(got.empty());
                EXPECT_TRUE(entries.empty());
                continue;
            }
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0][k.marker_col - 1], c.after == New ? "NEW" : "OLD");
            EXPECT_EQ(got[0][got[0].size() - 3], c.after == New ? std::string(1, c.datf) : "1");
            if (tk) {
                std::vector<std::string> names;
                for (auto& e : entries)
                    names.push_back(e[5]);
                std::sort(names.begin(), names.end());
                const std::vector<std::string> want_new = {"NEW0", "NEW1"}, want_old = {"OLD0", "OLD1", "OLD2"};
                EXPECT_EQ(names, c.after == New ? want_new : want_old);
            }
        }
    }
}

// Entry rows of a race without a TKBTMST row are not the TK record's to delete: new ones join them.
// Another race's rows stay whatever happens to this race.
TEST_F(MasterTkStarter, TkDeletesOnlyTheEntriesOfTheReplacedRace)
{
    sql("INSERT INTO TKBTDTL (OPDT, RCOURSECD, RNO, SEQNO) VALUES ('20240407', '09', '11', '900')");
    sql("INSERT INTO TKBTDTL (OPDT, RCOURSECD, RNO, SEQNO) VALUES ('20240407', '09', '12', '901')");
    auto tk = [](char datf, const char* date) {
        return build_record("TK", tk_len, datf, date,
                            {{11, "20240407"}, {19, "09"}, {25, "11"}, {tk_entry(0), "001"}, {tk_entry(1), "002"}});
    };
    auto serials = [&]() {
        std::vector<std::string> v;
        for (auto& r : rows("SELECT RNO || SEQNO FROM TKBTDTL ORDER BY 1"))
            v.push_back(r[0]);
        return v;
    };
    EXPECT_EQ(conv_tk_record(tk('1', "20240301")), conv_ok);
    EXPECT_EQ(serials(), (std::vector<std::string>{"11001", "11002", "11900", "12901"}));
    EXPECT_EQ(conv_tk_record(tk('2', "20240302")), conv_ok);
    EXPECT_EQ(serials(), (std::vector<std::string>{"11001", "11002", "12901"}));
    EXPECT_EQ(conv_tk_record(tk('0', "20240101")), conv_ok);
    EXPECT_EQ(serials(), (std::vector<std::string>{"12901"}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM TKBTMST"), "0");
    EXPECT_TRUE(boxes.empty());
}

// Every key field tells rows apart; a record of the same key replaces the row. RC's flag, YS's
// racecourse, HS's market and first day, CK's horse and race among them.
TEST_F(MasterTkStarter, KeysIdentifyRows)
{
    for (const Kind& k : kinds()) {
        if (!k.conv)
            continue;
        SCOPED_TRACE(k.id);
        sql("DELETE FROM " + k.table);
        ASSERT_EQ(k.conv(build_record(k.id, k.len, '1', "20240301", k.base)), conv_ok);
        size_t n = 1;
        for (size_t i = 0; i < k.base.size(); ++i) {
            auto f = k.base;
            std::string& v = f[i].second;
            v.back() = v.back() == '9' ? '8' : (char)(v.back() + 1);
            EXPECT_EQ(k.conv(build_record(k.id, k.len, '1', "20240301", f)), conv_ok);
            EXPECT_EQ(table_rows(k.table).size(), ++n) << "key field at " << f[i].first;
        }
        auto f = k.base;
        f.emplace_back(k.marker_off, "NEW");
        EXPECT_EQ(k.conv(build_record(k.id, k.len, '2', "20240302", f)), conv_ok);
        auto got = table_rows(k.table);
        EXPECT_EQ(got.size(), n);
        EXPECT_EQ(std::count_if(got.begin(), got.end(), [&](auto& r) { return r[k.marker_col - 1] == "NEW"; }), 1);
        EXPECT_EQ(k.conv(build_record(k.id, k.len, '1', "20240301", k.base)), conv_skip);
    }
    EXPECT_TRUE(boxes.empty());
}

} // namespace
