// Race entries (SE), payouts (HR) and the horse, jockey and trainer masters (UM, KS, CH) on the real
// engine: every field of a record checked against a column map written here from the record layouts.
#include "common/textconv.h"
#include "converters/convcore.h"
#include "converters/converters.h"
#include "support/convtexts.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

// ---- The column maps, written from the record layouts -------------------------------------------

struct Piece {
    int off, len;
};

// One row of a value list: columns first..last, from count entries stride bytes apart starting at off.
// A leaf gives one column joined from its pieces (none: always NULL); otherwise each entry gives the
// columns of its rows, numbered from 1 within the entry, at offsets within the entry.
struct Row {
    int first, last;
    int off = 0, count = 1, stride = 0;
    std::vector<Row> entry;
    std::vector<Piece> join;
};

Row at(int no, int off, int len) { return {no, no, off, 1, 0, {}, {{0, len}}}; }
Row null_at(int no) { return {no, no, 0, 1, 0, {}, {}}; }
Row joined(int no, std::vector<Piece> pieces) { return {no, no, 0, 1, 0, {}, std::move(pieces)}; }
Row grp(int first, int last, int off, int len, int count, int stride)
{
    return {first, last, off, count, stride, {at(1, 0, len)}, {}};
}
Row each(int first, int last, int off, int count, int stride, std::vector<Row> entry)
{
    return {first, last, off, count, stride, std::move(entry), {}};
}
Row tail(int first) { return {first, first + 2, 0, 1, 0, {at(1, 2, 1), at(2, 3, 8), null_at(3)}, {}}; }

using Cols = std::vector<std::vector<Piece>>; // column n at index n-1: its pieces in joining order

int row_cols(const Row& r)
{
    return r.last - r.first + 1;
}

void expand(const Row& r, int base, int col_base, Cols& out)
{
    EXPECT_EQ((int)out.size() + 1, col_base + r.first) << "column numbering of the map";
    int per_entry = r.entry.empty() ? 1 : r.entry.back().last;
    EXPECT_EQ(per_entry * r.count, row_cols(r)) << "row " << r.first << "-" << r.last;
    for (int e = 0; e < r.count; ++e) {
        int eb = base + r.off + e * r.stride;
        if (r.entry.empty()) {
            std::vector<Piece> ps;
            for (Piece p : r.join)
                ps.push_back({eb + p.off, p.len});
            out.push_back(ps);
        } else {
            for (const Row& sub : r.entry)
                expand(sub, eb, col_base + r.first - 1 + e * per_entry, out);
        }
    }
}

Cols expand_all(const std::vector<Row>& rows)
{
    Cols out;
    for (const Row& r : rows)
        expand(r, 0, 0, out);
    return out;
}

// Payout entries: combination or horse number, payout, popularity rank.
const std::vector<Row> pay2 = {at(1, 0, 2), at(2, 2, 9), at(3, 11, 2)};
const std::vector<Row> pay4 = {at(1, 0, 4), at(2, 4, 9), at(3, 13, 3)};
const std::vector<Row> pay6 = {at(1, 0, 6), at(2, 6, 9), at(3, 15, 3)};
const std::vector<Row> pay6w = {at(1, 0, 6), at(2, 6, 9), at(3, 15, 4)};
// A race named by date, racecourse, race number, meeting, day (the record holds them date, racecourse,
// meeting, day, race number).
const std::vector<Row> race_ref = {joined(1, {{0, 8}, {8, 2}, {14, 2}, {10, 2}, {12, 2}})};
const std::vector<Row> year_blk = {at(1, 0, 4), grp(2, 5, 4, 10, 4, 10), grp(6, 7, 44, 36, 2, 36),
                                   grp(8, 27, 116, 36, 20, 36), grp(28, 33, 836, 36, 6, 36)};

struct Kind {
    std::string id;
    int len;
    std::string table;
    int (*conv)(std::string_view);
    int values;                               // the count the layout states
    std::vector<Row> rows;
    std::vector<Piece> unstored;              // record bytes from 11 on that no value takes
    std::vector<std::pair<int, std::string>> named; // column number -> name the program uses
    std::vector<std::string> key;             // primary key columns, in order
    std::map<int, std::string> texts;         // columns filled with these texts (UTF-8) instead of digits
};

std::vector<Piece> entry_rest(int off, int count, int stride, int used)
{
    std::vector<Piece> v;
    for (int e = 0; e < count; ++e)
        v.push_back({off + e * stride + used, stride - used});
    return v;
}

std::vector<Piece> concat(std::vector<std::vector<Piece>> parts)
{
    std::vector<Piece> v;
    for (auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> k = {
        {"SE", 555, "RACEDTL", conv_se_record, 72,
         {at(1, 11, 8), at(2, 19, 2), at(3, 25, 2), at(4, 28, 2), at(5, 30, 10), at(6, 21, 2), at(7, 23, 2),
          at(8, 27, 1), at(9, 40, 36), at(10, 76, 2), at(11, 78, 1), at(12, 79, 1), at(13, 80, 2),
          at(14, 82, 2), at(15, 84, 1), at(16, 85, 5), at(17, 90, 8), at(18, 98, 6), at(19, 104, 64),
          at(20, 168, 60), at(21, 228, 60), at(22, 288, 3), at(23, 291, 3), at(24, 294, 1), at(25, 295, 1),
          at(26, 296, 5), at(27, 301, 5), at(28, 306, 8), at(29, 314, 8), at(30, 322, 1), at(31, 323, 1),
          at(32, 324, 3), at(33, 327, 1), at(34, 328, 3), at(35, 331, 1), at(36, 332, 2), at(37, 334, 2),
          at(38, 336, 1), at(39, 337, 1), at(40, 338, 4), at(41, 342, 3), at(42, 345, 3), at(43, 348, 3),
          grp(44, 47, 351, 2, 4, 2), at(48, 359, 4), at(49, 363, 2), at(50, 365, 8), at(51, 373, 8),
          at(52, 381, 3), at(53, 384, 3), at(54, 387, 3), at(55, 390, 3),
          each(56, 61, 393, 3, 46, {at(1, 0, 10), at(2, 10, 36)}), at(62, 531, 4), at(63, 535, 1),
          at(64, 536, 1), at(65, 537, 5), at(66, 542, 4), at(67, 546, 4), at(68, 550, 2), at(69, 552, 1),
          tail(70)},
         {},
         {{1, "OPDT"}, {2, "RCOURSECD"}, {3, "RNO"}, {5, "BLDNO"}, {70, "DATF"}, {71, "DATMKDT"}, {72, "RFU"}},
         {"OPDT", "RCOURSECD", "RNO", "BLDNO"},
         {{9, wide(36, 0)}, {19, "O'Br" + wide(60, 3)}, {57, wide(36, 5)}, {61, wide(36, 9)}}},
        {"HR", 719, "RFD", conv_hr_record, 157,
         {at(1, 11, 8), at(2, 19, 2), at(3, 25, 2), at(4, 21, 2), at(5, 23, 2), at(6, 27, 2), at(7, 29, 2),
          grp(8, 16, 31, 1, 9, 1), grp(17, 25, 40, 1, 9, 1), grp(26, 34, 49, 1, 9, 1), at(35, 58, 28),
          at(36, 86, 8), at(37, 94, 8), each(38, 46, 102, 3, 13, pay2), each(47, 61, 141, 5, 13, pay2),
          each(62, 70, 206, 3, 13, pay2), each(71, 79, 245, 3, 16, pay4), each(80, 100, 293, 7, 16, pay4),
          each(101, 109, 405, 3, 16, pay4), each(110, 127, 453, 6, 16, pay4),
          each(128, 136, 549, 3, 18, pay6), each(137, 154, 603, 6, 19, pay6w), tail(155)},
         {},
         {{1, "OPDT"}, {2, "RCOURSECD"}, {3, "RNO"}, {155, "DATF"}, {156, "DATMKDT"}, {157, "RFU"}},
         {"OPDT", "RCOURSECD", "RNO"},
         {}},
        {"UM", 1609, "HORSE", conv_um_record, 73,
         {at(1, 11, 10), at(2, 21, 1), at(3, 22, 8), at(4, 30, 8), at(5, 38, 8), at(6, 46, 36), at(7, 82, 36),
          at(8, 118, 60), at(9, 178, 1), at(10, 179, 19), at(11, 198, 2), at(12, 200, 1), at(13, 201, 1),
          at(14, 202, 2), each(15, 26, 204, 6, 46, {at(1, 0, 10), at(2, 10, 36)}), at(27, 848, 1),
          at(28, 849, 5), at(29, 854, 8), at(30, 862, 20), at(31, 882, 8), at(32, 890, 72), at(33, 962, 20),
          at(34, 982, 6), at(35, 988, 64), grp(36, 41, 1052, 9, 6, 9), at(42, 1106, 18), at(43, 1124, 18),
          grp(44, 50, 1142, 18, 7, 18), grp(51, 62, 1268, 18, 12, 18), grp(63, 68, 1484, 18, 6, 18),
          at(69, 1592, 12), at(70, 1604, 3), tail(71)},
         {{480, 368}}, // pedigree entries 7 to 14
         {{1, "BLDNO"}, {5, "BTHDT"}, {6, "HSNM"}, {71, "DATF"}, {72, "DATMKDT"}, {73, "RFU"}},
         {"BLDNO"},
         {{6, wide(36, 1)}, {7, half(36)}, {8, "O'B" + digits(57, 4)}, {16, wide(36, 7)}, {35, wide(64, 2)}}},
        {"KS", 4173, "JKY", conv_ks_record, 126,
         {at(1, 11, 5), at(2, 16, 1), at(3, 17, 8), at(4, 25, 8), at(5, 33, 8), at(6, 41, 34), at(7, 75, 34),
          at(8, 109, 30), at(9, 139, 8), at(10, 147, 80), at(11, 227, 1), at(12, 228, 1), at(13, 229, 1),
          at(14, 230, 1), at(15, 231, 20), at(16, 251, 5), at(17, 256, 8), each(18, 19, 264, 2, 67, race_ref),
          each(20, 21, 398, 2, 64, race_ref), each(22, 24, 526, 3, 163, race_ref),
          each(25, 123, 1015, 3, 1052, year_blk), tail(124)},
         concat({entry_rest(264, 2, 67, 16), entry_rest(398, 2, 64, 16), entry_rest(526, 3, 163, 16)}),
         {{1, "JKYCD"}, {124, "DATF"}, {125, "DATMKDT"}, {126, "RFU"}},
         {"JKYCD"},
         {{6, wide(34, 4)}, {8, half(30)}}},
        {"CH", 3862, "TRNR", conv_ch_record, 117,
         {at(1, 11, 5), at(2, 16, 1), at(3, 17, 8), at(4, 25, 8), at(5, 33, 8), at(6, 41, 34), at(7, 75, 30),
          at(8, 105, 8), at(9, 113, 80), at(10, 193, 1), at(11, 194, 1), at(12, 195, 20),
          each(13, 15, 215, 3, 163, race_ref), each(16, 114, 704, 3, 1052, year_blk), tail(115)},
         entry_rest(215, 3, 163, 16),
         {{1, "TRNRCD"}, {115, "DATF"}, {116, "DATMKDT"}, {117, "RFU"}},
         {"TRNRCD"},
         {{6, wide(34, 6)}, {7, half(30)}}},
    };
    return k;
}

// ---- Records and expected rows -------------------------------------------------------------------

bool is_tail(const Piece& p)
{
    return p.off < 11;
}

// A full-length record of the kind with a distinct value in every field, '#' in the bytes no value
// takes, and the named texts in their columns.
std::string full_record(const Kind& k, char datf = '1', const std::string& date = "20240301")
{
    std::string r = build_record(k.id, k.len, datf, date, {});
    std::fill(r.begin() + 11, r.end() - 2, '#');
    Cols cols = expand_all(k.rows);
    Distinct d;
    for (size_t c = 0; c < cols.size(); ++c) {
        auto t = k.texts.find((int)c + 1);
        if (t != k.texts.end()) {
            std::string b = utf8_to_cp932(t->second);
            EXPECT_EQ((int)b.size(), cols[c][0].len) << k.id << " text of column " << c + 1;
            r.replace(cols[c][0].off, b.size(), b);
            continue;
        }
        for (Piece p : cols[c])
            if (!is_tail(p))
                r.replace(p.off, p.len, d.next(p.len));
    }
    return r;
}

// What column c holds after storing rec (any length): its pieces' bytes that the record has, joined,
// decoded and right-trimmed; "NULL" when nothing is left.
std::string expected(const std::vector<Piece>& pieces, const std::string& rec)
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

class EntryMaster : public DmFixture {
protected:
    std::vector<std::vector<std::string>> table_rows(const Kind& k) { return rows("SELECT * FROM " + k.table); }
    // The table's one row; a failure and a row of placeholders when there is not exactly one.
    std::vector<std::string> only_row(const Kind& k)
    {
        auto got = table_rows(k);
        if (got.size() == 1)
            return got[0];
        ADD_FAILURE() << k.table << " holds " << got.size() << " rows";
        return std::vector<std::string>((size_t)k.values, "<no row>");
    }

    // Stores rec and compares the only row of the table with the map, column by column.
    void check_row(const Kind& k, const std::string& rec, const std::string& what)
    {
        SCOPED_TRACE(k.id + " " + what);
        sql("DELETE FROM " + k.table);
        boxes.clear();
        EXPECT_EQ(k.conv(rec), conv_ok);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
        auto got = table_rows(k);
        ASSERT_EQ(got.size(), 1u);
        Cols cols = expand_all(k.rows);
        ASSERT_EQ(got[0].size(), cols.size());
        for (size_t c = 0; c < cols.size(); ++c)
            EXPECT_EQ(got[0][c], expected(cols[c], rec)) << "column " << c + 1;
    }
};

const Kind& kind(const std::string& id)
{
    for (const Kind& k : kinds())
        if (k.id == id)
            return k;
    throw std::logic_error("no kind " + id);
}

// ---- Tests ---------------------------------------------------------------------------------------

// The map covers the record once; the converter, the engine's table and the map agree on the count,
// the declared widths, the named columns and the key.
TEST_F(EntryMaster, ValueListsMatchTheRecordAndTheSchema)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.id);
        Cols cols = expand_all(k.rows);
        ASSERT_EQ((int)cols.size(), k.values);

        std::vector<int> used(k.len, 0);
        for (const auto& col : cols)
            for (Piece p : col)
                if (!is_tail(p))
                    for (int i = p.off; i < p.off + p.len; ++i)
                        used[i]++;
        for (Piece p : k.unstored)
            for (int i = p.off; i < p.off + p.len; ++i)
                used[i]++;
        for (int i = 11; i < k.len - 2; ++i)
            ASSERT_EQ(used[i], 1) << "record byte " << i;

        const ConvSpec* spec = conv_spec(k.table.c_str());
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->len, k.len);
        EXPECT_EQ(conv_values(*spec, Rec(full_record(k), k.len)).size(), cols.size());

        auto fields = rows("SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS rf"
                           " JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
                           " WHERE rf.RDB$RELATION_NAME = '" + k.table + "' ORDER BY rf.RDB$FIELD_POSITION");
        ASSERT_EQ(fields.size(), cols.size());
        for (size_t c = 0; c < cols.size(); ++c) {
            int width = 0;
            for (Piece p : cols[c])
                width += p.len;
            if (width) {
                EXPECT_EQ(fields[c][1], std::to_string(width)) << "width of column " << c + 1 << " " << fields[c][0];
            }
        }
        for (auto& [no, name] : k.named)
            EXPECT_EQ(fields[no - 1][0], name) << "column " << no;

        auto pk = rows("SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c"
                       " JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME"
                       " WHERE c.RDB$RELATION_NAME = '" + k.table + "' AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"
                       " ORDER BY s.RDB$FIELD_POSITION");
        std::vector<std::string> pk_cols;
        for (auto& r : pk)
            pk_cols.push_back(r[0]);
        EXPECT_EQ(pk_cols, k.key);
    }
}

TEST_F(EntryMaster, EveryFieldOfAFullRecordLandsInItsColumn)
{
    for (const Kind& k : kinds())
        check_row(k, full_record(k), "full record");

    // The traps spelled out on the stored rows: decoded names, race references in their own order,
    // the year blocks at their bases.
    const Kind& se = kind("SE");
    std::string r = full_record(se);
    conv_se_record(r);
    auto row = only_row(se);
    EXPECT_EQ(row[3], r.substr(28, 2));  // horse number before BLDNO
    EXPECT_EQ(row[4], r.substr(30, 10));
    EXPECT_EQ(row[8], wide(36, 0));
    EXPECT_EQ(row[18], "O'Br" + wide(60, 3));

    const Kind& ks = kind("KS");
    r = full_record(ks);
    conv_ks_record(r);
    row = only_row(ks);
    for (auto [col, e] : std::vector<std::pair<int, int>>{{18, 264}, {19, 331}, {20, 398}, {21, 462},
                                                          {22, 526}, {23, 689}, {24, 852}})
        EXPECT_EQ(row[col - 1], r.substr(e, 8) + r.substr(e + 8, 2) + r.substr(e + 14, 2) + r.substr(e + 10, 2)
                                    + r.substr(e + 12, 2))
            << "race reference " << col;
    for (auto [col, b] : std::vector<std::pair<int, int>>{{25, 1015}, {58, 2067}, {91, 3119}}) {
        EXPECT_EQ(row[col - 1], r.substr(b, 4));
        EXPECT_EQ(row[col], r.substr(b + 4, 10));
        EXPECT_EQ(row[col + 32 - 1], r.substr(b + 1016, 36));
    }
    EXPECT_EQ(row[5], wide(34, 4));
    EXPECT_EQ(row[7], half(30));

    const Kind& ch = kind("CH");
    r = full_record(ch);
    conv_ch_record(r);
    row = only_row(ch);
    EXPECT_EQ(row[12], r.substr(215, 10) + r.substr(229, 2) + r.substr(225, 4));
    for (auto [col, b] : std::vector<std::pair<int, int>>{{16, 704}, {49, 1756}, {82, 2808}})
        EXPECT_EQ(row[col - 1], r.substr(b, 4));

    const Kind& um = kind("UM");
    r = full_record(um);
    conv_um_record(r);
    row = only_row(um);
    EXPECT_EQ(row[5], wide(36, 1));
    EXPECT_EQ(row[6], half(36));
    EXPECT_EQ(row[14], r.substr(204, 10)); // pedigree: number, name, entry by entry
    EXPECT_EQ(row[15], wide(36, 7));
    EXPECT_EQ(row[24], r.substr(434, 10));
    for (const auto& v : row)
        EXPECT_EQ(v.find('#'), std::string::npos); // pedigree entries 7 to 14 are not stored
}

// Blank fields (half-width, full-width or mixed) are NULL; a blank payout entry gives three NULLs.
TEST_F(EntryMaster, BlankFieldsAreNull)
{
    for (const Kind& k : kinds()) {
        Cols cols = expand_all(k.rows);
        std::string full = full_record(k);
        std::string r = build_record(k.id, k.len, '1', "20240301", {});
        for (size_t c = 0; c < k.key.size(); ++c) {
            // key columns keep their values
            auto it = std::find_if(k.named.begin(), k.named.end(), [&](auto& n) { return n.second == k.key[c]; });
            ASSERT_NE(it, k.named.end());
            Piece p = cols[it->first - 1][0];
            r.replace(p.off, p.len, full.substr(p.off, p.len));
        }
        // full-width and mixed blanks in the name field of column 6 or 9
        Piece name = cols[k.id == "SE" ? 8 : 5][0];
        if (k.id != "HR")
            r.replace(name.off, 5, utf8_to_cp932("　 　"));
        check_row(k, r, "blank record");
        auto row = only_row(k);
        size_t nulls = std::count(row.begin(), row.end(), "NULL");
        EXPECT_EQ(nulls, cols.size() - k.key.size() - 2) << k.id; // all but the key, DATF and DATMKDT
    }

    const Kind& hr = kind("HR");
    std::string r = full_record(hr);
    r.replace(128, 13, std::string(13, ' '));
    check_row(hr, r, "third win entry blank");
    auto row = only_row(hr);
    for (int c = 44; c <= 46; ++c)
        EXPECT_EQ(row[c - 1], "NULL");
    EXPECT_EQ(row[42], r.substr(126, 2));
    EXPECT_EQ(row[46], r.substr(141, 2));
}

// A truncated record stores the bytes it has: whole fields, the part of a cut field, NULL beyond.
TEST_F(EntryMaster, ShortRecordsStoreWhatTheyHold)
{
    const std::vector<std::pair<std::string, int>> cuts = {
        {"SE", 45},   {"SE", 352},  {"SE", 420}, {"SE", 553},  {"HR", 109},  {"HR", 300},   {"HR", 650},
        {"UM", 57},   {"UM", 230},  {"UM", 1110}, {"UM", 1600}, {"KS", 270}, {"KS", 277},   {"KS", 278},
        {"KS", 2000}, {"KS", 4100}, {"CH", 220}, {"CH", 1800}, {"CH", 3500},
    };
    for (auto& [id, cut] : cuts) {
        const Kind& k = kind(id);
        check_row(k, full_record(k).substr(0, cut), "cut at " + std::to_string(cut));
    }

    // KS ending between the day and the race number: the meeting and day follow the racecourse at once.
    const Kind& ks = kind("KS");
    std::string full = full_record(ks);
    for (auto [cut, want] : std::vector<std::pair<int, std::string>>{
             {278, full.substr(264, 10) + full.substr(274, 4)},
             {277, full.substr(264, 10) + full.substr(274, 3)},
             {274, full.substr(264, 10)},
             {268, full.substr(264, 4)}}) {
        SCOPED_TRACE(cut);
        sql("DELETE FROM JKY");
        EXPECT_EQ(conv_ks_record(full.substr(0, cut)), conv_ok);
        auto row = only_row(ks);
        EXPECT_EQ(row[17], want);
        for (int c = 19; c <= 123; ++c)
            EXPECT_EQ(row[c - 1], "NULL") << c;
        EXPECT_EQ(row[123], "1");
        EXPECT_EQ(row[124], "20240301");
    }
}

// The replace rule and the withdrawal (data kind "0"), per table; a marker field shows which record
// the row came from.
TEST_F(EntryMaster, ReplaceRuleAndWithdrawal)
{
    struct Who {
        std::string id;
        std::vector<std::pair<int, std::string>> key;
        int marker_off, marker_col;
    };
    const std::vector<Who> who = {
        {"SE", {{11, "20240310"}, {19, "06"}, {25, "11"}, {28, "07"}, {30, "2019105432"}}, 40, 9},
        {"HR", {{11, "20240310"}, {19, "06"}, {25, "11"}}, 58, 35},
        {"UM", {{11, "2019104567"}}, 46, 6},
        {"KS", {{11, "01234"}}, 139, 9},
        {"CH", {{11, "05678"}}, 105, 8},
    };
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
    for (const Who& w : who) {
        const Kind& k = kind(w.id);
        auto rec = [&](char datf, const std::string& date, const std::string& marker) {
            auto f = w.key;
            f.emplace_back(w.marker_off, marker);
            return build_record(k.id, k.len, datf, date, f);
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(k.id + std::string(" ") + c.what);
            sql("DELETE FROM " + k.table);
            if (c.stored) {
                ASSERT_EQ(k.conv(rec('1', *c.stored ? c.stored : "20240101", "OLD")), conv_ok);
                if (!*c.stored)
                    sql("UPDATE " + k.table + " SET DATMKDT = NULL");
            }
            boxes.clear();
            EXPECT_EQ(k.conv(rec(c.datf, c.date, "NEW")), c.result);
            EXPECT_TRUE(boxes.empty());
            auto got = table_rows(k);
            if (c.after == Gone) {
                EXPECT_TRUE(got.empty());
                continue;
            }
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0][w.marker_col - 1], c.after == New ? "NEW" : "OLD");
            EXPECT_EQ(got[0][got[0].size() - 3], c.after == New ? std::string(1, c.datf) : "1");
        }
    }
}

// Key fields with trailing blanks, half-width, full-width or both: looked up, deleted and
// stored in one form, without them, so a record finds the row it stored.
TEST_F(EntryMaster, KeysWithTrailingBlanks)
{
    struct Case {
        std::string id;
        std::vector<std::pair<int, std::string>> key;
        std::string where;
        std::vector<std::pair<int, std::string>> stored; // column -> value
    };
    const std::string wide = "\u3000"; // the full-width blank, 2 bytes in the record
    const std::vector<Case> cases = {
        {"SE", {{11, "20240310"}, {19, "06"}, {25, "1 "}, {30, "201910543 "}},
         " WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='1' AND BLDNO='201910543'",
         {{3, "1"}, {5, "201910543"}}},
        {"SE", {{11, "20240310"}, {19, "06"}, {25, "01"}, {30, "20191054" + wide}},
         " WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='01' AND BLDNO='20191054'",
         {{3, "01"}, {5, "20191054"}}},
        {"HR", {{11, "20240310"}, {19, "6 "}, {25, "1 "}}, " WHERE OPDT='20240310' AND RCOURSECD='6' AND RNO='1'",
         {{2, "6"}, {3, "1"}}},
        {"UM", {{11, "201910456 "}}, " WHERE BLDNO='201910456'", {{1, "201910456"}}},
        {"UM", {{11, "2019104" + wide + " "}}, " WHERE BLDNO='2019104'", {{1, "2019104"}}},
        {"KS", {{11, "0123 "}}, " WHERE JKYCD='0123'", {{1, "0123"}}},
        {"KS", {{11, "012" + wide}}, " WHERE JKYCD='012'", {{1, "012"}}},
        {"CH", {{11, "045  "}}, " WHERE TRNRCD='045'", {{1, "045"}}},
        {"CH", {{11, "0" + wide + "  "}}, " WHERE TRNRCD='0'", {{1, "0"}}},
        {"CH", {{11, "04 " + wide}}, " WHERE TRNRCD='04'", {{1, "04"}}},
    };
    for (const Case& c : cases) {
        const Kind& k = kind(c.id);
        SCOPED_TRACE(k.id);
        const ConvSpec* spec = conv_spec(k.table.c_str());
        ASSERT_NE(spec, nullptr);
        std::string first = build_record(k.id, k.len, '1', "20240301", c.key);
        EXPECT_EQ(conv_where(*spec, Rec(first, k.len)), c.where);
        ASSERT_EQ(k.conv(first), conv_ok);
        auto got = table_rows(k);
        ASSERT_EQ(got.size(), 1u);
        for (auto& [col, v] : c.stored)
            EXPECT_EQ(got[0][col - 1], v) << "column " << col;

        EXPECT_EQ(k.conv(build_record(k.id, k.len, '2', "20240305", c.key)), conv_ok);
        got = table_rows(k);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][got[0].size() - 2], "20240305");
        EXPECT_EQ(k.conv(build_record(k.id, k.len, '1', "20240302", c.key)), conv_skip);
        EXPECT_EQ(k.conv(build_record(k.id, k.len, '0', "20240101", c.key)), conv_ok);
        EXPECT_TRUE(table_rows(k).empty());
    }
    EXPECT_TRUE(boxes.empty());
}

// The horse number is not part of the entry's key: a horse keeps one row per race.
TEST_F(EntryMaster, RaceEntriesAreKeyedByRaceAndHorse)
{
    auto se = [](const std::string& rno, const std::string& umano, const std::string& bldno, char datf = '1') {
        return build_record("SE", 555, datf, "20240301",
                            {{11, "20240310"}, {19, "06"}, {25, rno}, {28, umano}, {30, bldno}});
    };
    EXPECT_EQ(conv_se_record(se("11", "03", "2019100001")), conv_ok);
    EXPECT_EQ(conv_se_record(se("11", "05", "2019100001")), conv_ok);
    EXPECT_EQ(conv_se_record(se("11", "04", "2019100002")), conv_ok);
    EXPECT_EQ(conv_se_record(se("12", "01", "2019100001")), conv_ok);
    std::vector<std::vector<std::string>> got;
    for (auto& r : rows("SELECT * FROM RACEDTL ORDER BY RNO, BLDNO"))
        got.push_back({r[2], r[4], r[3]}); // race number, horse, horse number
    std::vector<std::vector<std::string>> want = {
        {"11", "2019100001", "05"}, {"11", "2019100002", "04"}, {"12", "2019100001", "01"}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(conv_se_record(se("11", "05", "2019100001", '0')), conv_ok);
    EXPECT_EQ(one("SELECT COUNT(*) FROM RACEDTL"), "2");
    EXPECT_TRUE(boxes.empty());
}

} // namespace
