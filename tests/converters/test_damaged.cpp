// Damaged records against stored rows: a record the database refuses leaves every table of its kind
// exactly as it was, full rows compared.
#include "common/sqlexec.h"
#include "converters/converters.h"
#include "support/convtexts.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::pair<int, std::string>>;
using Table = std::vector<std::vector<std::string>>;

Fields with(Fields f, const Fields& more)
{
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

// O2: quinella entries at 40, 13 bytes each (combination, odds). ODDS01 holds 17 pairs of 6 bytes.
std::string o2(const std::string& date, int dup_entries)
{
    Fields f = with(race_header(), {{27, "03101230"}, {35, "18"}, {37, "18"}, {39, "7"}});
    f.emplace_back(40, "0102");
    f.emplace_back(44, "000012");
    for (int j = 1; j < dup_entries; ++j) {
        f.emplace_back(40 + 13 * j, "0102");
        f.emplace_back(44 + 13 * j, "000013");
    }
    return build_record("O2", 2042, '2', date, f);
}

// O6: trifecta entries at 40, 17 bytes each (combination, odds of 7 ASCII digits).
std::string o6(const std::string& date, const std::string& odds)
{
    Fields f = with(race_header(), {{27, "03101230"}, {35, "18"}, {37, "18"}, {39, "7"}});
    f.emplace_back(40, "010203");
    f.emplace_back(46, odds);
    return build_record("O6", 83285, '2', date, f);
}

// H1: trio votes at 12479, 20 bytes each (combination, 11 bytes of votes); VOTE0102 holds 16 of them.
std::string h1(const std::string& date, int trio_entries)
{
    Fields f = with(race_header(), {{27, "18"}, {29, "18"}, {31, "1111111"}, {38, "3"}});
    f.emplace_back(83, "01");
    f.emplace_back(85, "00000000111");
    f.emplace_back(1463, "0102");
    f.emplace_back(1467, "00000000222");
    for (int j = 0; j < trio_entries; ++j) {
        f.emplace_back(12479 + 20 * j, "010203");
        f.emplace_back(12485 + 20 * j, "00000000333");
    }
    f.emplace_back(28799, "00000099999");
    return build_record("H1", 28955, '2', date, f);
}

// H6: trifecta votes at 50, 21 bytes each, into ASCII columns; the trifecta total at 102866.
std::string h6(const std::string& date, const std::string& votes, const std::string& total)
{
    Fields f = with(race_header(), {{31, "1"}, {102866, total}, {102877, "00000000001"}});
    f.emplace_back(50, "010203");
    f.emplace_back(56, votes);
    return build_record("H6", 102890, '2', date, f);
}

// TK: the race key, and entries of 70 bytes from 655 on.
std::string tk(const std::string& date, const Fields& key, int entries)
{
    Fields f = with(key, {{32, "race"}});
    for (int j = 0; j < entries; ++j)
        f.emplace_back(655 + 70 * j, "00" + std::to_string(j + 1) + "20190000" + std::to_string(j));
    return build_record("TK", 21657, '1', date, f);
}

// The converter of a record by its identifier.
int convert(const std::string& rec)
{
    const std::string id = rec.substr(0, 2);
    auto conv = id == "O2" ? conv_o2_record
        : id == "O6"       ? conv_o6_record
        : id == "H1"       ? conv_h1_record
        : id == "H6"       ? conv_h6_record
                           : conv_tk_record;
    return conv(rec);
}

struct Damaged {
    const char* name;
    std::vector<const char*> tables; // every table the kind writes
    std::vector<std::string> stored; // records stored first
    std::string record;
};

class DamagedRecords : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        set_retry_pause_ms(1);
    }
    Table table(const char* t) { return rows(std::string("SELECT * FROM ") + t + " ORDER BY 1, 2, 3, 4"); }
};

TEST_F(DamagedRecords, LeaveEveryTableOfTheirKindAsItWas)
{
    const Fields blank_key = {{11, blanks(8)}, {19, blanks(2)}, {25, blanks(2)}};
    const std::vector<Damaged> cases = {
        {"O2 duplicated combination", {"ODDSUREN"}, {o2("20240301", 1)}, o2("20240305", 18)},
        {"O6 non-ASCII byte in digits", {"ODDSTRIF"}, {o6("20240301", "0000123")},
         o6("20240305", "0001\u30421")},
        {"H1 refused in one vote table",
         {"VOTEMST", "VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO", "VOTETRIF"},
         {h1("20240301", 1), h6("20240301", "00000000444", "00000055555")}, h1("20240305", 17)},
        {"H6 refused with a changed trifecta total", {"VOTEMST", "VOTETRIF"},
         {h1("20240301", 1), h6("20240301", "00000000444", "00000055555")},
         h6("20240305", "0000000\u3042\u3042", "00000066666")},
        {"TK blank race key", {"TKBTMST", "TKBTDTL"}, {tk("20240301", race_header(), 3)},
         tk("20240305", blank_key, 5)},
        {"TK of NUL bytes", {"TKBTMST", "TKBTDTL"}, {tk("20240301", race_header(), 3)},
         "TK" + std::string(21655, '\0')},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Damaged& any : cases)
            for (const char* t : any.tables)
                sql(std::string("DELETE FROM ") + t);
        for (const std::string& r : c.stored)
            ASSERT_EQ(convert(r), 0);
        std::vector<Table> before;
        for (const char* t : c.tables) {
            before.push_back(table(t));
            ASSERT_FALSE(before.back().empty()) << t;
        }
        EXPECT_EQ(convert(c.record), -999);
        for (size_t i = 0; i < c.tables.size(); ++i)
            EXPECT_EQ(table(c.tables[i]), before[i]) << c.tables[i];
    }
}

} // namespace
