/*
 * Checks text conversion with tables of inputs and expected results. The same rules meet in the
 * field functions: CP932 bytes are decoded, optionally right-trimmed, then quoted, with empty text
 * becoming NULL.
 */
#include "common/textconv.h"

#include <gtest/gtest.h>

namespace {

struct SqlCase {
    const char* in;
    const char* out;
};

// Just the empty string becomes NULL; a blank stays a quoted blank. Inner quotes are doubled, so
// two quotes give four plus the enclosing pair, six in all.
TEST(TextConv, SqlStr)
{
    const SqlCase cases[] = {
        {"", "NULL"},
        {" ", "' '"},
        {"abc", "'abc'"},
        {"O'Brien", "'O''Brien'"},
        {"''", "''''''"},
        {"日本", "'日本'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sql_str(c.in), c.out) << c.in;
}

// Half-width and full-width blanks go in any mix, but only from the end.
TEST(TextConv, RtrimSp)
{
    const SqlCase cases[] = {
        {"", ""},
        {"   ", ""},
        {"　　", ""},
        {" 　 　", ""},
        {"ab　 　", "ab"},
        {"  a b  ", "  a b"},
        {"　a　b　", "　a　b"},
        {"x", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtrim_sp(c.in), c.out) << c.in;
}

// Fields as the record holds them (CP932 bytes).
struct FldCase {
    // A NUL inside the field needs the constructor with a length, as a plain literal stops at its
    // first NUL. The text ends there too: 5 bytes give AB.
    std::string bytes;
    const char* str;
    const char* sql;
    const char* sql_trim;
};

TEST(TextConv, FieldsFromCp932Bytes)
{
    const FldCase cases[] = {
        {"    ", "    ", "'    '", "NULL"},
        {"\x81\x40 \x81\x40", "　 　", "'　 　'", "NULL"},
        {"AB\0CD", "AB", "'AB'", "'AB'"},
        {std::string("AB\0CD", 5), "AB", "'AB'", "'AB'"},
        {"it's ", "it's ", "'it''s '", "'it''s'"},
        {"\x5c\x7e", "\\~", "'\\~'", "'\\~'"},
        {"\x81\x60", "～", "'～'", "'～'"},
        {"\x87\x40", "①", "'①'", "'①'"},
        {"\xfb\xfc", "髙", "'髙'", "'髙'"},
        {"\x93\xfa\x96\x7b", "日本", "'日本'", "'日本'"},
        {"A\x93", "A\xEF\xBF\xBD", "'A\xEF\xBF\xBD'", "'A\xEF\xBF\xBD'"}, // a lead byte cut by the field's end
        {"", "", "NULL", "NULL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fld_to_str(c.bytes.data(), (int)c.bytes.size()), c.str);
        EXPECT_EQ(fld_to_sql(c.bytes.data(), (int)c.bytes.size()), c.sql);
        EXPECT_EQ(fld_to_sql_trim(c.bytes.data(), (int)c.bytes.size()), c.sql_trim);
    }
}

TEST(TextConv, NullPointerGivesEmptyText)
{
    EXPECT_EQ(fld_to_str(nullptr, 4), "");
    EXPECT_EQ(fld_to_sql(nullptr, 4), "NULL");
    EXPECT_EQ(fld_to_sql_trim(nullptr, 4), "NULL");
}

TEST(TextConv, Cp932RoundTripAndWidth)
{
    std::string s = "日本ダービー①髙～\\~ abc";
    EXPECT_EQ(cp932_to_utf8(utf8_to_cp932(s)), s);
    // Width counts CP932 bytes: 2 + 2 + 1.
    EXPECT_EQ(cp932_width("日本a"), 5);
    EXPECT_EQ(cp932_width("ｱ"), 1); // half-width katakana is one byte
}

} // namespace
