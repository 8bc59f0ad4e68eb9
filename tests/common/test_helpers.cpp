/*
 * Checks small helpers for text, dates, table names and files, mostly through tables of inputs and
 * expected results. Text lengths are counted in CP932 bytes although the strings here are UTF-8,
 * so one Japanese character counts as two and a half-width katakana as one. The file tests work in
 * temporary folders that vanish with the test.
 */
#include "common/helpers.h"

#include "common/textconv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>

namespace {

TEST(Helpers, FixLenStrCountsCp932Bytes)
{
    struct Case {
        const char* in;
        int len;
        const char* out;
    };
    // With "あい" and length 3, あ takes bytes 1 and 2 while い would need bytes 3 and 4. It is
    // dropped whole, and a blank fills byte 3.
    const Case cases[] = {
        { "あい", 3, "あ " }, // the second character would be split: one blank instead
        { "あい", 4, "あい" }, { "あい", 6, "あい  " }, { "あい", 0, "" }, { "あい", -2, "" }, { "あい", 1, " " },
        { "Aあ B", 3, "Aあ" }, // a cut just after a whole double-byte character keeps it
        { "Aあ B", 2, "A " }, { "亜あ", 2, "亜" }, // 88 9F: a trail byte inside the lead range is not a lead byte
        { "ｱｲｳｴ", 3, "ｱｲｳ" }, // half-width katakana are one byte wide
        { "ｱあ", 2, "ｱ " }, { "", 3, "   " }, { "abc", 3, "abc" }, { "abcdef", 3, "abc" },
        { "　x", 2, "　" }, // the full-width blank is a double-byte character
    };
    for (const Case& c : cases) {
        std::string r = fix_len_str(c.in, c.len);
        EXPECT_EQ(r, c.out) << c.in << " / " << c.len;
        // Cut or padded, the result has exactly the requested width; a negative length counts as
        // 0.
        EXPECT_EQ(cp932_width(r), std::max(c.len, 0)) << c.in << " / " << c.len;
    }
}

TEST(Helpers, ChkHhnn)
{
    struct Case {
        const char* in;
        bool ok;
    };
    // Empty text passes as "no time given". Anything else needs exactly four ASCII digits with an
    // hour up to 23 and minutes up to 59. The signed and blank-led entries would slip through a
    // check that merely converted the text to a number.
    const Case cases[] = {
        { "", true },
        { "2359", true },
        { "0000", true },
        { "0959", true },
        { "2400", false },
        { "0960", false },
        { "123", false },
        { "12345", false },
        { "ab12", false },
        { "12ab", false },
        { " 930", false },
        { "+930", false },
        { "-100", false },
        { "１２３４", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chk_hhnn(c.in), c.ok) << "'" << c.in << "'";
}

TEST(Helpers, ChompCrlf)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // At most one line end goes: CR LF together, or a single CR or LF. In "a\n\r" the order is
    // reversed, so only the CR is removed and the LF stays.
    const Case cases[] = {
        { "a\r\n", "a" },
        { "a\n\r", "a\n" },
        { "a\n", "a" },
        { "a\r", "a" },
        { "a\r\n\n", "a\r\n" },
        { "", "" },
        { "\r\n", "" },
        { "a", "a" },
        { "a\r\r\n", "a\r" },
    };
    for (const Case& c : cases) {
        char buf[16];
        // chomp_crlf edits the buffer in place, so the literal is copied into writable memory
        // first.
        std::snprintf(buf, sizeof buf, "%s", c.in);
        chomp_crlf(buf);
        EXPECT_STREQ(buf, c.out);
        std::string s = c.in;
        chomp_crlf(s);
        EXPECT_EQ(s, c.out);
    }
}

TEST(Helpers, TbKeyCnt)
{
    struct Case {
        const char* name;
        int n;
    };
    // The whole name has to match, ignoring case. Longer names such as HORSES, or one with a
    // trailing blank, give 0 just as an unlisted table does.
    const Case cases[] = {
        { "HORSE", 1 },
        { "tbmng", 1 },
        { "DBMNG", 1 },
        { "SCHEDULE", 2 },
        { "CdConv", 2 },
        { "RACEMST", 3 },
        { "VOTETRIF", 3 },
        { "COURSECHNG", 3 },
        { "ODDSTRIF", 3 },
        { "WEATHER", 4 },
        { "weather", 4 },
        { "TKBTDTL", 4 },
        { "WITHDRAW", 4 },
        { "racedtl", 5 },
        { "JKYCHNG", 5 },
        { "RODDSTFWK", 6 },
        { "roddsuren", 6 },
        { "BODDSTFWK", 0 },
        { "RODDSWIDE", 0 },
        { "HORSEPRICE", 0 },
        { "HORSEORIGIN", 0 },
        { "RACEPLCTTL", 0 },
        { "ITKBT", 0 },
        { "", 0 },
        { "RACEMST ", 0 },
        { "HORSES", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(tb_key_cnt(c.name), c.n) << c.name;
}

TEST(Helpers, DelimitersDatesAndNumbers)
{
    EXPECT_EQ(left_of_delim("abc", "a"), "");
    EXPECT_EQ(left_of_delim("abc", "x"), "abc");
    EXPECT_EQ(left_of_delim("ab:cd:ef", ":"), "ab");
    EXPECT_EQ(left_of_delim("名前:値", ":"), "名前");
    EXPECT_EQ(left_of_delim("abc", ""), "abc");

    // The split is at the first delimiter, and the limit counts CP932 bytes: 日本 fills 4 bytes, so
    // a limit of 3 leaves room for 日 alone.
    EXPECT_EQ(right_of_delim("ab:cdef", ":", 10), "cdef");
    EXPECT_EQ(right_of_delim("ab:cdef", ":", 2), "cd");
    EXPECT_EQ(right_of_delim("abc", "x", 2), "");
    EXPECT_EQ(right_of_delim("a:b:c", ":", 3), "b:c");
    EXPECT_EQ(right_of_delim("x:日本語", ":", 4), "日本");
    EXPECT_EQ(right_of_delim("x:日本語", ":", 3), "日"); // never half a character
    EXPECT_EQ(right_of_delim("abc:", ":", 5), "");

    EXPECT_EQ(ymd_slash("20240315"), "2024/03/15");
    EXPECT_EQ(ymd_slash(""), "");

    // Monday is 1 and Sunday 7; the loop goes one step past both ends, where the name must be
    // empty.
    const char* days[] = { "", "MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN", "" };
    for (int d = 0; d <= 8; ++d)
        EXPECT_EQ(dow_name(d), days[d]) << d;
    EXPECT_EQ(dow_name(-1), "");

    EXPECT_EQ(zero_pad(5, 2), "05");
    EXPECT_EQ(zero_pad(0, 2), "00");
    EXPECT_EQ(zero_pad(17, 2), "17");
    EXPECT_EQ(zero_pad(123, 2), "123");
    EXPECT_EQ(zero_pad(7, 4), "0007");
}

TEST(Helpers, FindExeTakesTheFirstByName)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    std::string dir = tmp.path().toStdString() + "/";
    EXPECT_EQ(find_exe(dir), "");
    EXPECT_EQ(find_exe(dir + "missing/"), "");
    // Created out of name order and with a mixed-case extension, so neither creation order nor a
    // case-sensitive match on .exe would give the expected result.
    for (const char* f : { "setup.txt", "b-inst.EXE", "c-inst.exe", "readme" }) {
        QFile file(tmp.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(find_exe(dir), dir + "b-inst.EXE");
    // Added last but first by name, so it now displaces b-inst.EXE.
    QFile a(tmp.filePath("a-inst.exe"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    EXPECT_EQ(find_exe(dir), dir + "a-inst.exe");
}

TEST(Helpers, FileDateIsLocalModificationDate)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    std::string path = tmp.filePath("prog").toStdString();
    {
        // The inner scope closes the file before utime sets its date.
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct tm t = {};
    t.tm_year = 2024 - 1900;
    // tm_mon counts from 0, so 2 is March, and tm_year counts from 1900.
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 12;
    // -1 lets mktime work out daylight saving itself; with noon as the hour, a shift of one hour
    // could not change the date.
    t.tm_isdst = -1;
    struct utimbuf ut;
    ut.actime = ut.modtime = mktime(&t);
    ASSERT_EQ(utime(path.c_str(), &ut), 0);
    EXPECT_EQ(file_date_str(path), "2024.03.05");
    EXPECT_EQ(file_date_str(path + ".none"), "");

    // the program's own file: the test program itself
    std::string own = exe_date_str();
    // Must stop the test on failure, since the lines below index positions 4 and 7 of a text like
    // 2024.03.05.
    ASSERT_EQ(own.size(), 10u) << own;
    EXPECT_EQ(own[4], '.');
    EXPECT_EQ(own[7], '.');
}

} // namespace
