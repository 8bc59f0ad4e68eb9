/*
 * Keeps a query's rows in memory, read from a cursor in steps, and writes edits back as SQL. Edits
 * touch only the rows in memory, while state_ and orig_ record by row index what changed and what
 * was read, and deleted_ keeps removed rows. apply_updates() turns these records into DELETE,
 * UPDATE and INSERT statements for the table named by set_update_table(); with no table it does
 * nothing. Cursor steps and writes run under DbLockGuard.
 */
#include "common/clientdataset.h"

#include "common/dblock.h"
#include "common/fbstmt.h"
#include "common/msgbox.h"
#include "common/textconv.h"
#include "common/sqlexec.h"

#include <strings.h>

namespace {
// Doubles embedded quotes, so A"B becomes "A""B" and stays one identifier.
std::string quote_ident(const std::string& s)
{
    std::string r = "\"";
    for (char c : s) {
        if (c == '"')
            r += '"';
        r += c;
    }
    return r + "\"";
}
}

namespace {
// Counts the steps and opens under way, also when one ends by an exception.
class BusyScope {
public:
    explicit BusyScope(int& n) : n_(n) { ++n_; }
    ~BusyScope() { --n_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& n_;
};
}

void ClientDataSet::open()
{
    close();
    BusyScope b(busy_);
    DbLockGuard lock;
    cur_.open(cmd_);
    cols_ = cur_.columns();
    rows_.reset(cols_.size());
    active_ = true;
    // The set is already active here, so a failed first step must close it again, or a partial
    // result would look open.
    try {
        cur_.fetch(fetch_step, [this](const fb::Row& r) { rows_.append(r); });
    } catch (const fb::DbError&) {
        close();
        throw;
    }
}

size_t ClientDataSet::fetch_more(size_t n)
{
    // Taking the lock can serve events that call back in here; busy_ turns such a nested call away
    // with 0.
    if (busy_ || !can_fetch_more())
        return 0;
    BusyScope b(busy_);
    DbLockGuard lock; // may serve events: what they ask for runs after this step
    if (!can_fetch_more())
        return 0; // closed meanwhile
    const size_t before = rows_.size();
    fetch_cursor(cur_, n, [this](const fb::Row& r) { rows_.append(r); });
    return rows_.size() - before;
}

void ClientDataSet::close()
{
    cur_.close();
    active_ = false;
    cols_.clear();
    rows_.reset(0);
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<St>().swap(state_);
    std::vector<std::optional<fb::Row>>().swap(orig_);
    deleted_.clear();
}

void ClientDataSet::release()
{
    // Read before close(), which resets it: the hook runs only if the set was open.
    const bool was = active_;
    close();
    if (was && released_hook_)
        released_hook_();
}

// state_ and orig_ grow only as far as the highest row touched, so rows past their end count as
// unchanged. Going back to Clean drops the saved original.
void ClientDataSet::mark(size_t r, St s)
{
    if (r >= state_.size()) {
        state_.resize(r + 1, St::Clean);
        orig_.resize(r + 1);
    }
    state_[r] = s;
    if (s == St::Clean)
        orig_[r].reset();
}

fb::Row ClientDataSet::orig_of(size_t r) const
{
    if (r < orig_.size() && orig_[r])
        return *orig_[r];
    return rows_.row(r);
}

int ClientDataSet::column_index(const std::string& name) const
{
    // Letter case is ignored, and of duplicate names the first wins.
    for (size_t i = 0; i < cols_.size(); ++i)
        if (strcasecmp(cols_[i].name.c_str(), name.c_str()) == 0)
            return (int)i;
    return -1;
}

void ClientDataSet::set_update_table(const std::string& table, int key_count)
{
    table_ = table;
    key_count_ = key_count;
}

void ClientDataSet::set_value(size_t r, int c, const fb::Value& v)
{
    if (r >= rows_.size() || c < 0 || c >= (int)cols_.size())
        return;
    fb::Row row = rows_.row(r);
    if (row[c] == v)
        return;
    // Only the first edit saves the row: after A to B to C the original is still A. mark() comes
    // first because it makes room in orig_.
    if (state(r) == St::Clean) {
        mark(r, St::Modified);
        orig_[r] = row;
    }
    row[c] = v;
    rows_.set(r, row);
}

void ClientDataSet::append_row()
{
    rows_.append(fb::Row(cols_.size()));
    const size_t r = rows_.size() - 1;
    mark(r, St::Inserted);
    // An inserted row's original is all NULL.
    orig_[r] = fb::Row(cols_.size());
}

void ClientDataSet::delete_row(size_t r)
{
    if (r >= rows_.size())
        return;
    // An inserted row was never stored, so removing it leaves nothing to write. Otherwise the row
    // as read is kept, since its DELETE must match the stored values, not edited ones.
    if (state(r) != St::Inserted)
        deleted_.push_back(orig_of(r));
    rows_.erase(r);
    if (r < state_.size()) {
        state_.erase(state_.begin() + r);
        orig_.erase(orig_.begin() + r);
    }
}

// A row edited back to its first values still counts until apply_updates() runs.
int ClientDataSet::change_count() const
{
    int n = (int)deleted_.size();
    for (St s : state_)
        if (s != St::Clean)
            ++n;
    return n;
}

// Matches on the first key_count_ columns, or on all of them if that count is zero or too large:
// with 5 columns, 2 uses two and 9 uses five. Original values are used, so a row whose key was
// edited is still found. NULL needs IS NULL because "= NULL" matches nothing.
std::string ClientDataSet::where_of(const fb::Row& orig) const
{
    int n = key_count_ > 0 && key_count_ <= (int)cols_.size() ? key_count_ : (int)cols_.size();
    std::string w;
    for (int i = 0; i < n; ++i) {
        w += i ? " AND " : " WHERE ";
        w += quote_ident(cols_[i].field.empty() ? cols_[i].name : cols_[i].field);
        w += orig[i] ? "=" + sql_str(*orig[i]) : std::string(" IS NULL");
    }
    return w;
}

int ClientDataSet::apply_updates(int max_errors)
{
    if (table_.empty())
        return 0;
    std::string t = quote_ident(table_);
    int errors = 0;
    DbLockGuard lock;
    // must_match: an UPDATE or DELETE by key, which changed nothing when another application (or the
    // update thread) removed or re-keyed the row meanwhile.
    auto run = [&](const std::string& sql, bool must_match) {
        try {
            q_.execute(sql);
            if (must_match && q_.affected() == 0) {
                ++errors;
                msg_box("レコードが見つかりません。他のアプリケーションで変更または削除された可能性があります。");
                return false;
            }
            return true;
        } catch (const fb::DbError& e) {
            ++errors;
            msg_box("データの更新に失敗しました。\n" + sql + "\n" + e.message);
            return false;
        }
    };
    for (const auto& orig : deleted_)
        if (max_errors < 0 || errors <= max_errors)
            run("DELETE FROM " + t + where_of(orig), true);
    deleted_.clear();
    std::vector<size_t> refused_inserts;
    for (size_t r = 0; r < state_.size(); ++r) {
        if (state_[r] == St::Clean)
            continue;
        const fb::Row row = rows_.row(r);
        const fb::Row orig = orig_of(r);
        if (state_[r] == St::Modified && row == orig) {
            mark(r, St::Clean); // edited back to what was read: nothing to write
            continue;
        }
        std::string sql;
        if (state_[r] == St::Modified) {
            sql = "UPDATE " + t + " SET ";
            bool first = true;
            for (size_t c = 0; c < cols_.size(); ++c) {
                // Only changed columns are written, leaving others' changes to the remaining
                // columns alone.
                if (row[c] == orig[c])
                    continue;
                if (!first)
                    sql += ",";
                first = false;
                sql += quote_ident(cols_[c].field.empty() ? cols_[c].name : cols_[c].field) + "=" + fb::sql_literal(row[c]);
            }
            sql += where_of(orig);
        } else {
            sql = "INSERT INTO " + t + " (";
            std::string vals;
            for (size_t c = 0; c < cols_.size(); ++c) {
                sql += (c ? "," : "") + quote_ident(cols_[c].field.empty() ? cols_[c].name : cols_[c].field);
                vals += (c ? "," : "") + fb::sql_literal(row[c]);
            }
            sql += ") VALUES (" + vals + ")";
        }
        if (!run(sql, state_[r] == St::Modified)) {
            if (state_[r] == St::Modified)
                rows_.set(r, orig); // the grid shows what the database holds
            else
                refused_inserts.push_back(r);
        }
        mark(r, St::Clean);
    }
    // a refused insert stays out of the grid
    for (size_t k = refused_inserts.size(); k-- > 0;) {
        const size_t r = refused_inserts[k];
        rows_.erase(r);
        state_.erase(state_.begin() + r);
        orig_.erase(orig_.begin() + r);
    }
    return errors;
}

void ClientDataSet::cancel_updates()
{
    // Runs the query again, which discards pending edits and returns to the first fetch step.
    open();
}
