#pragma once
// The one converter engine: each record kind is a description (length, table, key fields, value list)
// run by the same SELECT / replace rule / DELETE / INSERT sequence.
#include "common/fbdb.h"
#include "common/fbstmt.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Converter results.
constexpr int conv_ok = 0;
constexpr int conv_skip = -1;
constexpr int conv_fail = -999;
constexpr int conv_unknown = -100;

// A record as a converter reads it: exactly len bytes, NUL-filled past the delivered end, so a field
// beyond the end reads as empty text.
class Rec {
public:
    Rec(std::string_view raw, int len);
    int len() const { return (int)buf_.size(); }
    const char* p(int off) const { return buf_.data() + off; }
    // The field as text (up to its first NUL, decoded); as a value (none when empty), with blanks kept
    // or right-trimmed.
    std::string str(int off, int len) const;
    fb::Value val(int off, int len) const;
    fb::Value val_trim(int off, int len) const;
    // The raw bytes of a field (not decoded, not cut at NUL) for packed values.
    std::string_view raw(int off, int len) const;
    std::string datf() const { return str(2, 1); }
    std::string datmkdt() const { return str(3, 8); }
    // True when the entry begins beyond the delivered record (an empty entry for the short-record rule).
    bool beyond_end(int off) const { return off >= delivered_; }

private:
    std::string buf_;
    int delivered_;
};

struct KeyField {
    const char* column;
    int off;
    int len;
};

// One item of a value list; it may give several values (a repeated group, the tail).
struct Val {
    enum Kind { Field, Keep, Null, Tail, Group, Custom, Stored } kind = Field;
    int off = 0, len = 0;
    std::string column; // Stored: the selected column
    int count = 1, stride = 0;
    std::vector<std::pair<int, int>> subs; // (offset within the entry, length); empty: one value of len
    std::function<void(const Rec&, fb::Params&)> fn;
};

// Text as a value: none (NULL) when empty.
fb::Value text_val(std::string text);

// A right-trimmed field; a field with blanks kept (fld_to_sql); the keyword NULL; the rec_tail.
Val F(int off, int len);
Val K(int off, int len);
Val NUL();
Val TAIL();
// count entries of one value of len each, stride bytes apart.
Val G(int off, int len, int count, int stride);
// count entries, each giving its sub-fields (offset within the entry, length) in order.
Val GS(int off, int count, int stride, std::vector<std::pair<int, int>> subs);
// Values computed by the member (packed or composed columns); fn appends the values.
Val C(std::function<void(const Rec&, fb::Params&)> fn);
// A column of the stored row (one of select_cols) carried over into the new row when the row is
// replaced, cut to max_chars characters; NULL when empty, when not replacing or without a run.
Val S(const char* column, int max_chars);

struct ConvSpec;

// What the hooks of a member see while the skeleton runs.
struct ConvCtx {
    const ConvSpec& spec;
    const Rec& rec;
    fb::Batch& b;
    int result = conv_ok;
    bool select_ok = false; // the SELECT ran
    bool found = false;     // and it returned a row
    bool replace = false;   // the replace rule decided to replace
    bool proceed = true;
    // The first row of the SELECT by column, kept when found: the DELETE closes the result set.
    std::vector<std::pair<std::string, fb::Value>> stored{};
    // A statement of the record on the batch; false when it failed (the record is then undone).
    bool run(const std::string& sql, const fb::Params& params, bool only_write = false);
    bool select(const std::string& sql, const fb::Params& params, fb::Result& out);
};

struct ConvSpec {
    std::string id;
    int len = 0;
    std::string table;
    std::vector<KeyField> keys;
    std::vector<Val> values;
    std::string select_cols = "DATMKDT";
    // Runs after the replace decision (and its DELETE), before the INSERT.
    std::function<void(ConvCtx&)> after_decide;
    // Runs after the INSERT (or where it would have run).
    std::function<void(ConvCtx&)> after_insert;
};

// The same member written into another table with other key fields (the odds twins).
ConvSpec twin(const ConvSpec& base, const std::string& table, std::vector<KeyField> keys);

// The pieces of the skeleton, for members with statements of their own. Each key field takes one
// form everywhere, the stored one (right-trimmed), so a lookup finds the row its INSERT wrote.
std::string conv_where_sql(const ConvSpec& s); // " WHERE K1=? AND ..."
fb::Params conv_key_params(const ConvSpec& s, const Rec& r);
// With a run's context, Stored values take the stored row's columns.
fb::Params conv_params(const ConvSpec& s, const Rec& r, const ConvCtx* c = nullptr);
std::string conv_insert_sql(const ConvSpec& s); // "INSERT INTO T VALUES (?,...)"
// t's INSERT or DELETE for the record of a run (the members' further tables); false when it failed.
bool conv_insert(ConvCtx& c, const ConvSpec& t, bool only_write = false);
bool conv_delete(ConvCtx& c, const ConvSpec& t);
// The same as SQL literals, as messages show them.
std::string conv_where(const ConvSpec& s, const Rec& r);
std::vector<std::string> conv_values(const ConvSpec& s, const Rec& r, const ConvCtx* c = nullptr);
std::string conv_insert_sql(const ConvSpec& s, const Rec& r, const ConvCtx* c = nullptr);
// A key field is empty: such a record can only be withdrawn, never stored.
bool conv_key_missing(const ConvSpec& s, const Rec& r);
// The replace rule: data kind "0", or the stored date not greater than the record's (byte-wise).
bool conv_should_replace(const Rec& r, const fb::Value& stored_datmkdt);

// Runs the whole skeleton of a member on the converters' batch, as one record: stored whole or not at
// all, under cs_db from its savepoint to its release.
int run_conv(const ConvSpec& s, std::string_view record);
// The batch every converter statement runs on (the update thread's, dm->jvl_batch).
fb::Batch& conv_batch();
