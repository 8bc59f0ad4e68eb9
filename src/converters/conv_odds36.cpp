#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/pack.h"
#include "converters/registry.h"

namespace {

// The latest odds keep one row per race (race_key); the before-post-time tables one per
// announcement (rls_key).

// Race, announcement, runners, starters and the bet type's sale flag lead every one of these rows.
std::vector<Val> head()
{
    return {F(11, 8), F(19, 2), F(25, 2), F(21, 2), F(23, 2), F(27, 8), F(35, 2), F(37, 2), F(39, 1)};
}

ConvSpec make(const char* id, int len, const char* table, std::vector<Val> packed, int total_off)
{
    ConvSpec s;
    s.id = id;
    s.len = len;
    s.table = table;
    s.keys = race_key;
    s.values = head();
    for (Val& v : packed)
        s.values.push_back(std::move(v));
    s.values.push_back(F(total_off, 11));
    s.values.push_back(TAIL());
    return s;
}

// Wide: all lowest odds by first horse, then all highest odds (horse 18 never leads a pair).
const ConvSpec o3 = make("O3", 2654, "ODDSWIDE",
                         {pack_match({40, 153, 17}, {4, 5}, first_keys(17)),
                          pack_match({40, 153, 17}, {9, 5}, first_keys(17))},
                         2641);
// Exacta: one column per first horse 1..18.
const ConvSpec o4 = make("O4", 4031, "ODDSUTAN", {pack_match({40, 306, 13}, {4, 6}, first_keys(18))}, 4018);
// Trio: one column per leading pair a<b<=17 (a pair ending in 18 has no third horse).
const ConvSpec o5 = make("O5", 12293, "ODDSTRIO", {pack_match({40, 816, 15}, {6, 6}, pair_keys(17))}, 12280);
// Trifecta: one column per ordered pair of 1..18.
const ConvSpec o6 = make("O6", 83285, "ODDSTRIF", {pack_match({40, 4896, 17}, {6, 7}, ordered_pair_keys(18))}, 83272);

const ConvSpec o3_bodds = twin(o3, "BODDSWIDE", rls_key);
const ConvSpec o4_bodds = twin(o4, "BODDSUTAN", rls_key);
const ConvSpec o5_bodds = twin(o5, "BODDSTRIO", rls_key);
const ConvSpec o6_bodds = twin(o6, "BODDSTRIF", rls_key);

const RegisterSpec reg_o3(o3), reg_o3_bodds(o3_bodds), reg_o4(o4), reg_o4_bodds(o4_bodds);
const RegisterSpec reg_o5(o5), reg_o5_bodds(o5_bodds), reg_o6(o6), reg_o6_bodds(o6_bodds);

} // namespace

int conv_o3_record(std::string_view rec) { return run_conv(o3, rec); }
int conv_o3_bodds_record(std::string_view rec) { return run_conv(o3_bodds, rec); }
int conv_o4_record(std::string_view rec) { return run_conv(o4, rec); }
int conv_o4_bodds_record(std::string_view rec) { return run_conv(o4_bodds, rec); }
int conv_o5_record(std::string_view rec) { return run_conv(o5, rec); }
int conv_o5_bodds_record(std::string_view rec) { return run_conv(o5_bodds, rec); }
int conv_o6_record(std::string_view rec) { return run_conv(o6, rec); }
int conv_o6_bodds_record(std::string_view rec) { return run_conv(o6_bodds, rec); }
