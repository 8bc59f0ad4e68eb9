#pragma once
#include "common/fbcursor.h"
#include "common/fbdb.h"
#include "common/fbstmt.h"

#include <functional>
#include <string>

// Runs a statement that returns no rows: three attempts 1000 ms apart under cs_db, the error box after
// the third. Never throws a database error to the caller.
bool exec_sql(fb::Query& q, const std::string& sql);
// Opens a result set the same way, positioned on its first row.
bool open_sql(fb::Query& q, const std::string& sql);

// A prepared statement of a batch with its values: the same three attempts and error box, the box
// showing the statement with its values written in. Inside a record, a failure undoes the record
// and commits the batch before the box, so no row lock waits on the user's answer.
// Record: a statement of the record. Only: the record's one write (no savepoint needed). Alone: its
// failure is undone alone and the record goes on; inside a record its box is held until the record
// has ended and the batch is committed (or until the next commit of the batch).
enum class BatchWrite { Record, Only, Alone };
bool exec_batch(fb::Batch& b, const std::string& sql, const fb::Params& params, BatchWrite w = BatchWrite::Record);
bool open_batch(fb::Batch& b, const std::string& sql, const fb::Params& params, fb::Result& out);
// Commits the batch; the error box when that failed (the batch is then rolled back). Then the boxes
// its statements held, and the COMMIT box of rows that another thread's statement made it lose.
bool commit_batch(fb::Batch& b);
// A record's savepoint and its end (which may commit), with the error box on failure.
bool begin_record(fb::Batch& b);
bool end_record(fb::Batch& b);

class ClientDataSet;
// Opens a client dataset with one attempt.
bool open_cds_sql(ClientDataSet& cds, const std::string& sql);

// Opens a cursor, and reads a step of at most n rows from it, each under cs_db with one attempt and
// the error box of open_cds_sql; false after an error.
bool open_cursor(fb::Cursor& cur, const std::string& sql);
bool fetch_cursor(fb::Cursor& cur, size_t n, const std::function<void(const fb::Row&)>& sink);
// Describes a statement on a cursor (prepare only, nothing fetched) the same way.
bool describe_cursor(fb::Cursor& cur, const std::string& sql, std::vector<fb::Column>& cols);

// The pause between attempts; tests may shorten it.
void set_retry_pause_ms(int ms);

// Sees the text of every statement exec_sql, open_sql, exec_batch or open_batch ran without error,
// with its values (none for plain text), under cs_db on the running thread. For tools that measure
// the import; nullptr removes it.
using sql_observer = std::function<void(const std::string& sql, const fb::Params& params)>;
void set_sql_observer(sql_observer fn);
