#pragma once
// Every converter: the whole record as delivered in, a result out (0 stored, deleted or nothing to do;
// -1 skipped because the stored row is newer; -999 a statement failed; -100 not available).
#include <string_view>

#define QM_CONV(name) int name(std::string_view rec)
QM_CONV(conv_tk_record);
QM_CONV(conv_ra_record);
QM_CONV(conv_se_record);
QM_CONV(conv_hr_record);
QM_CONV(conv_h1_record);
QM_CONV(conv_h6_record);
QM_CONV(conv_o1_record);
QM_CONV(conv_o1_rodds_record);
QM_CONV(conv_o1_bodds_record);
QM_CONV(conv_o2_record);
QM_CONV(conv_o2_rodds_record);
QM_CONV(conv_o2_bodds_record);
QM_CONV(conv_o3_record);
QM_CONV(conv_o3_bodds_record);
QM_CONV(conv_o4_record);
QM_CONV(conv_o4_bodds_record);
QM_CONV(conv_o5_record);
QM_CONV(conv_o5_bodds_record);
QM_CONV(conv_o6_record);
QM_CONV(conv_o6_bodds_record);
QM_CONV(conv_um_record);
QM_CONV(conv_ks_record);
QM_CONV(conv_ch_record);
QM_CONV(conv_br_record);
QM_CONV(conv_bn_record);
QM_CONV(conv_hn_record);
QM_CONV(conv_sk_record);
QM_CONV(conv_rc_record);
QM_CONV(conv_hc_record);
QM_CONV(conv_wh_record);
QM_CONV(conv_we_record);
QM_CONV(conv_av_record);
QM_CONV(conv_jc_record);
QM_CONV(conv_tc_record);
QM_CONV(conv_cc_record);
QM_CONV(conv_dm_record);
QM_CONV(conv_ys_record);
QM_CONV(conv_ck_record);
QM_CONV(conv_hs_record);
QM_CONV(conv_hy_record);
#undef QM_CONV

struct ConvSpec;
// The description of a member by its converter's record identifier and table (for tests and tools);
// nullptr when that member is not described.
const ConvSpec* conv_spec(const char* table);
