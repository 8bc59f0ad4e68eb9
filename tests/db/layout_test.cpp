// Every table's column count, widths, character sets, named columns and key, as the converters' value
// lists give them, checked against the database's own metadata.
#include "dbtest.h"

#include <map>
#include <set>
#include <sstream>

namespace {

using namespace dbtest;

// What one column should look like: n is its length in characters, and ascii false stands for
// UTF8.
struct Width {
    int n;
    bool ascii;
};

// Widths as "w", "w*n" (n times), "(a b ...)*n" (a group of fields n times), a trailing 'a' marking an
// ASCII column, and "T" for the record tail DATF, DATMKDT, RFU.
std::vector<Width> parse_widths(const std::string& spec)
{
    std::vector<std::string> toks;
    std::string cur;
    // Brackets end the current token and become tokens themselves, so "(10 36)*3" is cut into "(",
    // "10", "36", ")" and "*3". The repeat count of a group therefore arrives as a token of its
    // own that starts with '*'.
    for (char ch : spec) {
        if (ch == ' ' || ch == '(' || ch == ')') {
            if (!cur.empty())
                toks.push_back(cur);
            cur.clear();
            if (ch != ' ')
                toks.push_back(std::string(1, ch));
        } else {
            cur += ch;
        }
    }
    if (!cur.empty())
        toks.push_back(cur);
    // Expands one token outside or inside a group: "T" appends 1, 8 and 1, while "176a*306"
    // appends 306 ASCII columns of width 176.
    auto one = [](const std::string& t, std::vector<Width>& out) {
        if (t == "T") {
            out.push_back({ 1, false });
            out.push_back({ 8, false });
            out.push_back({ 1, false });
            return;
        }
        size_t star = t.find('*');
        // Without a star, find returns npos and substr then takes the whole token.
        std::string w = t.substr(0, star);
        int times = star == std::string::npos ? 1 : std::stoi(t.substr(star + 1));
        bool ascii = !w.empty() && w.back() == 'a';
        if (ascii)
            w.pop_back();
        for (int i = 0; i < times; ++i)
            out.push_back({ std::stoi(w), ascii });
    };
    std::vector<Width> out;
    for (size_t i = 0; i < toks.size(); ++i) {
        if (toks[i] == "(") {
            std::vector<Width> group;
            size_t j = i + 1;
            // A group must be closed and cannot hold another group: an inner bracket would be
            // handed to stoi, which throws.
            for (; toks[j] != ")"; ++j)
                one(toks[j], group);
            int times = 1;
            // A group with no count after it is taken once. The size test comes first because the
            // bracket may be the last token.
            if (j + 1 < toks.size() && toks[j + 1][0] == '*') {
                times = std::stoi(toks[j + 1].substr(1));
                ++j;
            }
            for (int k = 0; k < times; ++k)
                out.insert(out.end(), group.begin(), group.end());
            // Leaves i on the last token used, the bracket or its count, so that the loop's own
            // step goes on behind the group.
            i = j;
        } else {
            one(toks[i], out);
        }
    }
    return out;
}

// Puts a space after each number, the last one included, so callers can append the next width
// directly, as in per_first_horse(6) + "11".
std::string join(const std::vector<int>& v, const char* suffix = "")
{
    std::string s;
    for (int x : v)
        s += std::to_string(x) + suffix + " ";
    return s;
}

// Packed columns whose longest text shrinks with the first horse h = first..17: unit x (18 - h).
std::string per_first_horse(int unit, int first = 1)
{
    // Unit 11 from horse 1 gives 17 widths, 187 down to 11. VOTEUREN is then 3 key columns + 17 +
    // 3 of the tail = 23.
    std::vector<int> w;
    for (int h = first; h <= 17; ++h)
        w.push_back(unit * (18 - h));
    return join(w);
}

// Packed columns per pair of first horses (a, b), a < b <= 17: unit x (18 - b).
std::string per_pair(int unit)
{
    // Gives 136 widths with b running fastest, which has to match the column order of the tables.
    // For unit 11 the pair (1, 2) gives 176, (1, 17) gives 11, and (2, 3) starts again at 165.
    // VOTETRIO is 3 + 136 + 3 = 142 columns.
    std::vector<int> w;
    for (int a = 1; a <= 16; ++a)
        for (int b = a + 1; b <= 17; ++b)
            w.push_back(unit * (18 - b));
    return join(w);
}

// The expected layout of one table. The key and the names are comma-separated and taken apart by
// split; positions in names count from 1.
struct TableSpec {
    std::string name;
    // Stated apart from widths on purpose of the check: the column test first compares the two, so
    // a slip in a width list is reported as the test's own and not blamed on the schema.
    int count; // values of the converter's INSERT
    std::string key; // primary key columns in order, "" for none
    std::string names; // "pos NAME" pairs of the columns the program's SQL names
    std::string widths; // see parse_widths
};

// These strings are initialised in the order they are written, so RK has to stand before RLS,
// which is built from it.
const std::string RK = "1 OPDT,2 RCOURSECD,3 RNO";
const std::string K3 = "OPDT,RCOURSECD,RNO";
const std::string K6 = "OPDT,RCOURSECD,RNO,KAI,NITIME,RLSDTTM";
const std::string RLS = RK + ",4 KAI,5 NITIME,6 RLSDTTM";
// Fifteen columns that RACEMST and TKBTMST share at positions 4 to 18. A change here moves the
// later columns of both, such as GCD at position 19 of RACEMST.
const std::string race_desc = "2 2 1 4 60*3 120*3 20 12 6 1 3";
// One group is 1 + 4 + 28 = 33 columns, so three make 99 of the 126 columns of JKY. The two groups
// of year_blk1220 have 56 columns each, and RACEPLCTTL uses that block twice.
const std::string year_blk36 = "(4 10*4 36*28)*3";
const std::string year_blk60 = "(4 10 10 36)*2";
const std::string year_blk1220 = "(4 10*4 30 30 24 24*9 24*9 24*10 24*10 18*10)*2";

std::vector<TableSpec> specs()
{
    std::vector<TableSpec> s = {
        { "RACEMST", 77, K3, RK + ",19 GCD,56 POSTTM",
            "8 2 2 " + race_desc + " 1 1 2 3 1 3*5 60 4 4 2*4 8*20 4 4 2*3 1*3 75 4 3*4 72*4 1 T" },
        { "RACEDTL", 72, "OPDT,RCOURSECD,RNO,BLDNO", RK + ",5 BLDNO",
            "8 2 2 2 10 2 2 1 36 2 1 1 2 2 1 5 8 6 64 60 60 3 3 1 1 5 5 8 8 1 1 3 1 3 1 2 2 1 1 4 3 3 3 2*4 4 2 8 8"
            " 3 3 3 3 (10 36)*3 4 1 1 5 4 4 2 1 T" },
        { "RFD", 157, K3, RK, "8 2 2 2 2 2 2 1*27 28 8 8 (2 9 2)*11 (4 9 3)*19 (6 9 3)*3 (6 9 4)*6 T" },
        { "TKBTMST", 35, K3, RK, "8 2 2 " + race_desc + " 1 2 3 1 3*5 4 2 2 8 3 T" },
        { "TKBTDTL", 14, "", RK + ",14 RFU", "8 2 2 3 10 36 2 1 1 5 8 3 1 1" },
        { "VOTEMST", 38, K3, RK + ",15 TRIFSALEF,27 TRIFVOTETTL,35 TRIFRETVOTE",
            "8 2 2 2 2 2 2 1*7 1 1 28 8 8 11*7 11 11*7 11 T" },
        { "VOTETFWK", 16, K3, RK, "8 2 2 198 198 88 77 66 55 44 33 22 11 T" },
        { "VOTEUREN", 23, K3, RK, "8 2 2 " + per_first_horse(11) + " T" },
        { "VOTEWIDE", 23, K3, RK, "8 2 2 " + per_first_horse(11) + " T" },
        { "VOTEUTAN", 24, K3, RK, "8 2 2 187*18 T" },
        { "VOTETRIO", 142, K3, RK, "8 2 2 " + per_pair(11) + " T" },
        { "VOTETRIF", 312, K3, RK, "8 2 2 176a*306 T" },
        { "HORSE", 73, "BLDNO", "1 BLDNO,5 BTHDT,6 HSNM",
            "10 1 8 8 8 36 36 60 1 19 2 1 1 2 (10 36)*6 1 5 8 20 8 72 20 6 64 9*6 18*27 12 3 T" },
        { "JKY", 126, "JKYCD", "1 JKYCD", "5 1 8 8 8 34 34 30 8 80 1 1 1 1 20 5 8 16*7 " + year_blk36 + " T" },
        { "TRNR", 117, "TRNRCD", "1 TRNRCD", "5 1 8 8 8 34 30 8 80 1 1 20 16*3 " + year_blk36 + " T" },
        { "BRDR", 17, "BRDRCD", "1 BRDRCD", "8 72 72 72 168 20 " + year_blk60 + " T" },
        { "OWNR", 17, "OWNRCD", "1 OWNRCD", "6 64 64 50 100 60 " + year_blk60 + " T" },
        { "BRD", 19, "BRDNO", "1 BRDNO", "10 8 10 1 36 40 80 4 1 1 2 1 4 20 10 10 T" },
        { "FOAL", 14, "BLDNO", "1 BLDNO", "10 8 1 1 2 1 4 8 20 10 10 T" },
        { "RECORD", 47, "OPDT,RCOURSECD,RNO,RCDKINDF", RK + ",4 RCDKINDF",
            "8 2 2 1 2 2 4 60 1 2 4 2 1 4 1 1 1 (10 36 2 1 5 34 3 5 34)*3 T" },
        { "TRNG", 14, "TRNGCNTF,TRNGDT,TRNGTM,BLDNO", "1 TRNGCNTF,2 TRNGDT,3 TRNGTM,4 BLDNO",
            "1 8 4 10 4 3 4 3 4 3 3 T" },
        { "WGHT", 27, K3, RK, "8 2 2 8 2 2 43*18 T" },
        { "WEATHER", 15, "OPDT,RCOURSECD,RLSDTTM,CHNGKINDF", "1 OPDT,2 RCOURSECD,3 RLSDTTM,4 CHNGKINDF",
            "8 2 8 1 2 2 1*6 T" },
        { "WITHDRAW", 12, "OPDT,RCOURSECD,RNO,UMANO", RK + ",4 UMANO", "8 2 2 2 8 2 2 36 3 T" },
        { "JKYCHNG", 19, "OPDT,RCOURSECD,RNO,UMANO", RK + ",4 UMANO", "8 2 2 2 8 2 2 36 3 5 34 1 3 5 34 1 T" },
        { "POSTTMCHNG", 11, K3, RK, "8 2 2 8 2 2 4 4 T" },
        { "COURSECHNG", 14, K3, RK, "8 2 2 8 2 2 4 2 4 2 1 T" },
        { "DMTIP", 27, K3, RK, "8 2 2 4 2 2 13*18 T" },
        { "SCHEDULE", 44, "OPDT,RCOURSECD", "1 OPDT,2 RCOURSECD", "8 2 2 2 1 (4 60 20 12 6 3 1 2 3 1 4 2)*3 T" },
        { "RACEPLCTTL", 337, "OPDT,RCOURSECD,RNO,BLDNO", RK + ",4 BLDNO",
            "8 2 2 10 2 2 36 9*6 18*69 12 3 5 34 " + year_blk1220 + " 5 34 " + year_blk1220 + " 6 64 64 " + year_blk60
                + " 8 72 72 " + year_blk60 + " T" },
        { "HORSEPRICE", 14, "BLDNO,SPNSRCD,SOPDT", "1 BLDNO,2 SPNSRCD,3 SOPDT", "10 6 8 8 10 10 4 40 80 1 10 T" },
        { "HORSEORIGIN", 6, "BLDNO", "1 BLDNO", "10 36 64 T" },
        { "ITKBT", 4, "", "", "4 4 255 1" },
        { "CDCONV", 4, "CDKIND,CD", "", "4 8 60 20" },
        { "DBMNG", 6, "RECNO", "1 RECNO,2 DBSTATF,3 STOPF,4 NMLSTUPDDTTM,5 TWLSTUPDDTTM,6 RTLSTUPDDTTM",
            "1 1 1 14 14 14" },
        { "TBMNG", 4, "TBNO", "1 TBNO,2 TBNM,3 TBNMJ,4 TBSTATF", "5 31 40 10" },
    };
    // The odds tables: latest odds keyed by the race, time-series and before-post-time odds by the
    // announcement; the tables of one kind have the same columns.
    const std::string head = "8 2 2 2 2 8 ";
    // The part of the columns that differs by kind; the shared head and the tail are added in the
    // loop below.
    struct Odds {
        const char* kind;
        int count;
        std::string body;
    };
    // The count covers the finished table, not just the body: TRIO has 6 columns of head, 3 + 136
    // + 1 of body and 3 of tail, 149 in all.
    const std::vector<Odds> odds = {
        { "TFWK", 29, "2 2 1 1 1 1 72 72 72 40 35 30 25 20 15 10 5 11 11 11" },
        { "UREN", 30, "2 2 1 " + per_first_horse(6) + "11" },
        { "WIDE", 47, "2 2 1 " + per_first_horse(5) + per_first_horse(5) + "11" },
        { "UTAN", 31, "2 2 1 102*18 11" },
        { "TRIO", 149, "2 2 1 " + per_pair(6) + "11" },
        { "TRIF", 319, "2a 2a 1a 112a*306 11a" },
    };
    // K6 adds KAI, NITIME and RLSDTTM to the key, so the column test expects NOT NULL on positions
    // 4 to 6 of the RODDS and BODDS tables. In the ODDS tables the same three columns are outside
    // the key and must accept NULL.
    for (const Odds& o : odds) {
        s.push_back({ std::string("ODDS") + o.kind, o.count, K3, RLS, head + o.body + " T" });
        s.push_back({ std::string("RODDS") + o.kind, o.count, K6, RLS, head + o.body + " T" });
        s.push_back({ std::string("BODDS") + o.kind, o.count, K6, RLS, head + o.body + " T" });
    }
    return s;
}

// Drops empty pieces, so a key of "" becomes an empty vector, which equals what primary_key_of
// returns for a table without a key.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string x;
    while (std::getline(ss, x, sep))
        if (!x.empty())
            out.push_back(x);
    return out;
}

// The size test comes first because size() - 2 is unsigned and would wrap round on a shorter text.
bool has_tail(const TableSpec& t)
{
    return t.widths.size() >= 2 && t.widths.compare(t.widths.size() - 2, 2, " T") == 0;
}

class Layout : public FreshDb { };

TEST_F(Layout, EveryTableOfTheDatabaseHasItsSpecAndNoOther)
{
    std::set<std::string> want;
    for (const TableSpec& t : specs())
        want.insert(t.name);
    std::vector<std::string> got = user_tables(conn_);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
    // Turning the names into a set hides repeats, so the sizes are compared as well.
    EXPECT_EQ(got.size(), want.size());
}

TEST_F(Layout, ColumnsMatchTheValueLists)
{
    for (const TableSpec& t : specs()) {
        SCOPED_TRACE(t.name);
        const std::vector<Width> widths = parse_widths(t.widths);
        // Both size checks are assertions because the loop below indexes widths and cols up to
        // t.count.
        ASSERT_EQ((int)widths.size(), t.count) << "the test's own width list";
        const std::vector<ColumnMeta> cols = columns_of(conn_, t.name);
        ASSERT_EQ((int)cols.size(), t.count);

        std::set<std::string> key;
        for (const std::string& k : split(t.key, ','))
            key.insert(k);
        std::set<std::string> seen;
        for (int i = 0; i < t.count; ++i) {
            const ColumnMeta& c = cols[i];
            SCOPED_TRACE("column " + std::to_string(i + 1) + " " + c.name);
            EXPECT_EQ(c.type, type_varchar);
            EXPECT_EQ(c.char_len, widths[i].n);
            // An 'a' in the width list decides the expected set, so a column with the right length
            // but the wrong character set still fails.
            EXPECT_EQ(c.charset, widths[i].ascii ? cs_ascii : cs_utf8);
            // Keys may never be NULL; every other column takes the NULL of a blank field.
            EXPECT_EQ(c.not_null, key.count(c.name) == 1);
            // insert reports false for a name already in the set, which would mean the same column
            // name came back twice.
            EXPECT_TRUE(seen.insert(c.name).second);
            EXPECT_LE(c.name.size(), 31u);
        }
        // "19 GCD" is cut at the space into position 19 and the name GCD, which is compared with
        // cols[18]. An empty list of names checks nothing.
        for (const std::string& pn : split(t.names, ',')) {
            const size_t sp = pn.find(' ');
            const int pos = std::stoi(pn.substr(0, sp));
            EXPECT_EQ(cols[pos - 1].name, pn.substr(sp + 1)) << "at " << pos;
        }
        // The tail is found from the end: in RACEMST, with 77 columns, it sits at indexes 74 to
        // 76. Specs without "T" skip this; TKBTDTL names its RFU by position instead.
        if (has_tail(t)) {
            EXPECT_EQ(cols[t.count - 3].name, "DATF");
            EXPECT_EQ(cols[t.count - 2].name, "DATMKDT");
            EXPECT_EQ(cols[t.count - 1].name, "RFU");
        }
        // Compares vectors, so the order of the key columns counts and not just which columns are
        // in the key.
        EXPECT_EQ(primary_key_of(conn_, t.name), split(t.key, ','));
    }
}

TEST_F(Layout, EntryRowsOfSpecialRegistrationsHaveARaceIndexAndNoUniqueKey)
{
    fb::Query q(&conn_);
    // The join gives one row per index segment. Sorting by index name and then by segment position
    // puts the columns into each vector in index order.
    q.open("SELECT TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), TRIM(S.RDB$FIELD_NAME)"
           " FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME"
           " WHERE I.RDB$RELATION_NAME = 'TKBTDTL' ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION");
    std::map<std::string, std::vector<std::string>> idx;
    for (const fb::Row& r : q.rows()) {
        // The unique flag belongs to the index and is repeated on each of its segment rows; 0
        // means that the index admits duplicates.
        EXPECT_EQ(r[1].value_or(""), "0") << *r[0];
        idx[r[0].value_or("")].push_back(r[2].value_or(""));
    }
    // Asserted because the next check dereferences begin(), which an empty map does not allow.
    ASSERT_EQ(idx.size(), 1u);
    EXPECT_EQ(idx.begin()->second, (std::vector<std::string> { "OPDT", "RCOURSECD", "RNO" }));
}

TEST_F(Layout, DatabaseIsUtf8WithWidePages)
{
    // This is the database's default character set, which applies to text columns declared without
    // one. scalar returns text, so the numbers below are compared as strings.
    EXPECT_EQ(scalar("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), "UTF8");
    EXPECT_EQ(scalar("SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "16384");
    EXPECT_EQ(scalar("SELECT MON$SQL_DIALECT FROM MON$DATABASE"), "3");
}

} // namespace
