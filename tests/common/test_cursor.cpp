#include "common/clientdataset.h"
#include "common/fbcursor.h"
#include "common/rowstore.h"
#include "common/sqlexec.h"
#include "support/dmfixture.h"

#include <string>

namespace {

TEST(RowStore, HoldsEveryValueAsGiven)
{
    const std::string long1(200, 'x'), long2(20000, 'y');
    const std::vector<fb::Row> rows = {
        { std::string("A"), std::nullopt, std::string() }, // NULL and empty text stay apart
        { long1, std::string("漢字"), long2 }, // lengths past one and two length bytes
        { std::nullopt, std::nullopt, std::nullopt },
        { std::string("\0z", 2), std::string(127, 'a'), std::string(128, 'b') },
    };
    RowStore s;
    s.reset(3);
    size_t bytes = 0;
    for (const auto& r : rows) {
        s.append(r);
        for (const auto& v : r)
            bytes += v ? v->size() : 0;
    }
    ASSERT_EQ(s.size(), rows.size());
    EXPECT_EQ(s.value_bytes(), bytes);
    for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(s.row(r), rows[r]) << r;
        for (size_t c = 0; c < 3; ++c) {
            std::string_view t;
            EXPECT_EQ(s.value(r, c, t), rows[r][c].has_value()) << r << " " << c;
            EXPECT_EQ(s.value(r, c), rows[r][c]) << r << " " << c;
        }
    }
    std::string_view t;
    EXPECT_FALSE(s.value(9, 0, t)); // no such row
    EXPECT_FALSE(s.value(0, 3, t)); // no such column

    s.set(1, { std::string("b"), std::nullopt, std::nullopt });
    s.erase(0);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s.row(0), (fb::Row { std::string("b"), std::nullopt, std::nullopt }));
    EXPECT_EQ(s.row(2), rows[3]);
    EXPECT_EQ(s.value_bytes(), 1 + rows[3][0]->size() + 127 + 128);
    s.reset(2);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.value_bytes(), 0u);
}

class Cursor : public DmFixture {
protected:
    // Transactions of the program's connection, the one of this count included.
    int transactions()
    {
        fb::Query q(&dm->sc_main);
        q.open("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        return std::stoi(*q.field(0));
    }
    static constexpr const char* select = "SELECT BLDNO, HSNM, BTHDT FROM HORSE ORDER BY BLDNO";
};

TEST_F(Cursor, StepsReadWhatTheWholeReadReads)
{
    fill_horses(25000);
    fb::Query whole(&dm->sc_main);
    whole.open(select);
    ASSERT_EQ(whole.row_count(), 25000u);

    fb::Cursor cur(&dm->sc_main);
    cur.open(select);
    std::vector<fb::Row> stepped;
    size_t steps = 0;
    while (cur.active()) {
        cur.fetch(10000, [&](const fb::Row& r) { stepped.push_back(r); });
        ++steps;
    }
    EXPECT_TRUE(cur.complete());
    EXPECT_EQ(steps, 3u);
    ASSERT_EQ(stepped.size(), whole.rows().size());
    for (size_t i = 0; i < stepped.size(); ++i)
        ASSERT_EQ(stepped[i], whole.rows()[i]) << i;
    ASSERT_EQ(cur.columns().size(), whole.columns().size());
    for (size_t i = 0; i < cur.columns().size(); ++i)
        EXPECT_EQ(cur.columns()[i].name, whole.columns()[i].name);

    // the dataset over the same cursor: a first step at open, the rest as asked for
    ClientDataSet& ds = dm->scds_sql;
    ASSERT_TRUE(open_cds_sql(ds, select));
    EXPECT_EQ(ds.row_count(), ClientDataSet::fetch_step);
    EXPECT_TRUE(ds.can_fetch_more());
    while (ds.fetch_more() > 0) {
    }
    EXPECT_FALSE(ds.can_fetch_more());
    ASSERT_EQ(ds.row_count(), whole.row_count());
    for (size_t i = 0; i < ds.row_count(); ++i)
        ASSERT_EQ(ds.row(i), whole.rows()[i]) << i;
    size_t bytes = 0;
    for (const auto& r : whole.rows())
        for (const auto& v : r)
            bytes += v ? v->size() : 0;
    EXPECT_EQ(ds.value_bytes(), bytes);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Cursor, ItsTransactionEndsAtTheLastRowOrAtClose)
{
    fill_horses(12000);
    const int base = transactions();
    fb::Cursor cur(&dm->sc_main);
    cur.open(select);
    cur.fetch(10, [](const fb::Row&) {});
    EXPECT_TRUE(cur.active());
    EXPECT_EQ(transactions(), base + 1);
    cur.close(); // mid-way
    EXPECT_FALSE(cur.active());
    EXPECT_FALSE(cur.complete());
    EXPECT_EQ(transactions(), base);

    // a new query runs on it, and reading to the end ends its transaction without a close
    cur.open("SELECT HSNM FROM HORSE WHERE BLDNO = '0000000005'");
    std::vector<fb::Row> got;
    EXPECT_EQ(cur.fetch(100, [&](const fb::Row& r) { got.push_back(r); }), 1u);
    EXPECT_EQ(got, (std::vector<fb::Row> { { std::string("H5") } }));
    EXPECT_TRUE(cur.complete());
    EXPECT_EQ(transactions(), base);

    // the dataset's cursor likewise, by close, and at once when its first step reads every row
    ASSERT_TRUE(open_cds_sql(dm->scds_sql, select));
    EXPECT_EQ(transactions(), base + 1);
    dm->scds_sql.close();
    EXPECT_EQ(transactions(), base);
    EXPECT_EQ(dm->scds_sql.row_count(), 0u);
    ASSERT_TRUE(open_cds_sql(dm->scds_sql, "SELECT FIRST 300 * FROM HORSE"));
    EXPECT_EQ(dm->scds_sql.row_count(), 300u);
    EXPECT_FALSE(dm->scds_sql.can_fetch_more());
    EXPECT_EQ(transactions(), base);

    // a statement the engine refuses leaves no transaction behind
    EXPECT_THROW(cur.open("SELECT X FROM NO_SUCH_TABLE"), fb::DbError);
    EXPECT_FALSE(cur.active());
    EXPECT_EQ(transactions(), base);
}

TEST_F(Cursor, DescribeFetchesNothing)
{
    fill_horses(10);
    fb::Cursor cur(&dm->sc_main);
    const int base = transactions();
    const std::vector<fb::Column> cols = cur.describe("SELECT * FROM HORSE");
    EXPECT_GT(cols.size(), 3u);
    EXPECT_EQ(cols[0].name, "BLDNO");
    EXPECT_FALSE(cur.active());
    EXPECT_EQ(transactions(), base);
    EXPECT_THROW(cur.describe("SELECT * FROM \"NO_SUCH\""), fb::DbError);
}

TEST_F(Cursor, DetachEndsCursorsAndReportsARefusal)
{
    fill_horses(300);
    fb::Cursor cur(&dm->sc_main);
    cur.open(select);
    ASSERT_TRUE(open_cds_sql(dm->scds_sql, select));
    dm->close_connections(); // the cursors end first, so the engine lets the connection go
    EXPECT_FALSE(dm->sc_main.connected());
    EXPECT_FALSE(cur.active());
    EXPECT_FALSE(dm->scds_sql.active());
    EXPECT_EQ(cur.fetch(10, [](const fb::Row&) {}), 0u);
    dm->open_connections();

    // a transaction the layer does not know holds the attachment: the detach is refused, and said
    ISC_STATUS_ARRAY st;
    isc_tr_handle tr = 0;
    isc_start_transaction(st, &tr, 1, dm->sc_main.handle(), 0, nullptr);
    ASSERT_EQ(st[1], 0);
    EXPECT_THROW(dm->sc_main.detach(), fb::DbError);
    EXPECT_TRUE(dm->sc_main.connected());
    isc_rollback_transaction(st, &tr);
    dm->sc_main.detach();
    EXPECT_FALSE(dm->sc_main.connected());
}

} // namespace
