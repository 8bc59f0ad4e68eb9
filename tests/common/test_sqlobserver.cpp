/*
 * Checks that the observer receives the text of each statement that succeeds, in order, and
 * nothing for one that fails or runs after its removal.
 */
#include "common/sqlexec.h"
#include "support/dmfixture.h"

#include <string>
#include <vector>

namespace {

class SqlObserver : public DmFixture {
protected:
    void TearDown() override
    {
        // Cleared before the base teardown: an observer may hold references to a test's locals,
        // which are gone by now.
        set_sql_observer(nullptr);
        DmFixture::TearDown();
    }
};

TEST_F(SqlObserver, SeesStatementsThatRanInOrderAndNotFailedOnes)
{
    set_retry_pause_ms(10);
    std::vector<std::string> seen;
    set_sql_observer([&](const std::string& s, const fb::Params&) { seen.push_back(s); });

    const std::string ins = "INSERT INTO DBMNG (RECNO,NMLSTUPDDTTM) VALUES (1,'20240101000000')";
    const std::string sel = "SELECT NMLSTUPDDTTM FROM DBMNG";
    EXPECT_TRUE(exec_sql(dm->sq_jvl1, ins));
    EXPECT_TRUE(open_sql(dm->sq_jvl1, sel));
    EXPECT_FALSE(exec_sql(dm->sq_jvl1, "INSERT INTO NO_SUCH_TABLE VALUES (1)"));
    EXPECT_FALSE(open_sql(dm->sq_jvl1, "SELECT X FROM NO_SUCH_TABLE"));
    EXPECT_EQ(seen, (std::vector<std::string> { ins, sel }));
    EXPECT_EQ(dm->sq_jvl1.rows().size(), 0u); // the failed open left no result behind

    set_sql_observer(nullptr);
    EXPECT_TRUE(open_sql(dm->sq_jvl1, sel));
    // Still 2: the select ran again, but with no observer set.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(one("SELECT COUNT(*) FROM DBMNG"), "1");
}

} // namespace
