#pragma once
// The import's write path: statements prepared once per connection and run with their values bound as
// parameters, inside one transaction of their owner (the batch) that is committed at points the owner
// chooses, with a savepoint around each record so that a record is stored whole or not at all.
#include "common/fbdb.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace fb {

using Params = std::vector<Value>;

// The rows of a prepared SELECT, fetched whole.
struct Result {
    std::vector<std::string> names; // column aliases
    std::vector<Row> rows;
};

// The engine takes no longer text in one parameter; no column of the schema is that wide.
constexpr size_t max_param_bytes = 32767;

// A value as an SQL literal (NULL for none).
std::string sql_literal(const Value& v);
// The statement with its values written in as SQL literals: what a message or a log shows.
std::string render_sql(const std::string& sql, const Params& params);

class Batch {
public:
    explicit Batch(Connection* c);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    Connection* connection() const { return conn_; }

    // Between begin_pass and end_pass the records share the transaction, committed every
    // commit_every records and wherever the owner calls commit(). Outside a pass every record and
    // every statement outside a record commits at once and its statements are dropped.
    void begin_pass();
    // Commits and drops the prepared statements; false when a commit of the pass failed (its rows
    // were rolled back) or this one did.
    bool end_pass() noexcept;
    bool in_pass() const;
    // True at its first call in a pass, false after it until the next pass (always true outside one):
    // for what the user is told once per pass.
    bool once_per_pass();
    // Rows of the pass were lost (a commit or a rollback failed, its own or one another thread's
    // statement started); stays so until the pass ends.
    bool lost() const;
    // The error of a commit that another thread's statement made and that failed, once: the owner
    // shows it (the other thread's statement itself goes through).
    std::optional<std::string> take_lost_error();

    // The open transaction, or nullptr when none (statements of the owner's queries join it).
    isc_tr_handle* current();
    // Commits the open transaction (nothing when none). On failure rolls back and throws.
    void commit();
    void rollback() noexcept;
    // Frees every prepared statement (they keep their tables in use for other applications' DDL).
    void drop_statements() noexcept;

    // One record: a savepoint before its first write, released at its end; undo goes back to it
    // (outside a pass: the whole transaction, which holds nothing else).
    void begin_record();
    void end_record();
    void undo_record() noexcept;
    bool in_record() const;
    bool record_wrote() const; // a write of the record went through (its savepoint is set)

    // A prepared statement with its values; in the batch's transaction (begun when none). only_write:
    // the record's one write, none before it and none after, which needs no savepoint (the engine
    // undoes a failed statement alone).
    void exec(const std::string& sql, const Params& params, bool only_write = false);
    Result query(const std::string& sql, const Params& params);

    // Before a statement of anyone else that may write: every open batch is committed at a record
    // boundary (under cs_db), so that statement never waits on a row the batch holds.
    static void before_other_statement(const std::string& sql);

    static constexpr int commit_every = 1000;

private:
    struct Prepared;
    Prepared& prepare(const std::string& sql, isc_tr_handle* tr);
    void run(const std::string& sql, const Params& params, Result* out);
    isc_tr_handle* join();
    void commit_locked();
    void settle_locked();
    void rollback_locked() noexcept;
    void drop_locked() noexcept;

    Connection* conn_;
    mutable std::recursive_mutex mtx_;
    isc_tr_handle tr_ = 0;
    bool pass_ = false;
    bool pass_failed_ = false;
    bool pass_told_ = false;
    std::optional<std::string> lost_error_;
    bool in_record_ = false;
    bool saved_ = false; // the record's savepoint is set
    int records_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Prepared>> cache_;
};

} // namespace fb
