#include "shell/shutdown.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/dm.h"
#include "common/log.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/settings_io.h"
#include "shell/jvlinks.h"
#include "shell/mainwindow.h"
#include "shell/runstate.h"
#include "shell/tray.h"

namespace {
std::function<void()> exit_backup;
}

void set_exit_backup(std::function<void()> f)
{
    exit_backup = std::move(f);
}

int app_shutdown()
{
    if (upd_thrd_f && quit_wait_pending(tick_count()))
        return -1;
    // An update thread that outlived the wait still uses the lock, the connection and the controls:
    // they stay as they are and the process ends with them in place.
    bool thread_gone = !upd_thrd_f;

    if (settings_snapshot().bkup_quit_f == 1 && exit_backup)
        exit_backup();
    if (thread_gone && dm)
        dm->sc_main.detach();

    TSettings s = settings_snapshot();
    if (s.settings_loaded) {
        if (f_main) {
            QRect g = f_main->geometry();
            s.win_left = g.left();
            s.win_top = g.top();
            s.win_width = g.width();
            s.win_height = g.height();
        }
        try {
            write_shutdown_settings(settings_file_path(), s);
        } catch (const std::exception& e) {
            write_log(std::string("設定ファイルを書き込めません: ") + e.what());
            msg_box(std::string("設定ファイルを書き込めません。\n") + e.what());
        }
    }
    tray_icon_del();
    if (thread_gone)
        release_controls();
    run_stat = 999;
    return 0;
}
