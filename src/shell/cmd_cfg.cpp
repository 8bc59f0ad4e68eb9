// The "環境設定" and "データセットアップ" commands and the dialogs of the first start.
#include "shell/cmd_cfg.h"

#include "common/msgbox.h"
#include "common/settings.h"
#include "screens/cfgdlg.h"
#include "screens/setupdlg.h"
#include "shell/jvlinks.h"
#include "shell/maininit.h"
#include "shell/mainwindow.h"

#include <string>

void install_cfg_dialogs(QWidget* owner)
{
    if (!f_cfg)
        f_cfg = new Tf_cfg(owner);
    f_cfg->links = &g_jvl;
    if (!f_setup)
        f_setup = new Tf_setup(owner);
    auto& d = first_start_dialogs();
    d.setup = [] { return modal_result(f_setup->exec()); };
    d.cfg = [] { return modal_result(f_cfg->exec()); };
}

void Tf_main::mi_cfgClick()
{
    if (f_cfg)
        f_cfg->exec();
}

void Tf_main::mi_datsetupClick()
{
    if (!f_setup || modal_result(f_setup->exec()) != 1)
        return;
    if (settings_snapshot().auto_upd_f == 1)
        msg_box(std::string("データセットアップを開始するには、データ更新処理を一旦終了する必要があります。\n") + app_title
            + "を一旦終了させ、再度起動しなおしてください。");
    else
        msg_box("データセットアップは、次回データベース更新処理時に開始されます。");
}
