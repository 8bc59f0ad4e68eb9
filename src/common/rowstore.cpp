/*
 * Packs a row into one heap buffer of length-prefixed values and decodes it on demand. Readers
 * walk the prefixes from the start of the buffer, because no offsets are stored. A buffer does not
 * record its own column count, so cols_ must be the same for reading as for encoding; reset drops
 * the rows whenever it sets the count. value_bytes_ is a running total that append, set and erase
 * keep in step.
 */
#include "common/rowstore.h"

#include <cstring>

namespace {

// Each value is its length plus one as a base-128 number (0 for NULL), then its bytes.
size_t put_len(char* p, size_t v)
{
    size_t n = 0;
    do {
        unsigned char b = v & 0x7F;
        v >>= 7;
        // The low seven bits go first and the high bit says that more follow: 300 becomes the
        // bytes AC 02.
        p[n++] = (char)(v ? b | 0x80 : b);
    } while (v);
    return n;
}

size_t len_size(size_t v)
{
    size_t n = 1;
    while (v >>= 7)
        ++n;
    return n;
}

const char* get_len(const char* p, size_t& v)
{
    v = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char b = (unsigned char)*p++;
        v |= (size_t)(b & 0x7F) << shift;
        if (!(b & 0x80))
            return p;
    }
}

// The start of value c of a row and its coded length.
const char* seek(const char* p, size_t c, size_t& coded)
{
    for (;;) {
        p = get_len(p, coded);
        // Earlier values are skipped one by one; a NULL among them has no bytes after its prefix.
        if (c-- == 0)
            return p;
        if (coded)
            p += coded - 1;
    }
}

} // namespace

void RowStore::reset(size_t columns)
{
    std::vector<std::unique_ptr<char[]>>().swap(rows_);
    cols_ = columns;
    value_bytes_ = 0;
}

std::unique_ptr<char[]> RowStore::encode(const fb::Row& row, size_t& bytes) const
{
    size_t total = 0;
    bytes = 0;
    for (size_t c = 0; c < cols_; ++c) {
        const size_t n = c < row.size() && row[c] ? row[c]->size() : 0;
        // This size must match what the second loop writes. A column the row lacks is stored as
        // NULL, the byte 0; an empty string also takes one byte, the number 1.
        total += c < row.size() && row[c] ? len_size(n + 1) + n : 1;
        bytes += n;
    }
    std::unique_ptr<char[]> buf(new char[total ? total : 1]);
    char* p = buf.get();
    for (size_t c = 0; c < cols_; ++c) {
        if (c < row.size() && row[c]) {
            p += put_len(p, row[c]->size() + 1);
            std::memcpy(p, row[c]->data(), row[c]->size());
            p += row[c]->size();
        } else {
            *p++ = 0;
        }
    }
    return buf;
}

size_t RowStore::bytes_of(const char* p) const
{
    size_t bytes = 0;
    for (size_t c = 0; c < cols_; ++c) {
        size_t coded;
        p = get_len(p, coded);
        if (coded) {
            bytes += coded - 1;
            p += coded - 1;
        }
    }
    return bytes;
}

void RowStore::append(const fb::Row& row)
{
    size_t bytes;
    rows_.push_back(encode(row, bytes));
    value_bytes_ += bytes;
}

void RowStore::set(size_t r, const fb::Row& row)
{
    if (r >= rows_.size())
        return;
    size_t bytes;
    auto buf = encode(row, bytes);
    // The old buffer has to be measured before it is replaced below.
    value_bytes_ -= bytes_of(rows_[r].get());
    value_bytes_ += bytes;
    rows_[r] = std::move(buf);
}

void RowStore::erase(size_t r)
{
    if (r >= rows_.size())
        return;
    value_bytes_ -= bytes_of(rows_[r].get());
    rows_.erase(rows_.begin() + (std::ptrdiff_t)r);
}

fb::Row RowStore::row(size_t r) const
{
    fb::Row out(cols_);
    if (r >= rows_.size())
        return out;
    const char* p = rows_[r].get();
    for (size_t c = 0; c < cols_; ++c) {
        size_t coded;
        p = get_len(p, coded);
        if (coded) {
            out[c].emplace(p, coded - 1);
            p += coded - 1;
        }
    }
    return out;
}

bool RowStore::value(size_t r, size_t c, std::string_view& text) const
{
    text = std::string_view();
    if (r >= rows_.size() || c >= cols_)
        return false;
    size_t coded;
    const char* p = seek(rows_[r].get(), c, coded);
    if (!coded)
        return false;
    // The view points into the row's own buffer: append leaves it valid, but set or erase of that
    // row, or reset, ends it.
    text = std::string_view(p, coded - 1);
    return true;
}

fb::Value RowStore::value(size_t r, size_t c) const
{
    std::string_view t;
    if (!value(r, c, t))
        return std::nullopt;
    return std::string(t);
}
