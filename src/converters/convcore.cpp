/*
 * Turns a fixed-width record into database writes as its ConvSpec describes. run_conv pads the
 * record into a Rec, refuses one to be stored without its full key, then holds the database lock
 * while conv_steps runs SELECT, replace decision, DELETE, hooks and INSERT. ConvCtx carries the
 * outcome of one step to the next and to the hooks. Builders such as F, K and G just describe
 * columns; conv_params later expands them against a record, in list order.
 */
#include "converters/convcore.h"

#include "common/dblock.h"
#include "common/dm.h"
#include "common/msgbox.h"
#include "common/sqlerror.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "common/uibridge.h"

#include <cstring>

// With len 10, a 6-byte record leaves bytes 6 to 9 NUL and delivered_ at 6; a 12-byte one loses
// its last 2 bytes.
Rec::Rec(std::string_view raw, int len) : buf_((size_t)len, '\0'), delivered_((int)std::min<size_t>(raw.size(), len))
{
    std::memcpy(buf_.data(), raw.data(), (size_t)delivered_);
}

std::string Rec::str(int off, int len) const
{
    if (off < 0 || len <= 0 || off >= (int)buf_.size())
        return std::string();
    // A field that runs past the end is shortened, not refused: off 8, len 5 in a 10-byte record
    // reads 2 bytes.
    len = std::min(len, (int)buf_.size() - off);
    return fld_to_str(buf_.data() + off, len);
}

fb::Value text_val(std::string text)
{
    if (text.empty())
        return std::nullopt;
    return fb::Value(std::move(text));
}

fb::Value Rec::val(int off, int len) const
{
    return text_val(str(off, len));
}

fb::Value Rec::val_trim(int off, int len) const
{
    if (off < 0 || len <= 0 || off >= (int)buf_.size())
        return std::nullopt;
    len = std::min(len, (int)buf_.size() - off);
    const char* p = buf_.data() + off;
    // The cut at the NUL must come before the trim: "A1", a blank and two NULs give n = 3, then 2.
    // Trimming from the full length would stop at the last NUL.
    const void* nul = std::memchr(p, 0, (size_t)len);
    size_t n = nul ? (size_t)((const char*)nul - p) : (size_t)len;
    // Most fields are plain ASCII (digits, codes), which reads as itself: trimmed in place, one copy.
    for (size_t i = 0; i < n; ++i)
        if ((unsigned char)p[i] >= 0x80)
            return text_val(rtrim_sp(str(off, len)));
    while (n > 0 && p[n - 1] == ' ')
        --n;
    // An all-blank field becomes NULL just as an empty one does; conv_key_missing relies on this
    // to notice a blank key.
    if (n == 0)
        return std::nullopt;
    return fb::Value(std::in_place, p, n);
}

// The view points into buf_, so it must not outlive this Rec.
std::string_view Rec::raw(int off, int len) const
{
    if (off < 0 || len <= 0 || off >= (int)buf_.size())
        return std::string_view();
    len = std::min(len, (int)buf_.size() - off);
    return std::string_view(buf_.data() + off, len);
}

Val F(int off, int len)
{
    Val v;
    v.kind = Val::Field;
    v.off = off;
    v.len = len;
    return v;
}

Val K(int off, int len)
{
    Val v = F(off, len);
    v.kind = Val::Keep;
    return v;
}

Val NUL()
{
    Val v;
    v.kind = Val::Null;
    return v;
}

Val TAIL()
{
    Val v;
    v.kind = Val::Tail;
    return v;
}

// G(10, 4, 3, 20) reads 4 bytes at 10, 30 and 50.
Val G(int off, int len, int count, int stride)
{
    Val v = F(off, len);
    v.kind = Val::Group;
    v.count = count;
    v.stride = stride;
    return v;
}

// len stays 0 because conv_params takes the lengths from subs; an empty subs would yield count
// NULLs.
Val GS(int off, int count, int stride, std::vector<std::pair<int, int>> subs)
{
    Val v;
    v.kind = Val::Group;
    v.off = off;
    v.count = count;
    v.stride = stride;
    v.subs = std::move(subs);
    return v;
}

Val C(std::function<void(const Rec&, fb::Params&)> fn)
{
    Val v;
    v.kind = Val::Custom;
    v.fn = std::move(fn);
    return v;
}

Val S(const char* column, int max_chars)
{
    Val v;
    v.kind = Val::Stored;
    v.column = column;
    v.len = max_chars;
    return v;
}

namespace {
fb::Value stored_value(const Val& v, const ConvCtx* c)
{
    // Still one value, NULL, when there is nothing to carry over, so the number of INSERT
    // parameters does not depend on the run.
    if (!c || !c->replace)
        return std::nullopt;
    for (const auto& [name, val] : c->stored)
        if (name == v.column)
            return val ? text_val(val->substr(0, utf8_head_bytes(*val, (size_t)std::max(v.len, 0)))) : std::nullopt;
    return std::nullopt;
}

std::vector<std::string> literals(const fb::Params& p)
{
    std::vector<std::string> out;
    out.reserve(p.size());
    for (const fb::Value& v : p)
        out.push_back(fb::sql_literal(v));
    return out;
}
} // namespace

ConvSpec twin(const ConvSpec& base, const std::string& table, std::vector<KeyField> keys)
{
    // Hooks, value list, length and select_cols are copied too, so a hook of base also runs when
    // the twin is passed to run_conv.
    ConvSpec s = base;
    s.table = table;
    s.keys = std::move(keys);
    return s;
}

fb::Batch& conv_batch()
{
    return dm->jvl_batch;
}

bool ConvCtx::run(const std::string& sql, const fb::Params& params, bool only_write)
{
    return exec_batch(b, sql, params, only_write ? BatchWrite::Only : BatchWrite::Record);
}

bool ConvCtx::select(const std::string& sql, const fb::Params& params, fb::Result& out)
{
    return open_batch(b, sql, params, out);
}

// The placeholders stand in the order of s.keys, which conv_key_params follows as well. An empty
// key list gives no WHERE, and the statement then covers the whole table.
std::string conv_where_sql(const ConvSpec& s)
{
    std::string w;
    for (size_t i = 0; i < s.keys.size(); ++i) {
        w += i ? " AND " : " WHERE ";
        w += s.keys[i].column;
        w += "=?";
    }
    return w;
}

fb::Params conv_key_params(const ConvSpec& s, const Rec& r)
{
    fb::Params p;
    p.reserve(s.keys.size());
    // A blank key field arrives as NULL, and K=NULL is true for no row, so a withdrawal with an
    // incomplete key deletes nothing.
    for (const KeyField& k : s.keys)
        p.push_back(r.val_trim(k.off, k.len));
    return p;
}

bool conv_key_missing(const ConvSpec& s, const Rec& r)
{
    for (const fb::Value& v : conv_key_params(s, r))
        if (!v)
            return true;
    return false;
}

std::string conv_where(const ConvSpec& s, const Rec& r)
{
    return fb::render_sql(conv_where_sql(s), conv_key_params(s, r));
}

fb::Params conv_params(const ConvSpec& s, const Rec& r, const ConvCtx* c)
{
    fb::Params out;
    out.reserve(s.values.size() + 8);
    for (const Val& v : s.values) {
        switch (v.kind) {
        case Val::Field:
            out.push_back(r.val_trim(v.off, v.len));
            break;
        case Val::Keep:
            out.push_back(r.val(v.off, v.len));
            break;
        case Val::Null:
            out.push_back(std::nullopt);
            break;
        case Val::Tail:
            out.push_back(r.val_trim(2, 1));
            out.push_back(r.val_trim(3, 8));
            out.push_back(std::nullopt);
            break;
        case Val::Group:
            for (int e = 0; e < v.count; ++e) {
                // Entries are the outer loop, sub-fields the inner: off 100, stride 60 and subs
                // {0,4},{4,10} read 100, 104, 160, 164.
                int base = v.off + e * v.stride;
                if (v.subs.empty())
                    out.push_back(r.val_trim(base, v.len));
                else
                    for (auto [o, l] : v.subs)
                        out.push_back(r.val_trim(base + o, l));
            }
            break;
        case Val::Custom:
            // fn must append the same number of values for any record, since conv_insert_sql(s)
            // counts them on an empty one.
            v.fn(r, out);
            break;
        case Val::Stored:
            out.push_back(stored_value(v, c));
            break;
        }
    }
    return out;
}

std::vector<std::string> conv_values(const ConvSpec& s, const Rec& r, const ConvCtx* c)
{
    return literals(conv_params(s, r, c));
}

namespace {
// No columns are named, so the value list must match the table's column order and count; n = 3
// ends in "VALUES (?,?,?)".
std::string insert_text(const std::string& table, size_t n)
{
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (size_t i = 0; i < n; ++i)
        sql += i ? ",?" : "?";
    sql += ')';
    return sql;
}
} // namespace

std::string conv_insert_sql(const ConvSpec& s)
{
    // the number of values is fixed by the value list: any record will do
    return insert_text(s.table, conv_params(s, Rec(std::string_view(), s.len)).size());
}

// t may describe another table: its offsets read the same record, but its Stored values come from
// the row selected for c.spec.
bool conv_insert(ConvCtx& c, const ConvSpec& t, bool only_write)
{
    fb::Params v = conv_params(t, c.rec, &c);
    return c.run(insert_text(t.table, v.size()), v, only_write);
}

bool conv_delete(ConvCtx& c, const ConvSpec& t)
{
    return c.run("DELETE FROM " + t.table + conv_where_sql(t), conv_key_params(t, c.rec));
}

std::string conv_insert_sql(const ConvSpec& s, const Rec& r, const ConvCtx* c)
{
    return fb::render_sql(conv_insert_sql(s), conv_params(s, r, c));
}

bool conv_should_replace(const Rec& r, const fb::Value& stored)
{
    if (r.datf() == "0")
        return true;
    // byte-wise: unsigned bytes, a prefix is smaller, equal is not greater; NULL counts as empty
    std::string st = stored ? *stored : std::string();
    std::string mk = r.str(3, 8);
    // Equal dates compare as 0 and replace, so delivering the same record again rewrites its row.
    return st.compare(mk) <= 0;
}

namespace {

// The skeleton's statements; stops at the first that fails.
int conv_steps(ConvCtx& c)
{
    const ConvSpec& s = c.spec;
    const Rec& r = c.rec;
    fb::Result sel;
    c.select_ok = c.select("SELECT " + s.select_cols + " FROM " + s.table + conv_where_sql(s), conv_key_params(s, r), sel);
    // Leaving here skips both hooks, so a hook that runs finds select_ok true.
    if (!c.select_ok)
        return conv_fail;
    c.found = !sel.rows.empty();
    if (c.found) {
        for (size_t i = 0; i < sel.names.size(); ++i)
            c.stored.emplace_back(sel.names[i], sel.rows[0][i]);
        // If select_cols lacks DATMKDT, mk stays empty, which the replace rule takes as not newer,
        // and the row is replaced.
        fb::Value mk;
        for (const auto& [name, val] : c.stored)
            if (name == "DATMKDT")
                mk = val;
        c.replace = r.datf() == "0" || conv_should_replace(r, mk);
        // A newer stored row stops the INSERT, yet both hooks still run and can see or change
        // proceed.
        if (!c.replace)
            c.proceed = false;
        else if (!conv_delete(c, s))
            return conv_fail;
    }
    if (s.after_decide)
        s.after_decide(c);
    // Hooks return nothing; they report a failure by setting c.result to conv_fail.
    if (c.result == conv_fail)
        return conv_fail;
    // with no write before it and no further table, the INSERT is the record's one write
    const bool only = !s.after_insert && !c.b.record_wrote();
    // For data kind "0" the work on this table ends with the DELETE: the old row is gone and no
    // new one is written.
    if (c.proceed && r.datf() != "0" && !conv_insert(c, s, only))
        return conv_fail;
    if (s.after_insert)
        s.after_insert(c);
    if (c.result == conv_fail)
        return conv_fail;
    return c.proceed ? c.result : conv_skip;
}

// Told once per pass: the file fails again at every cycle, and the database would stop updating without
// a word. What the batch holds is committed first, so no row waits on the box.
void tell_key_missing(fb::Batch& b, const std::string& record)
{
    {
        // The guard ends with this inner block, so the lock is released before the message box
        // opens.
        DbLockGuard lock;
        if (!b.once_per_pass())
            return;
        commit_batch(b);
    }
    const std::string m = "キー項目が空白のレコードがあるため、取り込みを中止しました。\nレコード: " + record;
    log_msg(m);
    msg_box(m);
}

} // namespace

int run_conv(const ConvSpec& s, std::string_view record)
{
    Rec r(record, s.len);
    // its error boxes name the record: its kind and its key fields
    SqlErrorRecord named([&] {
        // Reads r by reference, so r has to be declared before named. The text is the kind, then
        // the key fields, a blank before each.
        std::string t = r.str(0, 2);
        for (const KeyField& k : s.keys)
            t += " " + rtrim_sp(r.str(k.off, k.len));
        return t;
    });
    fb::Batch& b = conv_batch();
    // A record to be stored without its key would add rows that no record could ever find again.
    if (r.datf() != "0" && conv_key_missing(s, r)) {
        // tell_key_missing takes the lock itself and may commit the batch, so it runs before this
        // record is begun.
        tell_key_missing(b, rtrim_sp(named.text()));
        return conv_fail;
    }
    // Held until return, so undo_record and end_record run under it too.
    DbLockGuard lock;
    if (!begin_record(b))
        return conv_fail;
    // Positional, in ConvCtx's member order: the three false are select_ok, found and replace, the
    // true is proceed.
    ConvCtx c{s, r, b, conv_ok, false, false, false, true, {}};
    int rc = conv_steps(c);
    // Only conv_fail undoes the record. conv_skip goes through end_record, so what the hooks wrote
    // for a skipped record is kept.
    if (rc == conv_fail)
        b.undo_record();
    else if (!end_record(b))
        rc = conv_fail;
    return rc;
}
