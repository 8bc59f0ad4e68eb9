// The stored-data pass's batch as other users of the database see it: rows arrive while a long file
// is read, the status at once, a user's write never waits on the batch, a box holds no row lock.
#include "common/dm.h"
#include "engine/storedpass.h"
#include "engine_fixture.h"
#include "support/rowlock.h"

#include <atomic>
#include <future>

namespace {

const std::string ra_list = ":RACE:RA:,";

class PassBatch : public StoredFixture {
protected:
    // One file of n race records of distinct races.
    void long_file(int n)
    {
        std::vector<std::string> recs;
        for (int i = 0; i < n; ++i) {
            char day[3], rno[3];
            std::snprintf(day, sizeof day, "%02d", 1 + i / 100);
            std::snprintf(rno, sizeof rno, "%02d", i % 100);
            recs.push_back(ra(rno, std::string("202403") + day));
        }
        stored_file("20240302093000", "a", recs);
    }

    int racemst_rows() { return std::stoi(one("SELECT COUNT(*) FROM RACEMST")); }

    // A statement refused by the test's trigger, which attachments made from now on read.
    void refuse(const std::string& trigger)
    {
        sql("CREATE EXCEPTION E_TEST_FAIL 'refused'");
        sql(trigger);
        dm->close_connections();
        dm->open_connections();
        set_retry_pause_ms(1);
    }

    // While a box waits for its answer, another application counts the races and writes rows of this
    // file, waiting at most 1 s for their locks.
    struct WhileBox {
        int rows = -1;
        bool wrote = false;
    };
    void while_box(WhileBox& seen, std::vector<std::string> updates)
    {
        set_msg_presenter([this, &seen, updates](const std::string& text, MsgKind) {
            boxes.push_back(text);
            seen.rows = racemst_rows();
            seen.wrote = true;
            for (const auto& u : updates)
                seen.wrote = write_within(db_path, u, 1) && seen.wrote;
            return 1;
        });
    }

    // Runs f on the pass's thread when the pass shows the record count `at` (just before that record).
    void at_record(int at, std::function<void()> f)
    {
        const std::string text = std::to_string(at);
        sink->set_hook([text, f](const RecordingSink::Event& e) {
            if (e.what == 't' && e.n == 3 && e.text == text)
                f();
        });
    }
};

TEST_F(PassBatch, AnotherConnectionSeesRowsWhileALongFileIsReadAndTheStatusAtOnce)
{
    long_file(2500);
    const std::vector<int> points = { 500, 1000, 1500, 2000, 2499 };
    std::vector<int> seen;
    std::string status;
    sink->set_hook([&](const RecordingSink::Event& e) {
        if (e.what != 't' || e.n != 3)
            return;
        if (e.text == "0")
            status = one("SELECT DBSTATF FROM DBMNG");
        for (int p : points)
            if (e.text == std::to_string(p))
                seen.push_back(racemst_rows());
    });
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "20240302093000");
    EXPECT_EQ(status, "3");
    // never more than 2,000 records behind, and rows arrive while the file is read
    ASSERT_EQ(seen.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_GE(seen[i], points[i] - 2000) << points[i];
    EXPECT_GT(seen.back(), seen.front());
    EXPECT_EQ(racemst_rows(), 2500);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PassBatch, UsersUpdateOfARowTheBatchWroteGoesThroughAndIsKept)
{
    long_file(300);
    std::atomic<bool> done { false };
    bool ok = false;
    at_record(200, [&] {
        // the screens' query on another thread, as the SQL window runs it
        std::thread user([&] {
            ok = exec_sql(dm->sq_sql, "UPDATE RACEMST SET RNM='user' WHERE OPDT='20240301' AND RNO='05'");
            done = true;
        });
        user.join();
    });
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "20240302093000");
    EXPECT_TRUE(done);
    EXPECT_TRUE(ok);
    EXPECT_EQ(one("SELECT RNM FROM RACEMST WHERE OPDT='20240301' AND RNO='05'"), "user");
    EXPECT_EQ(racemst_rows(), 300);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PassBatch, ConverterErrorBoxHoldsNoRowLockAndTheEarlierRowsAreStored)
{
    long_file(300);
    refuse("CREATE TRIGGER T_TEST_FAIL FOR RACEMST BEFORE INSERT AS BEGIN "
           "IF (NEW.OPDT = '20240302' AND NEW.RNO = '50') THEN EXCEPTION E_TEST_FAIL; END");
    WhileBox seen;
    while_box(seen, { "UPDATE RACEMST SET RNM='user' WHERE OPDT='20240301' AND RNO='07'" });
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(seen.rows, 150);
    EXPECT_TRUE(seen.wrote);
    EXPECT_EQ(racemst_rows(), 150);
    EXPECT_EQ(one("SELECT RNM FROM RACEMST WHERE OPDT='20240301' AND RNO='07'"), "user");

    // the mark did not move: the next pass reads the file again and stores the rest
    sql("DROP TRIGGER T_TEST_FAIL");
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "20240302093000");
    EXPECT_EQ(racemst_rows(), 300);
}

TEST_F(PassBatch, CleanUpFailureBoxWaitsUntilItsRecordIsCommitted)
{
    long_file(300);
    // Record 150 (day 02, race 50) replaces a stored race whose early entry rows cannot be deleted.
    sql("INSERT INTO RACEMST (OPDT,RCOURSECD,RNO,DATMKDT,RNM) VALUES ('20240302','06','50','20240201','old')");
    sql("INSERT INTO RACEDTL (OPDT,RCOURSECD,RNO,BLDNO,DATF) VALUES ('20240302','06','50','0000000001','1')");
    refuse("CREATE TRIGGER T_TEST_FAIL FOR RACEDTL BEFORE DELETE AS BEGIN EXCEPTION E_TEST_FAIL; END");
    // an earlier record's row and the record's own
    WhileBox seen;
    while_box(seen,
        { "UPDATE RACEMST SET RNM='user' WHERE OPDT='20240301' AND RNO='07'",
            "UPDATE RACEMST SET RNM='user' WHERE OPDT='20240302' AND RNO='50'" });
    // the clean-up's failure neither stops nor undoes its record
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "20240302093000");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("SQL実行でエラーが発生しました。\nDELETE FROM RACEDTL", 0), 0u) << boxes[0];
    EXPECT_EQ(seen.rows, 151);
    EXPECT_TRUE(seen.wrote);
    EXPECT_EQ(racemst_rows(), 300);
    EXPECT_EQ(rows("SELECT RNM FROM RACEMST WHERE (OPDT='20240301' AND RNO='07') OR (OPDT='20240302' AND RNO='50')"),
        (std::vector<std::vector<std::string>> { { "user" }, { "user" } }));
    EXPECT_EQ(one("SELECT COUNT(*) FROM RACEDTL"), "1");
}

TEST_F(PassBatch, FailedCommitGivesThePassNoResult)
{
    stored_file("20240302093000", "a", { ra("01"), ra("02") });
    stored_file("20240303093000", "b", { ra("03"), ra("04") });
    // the engine refuses any commit that would store race 04
    sql("CREATE EXCEPTION E_TEST_COMMIT 'commit refused'");
    sql("CREATE TRIGGER T_TEST_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (EXISTS (SELECT 1 FROM RACEMST WHERE RNO = '04')) THEN EXCEPTION E_TEST_COMMIT; END");
    // an attachment reads the database's triggers when it is made
    dm->close_connections();
    dm->open_connections();
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "");
    EXPECT_EQ(racemst_rows(), 2); // the failed commit's rows were rolled back
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find("COMMIT"), std::string::npos) << boxes[0];

    sql("DROP TRIGGER T_TEST_COMMIT");
    dm->close_connections();
    dm->open_connections();
    EXPECT_EQ(upd_stored_data(*jvl2, ra_list, week_back, 1), "20240303093000");
    EXPECT_EQ(racemst_rows(), 4);
}

} // namespace
