/*
 * Builds the text of an SQL error from heading, statement and engine message, and names the record
 * that the running thread has set. The box shown at once is made by the same function as the held
 * one, so both read alike.
 */
#include "common/sqlerror.h"

#include "common/msgbox.h"
#include "common/textconv.h"

#include <algorithm>

namespace {

// Innermost living record of this thread; outer ones are reached through prev_.
thread_local const SqlErrorRecord* current = nullptr;

bool utf8_lead(char c)
{
    return ((unsigned char)c & 0xC0) != 0x80;
}

size_t char_count(const std::string& s, size_t from = 0, size_t to = std::string::npos)
{
    size_t n = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i)
        n += utf8_lead(s[i]);
    return n;
}

std::string record_line()
{
    return current ? "\nレコード: " + current->text() : std::string();
}

} // namespace

SqlErrorRecord::SqlErrorRecord(std::function<std::string()> name)
    : name_(std::move(name))
    , prev_(current)
{
    current = this;
}

// Puts the outer record back, so records must end in the reverse order of their creation, as
// nested locals do.
SqlErrorRecord::~SqlErrorRecord()
{
    current = prev_;
}

std::string sql_shorten(const std::string& sql, size_t max_chars)
{
    const size_t total = char_count(sql);
    if (total <= max_chars)
        return sql;
    // With max_chars 1000 and 2500 characters, keep is 500: the first and last 500 stay and the
    // mark reports 1500. The mark's own length comes on top of the limit.
    const size_t keep = max_chars / 2;
    const size_t head = utf8_head_bytes(sql, keep);
    const size_t tail = utf8_head_bytes(sql, total - keep);
    return sql.substr(0, head) + "…(" + std::to_string(char_count(sql, head, tail)) + "文字省略)…"
        + sql.substr(tail);
}

std::string sql_error_text(const std::string& head, const std::string& sql, const std::string& message)
{
    return head + sql_shorten(sql) + "\n" + message + record_line();
}

HeldBox sql_error_held(const std::string& head, const std::string& sql, const std::string& message)
{
    return { sql_error_text(head, sql, message), msg_kind(head + sql + "\n" + message + record_line()) };
}

void sql_error_box(const std::string& head, const std::string& sql, const std::string& message)
{
    sql_error_held(head, sql, message).show();
}
