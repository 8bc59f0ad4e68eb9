#include "platform/jvfeed.h"

#include "platform/jvini.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_upper_or_digit(char c)
{
    return is_digit(c) || (c >= 'A' && c <= 'Z');
}

bool all_of(const std::string& s, size_t from, size_t to, bool (*pred)(char))
{
    for (size_t i = from; i < to; ++i)
        if (!pred(s[i]))
            return false;
    return true;
}

void write_records(const fs::path& dir, const std::string& name, const std::vector<std::string>& records)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        throw jvfeed_error("cannot create " + dir.string() + ": " + ec.message());
    const fs::path target = dir / name;
    const fs::path tmp = dir / (name + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        for (const auto& r : records) {
            out << r;
            if (r.size() < 2 || r.compare(r.size() - 2, 2, "\r\n") != 0)
                out << "\r\n";
        }
        out.close();
        if (!out)
            throw jvfeed_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw jvfeed_error("cannot rename to " + target.string());
    }
}
}

bool jv_is_spec(const std::string& s)
{
    return s.size() == 4 && all_of(s, 0, 4, is_upper_or_digit);
}

bool jv_is_ts14(const std::string& s)
{
    return s.size() == 14 && all_of(s, 0, 14, is_digit);
}

bool jv_is_tag(const std::string& s)
{
    if (s.size() > 64)
        return false;
    for (char c : s)
        if (!(is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
            return false;
    return true;
}

bool jv_is_rt_key(const std::string& s)
{
    if (s.size() == 8)
        return all_of(s, 0, 8, is_digit);
    return s.size() == 12 && all_of(s, 0, 8, is_digit) && all_of(s, 8, 12, is_upper_or_digit);
}

bool jv_is_feed_name(const std::string& s)
{
    return s.size() >= 15 && jv_is_ts14(s.substr(0, 14)) && s[14] == '_' && jv_is_tag(s.substr(15));
}

void jvfeed_write_file(const std::string& feed_dir, const std::string& sub, const std::string& spec,
    const std::string& ts14, const std::string& tag, const std::vector<std::string>& records)
{
    if (sub != "stored" && sub != "week" && sub != "setup")
        throw jvfeed_error("unknown feed folder: " + sub);
    if (!jv_is_spec(spec) || !jv_is_ts14(ts14) || !jv_is_tag(tag))
        throw jvfeed_error("bad feed file name: " + spec + "/" + ts14 + "_" + tag);
    write_records(fs::path(feed_dir) / sub / spec, ts14 + "_" + tag, records);
}

void jvfeed_write_rt(const std::string& feed_dir, const std::string& spec, const std::string& key,
    const std::vector<std::string>& records)
{
    if (!jv_is_spec(spec) || !jv_is_rt_key(key))
        throw jvfeed_error("bad real-time file name: " + spec + "/" + key);
    write_records(fs::path(feed_dir) / "rt" / spec, key, records);
}

void jvfeed_set_service_key(const std::string& feed_dir, const std::string& key)
{
    if (!jvini_set((fs::path(feed_dir) / "jvlink.ini").string(), "JVLink", "ServiceKey", key))
        throw jvfeed_error("cannot write jvlink.ini in " + feed_dir);
}
