#include "converters/convcore.h"

#include "common/dm.h"
#include "common/sqlerror.h"
#include "common/sqlexec.h"
#include "common/textconv.h"

#include <cstring>

Rec::Rec(std::string_view raw, int len) : buf_((size_t)len, '\0'), delivered_((int)std::min<size_t>(raw.size(), len))
{
    std::memcpy(buf_.data(), raw.data(), (size_t)delivered_);
}

std::string Rec::str(int off, int len) const
{
    if (off < 0 || len <= 0 || off >= (int)buf_.size())
        return std::string();
    len = std::min(len, (int)buf_.size() - off);
    return fld_to_str(buf_.data() + off, len);
}

std::string Rec::sql(int off, int len) const
{
    return sql_str(str(off, len));
}

std::string Rec::sql_trim(int off, int len) const
{
    return sql_str(rtrim_sp(str(off, len)));
}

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

Val G(int off, int len, int count, int stride)
{
    Val v = F(off, len);
    v.kind = Val::Group;
    v.count = count;
    v.stride = stride;
    return v;
}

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

Val C(std::function<void(const Rec&, std::vector<std::string>&)> fn)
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
// The first n characters of a UTF-8 text (never a part of a character).
std::string utf8_prefix(const std::string& s, int n)
{
    size_t i = 0;
    for (int k = 0; k < n && i < s.size(); ++k) {
        ++i;
        while (i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80)
            ++i;
    }
    return s.substr(0, i);
}

std::string stored_value(const Val& v, const ConvCtx* c)
{
    if (!c || !c->replace)
        return "NULL";
    for (const auto& [name, val] : c->stored)
        if (name == v.column)
            return val ? sql_str(utf8_prefix(*val, v.len)) : std::string("NULL");
    return "NULL";
}
} // namespace

ConvSpec twin(const ConvSpec& base, const std::string& table, std::vector<KeyField> keys)
{
    ConvSpec s = base;
    s.table = table;
    s.keys = std::move(keys);
    return s;
}

fb::Query& conv_query()
{
    return dm->sq_jvl1;
}

bool ConvCtx::run(const std::string& sql)
{
    return exec_sql(q, sql);
}

std::string conv_where(const ConvSpec& s, const Rec& r)
{
    std::string w;
    for (size_t i = 0; i < s.keys.size(); ++i) {
        w += i ? " AND " : " WHERE ";
        w += s.keys[i].column;
        w += "=";
        w += r.sql(s.keys[i].off, s.keys[i].len);
    }
    return w;
}

std::vector<std::string> conv_values(const ConvSpec& s, const Rec& r, const ConvCtx* c)
{
    std::vector<std::string> out;
    out.reserve(s.values.size() + 8);
    for (const Val& v : s.values) {
        switch (v.kind) {
        case Val::Field:
            out.push_back(r.sql_trim(v.off, v.len));
            break;
        case Val::Keep:
            out.push_back(r.sql(v.off, v.len));
            break;
        case Val::Null:
            out.push_back("NULL");
            break;
        case Val::Tail:
            out.push_back(r.sql_trim(2, 1));
            out.push_back(r.sql_trim(3, 8));
            out.push_back("NULL");
            break;
        case Val::Group:
            for (int e = 0; e < v.count; ++e) {
                int base = v.off + e * v.stride;
                if (v.subs.empty())
                    out.push_back(r.sql_trim(base, v.len));
                else
                    for (auto [o, l] : v.subs)
                        out.push_back(r.sql_trim(base + o, l));
            }
            break;
        case Val::Custom:
            v.fn(r, out);
            break;
        case Val::Stored:
            out.push_back(stored_value(v, c));
            break;
        }
    }
    return out;
}

std::string conv_insert_sql(const ConvSpec& s, const Rec& r, const ConvCtx* c)
{
    std::string sql = "INSERT INTO " + s.table + " VALUES (";
    bool first = true;
    for (const std::string& v : conv_values(s, r, c)) {
        if (!first)
            sql += ',';
        first = false;
        sql += v;
    }
    sql += ')';
    return sql;
}

bool conv_should_replace(const Rec& r, const fb::Value& stored)
{
    if (r.datf() == "0")
        return true;
    // byte-wise: unsigned bytes, a prefix is smaller, equal is not greater; NULL counts as empty
    std::string st = stored ? *stored : std::string();
    std::string mk = r.str(3, 8);
    return st.compare(mk) <= 0;
}

int run_conv(const ConvSpec& s, std::string_view record)
{
    Rec r(record, s.len);
    // its error boxes name the record: its kind and its key fields
    SqlErrorRecord named([&] {
        std::string t = r.str(0, 2);
        for (const KeyField& k : s.keys)
            t += " " + rtrim_sp(r.str(k.off, k.len));
        return t;
    });
    fb::Query& q = conv_query();
    ConvCtx c{s, r, q, conv_ok, false, false, false, true, {}};
    std::string where = conv_where(s, r);
    c.select_ok = open_sql(q, "SELECT " + s.select_cols + " FROM " + s.table + where);
    if (!c.select_ok)
        c.result = conv_fail;
    c.found = c.select_ok && !q.eof();
    if (c.found) {
        for (size_t i = 0; i < q.columns().size(); ++i)
            c.stored.emplace_back(q.columns()[i].name, q.field((int)i));
        c.replace = r.datf() == "0" || conv_should_replace(r, q.field("DATMKDT"));
        if (c.replace) {
            if (!c.run("DELETE FROM " + s.table + where))
                c.result = conv_fail;
        } else {
            c.proceed = false;
        }
    }
    if (s.after_decide)
        s.after_decide(c);
    if (c.proceed && r.datf() != "0") {
        if (!c.run(conv_insert_sql(s, r, &c)))
            c.result = conv_fail;
    }
    if (s.after_insert)
        s.after_insert(c);
    if (!c.proceed)
        c.result = conv_skip;
    return c.result;
}
