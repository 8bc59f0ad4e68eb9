#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/registry.h"

namespace {


constexpr int tk_len = 21657;
constexpr int entry_base = 655;
constexpr int entry_len = 70;
constexpr int entry_count = 300;

ConvSpec make_tkbtmst()
{
    ConvSpec s;
    s.id = "TK";
    s.len = tk_len;
    s.table = "TKBTMST";
    s.keys = race_key;
    s.values = {
        F(11, 8), F(19, 2), F(25, 2), F(21, 2), F(23, 2), F(27, 1), F(28, 4),
        F(32, 60), F(92, 60), F(152, 60), F(212, 120), F(332, 120), F(452, 120),
        F(572, 20), F(592, 12), F(604, 6), F(610, 1), F(611, 3), F(614, 1),
        F(615, 2), F(617, 3), F(620, 1),
        G(621, 3, 5, 3),           // 23-27 race condition codes
        F(636, 4), F(640, 2), F(642, 2), F(644, 8), F(652, 3),
        TAIL(),
    };
    return s;
}

// The row of the entry at e: race key, the entry's fields, and RFU alone (no DATF, no DATMKDT).
ConvSpec make_entry(int e)
{
    ConvSpec s;
    s.id = "TK";
    s.len = tk_len;
    s.table = "TKBTDTL";
    s.keys = race_key;
    s.values = {
        F(11, 8), F(19, 2), F(25, 2),
        F(e, 3), F(e + 3, 10), F(e + 13, 36), F(e + 49, 2), F(e + 51, 1), F(e + 52, 1),
        F(e + 53, 5), F(e + 58, 8), F(e + 66, 3), F(e + 69, 1),
        NUL(),
    };
    return s;
}

std::vector<ConvSpec> make_entries()
{
    std::vector<ConvSpec> v;
    for (int i = 0; i < entry_count; ++i)
        v.push_back(make_entry(entry_base + i * entry_len));
    return v;
}

const std::vector<ConvSpec> entries = make_entries();

// An entry is empty when its first byte is a blank or lies beyond a short record's end; the number
// of registered horses in the header does not limit them.
bool entry_empty(const Rec& r, int e)
{
    return r.beyond_end(e) || *r.p(e) == ' ';
}

// The entry rows of a race go with its replaced header row.
void delete_entries(ConvCtx& c)
{
    if (c.replace && !conv_delete(c, entries[0]))
        c.result = conv_fail;
}

// The first entry that fails ends the record (which is then undone whole).
void insert_entries(ConvCtx& c)
{
    if (!c.proceed || c.rec.datf() == "0")
        return;
    for (int i = 0; i < entry_count; ++i) {
        if (entry_empty(c.rec, entry_base + i * entry_len))
            continue;
        if (!conv_insert(c, entries[i])) {
            c.result = conv_fail;
            return;
        }
    }
}

ConvSpec make_tk()
{
    ConvSpec s = make_tkbtmst();
    s.after_decide = delete_entries;
    s.after_insert = insert_entries;
    return s;
}

const ConvSpec tkbtmst = make_tk();
const RegisterSpec reg_tkbtmst(tkbtmst), reg_tkbtdtl(entries[0]);

} // namespace

int conv_tk_record(std::string_view rec) { return run_conv(tkbtmst, rec); }
