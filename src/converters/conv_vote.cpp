#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/pack.h"
#include "converters/registry.h"

#include "common/sqlexec.h"

namespace {


constexpr int h1_len = 28955;
constexpr int h6_len = 102890;

// A vote table of H1: race key, its packed columns, the tail.
ConvSpec h1_table(const char* table, Val packed)
{
    ConvSpec s;
    s.id = "H1";
    s.len = h1_len;
    s.table = table;
    s.keys = race_key;
    s.values = {F(11, 8), F(19, 2), F(25, 2), std::move(packed), TAIL()};
    return s;
}

ConvSpec make_votetfwk()
{
    ConvSpec s = h1_table("VOTETFWK", NUL());
    s.values = {
        F(11, 8), F(19, 2), F(25, 2),
        // win and place votes of the first 18 entries, by position
        pack_pos({83, 28, 15}, {2, 11}, {18}),
        pack_pos({503, 28, 15}, {2, 11}, {18}),
        // bracket quinella, 9 - g pairs for first bracket g, by position
        pack_pos({923, 36, 15}, {2, 11}, {8, 7, 6, 5, 4, 3, 2, 1}),
        TAIL(),
    };
    return s;
}

const ConvSpec votetfwk = make_votetfwk();
const ConvSpec voteuren = h1_table("VOTEUREN", pack_match({1463, 153, 18}, {4, 11}, first_keys(17)));
const ConvSpec votewide = h1_table("VOTEWIDE", pack_match({4217, 153, 18}, {4, 11}, first_keys(17)));
const ConvSpec voteutan = h1_table("VOTEUTAN", pack_match({6971, 306, 18}, {4, 11}, first_keys(18)));
const ConvSpec votetrio = h1_table("VOTETRIO", pack_match({12479, 816, 20}, {6, 11}, pair_keys(17)));

// The tables that follow VOTEMST, in the order of their statements.
const ConvSpec* const h1_tables[] = {&votetfwk, &voteuren, &votewide, &voteutan, &votetrio};

// The decision made on VOTEMST governs the other five tables.
void h1_delete_tables(ConvCtx& c)
{
    if (!c.replace)
        return;
    for (const ConvSpec* t : h1_tables)
        if (!conv_delete(c, *t)) {
            c.result = conv_fail;
            return;
        }
}

void h1_insert_tables(ConvCtx& c)
{
    if (!c.proceed || c.rec.datf() == "0")
        return;
    for (const ConvSpec* t : h1_tables)
        if (!conv_insert(c, *t)) {
            c.result = conv_fail;
            return;
        }
}

ConvSpec make_votemst()
{
    ConvSpec s;
    s.id = "H1";
    s.len = h1_len;
    s.table = "VOTEMST";
    s.keys = race_key;
    // The trifecta columns belong to H6: the stored ones are carried into the new row.
    s.select_cols = "TRIFSALEF,TRIFVOTETTL,TRIFRETVOTE,DATMKDT";
    s.values = {
        F(11, 8), F(19, 2), F(25, 2), F(21, 2), F(23, 2), F(27, 2), F(29, 2),
        G(31, 1, 7, 1),            // 8-14 sale flags
        S("TRIFSALEF", 1),         // 15
        F(38, 1), F(39, 28), F(67, 8), F(75, 8),
        G(28799, 11, 7, 11),       // 20-26 vote totals
        S("TRIFVOTETTL", 11),      // 27
        G(28876, 11, 7, 11),       // 28-34 refunded vote totals
        S("TRIFRETVOTE", 11),      // 35
        TAIL(),
    };
    s.after_decide = h1_delete_tables;
    s.after_insert = h1_insert_tables;
    return s;
}

const ConvSpec votemst = make_votemst();

// H6's three columns of VOTEMST; a row H6 creates leaves DATMKDT NULL so that any H1 replaces it
// (with H6's creation date there, an older H1 arriving later would be skipped and lost).
ConvSpec make_h6_votemst()
{
    ConvSpec s;
    s.id = "H6";
    s.len = h6_len;
    s.table = "VOTEMST";
    s.keys = race_key;
    s.values = {F(11, 8), F(19, 2), F(25, 2), F(31, 1), F(102866, 11), F(102877, 11), F(2, 1), NUL(), NUL()};
    return s;
}

const ConvSpec h6_votemst = make_h6_votemst();

void h6_votemst_columns(ConvCtx& c)
{
    const std::string where = conv_where_sql(h6_votemst);
    const fb::Params keys = conv_key_params(h6_votemst, c.rec);
    fb::Result found;
    if (!c.select("SELECT DATMKDT FROM VOTEMST" + where, keys, found)) {
        c.result = conv_fail;
        return;
    }
    bool exists = !found.rows.empty();
    bool kind0 = c.rec.datf() == "0";
    fb::Params v = conv_params(h6_votemst, c.rec);
    std::string sql;
    fb::Params p;
    if (exists && kind0) {
        sql = "UPDATE VOTEMST SET TRIFSALEF=NULL,TRIFVOTETTL=NULL,TRIFRETVOTE=NULL" + where;
        p = keys;
    } else if (exists && c.proceed) {
        sql = "UPDATE VOTEMST SET TRIFSALEF=?,TRIFVOTETTL=?,TRIFRETVOTE=?" + where;
        p = {v[3], v[4], v[5]};
        p.insert(p.end(), keys.begin(), keys.end());
    } else if (!exists && c.proceed && !kind0) {
        sql = "INSERT INTO VOTEMST (OPDT,RCOURSECD,RNO,TRIFSALEF,TRIFVOTETTL,TRIFRETVOTE,DATF,DATMKDT,RFU) VALUES "
              "(?,?,?,?,?,?,?,?,?)";
        p = v;
    }
    if (!sql.empty() && !c.run(sql, p))
        c.result = conv_fail;
}

ConvSpec make_votetrif()
{
    ConvSpec s;
    s.id = "H6";
    s.len = h6_len;
    s.table = "VOTETRIF";
    s.keys = race_key;
    s.values = {
        F(11, 8), F(19, 2), F(25, 2),
        // 4-309 per ordered pair of first and second horse
        pack_match({50, 4896, 21}, {6, 11}, ordered_pair_keys(18)),
        TAIL(),
    };
    s.after_insert = h6_votemst_columns;
    return s;
}

const ConvSpec votetrif = make_votetrif();

const RegisterSpec reg_votemst(votemst), reg_votetfwk(votetfwk), reg_voteuren(voteuren),
    reg_votewide(votewide), reg_voteutan(voteutan), reg_votetrio(votetrio), reg_votetrif(votetrif);

} // namespace

int conv_h1_record(std::string_view rec) { return run_conv(votemst, rec); }
int conv_h6_record(std::string_view rec) { return run_conv(votetrif, rec); }
