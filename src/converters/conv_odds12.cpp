#include "converters/convcore.h"
#include "converters/converters.h"
#include "converters/convkeys.h"
#include "converters/pack.h"
#include "converters/registry.h"

namespace {

// The latest odds keep one row per race (race_key); the time series and before-post-time tables
// one per announcement (rls_key).

ConvSpec make_o1()
{
    ConvSpec s;
    s.id = "O1";
    s.len = 962;
    s.table = "ODDSTFWK";
    s.keys = race_key;
    s.values = {
        F(11, 8), F(19, 2), F(25, 2), F(21, 2), F(23, 2), F(27, 8),
        F(35, 2), F(37, 2), F(39, 1), F(40, 1), F(41, 1), F(42, 1),
        // 13-15 win, place lowest, place highest of the first 18 entries, by position
        pack_pos({43, 28, 8}, {2, 4}, {18}),
        pack_pos({267, 28, 12}, {2, 4}, {18}),
        pack_pos({267, 28, 12}, {6, 4}, {18}),
        // 16-23 bracket quinella, 9 - b pairs for first bracket b, by position
        pack_pos({603, 36, 9}, {2, 5}, {8, 7, 6, 5, 4, 3, 2, 1}),
        F(927, 11), F(938, 11), F(949, 11),
        TAIL(),
    };
    return s;
}

ConvSpec make_o2()
{
    ConvSpec s;
    s.id = "O2";
    s.len = 2042;
    s.table = "ODDSUREN";
    s.keys = race_key;
    s.values = {
        F(11, 8), F(19, 2), F(25, 2), F(21, 2), F(23, 2), F(27, 8),
        F(35, 2), F(37, 2), F(39, 1),
        // 10-26 quinella odds per first horse 1..17 (18 never leads a pair)
        pack_match({40, 153, 13}, {4, 6}, first_keys(17)),
        F(2029, 11),
        TAIL(),
    };
    return s;
}

const ConvSpec o1 = make_o1();
const ConvSpec o1_rodds = twin(o1, "RODDSTFWK", rls_key);
const ConvSpec o1_bodds = twin(o1, "BODDSTFWK", rls_key);
const ConvSpec o2 = make_o2();
const ConvSpec o2_rodds = twin(o2, "RODDSUREN", rls_key);
const ConvSpec o2_bodds = twin(o2, "BODDSUREN", rls_key);

const RegisterSpec reg_o1(o1), reg_o1_rodds(o1_rodds), reg_o1_bodds(o1_bodds);
const RegisterSpec reg_o2(o2), reg_o2_rodds(o2_rodds), reg_o2_bodds(o2_bodds);

} // namespace

int conv_o1_record(std::string_view rec) { return run_conv(o1, rec); }
int conv_o1_rodds_record(std::string_view rec) { return run_conv(o1_rodds, rec); }
int conv_o1_bodds_record(std::string_view rec) { return run_conv(o1_bodds, rec); }
int conv_o2_record(std::string_view rec) { return run_conv(o2, rec); }
int conv_o2_rodds_record(std::string_view rec) { return run_conv(o2_rodds, rec); }
int conv_o2_bodds_record(std::string_view rec) { return run_conv(o2_bodds, rec); }
