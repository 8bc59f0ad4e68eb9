/*
 * Builds records in memory, gathers them per kind and writes them with jvfeed_write_file.
 * write_sample_feed walks the days, courses and races; make lays digits, header, key fields and
 * extras over one another, and put_combinations supplies the extras of the odds and vote kinds.
 * Values derive from running numbers, not from chance, so the same options give the same records.
 * Set-up kinds leave through flush, while TK records are kept to the end and written separately.
 */
#include "support/samplefeed.h"

#include "converters/convcore.h"
#include "converters/converters.h"
#include "platform/jvfeed.h"
#include "support/recbuilder.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// The table picks the converter whose key fields make fills in, spec is handed on to
// jvfeed_write_file, and len is the whole record with its CR LF.
struct Kind {
    const char* id;
    const char* table;
    const char* spec;
    int len;
};

// Race-keyed kinds written once per race (SE once per runner).
const Kind race_kinds[] = {
    {"RA", "RACEMST", "RACE", 1272},  {"SE", "RACEDTL", "RACE", 555},  {"HR", "RFD", "RACE", 719},
    {"H1", "VOTEMST", "RACE", 28955}, {"H6", "VOTETRIF", "RACE", 102890}, {"O1", "ODDSTFWK", "RACE", 962},
    {"O2", "ODDSUREN", "RACE", 2042}, {"O3", "ODDSWIDE", "RACE", 2654}, {"O4", "ODDSUTAN", "RACE", 4031},
    {"O5", "ODDSTRIO", "RACE", 12293}, {"O6", "ODDSTRIF", "RACE", 83285}, {"CK", "RACEPLCTTL", "SNPN", 6870},
};

// Kinds keyed by their own codes, a few records each.
const Kind other_kinds[] = {
    {"UM", "HORSE", "DIFN", 1609}, {"KS", "JKY", "DIFN", 4173},  {"CH", "TRNR", "DIFN", 3862},
    {"BR", "BRDR", "DIFN", 545},   {"BN", "OWNR", "DIFN", 477},  {"HN", "BRD", "BLDN", 251},
    {"SK", "FOAL", "BLDN", 208},   {"RC", "RECORD", "DIFN", 501}, {"HC", "TRNG", "SLOP", 60},
    {"YS", "SCHEDULE", "YSCH", 382}, {"HS", "HORSEPRICE", "HOSN", 200}, {"HY", "HORSEORIGIN", "HOYU", 123},
};

// Pads with zeros, and keeps only the last digits of a number that is too long: num(7, 3) gives
// "007", num(1234, 2) gives "34". Values that must stay distinct need a width that holds them.
std::string num(int v, int width)
{
    std::string s = std::to_string(v);
    if ((int)s.size() > width)
        s = s.substr(s.size() - width);
    return std::string(width - s.size(), '0') + s;
}

// A record of digits with the header, the race header where the kind has one, and its key fields.
std::string make(const Kind& k, int seed, const std::map<std::string, std::string>& keyvals,
                 std::vector<std::pair<int, std::string>> extra = {})
{
    // build_record writes the fields in this order, so each later entry wins: digits, header, key
    // fields, then extra.
    std::vector<std::pair<int, std::string>> f;
    // From offset 11, len - 13 bytes end just before the CR LF: HC with its 60 bytes gets 47
    // digits, at 11 to 57.
    f.emplace_back(11, digits(k.len - 13, seed)); // numbers everywhere
    f.emplace_back(2, "7");
    f.emplace_back(3, "20261115");
    const ConvSpec* s = conv_spec(k.table);
    if (!s)
        throw std::runtime_error(std::string("no converter for ") + k.table);
    for (const KeyField& kf : s->keys) {
        auto it = keyvals.find(kf.column);
        // A key column without a given value takes the seed at the field's own width, so records
        // with different seeds differ in that key as long as the width holds the number.
        f.emplace_back(kf.off, it != keyvals.end() ? it->second : num(seed, kf.len));
    }
    for (auto& e : extra)
        f.push_back(std::move(e));
    return build_record(k.id, k.len, f);
}

// The combination groups of the odds and vote records: each entry begins with its combination.
enum class Comb { Horse, Bracket, Pair, OrderedPair, Triple, OrderedTriple };
struct Group {
    const char* id;
    int off, count, stride;
    Comb comb;
};
// Offsets count from 0 and count * stride is the size of a group: the first O1 group ends at 43 +
// 28 * 8 = 267, where the second begins. The counts match what combinations returns, such as 18 *
// 17 * 16 = 4896 ordered triples.
const Group groups[] = {
    {"O1", 43, 28, 8, Comb::Horse},       {"O1", 267, 28, 12, Comb::Horse},      {"O1", 603, 36, 9, Comb::Bracket},
    {"O2", 40, 153, 13, Comb::Pair},      {"O3", 40, 153, 17, Comb::Pair},       {"O4", 40, 306, 13, Comb::OrderedPair},
    {"O5", 40, 816, 15, Comb::Triple},    {"O6", 40, 4896, 17, Comb::OrderedTriple},
    {"H1", 83, 28, 15, Comb::Horse},      {"H1", 503, 28, 15, Comb::Horse},      {"H1", 923, 36, 15, Comb::Bracket},
    {"H1", 1463, 153, 18, Comb::Pair},    {"H1", 4217, 153, 18, Comb::Pair},     {"H1", 6971, 306, 18, Comb::OrderedPair},
    {"H1", 12479, 816, 20, Comb::Triple}, {"H6", 50, 4896, 21, Comb::OrderedTriple},
};

// The combinations of a group in record order; those with a horse beyond the runners are blank.
std::vector<std::string> combinations(Comb c, int runners)
{
    // An entry's index decides its place in the record, so a combination that cannot occur is
    // pushed as an empty string; leaving it out would shift all those after it.
    std::vector<std::string> out;
    auto h = [](int v) { return num(v, 2); };
    auto ok = [&](std::initializer_list<int> hs) {
        for (int x : hs)
            if (x > runners)
                return false;
        return true;
    };
    switch (c) {
    case Comb::Horse:
        // The group has 28 entries but horse numbers stop at 18, so the last ten are blank
        // whatever the number of runners.
        for (int a = 1; a <= 28; ++a)
            out.push_back(a <= 18 && ok({a}) ? h(a) : std::string());
        break;
    case Comb::Bracket:
        // A bracket may pair with itself, which gives 8 + 7 + ... + 1 = 36 entries, and none is
        // blanked for a small field of runners.
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b)
                out.push_back(std::to_string(a) + std::to_string(b));
        break;
    case Comb::Pair:
        for (int a = 1; a <= 18; ++a)
            for (int b = a + 1; b <= 18; ++b)
                out.push_back(ok({a, b}) ? h(a) + h(b) : std::string());
        break;
    case Comb::OrderedPair:
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                if (a != b)
                    out.push_back(ok({a, b}) ? h(a) + h(b) : std::string());
        break;
    case Comb::Triple:
        for (int a = 1; a <= 18; ++a)
            for (int b = a + 1; b <= 18; ++b)
                for (int d = b + 1; d <= 18; ++d)
                    out.push_back(ok({a, b, d}) ? h(a) + h(b) + h(d) : std::string());
        break;
    case Comb::OrderedTriple:
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                for (int d = 1; d <= 18; ++d)
                    if (a != b && b != d && a != d)
                        out.push_back(ok({a, b, d}) ? h(a) + h(b) + h(d) : std::string());
        break;
    }
    return out;
}

// Writes the combinations over the digits: a blank combination blanks its whole entry.
void put_combinations(const std::string& id, int runners, std::vector<std::pair<int, std::string>>& f)
{
    for (const Group& g : groups) {
        if (id != g.id)
            continue;
        auto combs = combinations(g.comb, runners);
        for (int e = 0; e < g.count && e < (int)combs.size(); ++e) {
            // In O2 with 10 runners, 01-02 is entry 0 at offset 40 and 01-11 is entry 9 at 40 + 9
            // * 13 = 157, where 13 blanks replace the digits. A valid entry has only its
            // combination overwritten; the digits behind it stay as its values.
            int at = g.off + e * g.stride;
            f.emplace_back(at, combs[e].empty() ? std::string(g.stride, ' ') : combs[e]);
        }
    }
}

// A runner's 5-character jockey or trainer code, unique for 36^5 runners.
std::string code5(long n)
{
    static const char sym[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Base 36 with the lowest digit last: 0 gives "00000" and 37 gives "00011".
    std::string s(5, '0');
    for (int i = 4; i >= 0 && n > 0; --i, n /= 36)
        s[i] = sym[n % 36];
    return s;
}

const Kind& other_kind(const std::string& id)
{
    for (const Kind& k : other_kinds)
        if (id == k.id)
            return k;
    throw std::logic_error("no kind " + id);
}

} // namespace

long write_sample_feed(const std::string& feed, const SampleFeedOptions& o)
{
    jvfeed_set_service_key(feed, o.service_key);
    auto wanted = [&](const std::string& id) {
        return o.kinds.empty() || std::find(o.kinds.begin(), o.kinds.end(), id) != o.kinds.end();
    };
    auto runner_master = [&](const std::string& id) {
        return o.runner_masters && (id == "UM" || id == "KS" || id == "CH");
    };
    std::map<std::string, std::vector<std::string>> files; // kind -> records
    // TK is in neither kind table, so flush would drop it; its records are gathered here and
    // written once, under the stored time stamp.
    std::vector<std::string> tk;
    long n = 0;
    int seq = 0;
    QDateTime ts = QDateTime::fromString(QString::fromStdString(o.setup_ts), "yyyyMMddHHmmss");
    // Writes the records gathered so far, a file per kind in kind order, and lets them go.
    auto flush = [&] {
        for (const Kind* list : {race_kinds, other_kinds}) {
            // The arrays have become plain pointers in the list, so the length has to be looked up
            // again.
            size_t cnt = list == race_kinds ? std::size(race_kinds) : std::size(other_kinds);
            for (size_t i = 0; i < cnt; ++i) {
                const Kind& k = list[i];
                auto it = files.find(k.id);
                if (it == files.end() || it->second.empty())
                    continue;
                // seq is never reset, so each file gets a time stamp one second after the one
                // before, across flushes too: 20261115200000, then 20261115200001.
                std::string t = ts.addSecs(seq++).toString("yyyyMMddHHmmss").toStdString();
                jvfeed_write_file(feed, "setup", k.spec, t, k.id, it->second);
                n += (long)it->second.size();
            }
        }
        files.clear();
    };

    static const char* const names[] = {"ひいらぎ特別", "若葉ステークス", "新馬戦", "未勝利", "さざんか賞", "師走賞"};
    QDate first = QDate::fromString(QString::fromStdString(o.first_day), "yyyyMMdd");
    // Both counters run on over all days and courses; restarting them per day would repeat seeds,
    // horse numbers and codes.
    int race_seq = 0;
    long runner_seq = 0;
    for (int d = 0; d < o.days; ++d) {
        std::string opdt = first.addDays(7 * d).toString("yyyyMMdd").toStdString();
        for (int c = 0; c < o.courses; ++c) {
            std::string course = num(5 + c, 2); // courses 05, 06 ...
            for (int r = 1; r <= o.races; ++r, ++race_seq) {
                std::map<std::string, std::string> key = {{"OPDT", opdt}, {"RCOURSECD", course}, {"RNO", num(r, 2)},
                                                          {"KAI", "05"}, {"NITIME", num(d + 1, 2)}};
                std::vector<std::pair<int, std::string>> hdr = {{11, opdt}, {19, course}, {21, "05"},
                                                                 {23, num(d + 1, 2)}, {25, num(r, 2)}};
                for (const Kind& k : race_kinds) {
                    if (!wanted(k.id))
                        continue;
                    std::vector<std::pair<int, std::string>> extra = hdr;
                    if (std::string(k.id) == "RA") {
                        // The 60 blanks clear the digits behind the name, which would otherwise
                        // read as part of it.
                        extra.emplace_back(32, names[race_seq % 6] + std::string(60, ' '));
                        // Races are 35 minutes apart, so race 1 is at 1035 and race 3 at 1145.
                        extra.emplace_back(873, QTime(10, 0).addSecs(35 * 60 * r).toString("HHmm").toStdString()); // post time
                    }
                    // Adds nothing for a kind that has no group, so it can be called for all of
                    // them.
                    put_combinations(k.id, o.runners, extra);
                    if (std::string(k.id) == "SE" || std::string(k.id) == "CK") {
                        for (int h = 1; h <= o.runners; ++h) {
                            auto kv = key;
                            // A hundred numbers per race keep runners of different races apart for
                            // up to 100 runners: race_seq 3, runner 4 gives 2024000304. The UM
                            // master below uses the same formula, so keep the two in step.
                            kv["BLDNO"] = "2024" + num(race_seq * 100 + h, 6);
                            kv["UMANO"] = num(h, 2);
                            files[k.id].push_back(make(k, race_seq * 100 + h, kv, extra));
                        }
                        continue;
                    }
                    files[k.id].push_back(make(k, race_seq, key, extra));
                }
                if (o.runner_masters) {
                    for (int h = 1; h <= o.runners; ++h, ++runner_seq) {
                        // The same seed as the runner's SE record, whereas the KS and CH codes
                        // count runners without gaps.
                        int seed = race_seq * 100 + h;
                        const std::pair<const char*, std::pair<const char*, std::string>> masters[] = {
                            {"UM", {"BLDNO", "2024" + num(seed, 6)}},
                            {"KS", {"JKYCD", code5(runner_seq)}},
                            {"CH", {"TRNRCD", code5(runner_seq)}},
                        };
                        for (const auto& [id, kv] : masters)
                            if (wanted(id))
                                files[id].push_back(make(other_kind(id), seed, {kv}));
                    }
                }
                if (wanted("TK"))
                    tk.push_back(make({"TK", "TKBTMST", "TOKU", 21657}, race_seq, key, hdr));
            }
        }
        // Flushing here empties the map, so only one day's set-up records are in memory at a time;
        // TK still builds up to the end.
        if (o.file_per_day)
            flush();
    }
    // With no key values given, the keys come from the seeds 1 to 5. Masters already made per
    // runner are skipped, as these small keys would add records no runner has.
    for (const Kind& k : other_kinds)
        if (wanted(k.id) && !runner_master(k.id))
            for (int i = 1; i <= 5; ++i)
                files[k.id].push_back(make(k, i, {}));
    flush();

    if (!tk.empty())
        jvfeed_write_file(feed, "stored", "TOKU", o.stored_ts, "TK", tk);
    // n grows only inside flush, so the total is right only after the last flush above.
    return n + (long)tk.size();
}
