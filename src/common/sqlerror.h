#pragma once
// The text of the SQL error box: heading, statement, engine message. A long statement shows only its
// head and tail, so the engine's message stays on the screen; a converter's box names its record.
#include "common/msgbox.h"

#include <cstddef>
#include <functional>
#include <string>

// The record the running thread is storing, named on its error boxes while this lives (the one set
// before comes back after it). The name is made only when a box needs it.
class SqlErrorRecord {
public:
    explicit SqlErrorRecord(std::function<std::string()> name);
    ~SqlErrorRecord();
    SqlErrorRecord(const SqlErrorRecord&) = delete;
    SqlErrorRecord& operator=(const SqlErrorRecord&) = delete;
    std::string text() const { return name_(); }

private:
    std::function<std::string()> name_;
    const SqlErrorRecord* prev_;
};

// At most about max_chars characters of a statement: its head and tail with "…(N文字省略)…" between
// them (N the characters left out); a shorter statement unchanged.
std::string sql_shorten(const std::string& sql, size_t max_chars = 1000);

// heading + the shortened statement + "\n" + the engine's message, then a line "レコード: " + the
// record when one is set on this thread.
std::string sql_error_text(const std::string& head, const std::string& sql, const std::string& message);

// That box made now, to be shown now or later (it names the record set now).
struct HeldBox {
    std::string text;
    MsgKind kind;
    void show() const { msg_box(text, kind); }
};
// The box's buttons and icon follow the whole statement, as without the shortening.
HeldBox sql_error_held(const std::string& head, const std::string& sql, const std::string& message);
// Shows that text now.
void sql_error_box(const std::string& head, const std::string& sql, const std::string& message);
