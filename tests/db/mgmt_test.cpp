// The shipped rows of the management tables, and the statements of the program that name columns
// running against the schema.
#include "dbtest.h"

#include <map>
#include <set>

namespace {

using namespace dbtest;

class Management : public FreshDb { };

bool has_column(const std::vector<ColumnMeta>& cols, const char* name)
{
    for (const ColumnMeta& c : cols)
        if (c.name == name)
            return true;
    return false;
}

TEST_F(Management, TableListHasOneRowPerTableWithFlagsThatFitItsColumns)
{
    fb::Query q(&conn_);
    q.open("SELECT TBNO, TBNM, TBNMJ, TBSTATF FROM TBMNG ORDER BY TBNO");
    const std::vector<std::string> tables = user_tables(conn_);
    std::set<std::string> listed;
    const std::set<std::string> management = { "CDCONV", "DBMNG", "TBMNG" };
    for (const fb::Row& r : q.rows()) {
        const std::string no = r[0].value_or(""), name = r[1].value_or(""), flags = r[3].value_or("");
        SCOPED_TRACE(no + " " + name);
        EXPECT_TRUE(listed.insert(name).second) << "listed twice";
        EXPECT_FALSE(r[2].value_or("").empty()) << "no Japanese name";
        // Data tables sort up to '99-99', the management tables after it.
        EXPECT_EQ(no <= "99-99", management.count(name) == 0);
        ASSERT_GE(flags.size(), 3u);
        const std::vector<ColumnMeta> cols = columns_of(conn_, name);
        ASSERT_FALSE(cols.empty()) << "no such table";
        EXPECT_EQ(flags[0], '1');
        EXPECT_EQ(flags[1] == '1', has_column(cols, "DATMKDT"));
        EXPECT_EQ(flags[2] == '1', has_column(cols, "OPDT"));

        // The status window's count, built from the flags the way it builds it.
        std::string sql = "SELECT COUNT(*) CNT";
        if (flags[1] == '1')
            sql += ",MAX(DATMKDT) MAX_DATMKDT";
        if (flags[2] == '1')
            sql += ",MIN(OPDT) MIN_OPDT,MAX(OPDT) MAX_OPDT";
        fb::Query count(&conn_);
        EXPECT_NO_THROW(count.open(sql + " FROM " + name));
    }
    EXPECT_EQ(listed, std::set<std::string>(tables.begin(), tables.end()));
}

TEST_F(Management, UpdateStateAndCodeTablesShipEmpty)
{
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DBMNG"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CDCONV"), "0");
}

// Statement texts of the program that name columns (the converters' INSERTs name none and are covered
// by the layout and row tests).
TEST_F(Management, ProgramStatementsThatNameColumnsRun)
{
    const std::string race = " WHERE OPDT='20240310' AND RCOURSECD='06' AND RNO='11'";
    std::vector<std::string> sql = {
        // first start and the update state
        "INSERT INTO DBMNG (RECNO,DBSTATF,STOPF,NMLSTUPDDTTM,TWLSTUPDDTTM,RTLSTUPDDTTM) VALUES "
        "('1','0','0','20240301093000','20240301093000','20240301093000')",
        "UPDATE DBMNG SET DBSTATF='2'",
        "SELECT STOPF FROM DBMNG",
        "UPDATE DBMNG SET NMLSTUPDDTTM='20240308093000',TWLSTUPDDTTM=NULL,RTLSTUPDDTTM='20240308101500'",
        // the trifecta votes in the vote header
        "INSERT INTO VOTEMST (OPDT,RCOURSECD,RNO,TRIFSALEF,TRIFVOTETTL,TRIFRETVOTE,DATF,DATMKDT,RFU) VALUES "
        "('20240310','06','11','1','00001234567','00000000123','2','20240301',NULL)",
        "SELECT TRIFSALEF,TRIFVOTETTL,TRIFRETVOTE,DATMKDT FROM VOTEMST" + race,
        "UPDATE VOTEMST SET TRIFSALEF='7',TRIFVOTETTL='1',TRIFRETVOTE='2'" + race,
        "UPDATE VOTEMST SET TRIFSALEF=NULL,TRIFVOTETTL=NULL,TRIFRETVOTE=NULL" + race,
        // the race record's clean-up of early entries
        "DELETE FROM RACEDTL" + race + " AND DATF='1'",
        // the request planners
        "SELECT OPDT,RCOURSECD,RNO FROM RACEMST WHERE OPDT='20240310' AND RCOURSECD<='10' ORDER BY RCOURSECD,RNO DESC",
        "SELECT OPDT,RCOURSECD,RNO,POSTTM FROM RACEMST WHERE OPDT='20240310' ORDER BY POSTTM,RCOURSECD,RNO",
        "SELECT OPDT,RCOURSECD,RNO,GCD FROM RACEMST WHERE OPDT>'20240310' ORDER BY OPDT,RCOURSECD,RNO",
        "SELECT DISTINCT OPDT FROM RACEMST WHERE OPDT>'20240301' AND OPDT<'20240310' AND RCOURSECD<='10' ORDER BY OPDT",
        // the query builder
        "SELECT BLDNO FROM HORSE WHERE HSNM='ウマ'",
        // the international list
        "INSERT INTO ITKBT VALUES ('EFGH','ABCD','ヘッダ',NULL)",
        "DELETE FROM ITKBT",
    };
    // The planner's final-data checks, and the day clearing and purge by race date.
    for (const char* t : { "ODDSTFWK", "ODDSUREN", "ODDSWIDE", "ODDSUTAN", "ODDSTRIO", "ODDSTRIF", "RODDSTFWK",
             "RODDSUREN", "RODDSWIDE", "RODDSUTAN", "RODDSTRIO", "RODDSTRIF", "VOTETFWK", "VOTETRIF" })
        sql.push_back(std::string("SELECT OPDT FROM ") + t + race + " AND DATF>='4'");
    for (const char* t : { "TKBTMST", "TKBTDTL", "VOTEMST", "VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO",
             "VOTETRIF", "ODDSTFWK", "ODDSUREN", "ODDSWIDE", "ODDSUTAN", "ODDSTRIO", "ODDSTRIF", "RODDSTFWK",
             "RODDSUREN", "WGHT", "WEATHER", "WITHDRAW", "JKYCHNG", "DMTIP", "POSTTMCHNG", "COURSECHNG" })
        sql.push_back(std::string("DELETE FROM ") + t + " WHERE OPDT<'20240301'");

    fb::Query q(&conn_);
    for (const std::string& s : sql) {
        SCOPED_TRACE(s);
        try {
            if (s.rfind("SELECT", 0) == 0)
                q.open(s);
            else
                q.execute(s);
        } catch (const fb::DbError& e) {
            ADD_FAILURE() << e.message;
        }
    }
    q.open("SELECT * FROM DBMNG");
    ASSERT_EQ(q.row_count(), 1u);
    EXPECT_EQ(q.field_str("DBSTATF"), "2");
    EXPECT_FALSE(q.field("TWLSTUPDDTTM").has_value());
    EXPECT_EQ(q.field_str("RTLSTUPDDTTM"), "20240308101500");
}

} // namespace
