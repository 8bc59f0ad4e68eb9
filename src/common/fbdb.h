#pragma once
// A thin layer over the Firebird client's isc_* API: one connection, statements that each run in their
// own read-committed, waiting transaction, and small result sets fetched whole into memory (large ones
// are read in steps through fb::Cursor).
#include <ibase.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fb {

using Value = std::optional<std::string>;
using Row = std::vector<Value>;

struct DbError : std::exception {
    long sqlcode = 0;
    long gdscode = 0;
    std::string message; // the engine's interpreted text
    std::string op;      // the operation that failed
    std::string sql;
    const char* what() const noexcept override { return message.c_str(); }
};

class Cursor;

struct ConnParams {
    std::string database, user, password;
};

// Points the client at the program's engine configuration (FIREBIRD), unless the user set it.
void engine_env_init(const std::string& engine_dir);

// The embedded engine ends every connection of the process on SIGINT or SIGTERM. A program that
// quits on those signals by itself calls this, so its connections last until its shutdown.
void engine_leave_signals();

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void attach(const ConnParams& p); // throws DbError
    // Ends every cursor of the connection first. A detach the engine refuses (a transaction still
    // open) throws DbError and leaves the connection attached.
    void detach();
    bool connected() const { return db_ != 0; }
    isc_db_handle* handle() { return &db_; }

    // Transactions start and commit only here, so statements could later be grouped.
    isc_tr_handle begin();
    void commit(isc_tr_handle& tr);
    void rollback(isc_tr_handle& tr) noexcept;

    // Runs before the attachment ends, so what lives with it (an open transaction, prepared
    // statements) goes first; one owner (the connection's batch).
    void set_detach_hook(std::function<void()> fn) { detach_hook_ = std::move(fn); }

private:
    friend class Cursor;
    isc_db_handle db_ = 0;
    std::function<void()> detach_hook_;
    std::vector<Cursor*> cursors_; // open cursors, ended before a detach
};

class Batch;

struct Column {
    std::string name;     // alias as the result names it
    std::string relation; // the table it comes from, when one
    std::string field;    // the column's own name
    short type = 0;       // SQL_* without the null flag
    int sqllen = 0;       // bytes as the connection reports them
    int char_len = 0;     // declared length in characters for text, else 0
};

class Query {
public:
    explicit Query(Connection* c = nullptr) : conn_(c) {}
    void set_connection(Connection* c) { conn_ = c; }
    Connection* connection() const { return conn_; }
    // A query of the batch's owner: its statements join the batch's open transaction.
    void set_batch(Batch* b) { batch_ = b; }

    void close();
    void execute(const std::string& sql); // a statement that returns no rows; throws DbError
    // Rows the last execute inserted, updated or deleted (0 for any other statement).
    long affected() const { return affected_; }
    void open(const std::string& sql);    // fetches every row, positioned on the first; throws DbError

    bool active() const { return active_; }
    bool eof() const { return !active_ || cur_ >= rows_.size(); }
    bool is_empty() const { return rows_.empty(); }
    void first() { cur_ = 0; }
    void next()
    {
        if (cur_ < rows_.size())
            ++cur_;
    }
    size_t row_no() const { return cur_; }
    size_t row_count() const { return rows_.size(); }
    int column_index(const std::string& name) const; // -1 when absent; case-insensitive
    const Value& field(int i) const;
    Value field(const std::string& name) const;
    std::string field_str(const std::string& name) const; // NULL reads as empty text
    const std::vector<Column>& columns() const { return cols_; }
    const std::vector<Row>& rows() const { return rows_; }
    std::vector<Row>& rows_mut() { return rows_; }

private:
    void run(const std::string& sql, bool want_rows);
    Connection* conn_;
    Batch* batch_ = nullptr;
    std::vector<Column> cols_;
    std::vector<Row> rows_;
    size_t cur_ = 0;
    bool active_ = false;
    long affected_ = 0;
};

// Throws DbError when the status vector holds an error.
void check(const ISC_STATUS* st, const char* op, const std::string& sql = std::string());

// An XSQLDA for n variables (at least one), freed with it.
struct Sqlda {
    XSQLDA* d = nullptr;
    explicit Sqlda(int n) { resize(n); }
    ~Sqlda();
    Sqlda(const Sqlda&) = delete;
    Sqlda& operator=(const Sqlda&) = delete;
    void resize(int n);
};

// Prepares sql on an allocated statement and describes its output into out, grown to fit.
void prepare_described(isc_stmt_handle* h, isc_tr_handle* tr, const std::string& sql, Sqlda& out);

// Points each column of an output descriptor at a buffer of its own and describes it; the buffers
// and null flags live in bufs and inds.
std::vector<Column> bind_output(XSQLDA* out, std::vector<std::vector<char>>& bufs, std::vector<short>& inds);
// A fetched column's value as text (NULL as nullopt; a blob read whole in tr).
Value to_text(const XSQLVAR& v, isc_db_handle* db, isc_tr_handle* tr);

} // namespace fb
