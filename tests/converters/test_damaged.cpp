// Damaged records against stored rows: a record the database refuses leaves every table of its kind
// exactly as it was, full rows compared, and says why.
#include "common/clock.h"
#include "common/msgbox.h"
#include "common/sqlexec.h"
#include "common/uibridge.h"
#include "converters/converters.h"
#include "support/convtexts.h"
#include "support/dmfixture.h"
#include "support/recbuilder.h"

#include <QDir>
#include <QFile>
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

// RA: the race key and the race name.
std::string ra(const std::string& date, const Fields& key)
{
    return build_record("RA", 1272, '2', date, with(key, {{32, "race"}}));
}

// The same record for another race number.
std::string for_race(std::string rec, const std::string& rno)
{
    rec.replace(25, 2, rno);
    return rec;
}

// The converter of a record by its identifier.
int convert(const std::string& rec)
{
    const std::string id = rec.substr(0, 2);
    auto conv = id == "O2" ? conv_o2_record
        : id == "O6"       ? conv_o6_record
        : id == "H1"       ? conv_h1_record
        : id == "H6"       ? conv_h6_record
        : id == "RA"       ? conv_ra_record
                           : conv_tk_record;
    return conv(rec);
}

std::string key_missing_box(const std::string& record)
{
    return "キー項目が空白のレコードがあるため、取り込みを中止しました。\nレコード: " + record;
}

struct Damaged {
    const char* name;
    std::vector<const char*> tables; // every table the kind writes
    std::vector<std::string> stored; // records stored first
    std::string record;
    const char* named = nullptr; // refused for its empty key: the record as its box names it
};

class DamagedRecords : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        if (HasFatalFailure())
            return;
        set_retry_pause_ms(1);
        // no record of the tests but the damaged TK has a fifth entry
        sql("CREATE EXCEPTION E_TEST_REFUSED 'refused'");
        sql("CREATE TRIGGER T_TEST_REFUSED FOR TKBTDTL BEFORE INSERT AS BEGIN "
            "IF (NEW.SEQNO = '005') THEN EXCEPTION E_TEST_REFUSED; END");
    }
    void TearDown() override
    {
        set_log_enabled(false);
        set_clock(nullptr);
        DmFixture::TearDown();
    }
    Table table(const char* t) { return rows(std::string("SELECT * FROM ") + t + " ORDER BY 1, 2, 3, 4"); }
    void clear(const std::vector<Damaged>& cases)
    {
        for (const Damaged& any : cases)
            for (const char* t : any.tables)
                sql(std::string("DELETE FROM ") + t);
    }
    // The one box a damaged record shows: why its key is refused, or the refused statement.
    void expect_told(const Damaged& c)
    {
        if (c.named) {
            EXPECT_EQ(boxes, std::vector<std::string> {key_missing_box(c.named)});
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("SQL実行でエラーが発生しました。", 0), 0u) << boxes[0];
        }
    }
};

std::vector<Damaged> damaged_cases()
{
    const Fields blank_key = {{11, blanks(8)}, {19, blanks(2)}, {25, blanks(2)}};
    return {
        {"O2 duplicated combination", {"ODDSUREN"}, {o2("20240301", 1)}, o2("20240305", 18)},
        {"O6 non-ASCII byte in digits", {"ODDSTRIF"}, {o6("20240301", "0000123")},
         o6("20240305", "0001\u30421")},
        {"H1 refused in one vote table",
         {"VOTEMST", "VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO", "VOTETRIF"},
         {h1("20240301", 1), h6("20240301", "00000000444", "00000055555")}, h1("20240305", 17)},
        {"H6 refused with a changed trifecta total", {"VOTEMST", "VOTETRIF"},
         {h1("20240301", 1), h6("20240301", "00000000444", "00000055555")},
         h6("20240305", "0000000\u3042\u3042", "00000066666")},
        {"TK refused in its entry table", {"TKBTMST", "TKBTDTL"}, {tk("20240301", race_header(), 3)},
         tk("20240305", race_header(), 5)},
        {"TK blank race key", {"TKBTMST", "TKBTDTL"}, {tk("20240301", race_header(), 3)},
         tk("20240305", blank_key, 5), "TK"},
        {"TK of NUL bytes", {"TKBTMST", "TKBTDTL"}, {tk("20240301", race_header(), 3)},
         "TK" + std::string(21655, '\0'), "TK"},
        {"RA blank race number", {"RACEMST"}, {ra("20240301", race_header())},
         ra("20240305", with(race_header(), {{25, blanks(2)}})), "RA 20240310 06"},
    };
}

TEST_F(DamagedRecords, LeaveEveryTableOfTheirKindAsItWas)
{
    const std::vector<Damaged> cases = damaged_cases();
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        clear(cases);
        for (const std::string& r : c.stored)
            ASSERT_EQ(convert(r), 0);
        std::vector<Table> before;
        for (const char* t : c.tables) {
            before.push_back(table(t));
            ASSERT_FALSE(before.back().empty()) << t;
        }
        boxes.clear();
        EXPECT_EQ(convert(c.record), -999);
        for (size_t i = 0; i < c.tables.size(); ++i)
            EXPECT_EQ(table(c.tables[i]), before[i]) << c.tables[i];
        expect_told(c);
    }
}

// In a pass the records before the damaged one share its transaction: only its savepoint keeps them
// while its own statements are undone.
TEST_F(DamagedRecords, LeaveTheEarlierRecordsOfTheirPassStored)
{
    const std::vector<Damaged> cases = damaged_cases();
    fb::Batch& b = dm->jvl_batch;
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> earlier;
        for (const char* rno : {"12", "13"})
            for (const std::string& r : c.stored)
                earlier.push_back(for_race(r, rno));
        // what the tables hold once the stored records and the earlier ones are in, each on its own
        clear(cases);
        for (const std::string& r : c.stored)
            ASSERT_EQ(convert(r), 0);
        for (const std::string& r : earlier)
            ASSERT_EQ(convert(r), 0);
        std::vector<Table> expected;
        for (const char* t : c.tables)
            expected.push_back(table(t));

        clear(cases);
        for (const std::string& r : c.stored)
            ASSERT_EQ(convert(r), 0);
        boxes.clear();
        b.begin_pass();
        for (const std::string& r : earlier)
            EXPECT_EQ(convert(r), 0);
        EXPECT_EQ(convert(c.record), -999);
        EXPECT_TRUE(b.end_pass());
        for (size_t i = 0; i < c.tables.size(); ++i)
            EXPECT_EQ(table(c.tables[i]), expected[i]) << c.tables[i];
        expect_told(c);
    }
}

// The file of such a record fails again at every cycle: the user is told, once a pass, and the log
// says it too; the records before it are committed before the box.
TEST_F(DamagedRecords, AnEmptyKeyIsToldOncePerPassWithTheEarlierRowsCommitted)
{
    QDir().mkpath(tmp.path() + "/Log");
    set_clock([] { return QDateTime(QDate(2024, 3, 8), QTime(10, 0, 0)); });
    set_log_enabled(true);
    std::vector<Table> seen; // RACEMST as another connection sees it while each box is up
    set_msg_presenter([&](const std::string& t, MsgKind) {
        boxes.push_back(t);
        seen.push_back(rows("SELECT RNO FROM RACEMST ORDER BY RNO"));
        return 1;
    });
    const Fields blank_key = {{11, blanks(8)}, {19, blanks(2)}, {25, blanks(2)}};
    fb::Batch& b = dm->jvl_batch;

    b.begin_pass();
    EXPECT_EQ(convert(ra("20240301", race_header())), 0);
    EXPECT_EQ(convert(tk("20240305", blank_key, 2)), -999);
    EXPECT_EQ(convert(for_race(ra("20240301", race_header()), "12")), 0);
    EXPECT_EQ(convert(ra("20240305", blank_key)), -999);
    EXPECT_TRUE(b.end_pass());
    b.begin_pass();
    EXPECT_EQ(convert(ra("20240305", blank_key)), -999);
    EXPECT_TRUE(b.end_pass());

    EXPECT_EQ(boxes, (std::vector<std::string> {key_missing_box("TK"), key_missing_box("RA")}));
    EXPECT_EQ(seen, (std::vector<Table> {{{"11"}}, {{"11"}, {"12"}}}));
    QFile log(tmp.path() + "/Log/2024/0308.LOG");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string stamp = "2024/03/08 10:00:00 ";
    EXPECT_EQ(log.readAll().toStdString(),
        stamp + key_missing_box("TK") + "\r\n" + stamp + key_missing_box("RA") + "\r\n");
}

} // namespace
