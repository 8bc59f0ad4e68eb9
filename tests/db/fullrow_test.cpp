// A row at the full width of every column goes into every table and reads back unchanged, and the key
// refuses a second row (TKBTDTL and ITKBT have none).
#include "dbtest.h"

#include <set>

namespace {

using namespace dbtest;

struct TextCase {
    const char* label;
    // The text of a UTF8 column of width w (bytes of the provider's records).
    std::string (*fill)(int w);
};

std::string repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

const TextCase text_cases[] = {
    // w bytes of double-byte characters (the odd byte a half-width letter): the common Japanese text.
    { "double-byte", [](int w) { return repeat("\xe9\xa6\xac", w / 2) + (w % 2 ? "A" : ""); } },
    // w half-width katakana: one byte each in the record, so the most characters a field can hold.
    { "half-width katakana", [](int w) { return repeat("\xef\xbd\xb1", w); } },
};

std::string digits(int w)
{
    std::string r;
    for (int i = 0; i < w; ++i)
        r += char('0' + (i + 7) % 10);
    return r;
}

class FullRow : public FreshDb, public ::testing::WithParamInterface<int> { };

TEST_P(FullRow, EveryTableTakesARowAtFullWidth)
{
    const TextCase& tc = text_cases[GetParam()];
    SCOPED_TRACE(tc.label);
    const std::set<std::string> no_key = { "TKBTDTL", "ITKBT" };
    for (const std::string& table : user_tables(conn_)) {
        SCOPED_TRACE(table);
        const std::vector<ColumnMeta> cols = columns_of(conn_, table);
        std::vector<std::string> want;
        std::string sql = "INSERT INTO " + table + " VALUES (";
        for (size_t i = 0; i < cols.size(); ++i) {
            want.push_back(cols[i].charset == cs_ascii ? digits(cols[i].char_len) : tc.fill(cols[i].char_len));
            sql += (i ? "," : "") + lit(want.back());
        }
        sql += ")";
        fb::Query q(&conn_);
        q.execute("DELETE FROM " + table);
        try {
            q.execute(sql);
        } catch (const fb::DbError& e) {
            ADD_FAILURE() << e.message << " (" << sql.size() << " bytes of SQL)";
            continue;
        }
        q.open("SELECT * FROM " + table);
        ASSERT_EQ(q.row_count(), 1u);
        ASSERT_EQ(q.rows()[0].size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(q.rows()[0][i].value_or("<null>"), want[i]) << "column " << i + 1 << " " << cols[i].name;

        if (no_key.count(table)) {
            EXPECT_NO_THROW(q.execute(sql));
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + table), "2");
        } else {
            try {
                q.execute(sql);
                ADD_FAILURE() << "a second row with the same key was accepted";
            } catch (const fb::DbError& e) {
                EXPECT_EQ(e.gdscode, isc_unique_key_violation) << e.message;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, FullRow, ::testing::Values(0, 1),
    [](const auto& info) { return std::string(info.param == 0 ? "DoubleByte" : "HalfWidthKatakana"); });

} // namespace
