#pragma once
// The real-time request planners. A request list is a text of 16-character items: a 4-character data
// spec followed by a 12-character key, either a day ("YYYYMMDD" and four blanks) or a race (date,
// course code, race number). Each item occurs once, in the order it was first planned. Today and the
// time of day come from now_local(); the races come from RACEMST on sq_jvl1, final-data checks run on
// sq_jvl2. A failed statement ends planning: the list planned so far is returned.
#include <string>
#include <vector>

// One request of a list: its spec and its key with the blanks trimmed.
struct RtRequest {
    std::string spec;
    std::string key;
};
std::vector<RtRequest> rt_requests(const std::string& keys);

// The real-time pass of every cycle: today's day data, the odds and votes of today's races until
// their final figures are stored, coming days and races, and the race days missed since the day of
// rt_lstupd_dttm.
std::string make_rt_keys(const std::string& list);
// The real-time part of a data set-up: races from the first day of `from` on, time series within 365
// days of today, day data, votes and odds within 7 days.
std::string make_setup_rt_keys(const std::string& list, const std::string& from);
// The before-post-time odds pass: every race of today whose post time is at or before now plus
// BFR_ODDS_MIN minutes (the limit wraps at midnight), for the "0B3" specs of the list.
std::string make_bfrodds_keys(const std::string& list);
