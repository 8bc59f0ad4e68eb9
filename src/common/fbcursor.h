#pragma once
// A result set read in steps as it is asked for. Each cursor runs in a read-only, read-committed
// transaction of its own (rows committed meanwhile may appear), which ends at its last row or when the
// cursor closes, so a grid left open never holds back the engine's garbage collection.
#include "common/fbdb.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fb {

class Cursor {
public:
    explicit Cursor(Connection* c = nullptr) : conn_(c) {}
    ~Cursor() { close(); }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    void set_connection(Connection* c);

    // Prepares and executes a query, no row fetched yet; throws DbError.
    void open(const std::string& sql);
    // Describes a statement without executing it: its columns (a statement that returns no rows has
    // none); throws DbError.
    std::vector<Column> describe(const std::string& sql);
    // Hands up to max rows to sink, in order; at the last row the cursor closes. Returns the number
    // read (0 on a closed cursor). An engine error closes the cursor and is thrown.
    size_t fetch(size_t max, const std::function<void(const Row&)>& sink);
    // Ends the statement and its transaction; the columns stay known.
    void close() noexcept;

    // More rows may come.
    bool active() const { return stmt_ != 0; }
    // The last row has been read (false while rows remain, and for a cursor closed before its end).
    bool complete() const { return complete_; }
    const std::vector<Column>& columns() const { return cols_; }
    const std::string& sql() const { return sql_; }

private:
    void start(const std::string& sql, bool execute);
    void finish(bool commit) noexcept;
    Connection* conn_;
    std::string sql_;
    std::vector<Column> cols_;
    isc_tr_handle tr_ = 0;
    isc_stmt_handle stmt_ = 0;
    std::unique_ptr<Sqlda> out_;
    std::vector<std::vector<char>> bufs_;
    std::vector<short> inds_;
    Row row_;
    bool complete_ = false;
};

} // namespace fb
