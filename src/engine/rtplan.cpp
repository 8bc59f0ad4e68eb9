/*
 * Turns the data-spec list into request text by walking RACEMST rows, and cuts such text back into
 * requests. Each planner first waits out a pause, splits the list into items, then steps through
 * its query and adds a key for each item that fits the row. Keys drops repeats, so planning rules
 * may overlap freely. The row loops also stop when the thread quits, so a returned list can be a
 * partial one.
 */
#include "engine/rtplan.h"

#include "common/clock.h"
#include "common/dblock.h"
#include "common/dm.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "engine/dbmng.h"
#include "engine/dbmng_state.h"
#include "engine/updthread.h"

#include <array>
#include <unordered_set>

namespace {

// One item of the data-spec list (":0B20:H6:,").
struct Item {
    std::string spec;
    std::string id;
};

// Items are cut at fixed offsets, ten characters each: ":0B20:H6:," gives spec "0B20" and id "H6".
// A tail shorter than ten characters is ignored, so the last item needs its comma too.
std::vector<Item> items_of(const std::string& list)
{
    std::vector<Item> out;
    for (size_t k = 0; k < list.size() / 10; ++k)
        out.push_back({ list.substr(10 * k + 1, 4), list.substr(10 * k + 6, 2) });
    return out;
}

// rfind from position 0 can only match at the very start, so the rest of the text is not searched.
bool starts(const std::string& s, const char* head)
{
    return s.rfind(head, 0) == 0;
}

// Same form as OPDT, so comparing the texts orders the days.
std::string today()
{
    return now_local().date().toString("yyyyMMdd").toStdString();
}

// Four digits with leading zeros, so it compares as text with POSTTM: "0955" < "1010".
std::string now_hhnn()
{
    return now_local().time().toString("HHmm").toStdString();
}

// The request list under construction: each item once, in the order of first appearance.
class Keys {
public:
    // The key is brought to 12 characters so that each item is exactly 16 long; rt_requests relies
    // on that width. "0B12" with "20240106" becomes "0B1220240106" and four blanks.
    void add(const std::string& spec, const std::string& key)
    {
        std::string item = spec + fix_len_str(key, 12);
        if (seen_.insert(item).second)
            text_ += item;
    }
    const std::string& text() const { return text_; }

private:
    // text_ keeps the order in which requests will be opened; seen_ only answers whether an item
    // is already there.
    std::string text_;
    std::unordered_set<std::string> seen_;
};

// Rows are stepped under cs_db so the UI thread's statements interleave between them.
void step(fb::Query& q)
{
    DbLockGuard g;
    q.next();
}

// The planners have nothing to do while another application holds the updater.
void wait_pause()
{
    // Quitting ends the wait as well; the row loops then see thrd_quit and add nothing.
    while (stop_f == 1 && !thrd_quit())
        thrd_wait_ms(1000);
}

// Date, course and race number fill the 12-character key. The query passed in must select these
// three columns.
std::string race_key(const fb::Query& q)
{
    return q.field_str("OPDT") + q.field_str("RCOURSECD") + q.field_str("RNO");
}

// Courses 01 to 10 by number, 0 for any other code.
int course_no(const std::string& cd)
{
    // Checked before the arithmetic below, because the result is used as an index into the 11
    // thresholds. "07" gives 7, while "11" or "A1" gives 0.
    if (cd.size() != 2 || cd[0] < '0' || cd[0] > '9' || cd[1] < '0' || cd[1] > '9')
        return 0;
    int n = (cd[0] - '0') * 10 + (cd[1] - '0');
    return n >= 1 && n <= 10 ? n : 0;
}

// The table whose final row (DATF '4' or above) ends the odds requests of a race. A fixed map: the
// spec comes from a hand-editable settings file and never names a table itself.
const char* odds_final_table(const std::string& spec)
{
    static const std::pair<const char*, const char*> map[] = {
        { "0B31", "ODDSTFWK" }, { "0B32", "ODDSUREN" }, { "0B33", "ODDSWIDE" },
        { "0B34", "ODDSUTAN" }, { "0B35", "ODDSTRIO" }, { "0B36", "ODDSTRIF" },
        { "0B41", "RODDSTFWK" }, { "0B42", "RODDSUREN" }, { "0B43", "RODDSWIDE" },
        { "0B44", "RODDSUTAN" }, { "0B45", "RODDSTRIO" }, { "0B46", "RODDSTRIF" },
    };
    for (const auto& [s, t] : map)
        if (spec == s)
            return t;
    // No final table belongs to the spec; make_rt_keys then decides "0B20" by the item's id.
    return nullptr;
}

bool contains(const std::string& list, const char* part)
{
    return list.find(part) != std::string::npos;
}

} // namespace

std::vector<RtRequest> rt_requests(const std::string& keys)
{
    std::vector<RtRequest> out;
    // The inverse of Keys::add: a day key loses its four blanks again, a full race key stays as it
    // is, and a key of blanks alone becomes empty. An incomplete last item is dropped.
    for (size_t i = 0; i < keys.size() / 16; ++i) {
        std::string key = keys.substr(16 * i + 4, 12);
        size_t b = key.find_first_not_of(' ');
        size_t e = key.find_last_not_of(' ');
        out.push_back({ keys.substr(16 * i, 4), b == std::string::npos ? std::string() : key.substr(b, e - b + 1) });
    }
    return out;
}

// Plans in four steps whose order is also the request order: today's day data, today's races by
// post time, coming days, then missed days.
std::string make_rt_keys(const std::string& list)
{
    wait_pause();
    Keys keys;
    const std::vector<Item> items = items_of(list);
    fb::Query& q = dm->sq_jvl1;
    // A second query, because the final-data check runs while q is still in the middle of its
    // rows.
    fb::Query& chk = dm->sq_jvl2;

    // Trifecta votes only for each course's last four races of today: the fourth-highest race number.
    std::array<std::string, 11> threshold;
    if (contains(list, ":0B36:") || contains(list, ":0B46:") || contains(list, ":0B20:H6:")) {
        if (!open_sql(q,
                "SELECT OPDT,RCOURSECD,RNO FROM RACEMST WHERE OPDT=" + sql_str(today())
                    + " AND RCOURSECD<='10' ORDER BY RCOURSECD,RNO DESC"))
            return keys.text();
        std::string course;
        int count = 0;
        for (; !q.eof() && !thrd_quit(); step(q)) {
            std::string cd = q.field_str("RCOURSECD");
            if (cd != course) {
                course = cd;
                count = 0;
            }
            // Race numbers come in descending order, so with races 01 to 12 the fourth row is
            // "09". A course with fewer than four races keeps an empty threshold, which sets no
            // limit.
            if (++count == 4 && course_no(cd))
                threshold[course_no(cd)] = q.field_str("RNO");
        }
    }

    for (const Item& it : items)
        if (it.spec == "0B12" || it.spec == "0B11" || it.spec == "0B14" || it.spec == "0B13")
            keys.add(it.spec, today());

    if (!open_sql(q,
            "SELECT OPDT,RCOURSECD,RNO,POSTTM FROM RACEMST WHERE OPDT=" + sql_str(today())
                + " ORDER BY POSTTM,RCOURSECD,RNO"))
        return keys.text();
    for (; !q.eof() && !thrd_quit(); step(q)) {
        const std::string opdt = q.field_str("OPDT"), cd = q.field_str("RCOURSECD"), rno = q.field_str("RNO");
        const std::string posttm = q.field_str("POSTTM");
        for (const Item& it : items) {
            const bool odds = starts(it.spec, "0B3") || starts(it.spec, "0B4");
            // Until the post time the odds are asked for on each pass, whatever is stored. At
            // 15:30 a race at "1540" is added here, while one at "1500" goes on to the final-data
            // check.
            if (odds && posttm >= now_hhnn()) {
                keys.add(it.spec, race_key(q));
                continue;
            }
            const char* table = odds_final_table(it.spec);
            // Votes are asked for only after the post time, with the table chosen by the item's
            // id. With threshold "09", race "08" gets no "H6" request and "09" does. Slot 0 is
            // never filled, so courses outside 01 to 10 have no limit.
            if (!table && it.spec == "0B20" && posttm < now_hhnn()) {
                const std::string& thr = threshold[course_no(cd)];
                if (it.id == "H1")
                    table = "VOTETFWK";
                else if (it.id == "H6" && (thr.empty() || course_no(cd) == 0 || rno >= thr))
                    table = "VOTETRIF";
            }
            if (!table)
                continue;
            if (!open_sql(chk,
                    std::string("SELECT OPDT FROM ") + table + " WHERE OPDT=" + sql_str(opdt)
                        + " AND RCOURSECD=" + sql_str(cd) + " AND RNO=" + sql_str(rno) + " AND DATF>='4'"))
                return keys.text();
            // No row with DATF '4' or above means the final figures are not stored yet, so the
            // race is asked for again.
            if (chk.eof())
                keys.add(it.spec, race_key(q));
        }
    }

    if (!open_sql(q,
            "SELECT OPDT,RCOURSECD,RNO,GCD FROM RACEMST WHERE OPDT>" + sql_str(today())
                + " ORDER BY OPDT,RCOURSECD,RNO"))
        return keys.text();
    std::string last_day;
    // Rows are sorted by day, so a changed OPDT marks a new day and its day requests are added
    // once. `first` makes the first row count even if its OPDT equals the empty last_day.
    for (bool first = true; !q.eof() && !thrd_quit(); step(q), first = false) {
        const std::string opdt = q.field_str("OPDT");
        if (first || opdt != last_day) {
            last_day = opdt;
            for (const Item& it : items)
                if (it.spec == "0B14" || it.spec == "0B13")
                    keys.add(it.spec, opdt);
        }
        for (const Item& it : items)
            if (starts(it.spec, "0B2") || starts(it.spec, "0B3") || starts(it.spec, "0B4"))
                keys.add(it.spec, race_key(q));
    }

    // Missed race days. An empty mark compares as NULL and finds none, which spares a first start
    // one request per stored race day.
    const std::string mark_day = rt_lstupd_dttm.substr(0, 8);
    // Both ends are excluded: with the mark on 20240105 and today 20240108, only race days
    // 20240106 and 20240107 are asked for. A mark of today skips the query.
    if (mark_day < today()) {
        if (!open_sql(q,
                "SELECT DISTINCT OPDT FROM RACEMST WHERE OPDT>" + sql_str(mark_day) + " AND OPDT<"
                    + sql_str(today()) + " AND RCOURSECD<='10' ORDER BY OPDT"))
            return keys.text();
        for (; !q.eof() && !thrd_quit(); step(q))
            for (const Item& it : items)
                if (it.spec == "0B12" || it.spec == "0B14" || it.spec == "0B13")
                    keys.add(it.spec, q.field_str("OPDT"));
    }
    return keys.text();
}

// One query from the first day on serves both windows: a race within the week also passes the year
// test, so it can get time series, day data, votes and odds.
std::string make_setup_rt_keys(const std::string& list, const std::string& from)
{
    wait_pause();
    Keys keys;
    const std::vector<Item> items = items_of(list);
    fb::Query& q = dm->sq_jvl1;
    const QDate day = now_local().date();
    const std::string year_back = day.addDays(-365).toString("yyyyMMdd").toStdString();
    const std::string week_back = day.addDays(-7).toString("yyyyMMdd").toStdString();

    if (!open_sql(q,
            "SELECT OPDT,RCOURSECD,RNO,GCD FROM RACEMST WHERE OPDT>=" + sql_str(from.substr(0, 8))
                + " AND RCOURSECD<='10' ORDER BY OPDT,RCOURSECD,RNO"))
        return keys.text();
    std::string last_day;
    for (; !q.eof() && !thrd_quit(); step(q)) {
        const std::string opdt = q.field_str("OPDT");
        if (opdt >= year_back)
            for (const Item& it : items)
                if (starts(it.spec, "0B4"))
                    keys.add(it.spec, race_key(q));
        if (opdt >= week_back) {
            // Many races share a day; last_day keeps the day specs to one request for each.
            if (opdt != last_day) {
                last_day = opdt;
                for (const Item& it : items)
                    if (starts(it.spec, "0B1"))
                        keys.add(it.spec, opdt);
            }
            for (const Item& it : items)
                if (starts(it.spec, "0B2") || starts(it.spec, "0B3"))
                    keys.add(it.spec, race_key(q));
        }
    }
    return keys.text();
}

std::string make_bfrodds_keys(const std::string& list)
{
    wait_pause();
    Keys keys;
    const std::vector<Item> items = items_of(list);
    fb::Query& q = dm->sq_jvl1;

    // The limit is a time of day: past midnight it wraps to the small hours, before today's races.
    const QTime t = now_local().time();
    // In long long, so a large setting does not overflow. At 23:50 with 20 minutes, 1450 % 1440 =
    // 10, which gives the limit "0010".
    long long m = (t.hour() * 60LL + t.minute() + settings_snapshot().bfr_odds_min) % 1440;
    // The remainder keeps the sign of a negative sum: 00:05 with -10 minutes gives -5, moved to
    // 1435 and so "2355".
    if (m < 0)
        m += 1440;
    const std::string limit = zero_pad((int)(m / 60), 2) + zero_pad((int)(m % 60), 2);

    if (!open_sql(q,
            "SELECT OPDT,RCOURSECD,RNO,POSTTM FROM RACEMST WHERE OPDT=" + sql_str(today())
                + " ORDER BY POSTTM,RCOURSECD,RNO"))
        return keys.text();
    for (; !q.eof() && !thrd_quit(); step(q)) {
        // Both sides are hour-and-minute texts; a race exactly at the limit is included.
        if (q.field_str("POSTTM") > limit)
            continue;
        for (const Item& it : items)
            if (starts(it.spec, "0B3"))
                keys.add(it.spec, race_key(q));
    }
    return keys.text();
}
