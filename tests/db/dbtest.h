/*
 * Builds a throwaway database for each test and reads the table layout back from the RDB$ system
 * tables, so expectations are compared with what the engine holds. FreshDb owns the folder, the
 * path and the connection; the free functions borrow that connection, run a query of their own and
 * return plain vectors. SetUp has to attach before they are called.
 */
#pragma once
// Shared pieces of the schema tests: a fresh database per test and the database's own description of
// its tables.
#include "common/fbdb.h"
#include "support/dbfixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dbtest {

struct ColumnMeta {
    std::string name;
    int char_len = 0;
    int charset = 0; // 2 ASCII, 4 UTF8
    int type = 0; // 37 VARCHAR
    bool not_null = false;
};

constexpr int cs_ascii = 2;
constexpr int cs_utf8 = 4;
constexpr int type_varchar = 37;

// Makes an SQL string literal by doubling each quote inside the text: O'N becomes 'O''N'.
inline std::string lit(const std::string& s)
{
    std::string r = "'";
    for (char c : s) {
        r += c;
        if (c == '\'')
            r += '\'';
    }
    return r + "'";
}

inline std::vector<ColumnMeta> columns_of(fb::Connection& c, const std::string& table)
{
    fb::Query q(&c);
    // Length, character set and type come from the domain row in RDB$FIELDS, but NOT NULL may be
    // set on the column or on its domain, hence the COALESCE. Ordering by position lets callers
    // treat index i as column i + 1.
    q.open("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$CHARACTER_LENGTH, F.RDB$CHARACTER_SET_ID, F.RDB$FIELD_TYPE,"
           " COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0)"
           " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
           " WHERE RF.RDB$RELATION_NAME = "
        + lit(table) + " ORDER BY RF.RDB$FIELD_POSITION");
    std::vector<ColumnMeta> out;
    for (const fb::Row& r : q.rows()) {
        ColumnMeta m;
        m.name = r[0].value_or("");
        // A NULL here, as for a column that is not text, becomes "0", because stoi throws on an
        // empty string.
        m.char_len = std::stoi(r[1].value_or("0"));
        m.charset = std::stoi(r[2].value_or("0"));
        m.type = std::stoi(r[3].value_or("0"));
        m.not_null = r[4].value_or("0") != "0";
        out.push_back(m);
    }
    return out;
}

// The columns of the table's primary key, in key order; empty when it has none.
inline std::vector<std::string> primary_key_of(fb::Connection& c, const std::string& table)
{
    fb::Query q(&c);
    q.open("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC"
           " JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME"
           " WHERE RC.RDB$RELATION_NAME = "
        + lit(table) + " AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY S.RDB$FIELD_POSITION");
    std::vector<std::string> out;
    for (const fb::Row& r : q.rows())
        out.push_back(r[0].value_or(""));
    return out;
}

inline std::vector<std::string> user_tables(fb::Connection& c)
{
    fb::Query q(&c);
    q.open("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS"
           " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1");
    std::vector<std::string> out;
    for (const fb::Row& r : q.rows())
        out.push_back(r[0].value_or(""));
    return out;
}

// A fresh database from the shipped schema for each test, attached as the program attaches.
class FreshDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = make_test_db(dir_.path().toStdString());
        conn_.attach(test_db_params(path_));
    }
    void TearDown() override { conn_.detach(); }

    std::string scalar(const std::string& sql)
    {
        fb::Query q(&conn_);
        q.open(sql);
        // The markers keep "no row", NULL and an empty string apart when a comparison fails.
        return q.eof() ? std::string("<no row>") : q.field(0).value_or("<null>");
    }

    // Declared ahead of conn_ and so destroyed after it: the folder outlives the connection.
    QTemporaryDir dir_;
    std::string path_;
    fb::Connection conn_;
};

} // namespace dbtest
