#include "common/fbcursor.h"

#include <algorithm>

namespace fb {

namespace {

DbError not_connected(const std::string& sql)
{
    DbError e;
    e.sqlcode = -904;
    e.message = "The database is not connected.";
    e.op = "start transaction";
    e.sql = sql;
    return e;
}

} // namespace

void Cursor::set_connection(Connection* c)
{
    close();
    conn_ = c;
}

void Cursor::open(const std::string& sql)
{
    start(sql, true);
}

std::vector<Column> Cursor::describe(const std::string& sql)
{
    start(sql, false);
    finish(true);
    return cols_;
}

void Cursor::start(const std::string& sql, bool execute)
{
    close();
    cols_.clear();
    complete_ = false;
    sql_ = sql;
    if (!conn_ || !conn_->connected())
        throw not_connected(sql);
    // Read only: the engine treats a read-committed reader as committed at once, so it pins nothing.
    static const char tpb[]
        = { isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait };
    ISC_STATUS_ARRAY st;
    isc_start_transaction(st, &tr_, 1, conn_->handle(), (unsigned short)sizeof tpb, tpb);
    check(st, "start transaction", sql);
    conn_->cursors_.push_back(this);
    try {
        isc_dsql_allocate_statement(st, conn_->handle(), &stmt_);
        check(st, "allocate", sql);
        out_ = std::make_unique<Sqlda>(20);
        prepare_described(&stmt_, &tr_, sql, *out_);
        cols_ = bind_output(out_->d, bufs_, inds_);
        if (execute) {
            isc_dsql_execute(st, &tr_, &stmt_, SQL_DIALECT_V6, nullptr);
            check(st, "execute", sql);
            if (cols_.empty()) {
                // nothing to fetch: the statement has done its work
                finish(true);
                complete_ = true;
            }
        }
    } catch (DbError&) {
        finish(false);
        throw;
    }
}

size_t Cursor::fetch(size_t max, const std::function<void(const Row&)>& sink)
{
    size_t got = 0;
    const int n = (int)cols_.size();
    row_.resize(n);
    while (stmt_ && got < max) {
        ISC_STATUS_ARRAY st;
        ISC_STATUS r = isc_dsql_fetch(st, &stmt_, SQL_DIALECT_V6, out_->d);
        if (r == 100) {
            finish(true);
            complete_ = true;
            break;
        }
        try {
            check(st, "fetch", sql_);
            for (int i = 0; i < n; ++i)
                row_[i] = to_text(out_->d->sqlvar[i], conn_->handle(), &tr_);
        } catch (DbError&) {
            finish(false);
            throw;
        }
        sink(row_);
        ++got;
    }
    return got;
}

void Cursor::close() noexcept
{
    finish(false);
}

void Cursor::finish(bool commit) noexcept
{
    ISC_STATUS_ARRAY st;
    if (stmt_)
        isc_dsql_free_statement(st, &stmt_, DSQL_drop);
    stmt_ = 0;
    out_.reset();
    bufs_.clear();
    inds_.clear();
    if (tr_) {
        // a reader changes nothing: commit and rollback end it alike, a rollback never fails on it
        if (!commit || isc_commit_transaction(st, &tr_))
            isc_rollback_transaction(st, &tr_);
        tr_ = 0;
        // registered while its transaction runs, so a cursor outliving its connection touches nothing
        auto& v = conn_->cursors_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

} // namespace fb
