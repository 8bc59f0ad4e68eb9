/*
 * Runs the start-up: creates the three controls, loads the settings, opens the database, purges
 * old rows and may start the update thread. The settings must be loaded before the connections
 * open, because the database path and login are copied from them into dm->params. g_jvl only
 * borrows the controls that the owned array holds, so both are always changed together. Missing
 * controls do not stop the start-up; they skip the first-start dialogs, the update thread and the
 * start count.
 */
#include "shell/maininit.h"

#include "common/appdir.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/dm.h"
#include "common/inifile.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/settings_io.h"
#include "common/sqlexec.h"
#include "common/textconv.h"
#include "common/uibridge.h"
#include "engine/updthread.h"
#include "platform/jvlink.h"
#include "shell/jvlinks.h"
#include "shell/mainbounds.h"
#include "shell/mainwindow.h"
#include "shell/shutdown.h"
#include "shell/runstate.h"
#include "shell/tray.h"
#include "shell/uibridge_qt.h"

#include <memory>

namespace {

std::unique_ptr<TJVLink> owned[3];

bool create_controls()
{
    // All or nothing: if the second constructor throws, the first control is released too, so
    // jvl_exist() does not meet a partial set.
    try {
        for (auto& c : owned)
            c = std::make_unique<TJVLink>(app_dir);
    } catch (const std::exception&) {
        for (auto& c : owned)
            c.reset();
        g_jvl = {};
        return false;
    }
    g_jvl = {owned[0].get(), owned[1].get(), owned[2].get()};
    return true;
}

// Ties a settings switch, held as a pointer to member, to the tables it purges.
struct Purge {
    int TSettings::*sw;
    std::vector<const char*> tables;
};

const Purge purges[] = {
    {&TSettings::del_tkbt_f, {"TKBTMST", "TKBTDTL"}},
    {&TSettings::del_vote_f, {"VOTEMST", "VOTETFWK", "VOTEUREN", "VOTEWIDE", "VOTEUTAN", "VOTETRIO", "VOTETRIF"}},
    {&TSettings::del_odds_f, {"ODDSTFWK", "ODDSUREN", "ODDSWIDE", "ODDSUTAN", "ODDSTRIO", "ODDSTRIF"}},
    {&TSettings::del_rodds_f, {"RODDSTFWK", "RODDSUREN"}},
    {&TSettings::del_news_f, {"WGHT", "WEATHER", "WITHDRAW", "JKYCHNG", "DMTIP", "POSTTMCHNG", "COURSECHNG"}},
};

void first_start()
{
    g_jvl.jvl1->JVInit("UNKNOWN");
    if (g_jvl.jvl1->service_key().empty()) {
        msg_box("まずはじめに、JRA-VAN Data Lab.のサービスキーを設定してください。");
        g_jvl.jvl1->JVSetUIProperties();
    }
    auto& d = first_start_dialogs();
    // Without a set-up hook the result counts as Cancel, so the hint about the menu still appears.
    int r = d.setup ? d.setup() : 2;
    if (r == 2)
        msg_box("後からデータセットアップを行うには、[設定]メニューから[データセットアップ]を選択してください。");
    msg_box("環境設定の確認および変更を行ってください。\nここで必要なデータの指定や、アプリケーションの動作を設定できます。\n"
            "このアプリケーションは、他のアプリケーションと連携して使用されることがありますので、\n"
            "必要に応じて環境設定を行ってください。\n（ここで設定しなくても、いつでも変更は可能です）");
    if (d.cfg)
        d.cfg();
    // Read afresh, because the settings dialog may just have changed the switch.
    if (settings_snapshot().auto_upd_f == 0)
        msg_box("データベース更新処理は、手動で行うように設定されています。\n"
                "データベースの更新を行うには、[データベース]メニューから[データベース更新]を選択してください。");
}

} // namespace

TFirstStartDialogs& first_start_dialogs()
{
    static TFirstStartDialogs d;
    return d;
}

void purge_old_rows()
{
    TSettings s = settings_snapshot();
    for (const Purge& p : purges) {
        if (s.*(p.sw) != 1)
            continue;
        for (const char* t : p.tables) {
            // On the 10th the limit is the 3rd: rows of the 2nd and earlier go, those of the 3rd
            // stay.
            std::string day = now_local().addDays(-7).toString("yyyyMMdd").toStdString();
            exec_sql(dm->sq_main, std::string("DELETE FROM ") + t + " WHERE OPDT<" + sql_str(day));
        }
    }
}

int main_init()
{
    // Must be set before create_controls(), which hands it to each control.
    app_dir = prog_dir();
    upd_thrd_f = false;
    quit_tick = 0;

    int result = 0;
    if (!create_controls()) {
        msg_box("JV-Linkコントロールを生成できません。\nJV-Linkのインストールを行ってください。");
        result = -1;
    }
    tray_icon_set(0, app_title, 0);

    const std::string ini_path = settings_file_path();
    TSettings loaded;
    try {
        loaded = load_settings(ini_path, default_settings_env());
    } catch (const TIniError&) {
        // a folder or a FIFO under its name, a file it may not read: said once, then every default
        show_std_error("設定ファイルを読み込めません。\n" + ini_path);
        loaded = default_settings(default_settings_env());
    }
    settings_edit([&](TSettings& s) { s = loaded; });
    set_log_enabled(loaded.log_f == 1);
    if (f_main && loaded.win_width > 0 && loaded.win_height > 0)
        restore_main_bounds(f_main, QRect(loaded.win_left, loaded.win_top, loaded.win_width, loaded.win_height));

    if (jvl_exist() && loaded.start_cnt == 0)
        first_start();

    // Taken again, since the first-start dialogs may have edited the settings after they were
    // loaded.
    TSettings s = settings_snapshot();
    dm->params = {s.db_file, s.fb_user, s.fb_pswd};
    dm->open_connections();

    purge_old_rows();
    if (first_start_dialogs().user_toolbar)
        first_start_dialogs().user_toolbar();

    int one = 1;
    run_stat.compare_exchange_strong(one, 5); // a quit asked for meanwhile stays
    if (run_stat != 9 && !upd_thrd_f && settings_snapshot().auto_upd_f == 1 && jvl_exist())
        start_update_thread(g_jvl);
    // A start without controls is not counted, so a count of 0 stays 0 and the first-start dialogs
    // come at a later start.
    if (jvl_exist())
        settings_edit([](TSettings& st) { ++st.start_cnt; });
    return result;
}

void release_controls()
{
    // Cleared before the controls are destroyed, so that g_jvl does not point at a deleted one.
    g_jvl = {};
    for (auto& c : owned)
        c.reset();
}
