/*
 * Routes a record to its converter by its first two characters, using one table for ordinary
 * records and one for the bodds converters. Both entry points first wait while stop_f is 1, then
 * search their table and return the converter's result unchanged, or conv_unknown when nothing
 * matches.
 */
#include "engine/dispatch.h"

#include "converters/convcore.h"
#include "converters/converters.h"
#include "engine/dbmng_state.h"
#include "engine/updthread.h"

namespace {

using Conv = int (*)(std::string_view);

// name is null in bodds_routes; get_recspec_name searches routes alone.
struct Route {
    const char* id;
    Conv conv; // nullptr: chosen by the data spec (O1, O2) or none (IT)
    const char* name;
};

// Comparison order of the identifiers, with the kind names the passes show.
const Route routes[] = {
    { "TK", conv_tk_record, "特別登録馬" },
    { "RA", conv_ra_record, "レース詳細" },
    { "SE", conv_se_record, "馬毎レース情報" },
    { "HR", conv_hr_record, "払戻" },
    { "H1", conv_h1_record, "票数１" },
    { "H6", conv_h6_record, "票数６（３連単）" },
    { "O1", nullptr, "オッズ（単複枠）" },
    { "O2", nullptr, "オッズ（馬連）" },
    { "O3", conv_o3_record, "オッズ（ワイド）" },
    { "O4", conv_o4_record, "オッズ（馬単）" },
    { "O5", conv_o5_record, "オッズ（３連複）" },
    { "O6", conv_o6_record, "オッズ（３連単）" },
    { "UM", conv_um_record, "競走馬マスタ" },
    { "KS", conv_ks_record, "騎手マスタ" },
    { "CH", conv_ch_record, "調教師マスタ" },
    { "BR", conv_br_record, "生産者マスタ" },
    { "BN", conv_bn_record, "馬主マスタ" },
    { "HN", conv_hn_record, "繁殖馬マスタ" },
    { "SK", conv_sk_record, "産駒マスタ" },
    { "RC", conv_rc_record, "レコードマスタ" },
    { "HC", conv_hc_record, "坂路調教" },
    { "WH", conv_wh_record, "馬体重" },
    { "WE", conv_we_record, "天候馬場状態" },
    { "AV", conv_av_record, "出走取消・競走除外" },
    { "JC", conv_jc_record, "騎手変更" },
    { "DM", conv_dm_record, "データマイニング予想" },
    { "YS", conv_ys_record, "開催スケジュール" },
    { "TC", conv_tc_record, "発走時刻変更" },
    { "CC", conv_cc_record, "コース変更" },
    { "CK", conv_ck_record, "出走別着度数" },
    { "HS", conv_hs_record, "競走馬市場取引価格" },
    { "HY", conv_hy_record, "競走馬名の意味由来" },
    { "IT", nullptr, "" },
};

// Rows here need a converter, as conv_bodds_record calls it without a null test.
const Route bodds_routes[] = {
    { "O1", conv_o1_bodds_record, nullptr },
    { "O2", conv_o2_bodds_record, nullptr },
    { "O3", conv_o3_bodds_record, nullptr },
    { "O4", conv_o4_bodds_record, nullptr },
    { "O5", conv_o5_bodds_record, nullptr },
    { "O6", conv_o6_bodds_record, nullptr },
};

// Another application may pause the updater; a quit always ends the pause.
void pause_while_stopped()
{
    // A quit ends the wait but not the call: the record in hand is still converted.
    while (stop_f == 1 && !thrd_quit())
        thrd_wait_ms(1000);
}

std::string_view rec_id(std::string_view rec)
{
    // A record shorter than two bytes gives a shorter identifier, which matches no route and ends
    // as conv_unknown.
    return rec.substr(0, 2);
}

} // namespace

int conv_record(std::string_view spec, std::string_view rec)
{
    pause_while_stopped();
    std::string_view id = rec_id(rec);
    for (const Route& r : routes) {
        if (id != r.id)
            continue;
        if (r.conv)
            return r.conv(rec);
        // The data spec matters for O1 and O2 alone: O1 under "0B41" goes to the rodds converter,
        // under another spec to the plain one.
        if (id == "O1")
            return spec == "0B41" ? conv_o1_rodds_record(rec) : conv_o1_record(rec);
        if (id == "O2")
            return spec == "0B42" ? conv_o2_rodds_record(rec) : conv_o2_record(rec);
        return conv_ok; // IT: accepted, nothing to store
    }
    return conv_unknown;
}

// The data spec is ignored; the identifier alone decides.
int conv_bodds_record(std::string_view, std::string_view rec)
{
    pause_while_stopped();
    std::string_view id = rec_id(rec);
    for (const Route& r : bodds_routes)
        if (id == r.id)
            return r.conv(rec);
    return conv_unknown;
}

std::string get_recspec_name(std::string_view id)
{
    // "IT" matches and returns its empty name; the fallback text is for unlisted identifiers.
    for (const Route& r : routes)
        if (id == r.id)
            return r.name;
    return "不明データ";
}
