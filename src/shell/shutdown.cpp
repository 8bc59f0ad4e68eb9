#include "shell/shutdown.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/dm.h"
#include "common/log.h"
#include "common/msgbox.h"
#include "common/secret.h"
#include "common/settings.h"
#include "common/settings_io.h"
#include "screens/screenfit.h"
#include "shell/backup.h"
#include "shell/jvlinks.h"
#include "shell/mainwindow.h"
#include "shell/runstate.h"
#include "shell/sqloutput.h"
#include "shell/tray.h"

int app_shutdown()
{
    if (upd_thrd_f && quit_wait_pending(tick_count()))
        return -1;
    // An update thread that outlived the wait still uses the lock, the connection and the controls:
    // they stay as they are and the process ends with them in place.
    bool thread_gone = !upd_thrd_f;

    // an export or print stops at its next step and ends before the connection closes
    if (sql_output_running())
        return -1;
    // the backup at exit (QUIT_F); a quit also waits for a backup or restore under way
    if (backup_at_exit() == -1)
        return -1;
    if (thread_gone && dm) {
        try {
            dm->end_results();
            dm->sc_main.detach();
        } catch (const fb::DbError& e) {
            write_log("データベースの切断に失敗しました: " + e.message);
            msg_box("データベースの切断に失敗しました。\n" + e.message);
        }
    }

    TSettings s = settings_snapshot();
    if (s.settings_loaded) {
        if (f_main) {
            QRect g = frame_rect(f_main); // the frame's, as the window system shows it
            s.win_left = g.left();
            s.win_top = g.top();
            s.win_width = g.width();
            s.win_height = g.height();
        }
        try {
            write_shutdown_settings(settings_file_path(), s, pswd_key_file());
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
