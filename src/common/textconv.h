#pragma once
#include <string>
#include <string_view>

// CP932 (the provider's Shift-JIS) to UTF-8; a byte that does not decode becomes U+FFFD.
std::string cp932_to_utf8(std::string_view bytes);
// UTF-8 to CP932; a character CP932 lacks becomes '?'.
std::string utf8_to_cp932(std::string_view utf8);
// Width of a UTF-8 text counted in CP932 bytes (a double-byte character is 2 wide).
int cp932_width(std::string_view utf8);

// An SQL literal with doubled apostrophes, or the keyword NULL for empty text.
std::string sql_str(std::string_view s);
// Removes trailing half-width (U+0020) and full-width (U+3000) blanks, in any mix.
std::string rtrim_sp(std::string_view s);
// Bytes of the first n characters of a UTF-8 text (never a part of a character).
size_t utf8_head_bytes(std::string_view s, size_t n);
// A fixed-width field of a record: the bytes up to the first NUL, decoded from CP932.
std::string fld_to_str(const char* p, int len);
std::string fld_to_sql(const char* p, int len);
std::string fld_to_sql_trim(const char* p, int len);
