#include "shell/backup.h"

#include "common/appstate.h"
#include "common/clock.h"
#include "common/dblock.h"
#include "common/dm.h"
#include "common/gbak.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "shell/cursor.h"
#include "shell/sqloutput.h"
#include "shell/tray.h"
#include "shell/uibridge_qt.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

namespace {

std::atomic<bool> busy { false };

// Held while a backup or restore runs; ticks and commands that come during its wait see it.
class BusyScope {
public:
    BusyScope() { busy = true; }
    ~BusyScope() { busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

const char* const msg_busy
    = "ただいまバックアップまたはリストアの処理中です。\n処理が終了するまで、もうしばらくお待ちください。";

std::string gbak_of(const TSettings& s)
{
    std::string p = s.fb_inst_dir + "bin/gbak";
    if (!s.fb_inst_dir.empty() && QFileInfo(QString::fromStdString(p)).isExecutable())
        return p;
    QString found = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    return found.isEmpty() ? p : found.toStdString();
}

int backup_locked(const std::string& file)
{
    TSettings s = settings_snapshot();
    tray_icon_set(6, std::string(app_title) + "[バックアップ中]", 1);
    cursor_busy();
    int r = gbak_backup(gbak_of(s), s.fb_user, s.fb_pswd, s.db_file, file, s.bkup_option);
    cursor_default();
    tray_icon_set(0, app_title, 1);
    return r;
}

int restore_locked(const std::string& file)
{
    TSettings s = settings_snapshot();
    tray_icon_set(7, std::string(app_title) + "[リストア中]", 1);
    cursor_busy();
    int r = gbak_restore(gbak_of(s), s.fb_user, s.fb_pswd, file, s.db_file);
    cursor_default();
    tray_icon_set(0, app_title, 1);
    return r;
}

} // namespace

std::string gbak_path()
{
    return gbak_of(settings_snapshot());
}

std::string next_bkup_file()
{
    std::string dir;
    int cnt = 1;
    settings_edit([&](TSettings& s) {
        // A count outside 1..NUM (a hand-edited file) starts again at 1 rather than naming QMDB-4.FBK.
        s.bkup_cnt = s.bkup_cnt >= 1 && s.bkup_cnt < s.bkup_num ? s.bkup_cnt + 1 : 1;
        cnt = s.bkup_cnt;
        dir = s.bkup_dir;
    });
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + "QMDB" + std::to_string(cnt) + ".FBK";
}

bool backup_running()
{
    return busy;
}

int backup_db(const std::string& file)
{
    if (busy)
        return -1;
    BusyScope b;
    return backup_locked(file);
}

int restore_db(const std::string& file)
{
    if (busy)
        return -1;
    BusyScope b;
    return restore_locked(file);
}

bool backup_test(int& tick_cnt)
{
    TSettings s = settings_snapshot();
    QDateTime now = now_local();
    std::string item = dow_name(now.date().dayOfWeek()) + ",";
    std::string hhnn = now.toString(QStringLiteral("HHmm")).toStdString();
    // A manual backup still running at that minute: tested again 30 ticks later.
    if (!busy && s.bkup_day.find(item) != std::string::npos && s.bkup_tm == hhnn) {
        backup_db(next_bkup_file());
        tick_cnt = -30;
        return true;
    }
    tick_cnt = 0;
    return false;
}

int backup_at_exit()
{
    if (busy)
        return -1;
    if (settings_snapshot().bkup_quit_f == 1)
        backup_db(next_bkup_file());
    return 0;
}

std::string choose_file(QFileDialog* dialog, const std::string& dir)
{
    if (!dialog)
        return std::string();
    dialog->setDirectory(QString::fromStdString(dir));
    if (dialog->exec() != QDialog::Accepted)
        return std::string();
    QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toStdString();
}

void cmd_backup(const FileChooser& choose)
{
    if (busy) {
        msg_box(msg_busy);
        return;
    }
    std::string file = choose(settings_snapshot().bkup_dir);
    if (file.empty())
        return;
    if (msg_box("バックアップを開始します。\nよろしいですか？") != 1)
        return;
    if (busy) { // one started while the dialogs were open
        msg_box(msg_busy);
        return;
    }
    int r = backup_db(file);
    msg_box(r == 0 ? "バックアップは終了しました。" : "バックアップに失敗しました。");
}

void cmd_restore(const FileChooser& choose)
{
    TSettings s = settings_snapshot();
    if (s.auto_upd_f == 1) {
        msg_box("データベースは自動で更新するように設定されています。\nリストアをはじめる前に、データベースを自動で"
                "更新しないよう環境設定を行ってください。\n設定後は、このアプリケーションを一度終了させてください。");
        return;
    }
    if (upd_thrd_f) {
        msg_box("ただいまデータベース更新処理中です。\n更新処理が終了するまで、もうしばらくお待ちください。");
        return;
    }
    if (run_stat == 9)
        return;
    if (busy) {
        msg_box(msg_busy);
        return;
    }
    // An export or print between its steps reads on a cursor the detach below would end.
    if (sql_output_refused())
        return;
    std::string file = choose(s.bkup_dir);
    if (file.empty())
        return;
    if (msg_box("リストアを開始します。\n(※現在のデータベースの内容は、リストアするバックアップファイルの内容に置"
                "き換わります。)\nよろしいですか？")
        != 1)
        return;
    // The dialogs handled events: a quit, an update pass or a backup may have begun meanwhile.
    if (run_stat == 9 || run_stat == 999)
        return;
    if (upd_thrd_f) {
        msg_box("ただいまデータベース更新処理中です。\n更新処理が終了するまで、もうしばらくお待ちください。");
        return;
    }
    if (busy) {
        msg_box(msg_busy);
        return;
    }

    int r = -1;
    {
        BusyScope b;
        // An update pass started from a box shown meanwhile waits here until the connections are back.
        DbLockGuard lk;
        bool closed = true;
        if (dm) {
            try {
                dm->close_connections(); // the grids' cursors end first
            } catch (const fb::DbError& e) {
                // a file replaced under a live attachment would be damaged: no restore then
                closed = false;
                msg_box("データベースの切断に失敗しました。\n" + e.message);
            }
        }
        if (closed)
            r = restore_locked(file);
        if (dm) {
            try {
                if (!dm->sc_main.connected())
                    dm->sc_main.attach(dm->params);
                if (!dm->sc_dbstat.connected())
                    dm->sc_dbstat.attach(dm->params);
            } catch (const std::exception& e) {
                show_std_error(e.what());
            }
        }
    }
    // Shown with the connections open again, so work that runs while the box is up finds them.
    msg_box(r == 0 ? "リストアは終了しました。" : "リストアに失敗しました。");
}

void cmd_backup(QFileDialog* sd_bkup)
{
    cmd_backup([sd_bkup](const std::string& dir) { return choose_file(sd_bkup, dir); });
}

void cmd_restore(QFileDialog* od_bkup)
{
    cmd_restore([od_bkup](const std::string& dir) { return choose_file(od_bkup, dir); });
}
