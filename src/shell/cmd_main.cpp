// The commands of the main window that open no screen: quit, the manual update, the JV-Link settings
// and the web pages.
#include "common/appstate.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/site.h"
#include "platform/jvlink.h"
#include "shell/jvlinks.h"
#include "shell/mainwindow.h"
#include "shell/openurl.h"

void Tf_main::mi_quitClick()
{
    if (settings_snapshot().quit_cnfm_f == 1 && msg_box(std::string(app_title) + "を終了しますか？") != 1)
        return;
    request_quit();
}

void Tf_main::mi_dbupdClick()
{
    if (settings_snapshot().auto_upd_f == 1) {
        msg_box("データベースは自動で更新するように設定されています。\n手動で更新するには、環境設定で設定を変更してくだ"
                "さい。");
        return;
    }
    if (upd_thrd_f) {
        msg_box("ただいまデータベース更新処理中です。\n更新処理が終了するまで、もうしばらくお待ちください。");
        return;
    }
    int st = run_stat;
    if (st == 9 || st == 999 || !jvl_exist())
        return;
    // With automatic update off the thread makes one pass and ends. It claims upd_thrd_f itself, so a
    // thread that started meanwhile is never joined by a second one.
    start_update_thread(g_jvl);
}

void Tf_main::mi_jravanClick()
{
    if (!jvl_exist())
        return;
    if (g_jvl.jvl1->JVSetUIProperties() == jvrc::ini_write_failed)
        msg_box("JV-Linkの設定を保存できませんでした。");
}

void Tf_main::mi_helpClick()
{
    open_url(site_cfg().url_help);
}

void Tf_main::mi_wrenhallClick()
{
    open_url(site_cfg().url_maker);
}

void Tf_main::mi_verupClick()
{
    open_url(site_cfg().url_verup);
}
