#include "common/fbdb.h"

#include "common/fbcursor.h"
#include "common/fbstmt.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <strings.h>

namespace fb {

namespace {
// A row locked by another transaction makes a statement wait this long before it fails (and is retried),
// so a held lock can never hang the program.
constexpr int lock_timeout_s = 5;

std::string interpret(const ISC_STATUS* st)
{
    std::string msg;
    char buf[1024];
    const ISC_STATUS* p = st;
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        if (!msg.empty())
            msg += "\n";
        msg += buf;
    }
    return msg;
}

std::atomic<bool> leave_signals { false };

// Asked before the engine shuts down; non-zero refuses the shutdown it starts on a signal.
int on_engine_shutdown(const int reason, const int, void*)
{
    return reason == fb_shutrsn_signal && leave_signals ? 1 : 0;
}

void dpb_add(std::string& dpb, char tag, const std::string& v)
{
    dpb += tag;
    dpb += (char)v.size();
    dpb += v;
}
} // namespace

void check(const ISC_STATUS* st, const char* op, const std::string& sql)
{
    if (st[0] == 1 && st[1]) {
        DbError e;
        e.sqlcode = isc_sqlcode(st);
        e.gdscode = st[1];
        e.message = interpret(st);
        e.op = op;
        e.sql = sql;
        throw e;
    }
}

void engine_env_init(const std::string& engine_dir)
{
    const char* cur = std::getenv("FIREBIRD");
    if (cur && *cur)
        return;
    if (!engine_dir.empty())
        setenv("FIREBIRD", engine_dir.c_str(), 0);
}

void engine_leave_signals()
{
    leave_signals = true;
}

Connection::~Connection()
{
    try {
        detach();
    } catch (const DbError&) {
        db_ = 0; // nothing is left to report to at the end of the program
    }
}

void Connection::attach(const ConnParams& p)
{
    detach();
    static std::once_flag asked;
    std::call_once(asked, [] {
        ISC_STATUS_ARRAY st;
        fb_shutdown_callback(st, on_engine_shutdown, fb_shut_confirmation, nullptr);
    });
    std::string dpb;
    dpb += (char)isc_dpb_version1;
    if (!p.user.empty())
        dpb_add(dpb, isc_dpb_user_name, p.user);
    if (!p.password.empty())
        dpb_add(dpb, isc_dpb_password, p.password);
    dpb_add(dpb, isc_dpb_lc_ctype, "UTF8");
    ISC_STATUS_ARRAY st;
    isc_db_handle h = 0;
    isc_attach_database(st, 0, p.database.c_str(), &h, (short)dpb.size(), dpb.data());
    check(st, "attach", p.database);
    db_ = h;
}

void Connection::detach()
{
    while (!cursors_.empty())
        cursors_.back()->close();
    if (db_) {
        if (detach_hook_)
            detach_hook_();
        ISC_STATUS_ARRAY st;
        isc_detach_database(st, &db_);
        check(st, "detach");
        db_ = 0;
    }
}

isc_tr_handle Connection::begin()
{
    if (!db_) {
        DbError e;
        e.sqlcode = -904;
        e.message = "The database is not connected.";
        e.op = "start transaction";
        throw e;
    }
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write,       isc_tpb_read_committed,
                               isc_tpb_rec_version, isc_tpb_wait,     isc_tpb_lock_timeout,
                               4,                 lock_timeout_s,      0,
                               0,                 0};
    ISC_STATUS_ARRAY st;
    isc_tr_handle tr = 0;
    isc_start_transaction(st, &tr, 1, &db_, (unsigned short)sizeof tpb, tpb);
    check(st, "start transaction");
    return tr;
}

void Connection::commit(isc_tr_handle& tr)
{
    ISC_STATUS_ARRAY st;
    isc_commit_transaction(st, &tr);
    check(st, "commit");
}

void Connection::rollback(isc_tr_handle& tr) noexcept
{
    if (tr) {
        ISC_STATUS_ARRAY st;
        isc_rollback_transaction(st, &tr);
        tr = 0;
    }
}

namespace {

struct Stmt {
    isc_stmt_handle h = 0;
    ~Stmt()
    {
        if (h) {
            ISC_STATUS_ARRAY st;
            isc_dsql_free_statement(st, &h, DSQL_drop);
        }
    }
};

std::string fmt_scaled(ISC_INT64 v, int scale)
{
    if (scale >= 0) {
        std::string s = std::to_string(v);
        return scale ? s + std::string(scale, '0') : s;
    }
    bool neg = v < 0;
    unsigned long long u = neg ? (unsigned long long)(-(v + 1)) + 1 : (unsigned long long)v;
    std::string s = std::to_string(u);
    int frac = -scale;
    if ((int)s.size() <= frac)
        s = std::string(frac - s.size() + 1, '0') + s;
    s.insert(s.size() - frac, ".");
    return neg ? "-" + s : s;
}

std::string read_blob(isc_db_handle* db, isc_tr_handle* tr, ISC_QUAD id)
{
    ISC_STATUS_ARRAY st;
    isc_blob_handle b = 0;
    isc_open_blob2(st, db, tr, &b, &id, 0, nullptr);
    check(st, "open blob");
    std::string out;
    char buf[8192];
    for (;;) {
        unsigned short got = 0;
        ISC_STATUS r = isc_get_segment(st, &b, &got, sizeof buf, buf);
        if (r == 0 || st[1] == isc_segment) {
            out.append(buf, got);
            continue;
        }
        break;
    }
    isc_close_blob(st, &b);
    return out;
}

} // namespace

Value to_text(const XSQLVAR& v, isc_db_handle* db, isc_tr_handle* tr)
{
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return std::nullopt;
    const char* d = v.sqldata;
    char buf[64];
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        short n;
        std::memcpy(&n, d, 2);
        return std::string(d + 2, n);
    }
    case SQL_TEXT: {
        // CHAR over UTF8 is padded to 4 bytes per character: keep the declared characters only
        std::string t(d, v.sqllen);
        int chars = v.sqllen / 4;
        if ((v.sqlsubtype & 0xFF) == 4 && chars > 0) {
            size_t i = 0;
            for (int n = 0; i < t.size() && n < chars; ++n) {
                unsigned char c = (unsigned char)t[i];
                i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            }
            t.resize(std::min(i, t.size()));
        }
        return t;
    }
    case SQL_SHORT: {
        short x;
        std::memcpy(&x, d, 2);
        return fmt_scaled(x, v.sqlscale);
    }
    case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, d, 4);
        return fmt_scaled(x, v.sqlscale);
    }
    case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, d, 8);
        return fmt_scaled(x, v.sqlscale);
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, d, 4);
        std::snprintf(buf, sizeof buf, "%g", x);
        return std::string(buf);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, d, 8);
        std::snprintf(buf, sizeof buf, "%.15g", x);
        return std::string(buf);
    }
    case SQL_BOOLEAN:
        return std::string(*d ? "TRUE" : "FALSE");
    case SQL_TYPE_DATE: {
        struct tm t {};
        isc_decode_sql_date((const ISC_DATE*)d, &t);
        std::strftime(buf, sizeof buf, "%Y-%m-%d", &t);
        return std::string(buf);
    }
    case SQL_TYPE_TIME: {
        struct tm t {};
        isc_decode_sql_time((const ISC_TIME*)d, &t);
        std::strftime(buf, sizeof buf, "%H:%M:%S", &t);
        return std::string(buf);
    }
    case SQL_TIMESTAMP: {
        struct tm t {};
        isc_decode_timestamp((const ISC_TIMESTAMP*)d, &t);
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
        return std::string(buf);
    }
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, d, sizeof id);
        return read_blob(db, tr, id);
    }
    default:
        return std::string("?");
    }
}

namespace {

// What isc_info_sql_records reports for an executed statement: inserted, updated and deleted rows.
long changed_rows(isc_stmt_handle* h, const std::string& sql)
{
    ISC_STATUS_ARRAY st;
    const char items[] = {isc_info_sql_records, isc_info_end};
    char buf[128] = {};
    isc_dsql_sql_info(st, h, sizeof items, items, sizeof buf, buf);
    check(st, "statement info", sql);
    if (buf[0] != isc_info_sql_records)
        return 0;
    const char* end = buf + std::min<long>(3 + isc_vax_integer(buf + 1, 2), sizeof buf);
    long n = 0;
    for (const char* p = buf + 3; p + 3 <= end && *p != isc_info_end;) {
        char item = *p;
        short len = (short)isc_vax_integer(p + 1, 2);
        p += 3;
        if (len < 0 || p + len > end)
            break;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count
            || item == isc_info_req_delete_count)
            n += isc_vax_integer(p, len);
        p += len;
    }
    return n;
}

} // namespace

std::vector<Column> bind_output(XSQLDA* out, std::vector<std::vector<char>>& bufs, std::vector<short>& inds)
{
    int n = out->sqld;
    bufs.assign(n, {});
    inds.assign(n, 0);
    std::vector<Column> cols(n);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        Column& c = cols[i];
        c.name.assign(v.aliasname, v.aliasname_length);
        c.relation.assign(v.relname, v.relname_length);
        c.field.assign(v.sqlname, v.sqlname_length);
        c.type = v.sqltype & ~1;
        c.sqllen = v.sqllen;
        if (c.type == SQL_TEXT || c.type == SQL_VARYING) {
            // over the UTF8 connection every text column reports 4 bytes per character
            c.char_len = v.sqllen / 4;
            if (c.char_len == 0)
                c.char_len = v.sqllen;
        }
        size_t len = v.sqllen + (c.type == SQL_VARYING ? 2 : 0) + 8;
        bufs[i].assign(len, 0);
        v.sqldata = bufs[i].data();
        v.sqlind = &inds[i];
    }
    return cols;
}

Sqlda::~Sqlda()
{
    std::free(d);
}

void Sqlda::resize(int n)
{
    n = std::max(n, 1);
    std::free(d);
    d = (XSQLDA*)std::calloc(1, XSQLDA_LENGTH(n));
    d->version = SQLDA_VERSION1;
    d->sqln = (short)n;
}

void prepare_described(isc_stmt_handle* h, isc_tr_handle* tr, const std::string& sql, Sqlda& out)
{
    ISC_STATUS_ARRAY st;
    // length 0: the text is NUL-terminated, so no length is ever cut to 16 bits
    isc_dsql_prepare(st, tr, h, 0, sql.c_str(), SQL_DIALECT_V6, out.d);
    check(st, "prepare", sql);
    if (out.d->sqld > out.d->sqln) {
        out.resize(out.d->sqld);
        isc_dsql_describe(st, h, SQL_DIALECT_V6, out.d);
        check(st, "describe", sql);
    }
}

void Query::close()
{
    active_ = false;
    rows_.clear();
    cols_.clear();
    cur_ = 0;
}

void Query::execute(const std::string& sql)
{
    run(sql, false);
}

void Query::open(const std::string& sql)
{
    run(sql, true);
}

void Query::run(const std::string& sql, bool want_rows)
{
    close();
    affected_ = 0;
    if (!conn_) {
        DbError e;
        e.message = "No connection.";
        e.op = "prepare";
        e.sql = sql;
        throw e;
    }
    // A query of the batch's owner joins its open transaction; any other statement that may write
    // first has the open batches committed.
    isc_tr_handle own = 0;
    isc_tr_handle* in_batch = batch_ ? batch_->current() : nullptr;
    if (!batch_)
        Batch::before_other_statement(sql);
    if (!in_batch)
        own = conn_->begin();
    isc_tr_handle& tr = in_batch ? *in_batch : own;
    try {
        ISC_STATUS_ARRAY st;
        Stmt s;
        isc_dsql_allocate_statement(st, conn_->handle(), &s.h);
        check(st, "allocate", sql);
        Sqlda out(20);
        prepare_described(&s.h, &tr, sql, out);
        int n = out.d->sqld;
        std::vector<std::vector<char>> bufs;
        std::vector<short> inds;
        std::vector<Column> cols = bind_output(out.d, bufs, inds);
        if (n == 0 || !want_rows) {
            isc_dsql_execute(st, &tr, &s.h, SQL_DIALECT_V6, nullptr);
            check(st, "execute", sql);
            affected_ = changed_rows(&s.h, sql);
        } else {
            isc_dsql_execute(st, &tr, &s.h, SQL_DIALECT_V6, nullptr);
            check(st, "execute", sql);
            std::vector<Row> rows;
            for (;;) {
                ISC_STATUS r = isc_dsql_fetch(st, &s.h, SQL_DIALECT_V6, out.d);
                if (r == 100)
                    break;
                check(st, "fetch", sql);
                Row row(n);
                for (int i = 0; i < n; ++i)
                    row[i] = to_text(out.d->sqlvar[i], conn_->handle(), &tr);
                rows.push_back(std::move(row));
            }
            rows_ = std::move(rows);
            cols_ = std::move(cols);
            active_ = true;
        }
        if (!in_batch)
            conn_->commit(own);
    } catch (DbError& e) {
        conn_->rollback(own);
        rows_.clear();
        cols_.clear();
        active_ = false;
        if (e.sql.empty())
            e.sql = sql;
        throw;
    }
}

int Query::column_index(const std::string& name) const
{
    for (size_t i = 0; i < cols_.size(); ++i)
        if (strcasecmp(cols_[i].name.c_str(), name.c_str()) == 0)
            return (int)i;
    return -1;
}

const Value& Query::field(int i) const
{
    static const Value none;
    if (eof() || i < 0 || i >= (int)cols_.size())
        return none;
    return rows_[cur_][i];
}

Value Query::field(const std::string& name) const
{
    return field(column_index(name));
}

std::string Query::field_str(const std::string& name) const
{
    Value v = field(name);
    return v ? *v : std::string();
}

} // namespace fb
