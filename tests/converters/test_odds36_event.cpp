// Wide, exacta, trio and trifecta odds (O3 to O6, latest and before post time) and the training and
// race-day announcements (HC, WH, WE, AV, JC, TC, CC) on the real engine. Column positions come from
// maps written here from the record layouts; packed odds texts are computed here from the race's
// horses, never from the converters' groups or key lists.
#include "common/textconv.h"
#include "converters/convcore.h"
#include "converters/converters.h"
#include "support/convtexts.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::pair<int, std::string>>;
using Row = std::vector<std::string>;

const std::string D = "20240301";
const std::string where_race = " WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='11'";

// A stored text as the fixture reads it: right-trimmed, "NULL" when nothing is left.
std::string as_col(const std::string& text)
{
    std::string t = rtrim_sp(text);
    return t.empty() ? "NULL" : t;
}

// =================================================================================================
// Odds records O3 to O6
// =================================================================================================

// One race: n runners; the combinations of a scratched horse hold blank odds.
struct Race {
    int n;
    int scratched = 0;
};

// What a kind's record looks like, written from its layout.
struct OddsKind {
    const char* id;
    int len;
    const char* latest;
    const char* before;
    int (*conv)(std::string_view);
    int (*bodds)(std::string_view);
    int horses;   // horses in a combination
    bool ordered; // exacta, trifecta: order matters; otherwise ascending
    int group, count, stride;
    std::vector<std::pair<int, int>> odds; // sub-fields (offset in the entry, width), one column family each
    int total;
    int values;
};

const OddsKind o3k = {"O3", 2654, "ODDSWIDE", "BODDSWIDE", conv_o3_record, conv_o3_bodds_record,
                      2, false, 40, 153, 17, {{4, 5}, {9, 5}}, 2641, 47};
const OddsKind o4k = {"O4", 4031, "ODDSUTAN", "BODDSUTAN", conv_o4_record, conv_o4_bodds_record,
                      2, true, 40, 306, 13, {{4, 6}}, 4018, 31};
const OddsKind o5k = {"O5", 12293, "ODDSTRIO", "BODDSTRIO", conv_o5_record, conv_o5_bodds_record,
                      3, false, 40, 816, 15, {{6, 6}}, 12280, 149};
const OddsKind o6k = {"O6", 83285, "ODDSTRIF", "BODDSTRIF", conv_o6_record, conv_o6_bodds_record,
                      3, true, 40, 4896, 17, {{6, 7}}, 83272, 319};
const OddsKind* const odds_kinds[] = {&o3k, &o4k, &o5k, &o6k};

// Every combination over 18 horses in the provider's order (1-2, 1-3 ... or 1-2-3, 1-2-4 ...).
std::vector<std::vector<int>> provider_order(const OddsKind& k)
{
    std::vector<std::vector<int>> out;
    for (int a = 1; a <= 18; ++a)
        for (int b = 1; b <= 18; ++b) {
            if (b == a || (!k.ordered && b < a))
                continue;
            if (k.horses == 2) {
                out.push_back({a, b});
                continue;
            }
            for (int c = 1; c <= 18; ++c)
                if (c != a && c != b && (k.ordered || c > b))
                    out.push_back({a, b, c});
        }
    return out;
}

std::string combo_text(const std::vector<int>& horses)
{
    std::string t;
    for (int x : horses)
        t += z2(x);
    return t;
}

// The odds of a combination: a digit naming the column family, then the horses two digits each,
// cut to the sub-field's width (the trio's 6 digits are its horses alone).
std::string odds_text(int family, const std::vector<int>& horses, int w)
{
    std::string h = combo_text(horses);
    return std::string((size_t)(w - (int)h.size()), (char)('1' + family)) + h;
}

bool in_race(const Race& race, const std::vector<int>& horses)
{
    return std::all_of(horses.begin(), horses.end(), [&](int x) { return x <= race.n; });
}

bool scratched(const Race& race, const std::vector<int>& horses)
{
    return std::find(horses.begin(), horses.end(), race.scratched) != horses.end();
}

// A record of a race at its full length: combinations of horses outside the race are blank and
// carry junk odds that no column may take.
std::string odds_record(const OddsKind& k, const Race& race, char datf = '2', const std::string& date = D,
                        const std::string& rls = "03101230")
{
    Fields f = race_header();
    f.insert(f.end(), {{27, rls}, {35, z2(race.n)}, {37, z2(race.n - (race.scratched ? 1 : 0))}, {39, "7"},
                       {k.total, "12345678901"}});
    auto all = provider_order(k);
    for (size_t e = 0; e < all.size(); ++e) {
        int base = k.group + (int)e * k.stride;
        bool in = in_race(race, all[e]);
        if (in)
            f.emplace_back(base, combo_text(all[e]));
        for (size_t fam = 0; fam < k.odds.size(); ++fam) {
            auto [o, w] = k.odds[fam];
            std::string v = !in                     ? std::string((size_t)w, '9')
                            : scratched(race, all[e]) ? blanks(w)
                                                      : odds_text((int)fam, all[e], w);
            f.emplace_back(base + o, v);
        }
    }
    return build_record(k.id, k.len, datf, date, f);
}

// The column of each leading horse or horse pair, by the value numbers of the layout.
struct Lead {
    std::vector<int> horses;
    int col;
};

std::vector<Lead> leads(const OddsKind& k)
{
    std::vector<Lead> out;
    if (k.horses == 2) {
        int last = k.ordered ? 18 : 17;
        for (int h = 1; h <= last; ++h)
            out.push_back({{h}, 9 + h});
    } else if (!k.ordered) {
        for (int a = 1; a <= 16; ++a)
            for (int b = a + 1; b <= 17; ++b) {
                int col = 9 + (b - a);
                for (int i = 1; i < a; ++i)
                    col += 17 - i;
                out.push_back({{a, b}, col});
            }
    } else {
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                if (b != a)
                    out.push_back({{a, b}, 9 + 17 * (a - 1) + (b < a ? b : b - 1)});
    }
    return out;
}

// What the column of a lead holds: the odds of lead-c for every last horse c in ascending order.
std::string lead_text(const OddsKind& k, const Race& race, const std::vector<int>& lead, int family)
{
    int w = k.odds[(size_t)family].second;
    std::string t;
    for (int c = 1; c <= 18; ++c) {
        if (std::find(lead.begin(), lead.end(), c) != lead.end() || (!k.ordered && c < lead.back()))
            continue;
        std::vector<int> h = lead;
        h.push_back(c);
        if (in_race(race, h))
            t += scratched(race, h) ? blanks(w) : odds_text(family, h, w);
    }
    return as_col(t);
}

// The whole row the record of a race must give.
Row odds_row(const OddsKind& k, const Race& race, char datf = '2', const std::string& date = D,
             const std::string& rls = "03101230")
{
    Row r((size_t)k.values, "<unset>");
    Row head = {"20240310", "06", "11", "01", "05", rls, z2(race.n), z2(race.n - (race.scratched ? 1 : 0)), "7"};
    std::copy(head.begin(), head.end(), r.begin());
    auto ls = leads(k);
    for (size_t fam = 0; fam < k.odds.size(); ++fam)
        for (const Lead& l : ls)
            r[(size_t)(l.col + (int)fam * (int)ls.size()) - 1] = lead_text(k, race, l.horses, (int)fam);
    r[(size_t)k.values - 4] = "12345678901";
    r[(size_t)k.values - 3] = std::string(1, datf);
    r[(size_t)k.values - 2] = date;
    r[(size_t)k.values - 1] = "NULL";
    return r;
}

class OddsFixture : public DmFixture {
protected:
    // The one row of a key; a failure and placeholders for every column when there is not exactly one.
    Row row_of(const std::string& table, const std::string& where = where_race)
    {
        auto r = rows("SELECT * FROM " + table + where);
        if (r.size() == 1)
            return r[0];
        ADD_FAILURE() << table << where << " holds " << r.size() << " rows";
        return Row(column_names(table).size(), "<no row>");
    }
    int count(const std::string& table, const std::string& where = where_race)
    {
        return std::stoi(one("SELECT COUNT(*) FROM " + table + where));
    }
    // Declared character lengths of a table's columns, in order.
    std::vector<int> widths(const std::string& table)
    {
        std::vector<int> w;
        for (auto& r : rows("SELECT f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS rf"
                            " JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
                            " WHERE rf.RDB$RELATION_NAME = '" + table + "' ORDER BY rf.RDB$FIELD_POSITION"))
            w.push_back(r[0] == "NULL" ? 0 : std::stoi(r[0]));
        return w;
    }
    std::vector<std::string> column_names(const std::string& table)
    {
        std::vector<std::string> n;
        for (auto& r : rows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '"
                            + table + "' ORDER BY RDB$FIELD_POSITION"))
            n.push_back(r[0]);
        return n;
    }
    std::vector<std::string> primary_key(const std::string& table)
    {
        std::vector<std::string> k;
        for (auto& r : rows("SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c"
                            " JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME"
                            " WHERE c.RDB$RELATION_NAME = '" + table + "' AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"
                            " ORDER BY s.RDB$FIELD_POSITION"))
            k.push_back(r[0]);
        return k;
    }
};

// The value numbers the layout gives for single pairs, and the numbering as a whole: every packed
// column exactly once, right after the sale flag.
TEST(OddsColumns, PairColumnsHaveTheLayoutsValueNumbers)
{
    auto col_of = [](const OddsKind& k, std::vector<int> lead) {
        for (const Lead& l : leads(k))
            if (l.horses == lead)
                return l.col;
        return -1;
    };
    EXPECT_EQ(col_of(o6k, {1, 2}), 10);
    EXPECT_EQ(col_of(o6k, {1, 18}), 26);
    EXPECT_EQ(col_of(o6k, {2, 1}), 27);
    EXPECT_EQ(col_of(o6k, {18, 17}), 315);
    EXPECT_EQ(col_of(o5k, {1, 2}), 10);
    EXPECT_EQ(col_of(o5k, {1, 17}), 25);
    EXPECT_EQ(col_of(o5k, {2, 3}), 26);
    EXPECT_EQ(col_of(o5k, {16, 17}), 145);
    for (const OddsKind* k : odds_kinds) {
        SCOPED_TRACE(k->id);
        std::set<int> cols;
        for (const Lead& l : leads(*k))
            cols.insert(l.col);
        int n = (int)leads(*k).size();
        EXPECT_EQ((int)cols.size(), n);
        EXPECT_EQ(*cols.begin(), 10);
        EXPECT_EQ(*cols.rbegin(), 9 + n);
        EXPECT_EQ(9 + n * (int)k->odds.size() + 1 + 3, k->values);
        EXPECT_EQ((int)provider_order(*k).size(), k->count);
        EXPECT_EQ(k->group + k->count * k->stride, k->total);
        EXPECT_EQ(k->total + 11 + 2, k->len);
    }
}

class OddsRace : public OddsFixture, public ::testing::WithParamInterface<Race> {};

// A full-length record of each kind lands value by value, into the latest and the before-post-time
// table alike; a race with fewer runners leaves its missing combinations out.
TEST_P(OddsRace, EveryValueLandsInItsColumn)
{
    Race race = GetParam();
    for (const OddsKind* k : odds_kinds) {
        SCOPED_TRACE(k->id);
        std::string rec = odds_record(*k, race);
        ASSERT_EQ((int)rec.size(), k->len);
        boxes.clear();
        EXPECT_EQ(k->conv(rec), conv_ok);
        EXPECT_EQ(k->bodds(rec), conv_ok);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
        Row want = odds_row(*k, race);
        for (const char* t : {k->latest, k->before}) {
            Row got = row_of(t);
            ASSERT_EQ(got.size(), want.size()) << t;
            for (size_t c = 0; c < want.size(); ++c)
                EXPECT_EQ(got[c], want[c]) << t << " col " << c + 1;
        }
    }
}

// The columns the layout singles out, spelled out literally.
TEST_P(OddsRace, NamedColumnsHoldTheirCombinations)
{
    Race race = GetParam();
    auto joined = [&](int family, int w, std::vector<int> lead, std::vector<int> lasts) {
        std::string t;
        for (int c : lasts) {
            std::vector<int> h = lead;
            h.push_back(c);
            if (in_race(race, h))
                t += scratched(race, h) ? blanks(w) : odds_text(family, h, w);
        }
        return as_col(t);
    };
    auto range = [](int from, int to, std::vector<int> skip = {}) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i)
            if (std::find(skip.begin(), skip.end(), i) == skip.end())
                v.push_back(i);
        return v;
    };

    ASSERT_EQ(conv_o3_record(odds_record(o3k, race)), conv_ok);
    Row r = row_of("ODDSWIDE");
    // lowest odds of every first horse come before the highest odds of any
    EXPECT_EQ(r[9], joined(0, 5, {1}, range(2, 18)));
    EXPECT_EQ(r[25], joined(0, 5, {17}, {18}));
    EXPECT_EQ(r[26], joined(1, 5, {1}, range(2, 18)));
    EXPECT_EQ(r[42], joined(1, 5, {17}, {18}));
    if (race.n >= 2) {
        EXPECT_EQ(r[9].substr(0, 5), "10102");
        EXPECT_EQ(r[26].substr(0, 5), "20102");
    }

    ASSERT_EQ(conv_o4_record(odds_record(o4k, race)), conv_ok);
    r = row_of("ODDSUTAN");
    EXPECT_EQ(r[9], joined(0, 6, {1}, range(2, 18)));
    EXPECT_EQ(r[26], joined(0, 6, {18}, range(1, 17)));

    ASSERT_EQ(conv_o5_record(odds_record(o5k, race)), conv_ok);
    r = row_of("ODDSTRIO");
    EXPECT_EQ(r[9], joined(0, 6, {1, 2}, range(3, 18)));
    EXPECT_EQ(r[24], joined(0, 6, {1, 17}, {18}));
    EXPECT_EQ(r[25], joined(0, 6, {2, 3}, range(4, 18)));
    EXPECT_EQ(r[144], joined(0, 6, {16, 17}, {18}));

    ASSERT_EQ(conv_o6_record(odds_record(o6k, race)), conv_ok);
    r = row_of("ODDSTRIF");
    EXPECT_EQ(r[9], joined(0, 7, {1, 2}, range(3, 18)));
    EXPECT_EQ(r[25], joined(0, 7, {1, 18}, range(2, 17)));
    EXPECT_EQ(r[26], joined(0, 7, {2, 1}, range(3, 18)));
    EXPECT_EQ(r[314], joined(0, 7, {18, 17}, range(1, 16)));
    if (race.n == 18) {
        EXPECT_EQ(r[9].substr(0, 14), "1010203" "1010204");
        EXPECT_EQ(r[314].substr(105), "1181716");
    }
    if (race.scratched) { // the scratched horse keeps its place: 1-2-3, 1-2-4, then its blanks
        ASSERT_GT(race.scratched, 4);
        EXPECT_EQ(r[9].substr(7 * (race.scratched - 3), 7), blanks(7));
    }
}

INSTANTIATE_TEST_SUITE_P(OddsRaces, OddsRace, ::testing::Values(Race{18, 0}, Race{11, 5}, Race{4, 0}),
                         [](const auto& info) { return "runners" + std::to_string(info.param.n); });

// The longest text of each packed column (a full race) is what the schema declares, and the row of an
// 18-runner trifecta fills all 306 pair columns through an INSERT of about 35 KB.
TEST_F(OddsFixture, FullRaceFillsEveryPackedColumnToItsWidth)
{
    for (const OddsKind* k : odds_kinds) {
        SCOPED_TRACE(k->id);
        std::string rec = odds_record(*k, {18, 0});
        ASSERT_EQ(k->conv(rec), conv_ok);
        ASSERT_EQ(k->bodds(rec), conv_ok);
        for (const char* t : {k->latest, k->before}) {
            Row r = row_of(t);
            ASSERT_EQ((int)r.size(), k->values);
            std::vector<int> w = widths(t);
            int packed = (int)leads(*k).size() * (int)k->odds.size();
            for (int c = 10; c < 10 + packed; ++c) {
                EXPECT_EQ((int)r[(size_t)c - 1].size(), w[(size_t)c - 1]) << t << " col " << c;
                EXPECT_NE(r[(size_t)c - 1], "NULL") << t << " col " << c;
            }
        }
    }
    std::string sql = conv_insert_sql(*conv_spec("ODDSTRIF"), Rec(odds_record(o6k, {18, 0}), o6k.len));
    EXPECT_GT(sql.size(), 35000u);
    EXPECT_LT(sql.size(), 65535u);
    Row r = row_of("BODDSTRIF", where_race + " AND RLSDTTM='03101230'");
    for (int c = 10; c <= 315; ++c)
        ASSERT_EQ(r[(size_t)c - 1].size(), 112u) << "col " << c;
}

// Entries whose combination leads no column (first horse 18 of a wide, a pair ending in 18 of a trio,
// blank or malformed combinations) are stored nowhere and leave no gap.
struct Sparse {
    const OddsKind* k;
    std::vector<std::pair<std::string, std::vector<std::string>>> entries; // combination, odds per family
    std::map<int, std::string> cols;                                      // packed columns that are not NULL
};

const Sparse sparse_cases[] = {
    {&o3k,
     {{"0102", {"00011", "00021"}},
      {"0103", {"     ", "00022"}},
      {"0104", {"00013", "00023"}},
      {"1718", {"00014", "00024"}},
      {"1801", {"77777", "77777"}},
      {" 102", {"77777", "77777"}},
      {"    ", {"77777", "77777"}}},
     {{10, "00011     00013"}, {27, "000210002200023"}, {26, "00014"}, {43, "00024"}}},
    {&o4k,
     {{"0102", {"000011"}}, {"0201", {"000012"}}, {"1801", {"000013"}}, {"1817", {"000014"}},
      {"1901", {"777777"}}, {"1 02", {"777777"}}, {"    ", {"777777"}}},
     {{10, "000011"}, {11, "000012"}, {27, "000013000014"}}},
    {&o5k,
     {{"010203", {"000011"}}, {"011718", {"000012"}}, {"020304", {"000013"}}, {"161718", {"000014"}},
      {"011802", {"777777"}}, {"181716", {"777777"}}, {"      ", {"777777"}},
      {"0102 3", {"000015"}}}, // only the leading pair is looked at
     {{10, "000011000015"}, {25, "000012"}, {26, "000013"}, {145, "000014"}}},
    {&o6k,
     {{"010203", {"0000011"}}, {"011802", {"0000012"}}, {"020103", {"0000013"}}, {"180117", {"0000014"}},
      {"181716", {"0000015"}}, {"190102", {"7777777"}}, {" 10203", {"7777777"}}, {"      ", {"7777777"}}},
     {{10, "0000011"}, {26, "0000012"}, {27, "0000013"}, {299, "0000014"}, {315, "0000015"}}},
};

TEST_F(OddsFixture, EntriesWithoutAColumnAreDropped)
{
    for (const Sparse& s : sparse_cases) {
        const OddsKind& k = *s.k;
        SCOPED_TRACE(k.id);
        Fields f = race_header();
        f.emplace_back(27, "03101230");
        for (size_t j = 0; j < s.entries.size(); ++j) {
            int base = k.group + (int)j * k.stride;
            f.emplace_back(base, s.entries[j].first);
            for (size_t fam = 0; fam < k.odds.size(); ++fam)
                f.emplace_back(base + k.odds[fam].first, s.entries[j].second[fam]);
        }
        ASSERT_EQ(k.conv(build_record(k.id, k.len, '2', D, f)), conv_ok);
        Row r = row_of(k.latest);
        ASSERT_EQ((int)r.size(), k.values);
        for (int c = 10; c <= k.values - 4; ++c) {
            auto it = s.cols.find(c);
            EXPECT_EQ(r[(size_t)c - 1], it == s.cols.end() ? "NULL" : it->second) << "col " << c;
        }
        for (const std::string& v : r)
            EXPECT_EQ(v.find("77777"), std::string::npos) << v;
    }
}

// Latest odds keep one row per race (the record handled last); before post time keeps one per
// announcement, and a withdrawal there removes only its own announcement.
TEST_F(OddsFixture, BeforePostTimeRowsAreKeptPerAnnouncement)
{
    const Race race{18, 0};
    for (const OddsKind* k : odds_kinds) {
        SCOPED_TRACE(k->id);
        const std::string rls = where_race + " AND KAI='01' AND NITIME='05' AND RLSDTTM=";
        EXPECT_EQ(conv_where(*conv_spec(k->latest), Rec(odds_record(*k, race), k->len)), where_race);
        EXPECT_EQ(conv_where(*conv_spec(k->before), Rec(odds_record(*k, race), k->len)), rls + "'03101230'");

        for (const char* t : {"03101200", "03101230"}) {
            EXPECT_EQ(k->conv(odds_record(*k, race, '2', D, t)), conv_ok);
            EXPECT_EQ(k->bodds(odds_record(*k, race, '2', D, t)), conv_ok);
        }
        EXPECT_EQ(count(k->latest), 1);
        EXPECT_EQ(row_of(k->latest)[5], "03101230");
        EXPECT_EQ(count(k->before), 2);
        EXPECT_EQ(row_of(k->before, rls + "'03101200'"), odds_row(*k, race, '2', D, "03101200"));

        // kind 0 withdraws its own announcement whatever the dates say
        EXPECT_EQ(k->bodds(odds_record(*k, race, '0', "20000101", "03101200")), conv_ok);
        EXPECT_EQ(count(k->before), 1);
        EXPECT_EQ(count(k->before, rls + "'03101230'"), 1);
        EXPECT_EQ(count(k->latest), 1);
        EXPECT_EQ(k->bodds(odds_record(*k, race, '0', D, "03101200")), conv_ok); // nothing left to withdraw
        EXPECT_EQ(count(k->before), 1);

        // an older record is skipped at a stored announcement, stored at a new one
        EXPECT_EQ(k->bodds(odds_record(*k, race, '2', "20240229", "03101230")), conv_skip);
        EXPECT_EQ(k->bodds(odds_record(*k, race, '2', "20240229", "03101215")), conv_ok);
        EXPECT_EQ(count(k->before), 2);
        EXPECT_EQ(k->conv(odds_record(*k, race, '2', "20240229", "03101215")), conv_skip);
        EXPECT_EQ(row_of(k->latest)[5], "03101230");

        // the latest row goes by the race alone; the before-post-time rows stay
        EXPECT_EQ(k->conv(odds_record(*k, race, '0', "20000101", "03101215")), conv_ok);
        EXPECT_EQ(count(k->latest), 0);
        EXPECT_EQ(count(k->before), 2);
    }
}

// The tables agree with the layouts: column counts, key columns, declared widths.
TEST_F(OddsFixture, TablesMatchTheLayouts)
{
    for (const OddsKind* k : odds_kinds) {
        for (const char* t : {k->latest, k->before}) {
            SCOPED_TRACE(t);
            const ConvSpec* s = conv_spec(t);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->len, k->len);
            std::vector<int> w = widths(t);
            ASSERT_EQ((int)w.size(), k->values);
            EXPECT_EQ(conv_values(*s, Rec(std::string(), s->len)).size(), w.size());
            std::vector<int> head = {8, 2, 2, 2, 2, 8, 2, 2, 1};
            EXPECT_EQ(std::vector<int>(w.begin(), w.begin() + 9), head);
            EXPECT_EQ(w[(size_t)k->values - 4], 11);
            EXPECT_EQ(w[(size_t)k->values - 3], 1);
            EXPECT_EQ(w[(size_t)k->values - 2], 8);
            auto n = column_names(t);
            EXPECT_EQ(Row(n.begin(), n.begin() + 6), (Row{"OPDT", "RCOURSECD", "RNO", "KAI", "NITIME", "RLSDTTM"}));
            EXPECT_EQ(Row(n.end() - 3, n.end()), (Row{"DATF", "DATMKDT", "RFU"}));
            Row key = {"OPDT", "RCOURSECD", "RNO"};
            if (std::string(t) == k->before)
                key.insert(key.end(), {"KAI", "NITIME", "RLSDTTM"});
            EXPECT_EQ(primary_key(t), key);
        }
    }
}

// =================================================================================================
// Training and race-day announcements
// =================================================================================================

struct Piece {
    int off, len;
};

struct EventKind {
    std::string id;
    int len;
    std::string table;
    int (*conv)(std::string_view);
    std::vector<Piece> cols;    // column n at index n-1, up to the tail
    std::vector<Piece> unstored; // record bytes from 11 on that no column takes
    std::vector<std::string> key;
    std::map<int, std::string> names; // columns the program's statements name
    std::map<int, std::string> texts; // columns filled with these texts (UTF-8, exact CP932 width)
    int cut;                          // a length that cuts the record after its key
};

std::vector<Piece> wh_cols()
{
    std::vector<Piece> c = {{11, 8}, {19, 2}, {25, 2}, {27, 8}, {21, 2}, {23, 2}};
    for (int i = 0; i < 18; ++i)
        c.push_back({37 + 45 * i, 43});
    return c;
}

std::vector<Piece> wh_numbers()
{
    std::vector<Piece> c;
    for (int i = 0; i < 18; ++i)
        c.push_back({35 + 45 * i, 2});
    return c;
}

// Horse-weight entries of 43 bytes: a name (some padded with full-width blanks), weight, sign, change.
std::map<int, std::string> wh_texts()
{
    std::string fw;
    for (int i = 0; i < 15; ++i)
        fw += "\u3000";
    std::map<int, std::string> t;
    for (int i = 0; i < 18; ++i)
        t[7 + i] = i % 3 == 1 ? "アイウ" + fw + "480+  4" : wide(36, i) + "4" + z2(i + 10) + (i % 2 ? "-" : "+") + "0" + z2(i);
    return t;
}

const std::vector<EventKind>& event_kinds()
{
    static const std::vector<EventKind> k = {
        {"HC", 60, "TRNG", conv_hc_record,
         {{11, 1}, {12, 8}, {20, 4}, {24, 10}, {34, 4}, {38, 3}, {41, 4}, {45, 3}, {48, 4}, {52, 3}, {55, 3}},
         {},
         {"TRNGCNTF", "TRNGDT", "TRNGTM", "BLDNO"},
         {{1, "TRNGCNTF"}, {2, "TRNGDT"}, {3, "TRNGTM"}, {4, "BLDNO"}},
         {},
         50},
        {"WH", 847, "WGHT", conv_wh_record, wh_cols(), wh_numbers(), {"OPDT", "RCOURSECD", "RNO"},
         {{1, "OPDT"}, {2, "RCOURSECD"}, {3, "RNO"}}, wh_texts(), 300},
        {"WE", 42, "WEATHER", conv_we_record,
         {{11, 8}, {19, 2}, {25, 8}, {33, 1}, {21, 2}, {23, 2}, {34, 1}, {35, 1}, {36, 1}, {37, 1}, {38, 1}, {39, 1}},
         {},
         {"OPDT", "RCOURSECD", "RLSDTTM", "CHNGKINDF"},
         {{1, "OPDT"}, {2, "RCOURSECD"}, {3, "RLSDTTM"}, {4, "CHNGKINDF"}},
         {},
         36},
        {"AV", 78, "WITHDRAW", conv_av_record,
         {{11, 8}, {19, 2}, {25, 2}, {35, 2}, {27, 8}, {21, 2}, {23, 2}, {37, 36}, {73, 3}},
         {},
         {"OPDT", "RCOURSECD", "RNO", "UMANO"},
         {{1, "OPDT"}, {2, "RCOURSECD"}, {3, "RNO"}, {4, "UMANO"}},
         {{8, "O'" + wide(34, 2)}},
         49},
        {"JC", 161, "JKYCHNG", conv_jc_record,
         {{11, 8}, {19, 2}, {25, 2}, {35, 2}, {27, 8}, {21, 2}, {23, 2}, {37, 36}, {73, 3}, {76, 5}, {81, 34},
          {115, 1}, {116, 3}, {119, 5}, {124, 34}, {158, 1}},
         {},
         {"OPDT", "RCOURSECD", "RNO", "UMANO"},
         {{1, "OPDT"}, {2, "RCOURSECD"}, {3, "RNO"}, {4, "UMANO"}},
         {{8, wide(36, 1)}, {11, wide(34, 5)}, {15, wide(34, 9)}},
         100},
        {"TC", 45, "POSTTMCHNG", conv_tc_record,
         {{11, 8}, {19, 2}, {25, 2}, {27, 8}, {21, 2}, {23, 2}, {35, 4}, {39, 4}},
         {},
         {"OPDT", "RCOURSECD", "RNO"},
         {{1, "OPDT"}, {2, "RCOURSECD"}, {3, "RNO"}},
         {},
         41},
        {"CC", 50, "COURSECHNG", conv_cc_record,
         {{11, 8}, {19, 2}, {25, 2}, {27, 8}, {21, 2}, {23, 2}, {35, 4}, {39, 2}, {41, 4}, {45, 2}, {47, 1}},
         {},
         {"OPDT", "RCOURSECD", "RNO"},
         {{1, "OPDT"}, {2, "RCOURSECD"}, {3, "RNO"}},
         {},
         44},
    };
    return k;
}

const EventKind& event_kind(const std::string& id)
{
    for (const EventKind& k : event_kinds())
        if (k.id == id)
            return k;
    throw std::logic_error("no kind " + id);
}

int event_values(const EventKind& k)
{
    return (int)k.cols.size() + 3;
}

// A full-length record with a distinct value in every field, '#' in the bytes no column takes.
std::string event_record(const EventKind& k, char datf = '1', const std::string& date = D)
{
    std::string r = build_record(k.id, k.len, datf, date, {});
    std::fill(r.begin() + 11, r.end() - 2, '#');
    Distinct d;
    for (size_t c = 0; c < k.cols.size(); ++c) {
        Piece p = k.cols[c];
        auto t = k.texts.find((int)c + 1);
        std::string b = t != k.texts.end() ? utf8_to_cp932(t->second) : d.next(p.len);
        EXPECT_EQ((int)b.size(), p.len) << k.id << " column " << c + 1;
        r.replace((size_t)p.off, b.size(), b);
    }
    return r;
}

// The row a record (of any length) must give: each column's bytes that the record has, up to a NUL,
// decoded and right-trimmed; then the tail.
Row event_row(const EventKind& k, const std::string& rec)
{
    Row out;
    for (Piece p : k.cols) {
        std::string b = p.off < (int)rec.size() ? rec.substr((size_t)p.off, (size_t)p.len) : std::string();
        out.push_back(as_col(cp932_to_utf8(b.substr(0, b.find('\0')))));
    }
    out.push_back(rec.substr(2, 1));
    out.push_back(rec.substr(3, 8));
    out.push_back("NULL");
    return out;
}

using EventFixture = OddsFixture;

// The map covers each record once and agrees with the converter and the table on count, widths,
// named columns and key.
TEST_F(EventFixture, EventLayoutsMatchTheTables)
{
    for (const EventKind& k : event_kinds()) {
        SCOPED_TRACE(k.id);
        std::vector<int> used((size_t)k.len, 0);
        for (const auto& set : {k.cols, k.unstored})
            for (Piece p : set)
                for (int i = p.off; i < p.off + p.len; ++i)
                    used[(size_t)i]++;
        for (int i = 11; i < k.len - 2; ++i)
            ASSERT_EQ(used[(size_t)i], 1) << "record byte " << i;

        const ConvSpec* s = conv_spec(k.table.c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->len, k.len);
        std::vector<int> w = widths(k.table);
        ASSERT_EQ((int)w.size(), event_values(k));
        EXPECT_EQ(conv_values(*s, Rec(event_record(k), k.len)).size(), w.size());
        for (size_t c = 0; c < k.cols.size(); ++c)
            EXPECT_EQ(w[c], k.cols[c].len) << "width of column " << c + 1;
        EXPECT_EQ(w[k.cols.size()], 1);
        EXPECT_EQ(w[k.cols.size() + 1], 8);
        auto names = column_names(k.table);
        for (auto& [no, name] : k.names)
            EXPECT_EQ(names[(size_t)no - 1], name) << "column " << no;
        EXPECT_EQ(Row(names.end() - 3, names.end()), (Row{"DATF", "DATMKDT", "RFU"}));
        EXPECT_EQ(primary_key(k.table), k.key);
    }
}

// Every field of a full record lands in its column; a record cut after its key keeps what it has.
TEST_F(EventFixture, EveryFieldOfAnEventRecordLandsInItsColumn)
{
    for (const EventKind& k : event_kinds()) {
        std::string full = event_record(k);
        for (const std::string& rec : {full, full.substr(0, (size_t)k.cut)}) {
            SCOPED_TRACE(k.id + " of " + std::to_string(rec.size()) + " bytes");
            sql("DELETE FROM " + k.table);
            boxes.clear();
            EXPECT_EQ(k.conv(rec), conv_ok);
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
            auto got = rows("SELECT * FROM " + k.table);
            ASSERT_EQ(got.size(), 1u);
            Row want = event_row(k, rec);
            ASSERT_EQ(got[0].size(), want.size());
            for (size_t c = 0; c < want.size(); ++c)
                EXPECT_EQ(got[0][c], want[c]) << "column " << c + 1;
        }
    }
}

// The horse-weight entries: no horse number, name, weight, sign and change as one text.
TEST_F(EventFixture, HorseWeightEntriesAreStoredWhole)
{
    std::string fw;
    for (int i = 0; i < 15; ++i)
        fw += "\u3000";
    Fields f = race_header();
    f.insert(f.end(), {{27, "04071005"}, {35, "01"}, {37, "アイウ" + fw}, {73, "480"}, {76, "+"}, {77, "  4"},
                       {80, "05"}, {82, "エオ" + fw + "\u3000"}, {800, "18"}, {802, "カ"}});
    ASSERT_EQ(conv_wh_record(build_record("WH", 847, '1', D, f)), conv_ok);
    Row r = row_of("WGHT");
    ASSERT_EQ(r.size(), 27u);
    Row want = {"20240310", "06", "11", "04071005", "01", "05", "アイウ" + fw + "480+  4", "エオ"};
    for (int c = 9; c <= 23; ++c)
        want.push_back("NULL");
    want.insert(want.end(), {"カ", "1", D, "NULL"});
    EXPECT_EQ(r, want);
}

// Keys: what makes a second row and what replaces the first; the replace rule and withdrawals.
struct KeyCase {
    std::string id;
    Fields base;                   // on top of the race header (or HC's training key)
    std::vector<Fields> new_row;   // each a key change: a further row
    std::vector<Fields> same_row;  // each a change outside the key: the row is replaced
    std::string where;             // the key text of base
};

const KeyCase key_cases[] = {
    {"HC",
     {{11, "1"}, {12, "20240403"}, {20, "0615"}, {24, "2020105678"}, {34, "0512"}},
     {{{20, "0616"}}, {{11, "0"}}, {{12, "20240404"}}, {{24, "2020105679"}}},
     {{{34, "0499"}}},
     " WHERE TRNGCNTF='1' AND TRNGDT='20240403' AND TRNGTM='0615' AND BLDNO='2020105678'"},
    {"WH", {{27, "03101000"}}, {{{25, "12"}}}, {{{27, "03101030"}}, {{21, "02"}}}, where_race},
    {"WE",
     {{25, "03100930"}, {33, "1"}, {34, "1"}},
     {{{25, "03101030"}}, {{33, "2"}}},
     {{{21, "02"}, {23, "06"}}, {{34, "2"}}},
     " WHERE OPDT='20240310' AND RCOURSECD='06' AND RLSDTTM='03100930' AND CHNGKINDF='1'"},
    {"AV", {{27, "03101000"}, {35, "07"}}, {{{35, "08"}}, {{25, "12"}}}, {{{27, "03101030"}}},
     where_race + " AND UMANO='07'"},
    {"JC", {{27, "03101000"}, {35, "07"}}, {{{35, "08"}}, {{25, "12"}}}, {{{27, "03101030"}}},
     where_race + " AND UMANO='07'"},
    {"TC", {{27, "03101000"}, {35, "1540"}}, {{{25, "12"}}}, {{{27, "03100900"}}, {{35, "1550"}}}, where_race},
    {"CC", {{27, "03101000"}, {35, "2000"}}, {{{25, "12"}}}, {{{27, "03100900"}}}, where_race},
};

TEST_F(EventFixture, KeysDecideBetweenANewRowAndAReplacement)
{
    for (const KeyCase& kc : key_cases) {
        const EventKind& k = event_kind(kc.id);
        SCOPED_TRACE(k.id);
        Fields hdr = k.id == "HC" ? Fields{} : race_header();
        if (k.id == "WE")
            hdr.pop_back(); // no race number: offset 25 starts the announcement time
        auto make = [&](const Fields& change, char datf = '1', const std::string& date = D) {
            Fields f = hdr;
            f.insert(f.end(), kc.base.begin(), kc.base.end());
            f.insert(f.end(), change.begin(), change.end());
            return build_record(k.id, k.len, datf, date, f);
        };
        std::string base = make({});
        EXPECT_EQ(conv_where(*conv_spec(k.table.c_str()), Rec(base, k.len)), kc.where);
        std::string all = "SELECT * FROM " + k.table;
        std::string mine = all + kc.where;

        ASSERT_EQ(k.conv(base), conv_ok);
        EXPECT_EQ(k.conv(base), conv_ok); // the same record again: still one row
        EXPECT_EQ(rows(all), (std::vector<Row>{event_row(k, base)}));
        for (const Fields& change : kc.same_row) {
            std::string rec = make(change);
            EXPECT_EQ(k.conv(rec), conv_ok);
            EXPECT_EQ(rows(all), (std::vector<Row>{event_row(k, rec)}));
        }
        Row stored = rows(mine).at(0);
        EXPECT_EQ(k.conv(make(kc.same_row[0], '2', "20240229")), conv_skip);
        EXPECT_EQ(rows(mine), (std::vector<Row>{stored}));

        size_t n = 1;
        for (const Fields& change : kc.new_row) {
            EXPECT_EQ(k.conv(make(change)), conv_ok);
            EXPECT_EQ(rows(all).size(), ++n);
        }
        // kind 0 withdraws the row of its key whatever the dates; the others stay
        EXPECT_EQ(k.conv(make({}, '0', "20000101")), conv_ok);
        EXPECT_TRUE(rows(mine).empty());
        EXPECT_EQ(rows(all).size(), n - 1);
        EXPECT_EQ(k.conv(make({}, '0', "20000101")), conv_ok);
        EXPECT_EQ(rows(all).size(), n - 1);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    }
}

TEST_F(EventFixture, EventValueCountsEqualTheTablesColumnCounts)
{
    for (const char* t : {"TRNG", "WGHT", "WEATHER", "WITHDRAW", "JKYCHNG", "POSTTMCHNG", "COURSECHNG", "ODDSWIDE",
                          "BODDSWIDE", "ODDSUTAN", "BODDSUTAN", "ODDSTRIO", "BODDSTRIO", "ODDSTRIF", "BODDSTRIF"}) {
        const ConvSpec* s = conv_spec(t);
        ASSERT_NE(s, nullptr) << t;
        std::string cols
            = one(std::string("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='") + t + "'");
        EXPECT_EQ(std::to_string(conv_values(*s, Rec(std::string(), s->len)).size()), cols) << t;
    }
}

} // namespace
