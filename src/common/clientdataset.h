#pragma once
#include "common/fbcursor.h"
#include "common/rowstore.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A result read in steps through a cursor and held compactly, editable, with a change log that is
// applied to the database by key columns. Open reads the first step; fetch_more reads the next.
class ClientDataSet {
public:
    // Rows one step reads: a view reaching the end of millions of rows must not pay a step per screen.
    static constexpr size_t fetch_step = 10000;

    explicit ClientDataSet(fb::Connection* c = nullptr) : q_(c), cur_(c) {}
    void set_connection(fb::Connection* c)
    {
        q_.set_connection(c);
        cur_.set_connection(c);
    }

    fb::Connection* connection() const { return q_.connection(); }
    void set_command_text(const std::string& sql) { cmd_ = sql; }
    const std::string& command_text() const { return cmd_; }
    void open(); // throws fb::DbError
    // Ends the cursor and frees the rows.
    void close();
    // Closes and tells the view (the connection is about to end).
    void release();
    bool active() const { return active_; }

    // Rows remain to be read.
    bool can_fetch_more() const { return active_ && cur_.active(); }
    // Reads up to n more rows under cs_db; returns how many came. A call made while a step waits for
    // the lock (events are served meanwhile) reads nothing. A database error is reported and ends the
    // reading, the rows read so far stay.
    size_t fetch_more(size_t n = fetch_step);
    // A step or an open is under way.
    bool busy() const { return busy_ > 0; }
    // Told when release() closed an open dataset, so a view can empty.
    void set_released_hook(std::function<void()> fn) { released_hook_ = std::move(fn); }

    const std::vector<fb::Column>& columns() const { return cols_; }
    int column_index(const std::string& name) const;
    size_t row_count() const { return rows_.size(); }
    fb::Row row(size_t i) const { return rows_.row(i); }
    // False for NULL or a cell that does not exist.
    bool value(size_t r, size_t c, std::string_view& text) const { return rows_.value(r, c, text); }
    size_t value_bytes() const { return rows_.value_bytes(); }

    // Where applied changes go: the table and the number of leading key columns (0: all columns).
    void set_update_table(const std::string& table, int key_count);
    const std::string& update_table() const { return table_; }

    void set_value(size_t row, int col, const fb::Value& v);
    void append_row();
    void delete_row(size_t row);
    int change_count() const;
    // Writes every pending change, each in its own statement under cs_db. A change the database
    // refuses, and an update or delete whose row is no longer there, is reported and taken back;
    // returns the number refused (the caller reads the table again to show what is stored).
    int apply_updates(int max_errors = -1);
    void cancel_updates();

private:
    enum class St : unsigned char { Clean, Modified, Inserted };
    // Edits are recorded only for rows up to the last one edited, so a large browse costs nothing.
    St state(size_t r) const { return r < state_.size() ? state_[r] : St::Clean; }
    void mark(size_t r, St s);
    fb::Row orig_of(size_t r) const;
    std::string where_of(const fb::Row& orig) const;
    fb::Query q_;
    fb::Cursor cur_;
    std::string cmd_, table_;
    int key_count_ = 0;
    bool active_ = false;
    int busy_ = 0;
    std::function<void()> released_hook_;
    std::vector<fb::Column> cols_;
    RowStore rows_;
    std::vector<St> state_;
    std::vector<std::optional<fb::Row>> orig_; // a changed row as the database holds it
    std::vector<fb::Row> deleted_;
};
