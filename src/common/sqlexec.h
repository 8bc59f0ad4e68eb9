#pragma once
#include "common/fbcursor.h"
#include "common/fbdb.h"

#include <functional>
#include <string>

// Runs a statement that returns no rows: three attempts 1000 ms apart under cs_db, the error box after
// the third. Never throws a database error to the caller.
bool exec_sql(fb::Query& q, const std::string& sql);
// Opens a result set the same way, positioned on its first row.
bool open_sql(fb::Query& q, const std::string& sql);

class ClientDataSet;
// Opens a client dataset with one attempt.
bool open_cds_sql(ClientDataSet& cds, const std::string& sql);

// Opens a cursor, and reads a step of at most n rows from it, each under cs_db with one attempt and
// the error box of open_cds_sql; false after an error.
bool open_cursor(fb::Cursor& cur, const std::string& sql);
bool fetch_cursor(fb::Cursor& cur, size_t n, const std::function<void(const fb::Row&)>& sink);

// The pause between attempts; tests may shorten it.
void set_retry_pause_ms(int ms);

// Sees the text of every statement exec_sql or open_sql ran without error, under cs_db on the
// running thread. For tools that measure the import; nullptr removes it.
using sql_observer = std::function<void(const std::string& sql)>;
void set_sql_observer(sql_observer fn);
