#pragma once
// Rows held compactly: one buffer per row with each value's length before its bytes, so a grid of
// millions of rows costs little more than its values.
#include "common/fbdb.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class RowStore {
public:
    // Empties the store (its memory is given back) for rows of the given number of columns.
    void reset(size_t columns);
    size_t size() const { return rows_.size(); }
    size_t columns() const { return cols_; }
    // The bytes of the values held, without the store's own overhead.
    size_t value_bytes() const { return value_bytes_; }

    void append(const fb::Row& row);
    void set(size_t r, const fb::Row& row);
    void erase(size_t r);

    fb::Row row(size_t r) const;
    // False for NULL; text then is left empty.
    bool value(size_t r, size_t c, std::string_view& text) const;
    fb::Value value(size_t r, size_t c) const;

private:
    std::unique_ptr<char[]> encode(const fb::Row& row, size_t& bytes) const;
    size_t bytes_of(const char* p) const;
    size_t cols_ = 0;
    size_t value_bytes_ = 0;
    std::vector<std::unique_ptr<char[]>> rows_;
};
