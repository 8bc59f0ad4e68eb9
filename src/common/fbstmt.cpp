#include "common/fbstmt.h"

#include "common/dblock.h"
#include "common/textconv.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace fb {

namespace {

constexpr short cs_utf8 = 4;

DbError error(const char* op, const std::string& sql, const std::string& message)
{
    DbError e;
    e.op = op;
    e.sql = sql;
    e.message = message;
    return e;
}

std::mutex registry_mtx;
std::vector<Batch*> batches;

// A statement that can only read: the batch need not be committed for it.
bool reads_only(const std::string& sql)
{
    size_t i = 0;
    while (i < sql.size() && std::isspace((unsigned char)sql[i]))
        ++i;
    auto word = [&](const char* w) {
        size_t n = std::char_traits<char>::length(w);
        if (sql.size() - i < n)
            return false;
        for (size_t k = 0; k < n; ++k)
            if (std::toupper((unsigned char)sql[i + k]) != w[k])
                return false;
        return i + n == sql.size() || !std::isalnum((unsigned char)sql[i + n]);
    };
    return word("SELECT") || word("WITH");
}

} // namespace

struct Batch::Prepared {
    isc_stmt_handle h = 0;
    Sqlda in { 8 };
    Sqlda out { 8 };
    std::vector<std::string> names;
    std::vector<std::vector<char>> bufs;
    std::vector<short> inds;
    std::vector<short> in_inds;
};

std::string sql_literal(const Value& v)
{
    return v ? sql_str(*v) : std::string("NULL");
}

std::string render_sql(const std::string& sql, const Params& params)
{
    std::string out;
    size_t k = 0;
    bool quoted = false;
    for (char ch : sql) {
        if (ch == '\'')
            quoted = !quoted;
        if (ch == '?' && !quoted && k < params.size()) {
            out += sql_literal(params[k++]);
        } else {
            out += ch;
        }
    }
    return out;
}

Batch::Batch(Connection* c) : conn_(c)
{
    std::lock_guard<std::mutex> lk(registry_mtx);
    batches.push_back(this);
    if (conn_)
        conn_->set_detach_hook([this] {
            rollback();
            drop_statements();
        });
}

Batch::~Batch()
{
    {
        std::lock_guard<std::mutex> lk(registry_mtx);
        batches.erase(std::remove(batches.begin(), batches.end(), this), batches.end());
    }
    if (conn_)
        conn_->set_detach_hook(nullptr);
    rollback();
    drop_statements();
}

void Batch::begin_pass()
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    pass_ = true;
    pass_failed_ = false;
    pass_told_ = false;
    lost_error_.reset();
}

bool Batch::end_pass() noexcept
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    bool ok = !pass_failed_;
    try {
        commit_locked();
    } catch (...) {
        ok = false;
    }
    drop_locked();
    pass_ = false;
    pass_failed_ = false;
    return ok;
}

bool Batch::in_pass() const
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    return pass_;
}

bool Batch::once_per_pass()
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    if (!pass_)
        return true;
    return !std::exchange(pass_told_, true);
}

bool Batch::lost() const
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    return pass_failed_;
}

std::optional<std::string> Batch::take_lost_error()
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    return std::exchange(lost_error_, std::nullopt);
}

isc_tr_handle* Batch::current()
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    return tr_ ? &tr_ : nullptr;
}

isc_tr_handle* Batch::join()
{
    if (!tr_) {
        tr_ = conn_->begin();
        records_ = 0;
    }
    return &tr_;
}

void Batch::commit()
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    commit_locked();
}

void Batch::commit_locked()
{
    in_record_ = false;
    records_ = 0;
    if (!tr_)
        return;
    try {
        conn_->commit(tr_);
        tr_ = 0;
    } catch (...) {
        rollback_locked();
        pass_failed_ = true;
        throw;
    }
}

void Batch::rollback() noexcept
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    rollback_locked();
}

void Batch::rollback_locked() noexcept
{
    in_record_ = false;
    records_ = 0;
    if (tr_) {
        conn_->rollback(tr_);
        tr_ = 0;
    }
}

void Batch::drop_statements() noexcept
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    drop_locked();
}

void Batch::drop_locked() noexcept
{
    for (auto& [sql, p] : cache_) {
        ISC_STATUS_ARRAY st;
        if (p->h && conn_->connected())
            isc_dsql_free_statement(st, &p->h, DSQL_drop);
    }
    cache_.clear();
}

void Batch::begin_record()
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    in_record_ = true;
    saved_ = false;
}

void Batch::end_record()
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    if (!in_record_)
        return;
    if (saved_)
        run("RELEASE SAVEPOINT QM_REC", {}, nullptr);
    in_record_ = false;
    saved_ = false;
    if (!pass_)
        settle_locked();
    else if (++records_ >= commit_every)
        commit_locked();
}

void Batch::undo_record() noexcept
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    if (!in_record_)
        return;
    in_record_ = false;
    if (!pass_) {
        rollback_locked();
        drop_locked();
        return;
    }
    // without a savepoint no write of the record went through
    if (!saved_)
        return;
    saved_ = false;
    try {
        run("ROLLBACK TO SAVEPOINT QM_REC", {}, nullptr);
    } catch (...) {
        // the record cannot be undone alone: nothing of the batch may stay
        rollback_locked();
        pass_failed_ = true;
    }
}

void Batch::settle_locked()
{
    // outside a pass nothing is batched and no statement is held
    try {
        commit_locked();
    } catch (...) {
        drop_locked();
        throw;
    }
    drop_locked();
}

bool Batch::record_wrote() const
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    return in_record_ && saved_;
}

bool Batch::in_record() const
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    return in_record_;
}

void Batch::exec(const std::string& sql, const Params& params, bool only_write)
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    if (in_record_ && !saved_ && !only_write) {
        run("SAVEPOINT QM_REC", {}, nullptr);
        saved_ = true;
    }
    run(sql, params, nullptr);
    if (!pass_ && !in_record_)
        settle_locked();
}

Result Batch::query(const std::string& sql, const Params& params)
{
    std::lock_guard<std::recursive_mutex> lk(mtx_);
    Result r;
    run(sql, params, &r);
    if (!pass_ && !in_record_)
        settle_locked();
    return r;
}

Batch::Prepared& Batch::prepare(const std::string& sql, isc_tr_handle* tr)
{
    auto it = cache_.find(sql);
    if (it != cache_.end())
        return *it->second;
    auto p = std::make_unique<Prepared>();
    ISC_STATUS_ARRAY st;
    isc_dsql_allocate_statement(st, conn_->handle(), &p->h);
    check(st, "allocate", sql);
    try {
        prepare_described(&p->h, tr, sql, p->out);
        isc_dsql_describe_bind(st, &p->h, SQL_DIALECT_V6, p->in.d);
        check(st, "describe", sql);
        if (p->in.d->sqld > p->in.d->sqln) {
            p->in.resize(p->in.d->sqld);
            isc_dsql_describe_bind(st, &p->h, SQL_DIALECT_V6, p->in.d);
            check(st, "describe", sql);
        }
    } catch (...) {
        isc_dsql_free_statement(st, &p->h, DSQL_drop);
        throw;
    }
    for (const Column& c : bind_output(p->out.d, p->bufs, p->inds))
        p->names.push_back(c.name);
    p->in_inds.assign(p->in.d->sqld, 0);
    return *cache_.emplace(sql, std::move(p)).first->second;
}

void Batch::run(const std::string& sql, const Params& params, Result* out)
{
    for (const Value& v : params)
        if (v && v->size() > max_param_bytes)
            throw error("bind", sql,
                "A value of " + std::to_string(v->size()) + " bytes is longer than the "
                    + std::to_string(max_param_bytes) + " bytes a parameter can hold.");
    isc_tr_handle* tr = join();
    Prepared& p = prepare(sql, tr);
    XSQLDA* in = p.in.d;
    if ((size_t)in->sqld != params.size())
        throw error("bind", sql,
            "The statement takes " + std::to_string(in->sqld) + " values, " + std::to_string(params.size())
                + " were given.");
    for (int i = 0; i < in->sqld; ++i) {
        XSQLVAR& v = in->sqlvar[i];
        const Value& val = params[(size_t)i];
        v.sqltype = SQL_TEXT | 1;
        v.sqlsubtype = cs_utf8;
        v.sqlscale = 0;
        v.sqllen = val ? (short)val->size() : 0;
        v.sqldata = val ? const_cast<char*>(val->data()) : nullptr;
        p.in_inds[(size_t)i] = val ? 0 : -1;
        v.sqlind = &p.in_inds[(size_t)i];
    }
    ISC_STATUS_ARRAY st;
    XSQLDA* params_da = in->sqld ? in : nullptr;
    isc_dsql_execute(st, tr, &p.h, SQL_DIALECT_V6, params_da);
    check(st, "execute", sql);
    int n = p.out.d->sqld;
    if (n == 0)
        return;
    Result r;
    r.names = p.names;
    try {
        for (;;) {
            ISC_STATUS f = isc_dsql_fetch(st, &p.h, SQL_DIALECT_V6, p.out.d);
            if (f == 100)
                break;
            check(st, "fetch", sql);
            Row row((size_t)n);
            for (int i = 0; i < n; ++i)
                row[(size_t)i] = to_text(p.out.d->sqlvar[i], conn_->handle(), tr);
            r.rows.push_back(std::move(row));
        }
    } catch (...) {
        // the cursor is closed, so the statement can run again
        ISC_STATUS_ARRAY st2;
        isc_dsql_free_statement(st2, &p.h, DSQL_close);
        throw;
    }
    isc_dsql_free_statement(st, &p.h, DSQL_close);
    check(st, "close", sql);
    if (out)
        *out = std::move(r);
}

void Batch::before_other_statement(const std::string& sql)
{
    if (reads_only(sql))
        return;
    {
        std::lock_guard<std::mutex> lk(registry_mtx);
        bool any = false;
        for (Batch* b : batches)
            any = any || b->current();
        if (!any)
            return;
    }
    // The update thread holds cs_db for a whole record, so holding it here means no record is halfway.
    DbLockGuard lock;
    std::lock_guard<std::mutex> lk(registry_mtx);
    for (Batch* b : batches) {
        std::lock_guard<std::recursive_mutex> bl(b->mtx_);
        if (b->tr_ && !b->in_record_) {
            try {
                b->commit_locked();
            } catch (const DbError& e) {
                // the rows are lost: the owner's pass stops at its next record and shows why
                b->lost_error_ = e.message;
            } catch (...) {
                // not the engine's, so no text to show: the pass fails all the same (pass_failed_), and
                // the other thread's statement goes on
            }
        }
    }
}

} // namespace fb
