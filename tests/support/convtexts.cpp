/*
 * Makes field texts whose length is counted in CP932 bytes, although the strings themselves are
 * UTF-8.
 */
#include "support/convtexts.h"

std::string wide(int n, int seed)
{
    static const char* kana[] = {"ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス",
                                 "セ", "ソ", "タ", "チ", "ツ", "テ", "ト", "馬", "騎", "手"};
    std::string s;
    // Each character takes two CP932 bytes, hence n / 2 of them; wide(4, 22) starts at the last
    // entry and wraps to the first.
    for (int i = 0; i < n / 2; ++i)
        s += kana[(seed + i) % 23];
    return s;
}

std::string half(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i % 2) ? "ﾏ" : "ｳ";
    return s;
}

std::string z2(int n)
{
    // Holds for 0 to 99: 7 gives "07".
    return std::string(1, (char)('0' + n / 10)) + (char)('0' + n % 10);
}

std::string blanks(int n)
{
    return std::string((size_t)n, ' ');
}

std::string Distinct::next(int len)
{
    static constexpr const char* abc = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (len == 1)
        return std::string(1, abc[n1++ % 62]);
    // The first two characters carry the counter: call 63 starts with "11". They repeat after 62 *
    // 62 = 3844 calls, one-byte texts after 62.
    int k = n++;
    std::string s{abc[(k / 62) % 62], abc[k % 62]};
    for (int i = 2; i < len; ++i)
        s += abc[(k * 7 + i) % 62];
    return s.substr(0, len);
}

std::vector<std::pair<int, std::string>> race_header()
{
    return {{11, "20240310"}, {19, "06"}, {21, "01"}, {23, "05"}, {25, "11"}};
}
