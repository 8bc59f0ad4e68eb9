#pragma once
#include <stdexcept>
#include <string>
#include <vector>

// The feed folder that TJVLink serves:
//   jvlink.ini                 [JVLink] ServiceKey=, Version=; [Test] fault knobs (mode 0600)
//   stored/<SPEC>/<TS14>_<tag> option 1, and option 3 with setup/
//   week/<SPEC>/<TS14>_<tag>   option 2
//   setup/<SPEC>/<TS14>_<tag>  option 3 only
//   rt/<SPEC>/<KEY>            real-time snapshot of a day (8 digits) or a race (8 digits + 4)
//   cache/                     the "downloaded" copies that JVRead reads and JVFiledelete removes
// A file holds raw CP932 records, each ending with CR LF. Names that break these patterns are not
// served, so a feeder can write "*.tmp" first and rename.

// The name rules; every path TJVLink builds comes from names that pass them.
bool jv_is_spec(const std::string& s); // [0-9A-Z]{4}
bool jv_is_ts14(const std::string& s); // 14 digits
bool jv_is_tag(const std::string& s); // [A-Za-z0-9_-]{0,64}
bool jv_is_rt_key(const std::string& s); // [0-9]{8} or [0-9]{8}[0-9A-Z]{4}
// "<TS14>_<tag>": a stored, week or set-up file's name.
bool jv_is_feed_name(const std::string& s);

// A feed file that cannot be written, or a name that breaks the rules above.
class jvfeed_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes <feed_dir>/<sub>/<spec>/<ts14>_<tag> (sub: "stored", "week" or "setup") from the records,
// each followed by CR LF unless it already ends with it. Written to a temporary name and renamed,
// so a running stand-in never serves half a file. Throws jvfeed_error.
void jvfeed_write_file(const std::string& feed_dir, const std::string& sub, const std::string& spec,
    const std::string& ts14, const std::string& tag, const std::vector<std::string>& records);
// Writes <feed_dir>/rt/<spec>/<key> the same way (a real-time file may mix record kinds).
void jvfeed_write_rt(const std::string& feed_dir, const std::string& spec, const std::string& key,
    const std::vector<std::string>& records);
// Sets [JVLink] ServiceKey in <feed_dir>/jvlink.ini (mode 0600), keeping its other lines.
void jvfeed_set_service_key(const std::string& feed_dir, const std::string& key);
