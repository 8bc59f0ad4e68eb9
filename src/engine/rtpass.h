#pragma once
#include <string>

class TJVLink;

// The real-time pass on jvl (the program's jvl1): opens every request that make_rt_keys plans (with
// setup_flag 1 the set-up's make_setup_rt_keys from `from`) and hands each record of a kind the list
// names to conv_record. A "0B14" request that opened first clears that day's race-day announcements.
// Returns the new real-time mark (newest day fetched + time "HHNNSS") when no request failed to open,
// read or convert ("no data" is no failure), every opened request reached its file end and the day
// moved past the mark's day, else empty text. `first_error`, when given, gets the first failed
// request's result (the converter's -999 for a failed day clearing or lost rows), 0 when none failed.
std::string upd_rt_data(
    TJVLink& jvl, const std::string& list, std::string from, int setup_flag, int* first_error = nullptr);

// The before-post-time odds pass on jvl: the requests of make_bfrodds_keys, records to
// conv_bodds_record. `from` and `flag` are not used; the result is always empty text.
std::string upd_bfrodds_data(TJVLink& jvl, const std::string& list, const std::string& from, int flag);
