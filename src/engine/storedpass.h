#pragma once
#include <string>

class TJVLink;

// The request of a data-spec list (":RACE:RA:," items): its distinct specs in list order, and the
// spec of its last item, which every record of the pass is dispatched with.
struct StoredRequest {
    std::string dataspec;
    std::string dispatch_spec;
};
StoredRequest stored_request(const std::string& list);

// The pass kind's name by JVOpen option: normal, this week, set-up; empty for any other.
std::string stored_pass_name(int option);

// How a pass ended, besides its result: the set-up tells "nothing to fetch" from a failure by it.
struct StoredEnd {
    int error = 0; // the failed open, download or read result, or the converter's (-999); 0 none
};

// One stored-data pass on jvl (the program's jvl2): opens the list's specs from `from` with `option`
// (1 normal, 2 this week, 3 set-up), waits for the download, hands every wanted record to
// conv_record and closes the request on every path. Returns the last file's time stamp when every
// file was finished and it is later than `from`, else empty text. `from` is a copy: a pause check
// may reset the marks it came from. `end`, when given, gets how the pass ended.
std::string upd_stored_data(
    TJVLink& jvl, const std::string& list, std::string from, int option, StoredEnd* end = nullptr);
