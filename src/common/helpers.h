#pragma once
// Small text, date and table helpers. Texts are UTF-8; every width and count is in bytes of the
// provider's encoding (CP932), so a double-byte character counts 2.
#include <string>
#include <string_view>

// The text before the first d; the whole of s when d does not occur (or is empty).
std::string left_of_delim(std::string_view s, std::string_view d);
// Up to n bytes that follow the first d (fewer at the end of s, never half a character); empty when d
// does not occur.
std::string right_of_delim(std::string_view s, std::string_view d, int n);
// Exactly len bytes: padded with half-width blanks or cut; a double-byte character the cut would split
// becomes one blank. Empty for len <= 0.
std::string fix_len_str(std::string_view s, int len);
// The decimal text of n with leading zeros up to w bytes; a longer text stays as it is.
std::string zero_pad(int n, int w);
// "YYYYMMDD" to "YYYY/MM/DD"; empty stays empty.
std::string ymd_slash(std::string_view ymd);
// 1 "MON" .. 7 "SUN"; any other number gives empty text.
std::string dow_name(int d);
// A time of day typed as "HHNN" (00-23, 00-59), or empty (no time set).
bool chk_hhnn(std::string_view s);
// Removes one trailing LF, then one trailing CR, in place.
void chomp_crlf(char* buf);
void chomp_crlf(std::string& s);
// dir followed by the first entry (by name) matching "*.exe" in dir; empty when there is none.
std::string find_exe(const std::string& dir);
// The last-modification date of the program's own file, "YYYY.MM.DD" in local time.
std::string exe_date_str();
// The same for any file; empty when it cannot be read.
std::string file_date_str(const std::string& path);
// How many leading columns form the key of a table (name in any case); 0 for a table not listed.
int tb_key_cnt(std::string_view name);
