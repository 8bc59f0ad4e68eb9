/*
 * Turns a table name into an upper-cased, quoted SQL identifier by trimming blanks and doubling
 * inner quotes.
 */
#include "screens/tbname.h"

std::string ascii_upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return r;
}

std::string tbnm_ident(std::string_view tbnm)
{
    size_t b = 0, e = tbnm.size();
    while (b < e && tbnm[b] == ' ')
        ++b;
    while (e > b && tbnm[e - 1] == ' ')
        --e;
    std::string r = "\"";
    for (char c : ascii_upper(tbnm.substr(b, e - b))) {
        // SQL writes a quote inside a quoted identifier twice: a"b becomes "A""B".
        if (c == '"')
            r += '"';
        r += c;
    }
    return r + "\"";
}
