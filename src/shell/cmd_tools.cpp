// The "ログ", "ツールバー" and "バージョン情報" commands and their dialogs.
#include "shell/cmd_tools.h"

#include "common/settings.h"
#include "screens/logwin.h"
#include "screens/mdichild.h"
#include "screens/toolbardlg.h"
#include "screens/verinfo.h"
#include "shell/jvlinks.h"
#include "shell/mainwindow.h"
#include "shell/openurl.h"
#include "shell/usertools.h"

#include <QMdiArea>

void install_tool_dialogs(QWidget* owner)
{
    if (!f_toolbar)
        f_toolbar = new Tf_toolbar(owner);
    if (!f_verinfo)
        f_verinfo = new Tf_verinfo(owner);
    f_verinfo->links = &g_jvl;
    f_verinfo->open_link = [](const std::string& url) { open_url(url); };
    install_tool_buttons();
}

void Tf_main::mi_logClick()
{
    TSettings s = settings_snapshot();
    mdi_child_open(mdi, f_log, { s.log_left, s.log_top, s.log_width, s.log_height });
}

void Tf_main::mi_toolbarClick()
{
    if (f_toolbar)
        f_toolbar->exec();
}

void Tf_main::mi_verinfoClick()
{
    if (f_verinfo)
        f_verinfo->exec();
}
