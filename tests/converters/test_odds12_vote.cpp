// Win/place/bracket/quinella odds (O1, O2) and vote counts (H1, H6) on the real engine. The packed
// columns are checked against texts computed here from the race's combination list by horse numbers,
// never from the converters' own groups or tables.
#include "common/sqlexec.h"
#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/pack.h"
#include "support/convtexts.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::pair<int, std::string>>;
using Row = std::vector<std::string>;

const std::string D = "20240310";
const std::string where_race = " WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='11'";

// A distinct digit text of width w: the seed digit, then the index.
std::string val(int w, int seed, int idx)
{
    std::string d = std::to_string(idx);
    return std::to_string(seed % 10) + std::string((size_t)(w - 1 - (int)d.size()), '0') + d;
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Stored text as the fixture reads it: "NULL" for nothing.
std::string as_col(const std::string& joined)
{
    std::string t = rtrim(joined);
    return t.empty() ? "NULL" : t;
}

// One race: n runners, one of them possibly scratched (its combinations carry no value).
struct Race {
    int n;
    int scratched = 0;
};

// Bracket sizes as the provider assigns horses: the remainder goes to the last brackets.
int bracket_size(int n, int b)
{
    if (n <= 8)
        return b <= n ? 1 : 0;
    return n / 8 + (b > 8 - n % 8 ? 1 : 0);
}

// An entry of a combination group in provider order: its horses (none for an entry beyond the race's
// combinations) and the sub-field value the record holds there.
struct Combo {
    std::vector<int> horses;
    std::string value;
};

// Every combination over 18 horses in provider order (pairs a<b, ordered pairs, triples a<b<c,
// ordered triples); those beyond the race are unused entries holding junk values that no column
// may take.
enum class Kind { pairs, ordered_pairs, triples, ordered_triples };

std::vector<Combo> combos(const Race& race, Kind kind, int w, int seed)
{
    std::vector<std::vector<int>> all;
    for (int a = 1; a <= 18; ++a)
        for (int b = 1; b <= 18; ++b) {
            if (b == a || ((kind == Kind::pairs || kind == Kind::triples) && b < a))
                continue;
            if (kind == Kind::pairs || kind == Kind::ordered_pairs) {
                all.push_back({a, b});
                continue;
            }
            for (int c = 1; c <= 18; ++c) {
                if (c == a || c == b || (kind == Kind::triples && c < b))
                    continue;
                all.push_back({a, b, c});
            }
        }
    std::vector<Combo> out;
    int idx = 0;
    for (const auto& h : all) {
        bool in_race = true, scratched = false;
        for (int x : h) {
            in_race = in_race && x <= race.n;
            scratched = scratched || x == race.scratched;
        }
        if (!in_race)
            out.push_back({{}, std::string((size_t)w, '9')});
        else
            out.push_back({h, scratched ? blanks(w) : val(w, seed, idx)});
        ++idx;
    }
    return out;
}

// Writes a combination group: the horse numbers at the entry's start, the value at value_off.
void put_group(Fields& f, int off, int stride, int value_off, const std::vector<Combo>& list, int digits = 2)
{
    for (size_t e = 0; e < list.size(); ++e) {
        int base = off + (int)e * stride;
        std::string c;
        for (int h : list[e].horses)
            c += digits == 2 ? z2(h) : std::to_string(h);
        if (!c.empty())
            f.emplace_back(base, c);
        f.emplace_back(base + value_off, list[e].value);
    }
}

// The packed text of the entries whose horses satisfy pred, in list order.
std::string expect_match(const std::vector<Combo>& list, const std::function<bool(const std::vector<int>&)>& pred)
{
    std::string t;
    for (const Combo& c : list)
        if (!c.horses.empty() && pred(c.horses))
            t += c.value;
    return as_col(t);
}

// Per-horse group (win, place): entry h-1 holds horse h; entries beyond 18 hold junk that is never
// stored.
struct HorseGroup {
    std::vector<std::string> value; // index h-1, h = 1..28
};

HorseGroup horse_group(const Race& race, int w, int seed)
{
    HorseGroup g;
    for (int h = 1; h <= 28; ++h) {
        if (h > 18)
            g.value.push_back(std::string((size_t)w, '9'));
        else if (h > race.n || h == race.scratched)
            g.value.push_back(blanks(w));
        else
            g.value.push_back(val(w, seed, h));
    }
    return g;
}

void put_horses(Fields& f, int off, int stride, int value_off, const Race& race, const HorseGroup& g)
{
    for (int i = 0; i < 28; ++i) {
        int base = off + i * stride;
        f.emplace_back(base, i < race.n ? z2(i + 1) : (i >= 18 ? "99" : "  "));
        f.emplace_back(base + value_off, g.value[(size_t)i]);
    }
}

std::string expect_horses(const HorseGroup& g)
{
    std::string t;
    for (int h = 1; h <= 18; ++h)
        t += g.value[(size_t)h - 1];
    return as_col(t);
}

// Bracket pairs 1-1, 1-2 ... 8-8; impossible pairs of the race hold no value.
std::vector<Combo> bracket_pairs(const Race& race, int w, int seed)
{
    std::vector<Combo> out;
    int idx = 0;
    for (int a = 1; a <= 8; ++a)
        for (int b = a; b <= 8; ++b) {
            bool ok = a == b ? bracket_size(race.n, a) >= 2 : bracket_size(race.n, a) > 0 && bracket_size(race.n, b) > 0;
            out.push_back({{a, b}, ok ? val(w, seed, idx) : blanks(w)});
            ++idx;
        }
    return out;
}

std::vector<std::string> expect_brackets(const std::vector<Combo>& pairs)
{
    std::vector<std::string> cols;
    for (int a = 1; a <= 8; ++a)
        cols.push_back(expect_match(pairs, [a](const std::vector<int>& h) { return h[0] == a; }));
    return cols;
}

std::vector<std::string> expect_first(const std::vector<Combo>& list, int last)
{
    std::vector<std::string> cols;
    for (int h = 1; h <= last; ++h)
        cols.push_back(expect_match(list, [h](const std::vector<int>& x) { return x[0] == h; }));
    return cols;
}

std::vector<std::string> expect_pairs(const std::vector<Combo>& list, int last, bool ordered)
{
    std::vector<std::string> cols;
    for (int a = 1; a <= last; ++a)
        for (int b = ordered ? 1 : a + 1; b <= last; ++b)
            if (a != b)
                cols.push_back(expect_match(list, [a, b](const std::vector<int>& x) { return x[0] == a && x[1] == b; }));
    return cols;
}

// ---- records of one race ----

struct O1Race {
    HorseGroup win, place_lo, place_hi;
    std::vector<Combo> brackets;
    std::string record;
};

O1Race o1_race(const Race& race, char datf = '2', const std::string& date = "20240301",
               const std::string& rls = "03101230")
{
    O1Race o;
    o.win = horse_group(race, 4, 1);
    o.place_lo = horse_group(race, 4, 2);
    o.place_hi = horse_group(race, 4, 3);
    o.brackets = bracket_pairs(race, 5, 4);
    Fields f = race_header();
    f.insert(f.end(), {{27, rls}, {35, z2(race.n)}, {37, z2(race.n - (race.scratched ? 1 : 0))},
                       {39, "7"}, {40, "7"}, {41, "7"}, {42, "3"},
                       {927, val(11, 5, 1)}, {938, val(11, 5, 2)}, {949, val(11, 5, 3)}});
    put_horses(f, 43, 8, 2, race, o.win);
    put_horses(f, 267, 12, 2, race, o.place_lo);
    for (int i = 0; i < 28; ++i)
        f.emplace_back(267 + 12 * i + 6, o.place_hi.value[(size_t)i]);
    put_group(f, 603, 9, 2, o.brackets, 1);
    o.record = build_record("O1", 962, datf, date, f);
    return o;
}

struct O2Race {
    std::vector<Combo> quinella;
    std::string record;
};

O2Race o2_race(const Race& race, char datf = '2', const std::string& date = "20240301",
               const std::string& rls = "03101230")
{
    O2Race o;
    o.quinella = combos(race, Kind::pairs, 6, 6);
    Fields f = race_header();
    f.insert(f.end(), {{27, rls}, {35, z2(race.n)}, {37, z2(race.n)}, {39, "7"}, {2029, val(11, 7, 1)}});
    put_group(f, 40, 13, 4, o.quinella);
    o.record = build_record("O2", 2042, datf, date, f);
    return o;
}

struct H1Race {
    HorseGroup win, place;
    std::vector<Combo> brackets, quinella, wide, exacta, trio;
    std::vector<std::string> totals; // 7 vote totals, then 7 refunded totals
    std::string record;
};

H1Race h1_race(const Race& race, char datf = '2', const std::string& date = D, int seed = 1, bool blank_quinella = false)
{
    H1Race o;
    o.win = horse_group(race, 11, seed);
    o.place = horse_group(race, 11, seed + 1);
    o.brackets = bracket_pairs(race, 11, seed + 2);
    o.quinella = combos(race, Kind::pairs, 11, seed + 3);
    if (blank_quinella)
        for (Combo& c : o.quinella)
            c = {{}, blanks(11)};
    o.wide = combos(race, Kind::pairs, 11, seed + 4);
    o.exacta = combos(race, Kind::ordered_pairs, 11, seed + 5);
    o.trio = combos(race, Kind::triples, 11, seed + 6);
    Fields f = race_header();
    f.insert(f.end(), {{27, z2(race.n)}, {29, z2(race.n)}, {31, "1111101"}, {38, "3"},
                       {39, "0000000000100000000000000000"}, {67, "00000010"}, {75, "00000001"}});
    for (int k = 0; k < 14; ++k) {
        o.totals.push_back(val(11, seed + 7, k));
        f.emplace_back(28799 + 11 * k, o.totals.back());
    }
    put_horses(f, 83, 15, 2, race, o.win);
    put_horses(f, 503, 15, 2, race, o.place);
    put_group(f, 923, 15, 2, o.brackets, 1);
    put_group(f, 1463, 18, 4, o.quinella);
    put_group(f, 4217, 18, 4, o.wide);
    put_group(f, 6971, 18, 4, o.exacta);
    put_group(f, 12479, 20, 6, o.trio);
    o.record = build_record("H1", 28955, datf, date, f);
    return o;
}

struct H6Race {
    std::vector<Combo> trifecta;
    std::string salef, total, refunded;
    std::string record;
};

H6Race h6_race(const Race& race, char datf = '2', const std::string& date = D, int seed = 1)
{
    H6Race o;
    o.trifecta = combos(race, Kind::ordered_triples, 11, seed);
    o.salef = "1";
    o.total = val(11, seed + 1, 1);
    o.refunded = val(11, seed + 1, 2);
    Fields f = race_header();
    f.insert(f.end(), {{31, o.salef}, {102866, o.total}, {102877, o.refunded}});
    put_group(f, 50, 21, 6, o.trifecta);
    o.record = build_record("H6", 102890, datf, date, f);
    return o;
}

// ---- fixture ----

class OddsVote : public DmFixture {
protected:
    Row row_of(const std::string& table, const std::string& where = where_race)
    {
        auto r = rows("SELECT * FROM " + table + where);
        return r.empty() ? Row() : r[0];
    }
    int count(const std::string& table, const std::string& where = where_race)
    {
        return std::stoi(one("SELECT COUNT(*) FROM " + table + where));
    }
    // Columns first..first+expect.size()-1 (1-based) of the stored row.
    void expect_cols(const std::string& table, int first, const std::vector<std::string>& expect)
    {
        Row r = row_of(table);
        ASSERT_FALSE(r.empty()) << table;
        ASSERT_GE(r.size(), first - 1 + expect.size()) << table;
        for (size_t i = 0; i < expect.size(); ++i)
            EXPECT_EQ(r[first - 1 + i], expect[i]) << table << " col " << first + i;
    }
};

// ---- packed columns for an 18-runner and an 11-runner race ----

class PackedRace : public OddsVote, public ::testing::WithParamInterface<Race> {};

TEST_P(PackedRace, OddsColumnsFollowTheCombinationList)
{
    Race race = GetParam();
    O1Race o1 = o1_race(race);
    ASSERT_EQ(conv_o1_record(o1.record), conv_ok);
    std::vector<std::string> exp = {"01", "05", "03101230", z2(race.n), z2(race.n - (race.scratched ? 1 : 0)),
                                    "7", "7", "7", "3",
                                    expect_horses(o1.win), expect_horses(o1.place_lo), expect_horses(o1.place_hi)};
    for (const std::string& b : expect_brackets(o1.brackets))
        exp.push_back(b);
    exp.insert(exp.end(), {val(11, 5, 1), val(11, 5, 2), val(11, 5, 3), "2", "20240301", "NULL"});
    expect_cols("ODDSTFWK", 4, exp);
    if (race.n == 18) { // a full race fills every column to its width
        EXPECT_EQ(row_of("ODDSTFWK")[12].size(), 72u);
    }
    if (race.scratched) { // the scratched horse keeps its place inside the win text
        EXPECT_EQ(row_of("ODDSTFWK")[12].substr(4 * (race.scratched - 1), 4), "    ");
    }

    O2Race o2 = o2_race(race);
    ASSERT_EQ(conv_o2_record(o2.record), conv_ok);
    exp = {"01", "05", "03101230", z2(race.n), z2(race.n), "7"};
    for (const std::string& c : expect_first(o2.quinella, 17))
        exp.push_back(c);
    exp.insert(exp.end(), {val(11, 7, 1), "2", "20240301", "NULL"});
    expect_cols("ODDSUREN", 4, exp);
    if (race.n == 18) {
        EXPECT_EQ(row_of("ODDSUREN")[9].size(), 102u);
    } else { // horse n leads no pair of its race
        EXPECT_EQ(row_of("ODDSUREN")[9 + race.n - 1], "NULL");
    }
}

TEST_P(PackedRace, VoteColumnsFollowTheCombinationList)
{
    Race race = GetParam();
    H1Race h1 = h1_race(race);
    ASSERT_EQ(conv_h1_record(h1.record), conv_ok);

    std::vector<std::string> tfwk = {expect_horses(h1.win), expect_horses(h1.place)};
    for (const std::string& b : expect_brackets(h1.brackets))
        tfwk.push_back(b);
    expect_cols("VOTETFWK", 4, tfwk);
    expect_cols("VOTEUREN", 4, expect_first(h1.quinella, 17));
    expect_cols("VOTEWIDE", 4, expect_first(h1.wide, 17));
    expect_cols("VOTEUTAN", 4, expect_first(h1.exacta, 18));
    expect_cols("VOTETRIO", 4, expect_pairs(h1.trio, 17, false));
    for (const char* t : {"VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO"}) {
        Row r = row_of(t);
        Row tail(r.end() - 3, r.end());
        EXPECT_EQ(tail, (Row{"2", D, "NULL"})) << t;
    }

    H6Race h6 = h6_race(race);
    ASSERT_EQ(conv_h6_record(h6.record), conv_ok);
    expect_cols("VOTETRIF", 4, expect_pairs(h6.trifecta, 18, true));
    if (race.n == 18) {
        Row r = row_of("VOTETRIF");
        for (int c = 4; c <= 309; ++c)
            ASSERT_EQ(r[c - 1].size(), 176u) << "col " << c;
        EXPECT_EQ(row_of("VOTETFWK")[3].size(), 198u);
        EXPECT_EQ(row_of("VOTETRIO")[3].size(), 176u);
    }
}

INSTANTIATE_TEST_SUITE_P(Races, PackedRace, ::testing::Values(Race{18, 0}, Race{11, 5}),
                         [](const auto& info) { return "runners" + std::to_string(info.param.n); });

// The whole trifecta row: about 55 KB of SQL, under the engine's 64 KB statement limit, into a row
// that only fits because the packed columns are single-byte.
TEST_F(OddsVote, FullTrifectaInsertRuns)
{
    H6Race h6 = h6_race({18, 0});
    std::string sql = conv_insert_sql(*conv_spec("VOTETRIF"), Rec(h6.record, 102890));
    EXPECT_GT(sql.size(), 54000u);
    EXPECT_LT(sql.size(), 65535u);
    ASSERT_EQ(conv_h6_record(h6.record), conv_ok);
    EXPECT_EQ(count("VOTETRIF"), 1);
    // column (1,2) holds 1-2-3 ... 1-2-18 in record order
    std::string c12;
    for (int k = 3; k <= 18; ++k)
        c12 += h6.trifecta[(size_t)k - 3].value;
    EXPECT_EQ(row_of("VOTETRIF")[3], c12);
}

// A trifecta the database refuses: one box of a screen's size that names the record.
TEST_F(OddsVote, ARefusedTrifectaShowsAShortBoxNamingTheRecord)
{
    set_retry_pause_ms(1);
    sql("CREATE EXCEPTION NO_TRIFECTA 'trifecta refused here'");
    sql("CREATE TRIGGER VOTETRIF_REFUSE FOR VOTETRIF BEFORE INSERT AS BEGIN EXCEPTION NO_TRIFECTA; END");
    H6Race h6 = h6_race({18, 0});
    EXPECT_EQ(conv_h6_record(h6.record), conv_fail);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& box = boxes[0];
    EXPECT_LT(QString::fromStdString(box).size(), 2000);
    EXPECT_EQ(box.rfind("SQL実行でエラーが発生しました。\nINSERT INTO VOTETRIF VALUES (", 0), 0u) << box;
    EXPECT_NE(box.find("trifecta refused here"), std::string::npos) << box;
    const std::string record = "\nレコード: H6 20240310 06 11";
    EXPECT_EQ(box.substr(box.size() - record.size()), record) << box;
}

// ---- value lists ----

TEST_F(OddsVote, ValueCountsEqualTheTablesColumnCounts)
{
    for (const char* t : {"ODDSTFWK", "RODDSTFWK", "BODDSTFWK", "ODDSUREN", "RODDSUREN", "BODDSUREN", "VOTEMST",
                          "VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO", "VOTETRIF"}) {
        const ConvSpec* s = conv_spec(t);
        ASSERT_NE(s, nullptr) << t;
        std::string cols = one(std::string("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='") + t + "'");
        EXPECT_EQ(std::to_string(conv_values(*s, Rec(std::string(), s->len)).size()), cols) << t;
    }
}

TEST(OddsVoteText, MatchingTakesCombinationTextsAsTheyStandInRecordOrder)
{
    // quinella entries of an O2: (combination, odds)
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"0103", "000011"}, {"0102", "000012"}, {"    ", "000013"}, {"1718", "000014"}, {"1801", "000015"},
        {" 102", "000016"}, {"1 02", "000017"}, {"0104", "      "}, {"0105", "000018"}, {"0203", "      "},
    };
    Fields f = race_header();
    for (size_t j = 0; j < entries.size(); ++j) {
        f.emplace_back(40 + 13 * (int)j, entries[j].first);
        f.emplace_back(44 + 13 * (int)j, entries[j].second);
    }
    std::vector<std::string> v = conv_values(*conv_spec("ODDSUREN"), Rec(build_record("O2", 2042, f), 2042));
    ASSERT_EQ(v.size(), 30u);
    EXPECT_EQ(v[9], "'000011000012      000018'");
    EXPECT_EQ(v[10], "NULL"); // horse 2's only entry is blank
    EXPECT_EQ(v[25], "'000014'");
    for (int c = 12; c <= 25; ++c)
        EXPECT_EQ(v[(size_t)c - 1], "NULL") << "col " << c;

    // a record cut inside the group: pieces beyond the end add nothing, a cut piece keeps its bytes
    std::string cut = build_record("O2", 2042, f).substr(0, 40 + 13 + 4 + 3);
    v = conv_values(*conv_spec("ODDSUREN"), Rec(cut, 2042));
    EXPECT_EQ(v[9], "'000011000'");
}

TEST(OddsVoteText, KeysOfTheThreeTwins)
{
    std::string rec = o1_race({18, 0}).record;
    const std::string race = " WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='11'";
    const std::string rls = race + " AND KAI='01' AND NITIME='05' AND RLSDTTM='03101230'";
    for (auto [table, where] : std::vector<std::pair<const char*, std::string>>{
             {"ODDSTFWK", race}, {"RODDSTFWK", rls}, {"BODDSTFWK", rls},
             {"ODDSUREN", race}, {"RODDSUREN", rls}, {"BODDSUREN", rls}})
        EXPECT_EQ(conv_where(*conv_spec(table), Rec(rec, conv_spec(table)->len)), where) << table;
}

// ---- the three twins: latest odds by race, time series and before post time by announcement ----

struct TwinCase {
    const char* name;
    int (*latest)(std::string_view);
    int (*series)(std::string_view);
    int (*before)(std::string_view);
    const char* tables[3];
    std::string (*make)(char datf, const std::string& date, const std::string& rls);
};

std::string make_o1(char datf, const std::string& date, const std::string& rls)
{
    return o1_race({18, 0}, datf, date, rls).record;
}

std::string make_o2(char datf, const std::string& date, const std::string& rls)
{
    return o2_race({18, 0}, datf, date, rls).record;
}

const TwinCase twin_cases[] = {
    {"O1", conv_o1_record, conv_o1_rodds_record, conv_o1_bodds_record, {"ODDSTFWK", "RODDSTFWK", "BODDSTFWK"}, make_o1},
    {"O2", conv_o2_record, conv_o2_rodds_record, conv_o2_bodds_record, {"ODDSUREN", "RODDSUREN", "BODDSUREN"}, make_o2},
};

TEST_F(OddsVote, TwinsAreKeyedByRaceOrByAnnouncement)
{
    for (const TwinCase& tc : twin_cases) {
        SCOPED_TRACE(tc.name);
        std::string x = tc.make('2', "20240301", "03101230"), y = tc.make('2', "20240301", "03101200");
        for (auto conv : {tc.latest, tc.series, tc.before}) {
            EXPECT_EQ(conv(x), conv_ok);
            EXPECT_EQ(conv(y), conv_ok);
        }
        EXPECT_EQ(count(tc.tables[0]), 1);
        EXPECT_EQ(row_of(tc.tables[0])[5], "03101200");
        Row latest = row_of(tc.tables[0]);
        for (int t = 1; t <= 2; ++t) {
            EXPECT_EQ(count(tc.tables[t]), 2) << tc.tables[t];
            EXPECT_EQ(row_of(tc.tables[t], where_race + " AND RLSDTTM='03101200'"), latest) << tc.tables[t];
        }

        // a withdrawal through the time series removes only its own announcement
        EXPECT_EQ(tc.series(tc.make('0', "20240301", "03101200")), conv_ok);
        EXPECT_EQ(count(tc.tables[1]), 1);
        EXPECT_EQ(count(tc.tables[1], where_race + " AND RLSDTTM='03101230'"), 1);
        EXPECT_EQ(count(tc.tables[2]), 2);
        EXPECT_EQ(count(tc.tables[0]), 1);

        // an older record is skipped at a stored announcement and stored at a new one
        EXPECT_EQ(tc.before(tc.make('2', "20240229", "03101230")), conv_skip);
        EXPECT_EQ(tc.before(tc.make('2', "20240229", "03101215")), conv_ok);
        EXPECT_EQ(count(tc.tables[2]), 3);
        EXPECT_EQ(tc.latest(tc.make('2', "20240229", "03101215")), conv_skip);
        EXPECT_EQ(row_of(tc.tables[0])[5], "03101200");
    }
}

// ---- H1 and H6 sharing VOTEMST ----

// VOTEMST as H1 writes it, with the trifecta columns given.
Row votemst_from_h1(const H1Race& h1, const Race& race, const std::string& salef, const std::string& total,
                    const std::string& refunded, const std::string& date = D)
{
    Row r = {"20240310", "06", "11", "01", "05", z2(race.n), z2(race.n), "1", "1", "1", "1", "1", "0", "1", salef,
             "3", "0000000000100000000000000000", "00000010", "00000001"};
    for (int k = 0; k < 7; ++k)
        r.push_back(h1.totals[(size_t)k]);
    r.push_back(total);
    for (int k = 7; k < 14; ++k)
        r.push_back(h1.totals[(size_t)k]);
    r.push_back(refunded);
    r.insert(r.end(), {"2", date, "NULL"});
    return r;
}

// VOTEMST as H6 creates it: nine columns; DATMKDT stays NULL so that any H1 replaces the row.
Row votemst_from_h6(const H6Race& h6)
{
    Row r(38, "NULL");
    r[0] = "20240310";
    r[1] = "06";
    r[2] = "11";
    r[14] = h6.salef;
    r[26] = h6.total;
    r[34] = h6.refunded;
    r[35] = "2";
    return r;
}

const Race r18{18, 0};

TEST_F(OddsVote, H1ThenH6)
{
    H1Race h1 = h1_race(r18);
    ASSERT_EQ(conv_h1_record(h1.record), conv_ok);
    EXPECT_EQ(row_of("VOTEMST"), votemst_from_h1(h1, r18, "NULL", "NULL", "NULL"));

    // H6 fills the three columns and leaves DATF and DATMKDT as H1 wrote them, also when it is newer
    H6Race h6 = h6_race(r18, '2', "20240311", 3);
    ASSERT_EQ(conv_h6_record(h6.record), conv_ok);
    EXPECT_EQ(row_of("VOTEMST"), votemst_from_h1(h1, r18, h6.salef, h6.total, h6.refunded));
    EXPECT_EQ(count("VOTETRIF"), 1);
}

TEST_F(OddsVote, H6ThenH1KeepsTheTrifectaColumns)
{
    // an H6 created on the same day as the H1, and one created later than the H1
    for (const std::string& h6_date : {D, std::string("20240312")}) {
        SCOPED_TRACE(h6_date);
        sql("DELETE FROM VOTEMST");
        sql("DELETE FROM VOTETRIF");
        for (const char* t : {"VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO"})
            sql(std::string("DELETE FROM ") + t);
        H6Race h6 = h6_race(r18, '2', h6_date, 4);
        ASSERT_EQ(conv_h6_record(h6.record), conv_ok);
        EXPECT_EQ(row_of("VOTEMST"), votemst_from_h6(h6));

        H1Race h1 = h1_race(r18);
        ASSERT_EQ(conv_h1_record(h1.record), conv_ok);
        EXPECT_EQ(row_of("VOTEMST"), votemst_from_h1(h1, r18, h6.salef, h6.total, h6.refunded));
        for (const char* t : {"VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO"})
            EXPECT_EQ(count(t), 1) << t;
        EXPECT_EQ(row_of("VOTETRIF")[310], h6_date); // its DATMKDT
    }
}

TEST_F(OddsVote, H6WithdrawalClearsOnlyTheTrifecta)
{
    // without a VOTEMST row a withdrawal inserts nothing
    ASSERT_EQ(conv_h6_record(h6_race(r18).record), conv_ok);
    sql("DELETE FROM VOTEMST");
    EXPECT_EQ(conv_h6_record(h6_race(r18, '0', D).record), conv_ok);
    EXPECT_EQ(count("VOTETRIF"), 0);
    EXPECT_EQ(count("VOTEMST"), 0);

    H1Race h1 = h1_race(r18);
    ASSERT_EQ(conv_h1_record(h1.record), conv_ok);
    H6Race h6 = h6_race(r18);
    ASSERT_EQ(conv_h6_record(h6.record), conv_ok);
    // kind 0 withdraws whatever the dates say
    EXPECT_EQ(conv_h6_record(h6_race(r18, '0', "20240101").record), conv_ok);
    EXPECT_EQ(count("VOTETRIF"), 0);
    EXPECT_EQ(row_of("VOTEMST"), votemst_from_h1(h1, r18, "NULL", "NULL", "NULL"));
}

TEST_F(OddsVote, NewerTrifectaRowSkipsH6AndLeavesVotemst)
{
    H1Race h1 = h1_race(r18);
    ASSERT_EQ(conv_h1_record(h1.record), conv_ok);
    H6Race newer = h6_race(r18, '2', "20240312", 2);
    ASSERT_EQ(conv_h6_record(newer.record), conv_ok);
    Row mst = row_of("VOTEMST"), trif = row_of("VOTETRIF");

    H6Race older = h6_race(r18, '2', "20240311", 5);
    EXPECT_EQ(conv_h6_record(older.record), conv_skip);
    EXPECT_EQ(row_of("VOTEMST"), mst);
    EXPECT_EQ(row_of("VOTETRIF"), trif);

    // also when no VOTEMST row exists: nothing is created
    sql("DELETE FROM VOTEMST");
    EXPECT_EQ(conv_h6_record(older.record), conv_skip);
    EXPECT_EQ(count("VOTEMST"), 0);
}

TEST_F(OddsVote, VotemstDecisionGovernsAllSixTables)
{
    H1Race first = h1_race(r18, '2', D, 1);
    ASSERT_EQ(conv_h1_record(first.record), conv_ok);
    auto snapshot = [this] {
        std::vector<Row> s;
        for (const char* t : {"VOTEMST", "VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO"})
            s.push_back(row_of(t));
        return s;
    };

    // VOTEMST newer: nothing changes in any table, though the others hold older dates
    sql("UPDATE VOTEMST SET DATMKDT='20240320'");
    for (const char* t : {"VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO"})
        sql(std::string("UPDATE ") + t + " SET DATMKDT='20240101'");
    auto before = snapshot();
    EXPECT_EQ(conv_h1_record(h1_race(r18, '2', "20240315", 2).record), conv_skip);
    EXPECT_EQ(snapshot(), before);

    // VOTEMST older: all six are replaced, though the others hold newer dates; a blank quinella group
    // leaves nothing stale behind; the stored trifecta text (typed in by a user) is carried over as is
    sql("UPDATE VOTEMST SET DATMKDT='20240101', TRIFVOTETTL='12''4'");
    for (const char* t : {"VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO"})
        sql(std::string("UPDATE ") + t + " SET DATMKDT='20991231'");
    H1Race second = h1_race(r18, '2', "20240315", 2, true);
    ASSERT_EQ(conv_h1_record(second.record), conv_ok);
    EXPECT_EQ(row_of("VOTEMST"), votemst_from_h1(second, r18, "NULL", "12'4", "NULL", "20240315"));
    Row uren = row_of("VOTEUREN");
    for (int c = 4; c <= 20; ++c)
        EXPECT_EQ(uren[(size_t)c - 1], "NULL") << "col " << c;
    expect_cols("VOTEWIDE", 4, expect_first(second.wide, 17));
    for (const char* t : {"VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO"})
        EXPECT_EQ(rows(std::string("SELECT DATMKDT FROM ") + t + where_race), (std::vector<Row>{{"20240315"}})) << t;

    // kind 0: all six rows go, the trifecta table is H6's and stays
    ASSERT_EQ(conv_h6_record(h6_race(r18).record), conv_ok);
    EXPECT_EQ(conv_h1_record(h1_race(r18, '0', "20240101").record), conv_ok);
    for (const char* t : {"VOTEMST", "VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO"})
        EXPECT_EQ(count(t), 0) << t;
    EXPECT_EQ(count("VOTETRIF"), 1);
}

} // namespace
