/*
 * Runs purge_old_rows on a test database with the clock held still and checks which race days are
 * left. Each table gets the same three days, then the purge runs with its switch off and again
 * with it on. The clock and the settings are process-wide and are put back after each test.
 */
#include "common/clock.h"
#include "common/settings.h"
#include "shell/maininit.h"
#include "support/dmfixture.h"

namespace {

class Purge : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        set_clock([] { return QDateTime(QDate(2024, 3, 8), QTime(9, 0)); });
    }
    void TearDown() override
    {
        set_clock(nullptr);
        settings_edit([](TSettings& s) { s = TSettings(); });
        DmFixture::TearDown();
    }
    // One row a day, 29 Feb to 2 Mar 2024, keyed by race date alone.
    void fill(const std::string& table)
    {
        // Searching back from position 0 tests for a prefix: RODDSTFWK matches, ODDSTRIF does not.
        bool rls = table.rfind("RODDS", 0) == 0; // the time series are keyed by announcement too
        for (const char* day : {"20240229", "20240301", "20240302"})
            sql("INSERT INTO " + table + " (OPDT, RCOURSECD, RNO" + (rls ? ", KAI, NITIME, RLSDTTM" : "")
                + ") VALUES ('" + day + "', '05', '01'" + (rls ? ", '01', '01', '03011000'" : "") + ")");
    }
    std::string days(const std::string& table)
    {
        std::string s;
        for (const auto& r : rows("SELECT OPDT FROM " + table + " ORDER BY OPDT"))
            s += r[0] + " ";
        return s;
    }
};

struct Case {
    // A pointer to member lets one loop set a different switch for each row.
    int TSettings::*sw;
    const char* table;
};

TEST_F(Purge, EachSwitchDeletesItsTablesOlderThanSevenDays)
{
    const Case cases[] = {
        {&TSettings::del_tkbt_f, "TKBTMST"}, {&TSettings::del_vote_f, "VOTETRIF"}, {&TSettings::del_odds_f, "ODDSTRIF"},
        {&TSettings::del_rodds_f, "RODDSTFWK"}, {&TSettings::del_news_f, "COURSECHNG"},
    };
    for (const Case& c : cases) {
        fill(c.table);
        settings_edit([&](TSettings& s) {
            // Starting from the defaults keeps the previous row's switch from carrying over.
            s = TSettings();
            s.*(c.sw) = 0;
        });
        purge_old_rows();
        EXPECT_EQ(days(c.table), "20240229 20240301 20240302 ") << c.table << " with its switch off";
        settings_edit([&](TSettings& s) { s.*(c.sw) = 1; });
        purge_old_rows();
        // 8 March minus seven days is 1 March: that day stays
        EXPECT_EQ(days(c.table), "20240301 20240302 ") << c.table;
    }
}

} // namespace
