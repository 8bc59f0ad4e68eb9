/*
 * Converts text between CP932 and UTF-8 and turns fixed-width record fields into SQL literals. A
 * field is cut at its NUL, decoded, trimmed if asked, and quoted last. Pure ASCII text is copied
 * without iconv; other text goes through a descriptor that the thread keeps for later calls.
 */
#include "common/textconv.h"

#include "common/msgbox.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

// iconv descriptors are not thread-safe: one per thread and direction.
struct Conv {
    iconv_t cd;
    Conv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Conv()
    {
        if (cd != (iconv_t)-1)
            iconv_close(cd);
    }
};

std::string run_iconv(iconv_t cd, std::string_view in, const char* bad, size_t bad_len, bool skip_cont)
{
    std::string out;
    out.reserve(in.size() * 3 / 2 + 4);
    char buf[1024];
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    // The descriptor outlives the call, so it is put back to its initial state before a new text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, op - buf);
        if (r == (size_t)-1) {
            // Only the output buffer is full: ip and il already stand past the converted input, so
            // the loop goes on with an empty buffer.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a lead byte cut at the end): replace one byte, go on
            out.append(bad, bad_len);
            ++ip;
            --il;
            // from UTF-8, drop the rest of the sequence so one character gives one mark
            while (skip_cont && il > 0 && ((unsigned char)*ip & 0xC0) == 0x80) {
                ++ip;
                --il;
            }
        }
    }
    return out;
}

} // namespace

std::string cp932_to_utf8(std::string_view bytes)
{
    bool ascii = true;
    for (unsigned char c : bytes)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return std::string(bytes);
    thread_local Conv c("UTF-8", "CP932");
    return run_iconv(c.cd, bytes, "\xEF\xBF\xBD", 3, false);
}

std::string utf8_to_cp932(std::string_view utf8)
{
    bool ascii = true;
    for (unsigned char c : utf8)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return std::string(utf8);
    thread_local Conv c("CP932", "UTF-8");
    // a UTF-8 sequence CP932 lacks: skip its bytes one by one, emitting one '?'
    return run_iconv(c.cd, utf8, "?", 1, true);
}

int cp932_width(std::string_view utf8)
{
    // A character that CP932 lacks counts as 1, the width of its '?'.
    return (int)utf8_to_cp932(utf8).size();
}

std::string sql_str(std::string_view s)
{
    if (s.empty())
        return "NULL";
    std::string r;
    r.reserve(s.size() + 2);
    r += '\'';
    for (char c : s) {
        // O'Neil becomes 'O''Neil', so an apostrophe in the data cannot end the literal.
        if (c == '\'')
            r += '\'';
        r += c;
    }
    r += '\'';
    return r;
}

size_t utf8_head_bytes(std::string_view s, size_t n)
{
    // Each round takes one byte and then its continuation bytes (10xxxxxx). For "aあb" and n = 2
    // the result is 4; when n exceeds the text, it is the full size.
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) {
        ++i;
        while (i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

std::string rtrim_sp(std::string_view s)
{
    // Walks back from the end. "A", U+3000 and a space are 5 bytes: pos goes 5, 4, 1. The check
    // for pos >= 3 keeps the look back inside the text.
    size_t pos = s.size();
    while (pos > 0) {
        if (s[pos - 1] == ' ') {
            --pos;
        } else if (pos >= 3 && (unsigned char)s[pos - 3] == 0xE3 && (unsigned char)s[pos - 2] == 0x80
                   && (unsigned char)s[pos - 1] == 0x80) {
            pos -= 3; // U+3000, the full-width blank
        } else {
            break;
        }
    }
    return std::string(s.substr(0, pos));
}

std::string fld_to_str(const char* p, int len)
{
    // After the box the caller goes on with empty text, which the SQL variants turn into NULL.
    if (!p) {
        msg_box("変換元文字列にNULLポインタが渡されました。");
        return std::string();
    }
    if (len <= 0)
        return std::string();
    // The search stops at len because a field that fills its width has no NUL; then all len bytes
    // are taken.
    const void* nul = std::memchr(p, 0, (size_t)len);
    size_t n = nul ? (size_t)((const char*)nul - p) : (size_t)len;
    return cp932_to_utf8(std::string_view(p, n));
}

std::string fld_to_sql(const char* p, int len)
{
    return sql_str(fld_to_str(p, len));
}

std::string fld_to_sql_trim(const char* p, int len)
{
    // Trimming comes before quoting, so a field of blanks alone becomes NULL, whereas fld_to_sql
    // keeps the blanks as a quoted text.
    return sql_str(rtrim_sp(fld_to_str(p, len)));
}
