#pragma once
#include "common/fbdb.h"

#include <string>
#include <vector>

// A result held in memory with its column names, editable, with a change log that is applied to the
// database by key columns.
class ClientDataSet {
public:
    explicit ClientDataSet(fb::Connection* c = nullptr) : q_(c) {}
    void set_connection(fb::Connection* c) { q_.set_connection(c); }

    void set_command_text(const std::string& sql) { cmd_ = sql; }
    const std::string& command_text() const { return cmd_; }
    void open(); // throws fb::DbError
    void close();
    bool active() const { return active_; }

    const std::vector<fb::Column>& columns() const { return cols_; }
    int column_index(const std::string& name) const;
    size_t row_count() const { return rows_.size(); }
    const fb::Row& row(size_t i) const { return rows_[i]; }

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
    enum class St { Clean, Modified, Inserted };
    std::string where_of(const fb::Row& orig) const;
    fb::Query q_;
    std::string cmd_, table_;
    int key_count_ = 0;
    bool active_ = false;
    std::vector<fb::Column> cols_;
    std::vector<fb::Row> rows_, orig_;
    std::vector<St> state_;
    std::vector<fb::Row> deleted_;
};
