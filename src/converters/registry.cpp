/*
 * Maps table names to converter descriptions: RegisterSpec constructors fill the map and conv_spec
 * reads it.
 */
#include "converters/registry.h"

#include "converters/converters.h"

#include <map>
#include <string>

namespace {
std::map<std::string, const ConvSpec*>& specs()
{
    // Built on first use, so registrations during static initialisation find it ready in whatever
    // order the files initialise.
    static std::map<std::string, const ConvSpec*> m;
    return m;
}
}

RegisterSpec::RegisterSpec(const ConvSpec& s)
{
    // Stores the address, so s must outlive later look-ups; a second spec for the same table
    // replaces the first.
    specs()[s.table] = &s;
}

// Naming every converter links every member's file into a program that only asks for descriptions,
// so their registrations run.
using conv_fn = int (*)(std::string_view);
// Without this declaration the const array would have internal linkage.
extern const conv_fn all_converters[];
const conv_fn all_converters[] = {
    conv_tk_record, conv_ra_record, conv_se_record, conv_hr_record, conv_h1_record, conv_h6_record,
    conv_o1_record, conv_o1_rodds_record, conv_o1_bodds_record, conv_o2_record, conv_o2_rodds_record,
    conv_o2_bodds_record, conv_o3_record, conv_o3_bodds_record, conv_o4_record, conv_o4_bodds_record,
    conv_o5_record, conv_o5_bodds_record, conv_o6_record, conv_o6_bodds_record, conv_um_record, conv_ks_record,
    conv_ch_record, conv_br_record, conv_bn_record, conv_hn_record, conv_sk_record, conv_rc_record,
    conv_hc_record, conv_wh_record, conv_we_record, conv_av_record, conv_jc_record, conv_tc_record,
    conv_cc_record, conv_dm_record, conv_ys_record, conv_ck_record, conv_hs_record, conv_hy_record,
};

const ConvSpec* conv_spec(const char* table)
{
    auto it = specs().find(table);
    return it == specs().end() ? nullptr : it->second;
}
