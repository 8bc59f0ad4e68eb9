/*
 * Cuts, pads and checks short texts, and answers small questions about file dates and table keys.
 * The functions that measure in CP932 widths share one path: char_bytes finds where a UTF-8
 * character ends, char_width gives its size, and take_width adds up whole characters until the
 * limit. The remaining functions work on plain bytes. Nothing is kept between calls, and bad input
 * gives an empty text, false or 0 rather than an exception.
 */
#include "common/helpers.h"

#include "common/textconv.h"

#include <QDir>
#include <QStringList>

#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes of the UTF-8 character at s[i]; a byte that starts no valid sequence counts alone.
size_t char_bytes(std::string_view s, size_t i)
{
    // Without the cast, a byte such as 0xE3 would be negative where char is signed and pass as
    // ASCII. Here 0xE3 & 0xF0 is 0xE0, so n is 3.
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (i + n > s.size())
        return 1;
    for (size_t k = 1; k < n; ++k)
        if (((unsigned char)s[i + k] & 0xC0) != 0x80)
            return 1;
    return n;
}

// Width of one character in CP932 bytes, as cp932_width counts it.
int char_width(std::string_view ch)
{
    // Also takes the stray bytes that char_bytes returns alone, so they never reach the
    // conversion.
    if (ch.size() == 1)
        return 1;
    return (int)utf8_to_cp932(ch).size();
}

// Whole characters of s from its start while their width stays within n bytes.
std::string take_width(std::string_view s, int n, int* used)
{
    std::string out;
    int w = 0;
    for (size_t i = 0; i < s.size();) {
        size_t b = char_bytes(s, i);
        int cw = char_width(s.substr(i, b));
        // Stops at the first character that does not fit instead of skipping it, so no narrower
        // one behind it moves up. "A日本" with n = 4 reaches width 3; the next character would make
        // 5, so w stays 3.
        if (w + cw > n)
            break;
        out.append(s.substr(i, b));
        w += cw;
        i += b;
    }
    if (used)
        *used = w;
    return out;
}

// A strict two-digit number, or -1.
int two_digits(std::string_view s)
{
    if (s.size() != 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9')
        return -1;
    return (s[0] - '0') * 10 + (s[1] - '0');
}

} // namespace

std::string left_of_delim(std::string_view s, std::string_view d)
{
    // find would match an empty d at position 0 and leave nothing of s, so an empty d counts as
    // not found.
    size_t p = d.empty() ? std::string_view::npos : s.find(d);
    return std::string(p == std::string_view::npos ? s : s.substr(0, p));
}

std::string right_of_delim(std::string_view s, std::string_view d, int n)
{
    size_t p = d.empty() ? std::string_view::npos : s.find(d);
    if (p == std::string_view::npos || n <= 0)
        return std::string();
    // p + d.size() is at most s.size(), so substr cannot throw; a delimiter at the very end gives
    // empty text.
    return take_width(s.substr(p + d.size()), n, nullptr);
}

std::string fix_len_str(std::string_view s, int len)
{
    if (len <= 0)
        return std::string();
    int w = 0;
    // w never exceeds len, so the blank count below cannot go negative. With len 4, "A日本" gives w
    // = 3 and one blank.
    std::string out = take_width(s, len, &w);
    // a character cut in half, or a text too short, leaves blanks
    out.append((size_t)(len - w), ' ');
    return out;
}

std::string zero_pad(int n, int w)
{
    std::string s = std::to_string(n);
    // Compared as int, so that a negative w adds nothing instead of turning into a huge unsigned
    // width.
    if ((int)s.size() < w)
        s.insert(0, (size_t)(w - (int)s.size()), '0');
    return s;
}

std::string ymd_slash(std::string_view ymd)
{
    if (ymd.empty())
        return std::string();
    // substr throws when it starts past the end, so a short date gives empty parts instead:
    // "202401" becomes "2024/01/".
    auto part = [&](size_t pos, size_t n) { return pos < ymd.size() ? ymd.substr(pos, n) : std::string_view(); };
    std::string r(part(0, 4));
    r += '/';
    r += part(4, 2);
    r += '/';
    r += part(6, 2);
    return r;
}

std::string dow_name(int d)
{
    static const char* const names[] = { "MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN" };
    return d >= 1 && d <= 7 ? names[d - 1] : std::string();
}

bool chk_hhnn(std::string_view s)
{
    if (s.empty())
        return true;
    if (s.size() != 4)
        return false;
    int hh = two_digits(s.substr(0, 2));
    int nn = two_digits(s.substr(2, 2));
    // two_digits gives -1 for anything but two digits, which the lower bounds reject. "2359"
    // passes; "2400" and "1260" do not.
    return hh >= 0 && hh <= 23 && nn >= 0 && nn <= 59;
}

void chomp_crlf(char* buf)
{
    if (!buf)
        return;
    size_t n = std::strlen(buf);
    // n shrinks with the text, so the CR test looks at the byte before the removed LF: "AB\r\n"
    // goes from 4 to 3 to 2.
    if (n > 0 && buf[n - 1] == '\n')
        buf[--n] = '\0';
    if (n > 0 && buf[n - 1] == '\r')
        buf[--n] = '\0';
}

void chomp_crlf(std::string& s)
{
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
}

std::string find_exe(const std::string& dir)
{
    // The directory search order is arbitrary here, so the first entry is the first by name.
    QDir d(QString::fromStdString(dir));
    // Folders and hidden entries count too, and without QDir::CaseSensitive the filter also
    // matches "A.EXE".
    const QStringList names = d.entryList(
        { QStringLiteral("*.exe") }, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (names.isEmpty())
        return std::string();
    // No separator is added, so dir has to end with one.
    return dir + names.first().toStdString();
}

std::string file_date_str(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::string();
    struct tm t;
    if (!localtime_r(&st.st_mtime, &t))
        return std::string();
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y.%m.%d", &t);
    return buf;
}

std::string exe_date_str()
{
    char buf[4096];
    // readlink writes no terminating zero, hence the explicit length below.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    return file_date_str(std::string(buf, (size_t)n));
}

int tb_key_cnt(std::string_view name)
{
    struct Keys {
        int count;
        const char* const* tables;
    };
    static const char* const k1[]
        = { "HORSE", "JKY", "TRNR", "BRDR", "OWNR", "BRD", "FOAL", "DBMNG", "TBMNG", nullptr };
    static const char* const k2[] = { "SCHEDULE", "CDCONV", nullptr };
    static const char* const k3[] = { "TKBTMST", "RACEMST", "RFD", "VOTEMST", "VOTETFWK", "VOTEUREN", "VOTEWIDE",
        "VOTEUTAN", "VOTETRIO", "VOTETRIF", "ODDSTFWK", "ODDSUREN", "ODDSWIDE", "ODDSUTAN", "ODDSTRIO", "ODDSTRIF",
        "WGHT", "DMTIP", "POSTTMCHNG", "COURSECHNG", nullptr };
    // WEATHER's key has four columns (date, course, announcement time, change kind).
    static const char* const k4[] = { "TKBTDTL", "RECORD", "TRNG", "WITHDRAW", "WEATHER", nullptr };
    static const char* const k5[] = { "RACEDTL", "JKYCHNG", nullptr };
    static const char* const k6[] = { "RODDSTFWK", "RODDSUREN", nullptr };
    static const Keys all[] = { { 1, k1 }, { 2, k2 }, { 3, k3 }, { 4, k4 }, { 5, k5 }, { 6, k6 } };

    // only ASCII letters change case: the trail bytes of double-byte characters stay as they are
    std::string up(name);
    for (char& c : up)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    // The nullptr ends each list, so a new table name has to go before it.
    for (const Keys& k : all)
        for (const char* const* t = k.tables; *t; ++t)
            if (up == *t)
                return k.count;
    return 0;
}
