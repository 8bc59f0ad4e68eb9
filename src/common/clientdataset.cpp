#include "common/clientdataset.h"

#include "common/dblock.h"
#include "common/msgbox.h"
#include "common/textconv.h"

#include <strings.h>

namespace {
std::string lit(const fb::Value& v)
{
    return v ? sql_str(*v) : std::string("NULL");
}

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

void ClientDataSet::open()
{
    close();
    q_.open(cmd_);
    cols_ = q_.columns();
    rows_ = q_.rows();
    orig_ = rows_;
    state_.assign(rows_.size(), St::Clean);
    q_.close();
    active_ = true;
}

void ClientDataSet::close()
{
    active_ = false;
    cols_.clear();
    rows_.clear();
    orig_.clear();
    state_.clear();
    deleted_.clear();
}

int ClientDataSet::column_index(const std::string& name) const
{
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
    if (rows_[r][c] == v)
        return;
    rows_[r][c] = v;
    if (state_[r] == St::Clean)
        state_[r] = St::Modified;
}

void ClientDataSet::append_row()
{
    rows_.emplace_back(cols_.size());
    orig_.emplace_back(cols_.size());
    state_.push_back(St::Inserted);
}

void ClientDataSet::delete_row(size_t r)
{
    if (r >= rows_.size())
        return;
    if (state_[r] != St::Inserted)
        deleted_.push_back(orig_[r]);
    rows_.erase(rows_.begin() + r);
    orig_.erase(orig_.begin() + r);
    state_.erase(state_.begin() + r);
}

int ClientDataSet::change_count() const
{
    int n = (int)deleted_.size();
    for (St s : state_)
        if (s != St::Clean)
            ++n;
    return n;
}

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
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (state_[r] == St::Clean)
            continue;
        if (state_[r] == St::Modified && rows_[r] == orig_[r]) {
            state_[r] = St::Clean; // edited back to what was read: nothing to write
            continue;
        }
        std::string sql;
        if (state_[r] == St::Modified) {
            sql = "UPDATE " + t + " SET ";
            bool first = true;
            for (size_t c = 0; c < cols_.size(); ++c) {
                if (rows_[r][c] == orig_[r][c])
                    continue;
                if (!first)
                    sql += ",";
                first = false;
                sql += quote_ident(cols_[c].field.empty() ? cols_[c].name : cols_[c].field) + "=" + lit(rows_[r][c]);
            }
            sql += where_of(orig_[r]);
        } else {
            sql = "INSERT INTO " + t + " (";
            std::string vals;
            for (size_t c = 0; c < cols_.size(); ++c) {
                sql += (c ? "," : "") + quote_ident(cols_[c].field.empty() ? cols_[c].name : cols_[c].field);
                vals += (c ? "," : "") + lit(rows_[r][c]);
            }
            sql += ") VALUES (" + vals + ")";
        }
        if (run(sql, state_[r] == St::Modified)) {
            orig_[r] = rows_[r];
        } else if (state_[r] == St::Modified) {
            rows_[r] = orig_[r]; // the grid shows what the database holds
        }
        state_[r] = St::Clean;
    }
    // a refused insert stays out of the grid
    for (size_t r = rows_.size(); r-- > 0;)
        if (rows_[r] != orig_[r]) {
            rows_.erase(rows_.begin() + r);
            orig_.erase(orig_.begin() + r);
            state_.erase(state_.begin() + r);
        }
    return errors;
}

void ClientDataSet::cancel_updates()
{
    open();
}
