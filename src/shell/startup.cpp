#include "shell/startup.h"

#include "common/appdir.h"
#include "common/appstate.h"
#include "common/dm.h"
#include "common/fbdb.h"
#include "common/msgbox.h"
#include "common/qttr.h"
#include "common/site.h"
#include "platform/jvlink.h"
#include "shell/backup.h"
#include "screens/guidlg.h"
#include "screens/odbcdlg.h"
#include "screens/sqlreport.h"
#include "screens/toolbardlg.h"
#include "screens/verinfo.h"
#include "shell/cmd_cfg.h"
#include "shell/cmd_tools.h"
#include "shell/jvl_dialog.h"
#include "shell/maininit.h"
#include "shell/mainwindow.h"
#include "shell/openurl.h"
#include "shell/shutdown.h"
#include "shell/uibridge_qt.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
#include <memory>

namespace {

// Start-up's own plain boxes (before the program's message service is set up).
void plain_message(const std::string& text)
{
    if (msg_box_stderr_mode()) {
        std::fprintf(stderr, "[message] %s\n", text.c_str());
        return;
    }
    QMessageBox::information(nullptr, QString::fromUtf8(app_title), QString::fromStdString(text));
}

bool confirm(const std::string& text)
{
    if (msg_box_stderr_mode()) {
        std::fprintf(stderr, "[confirm -> Cancel] %s\n", text.c_str());
        return false;
    }
    return QMessageBox::question(nullptr, QString::fromUtf8(app_title), QString::fromStdString(text),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Ok;
}

// One instance per user: a lock file in the user's runtime folder; the lock of a crashed run is stale
// (its process is gone) and is taken over.
std::unique_ptr<QLockFile> instance_lock()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    auto lock = std::make_unique<QLockFile>(dir + "/qmark.exe.lock");
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

// The engine counts as installed when the installation's engine folder holds its tools and the
// embedded engine can be found beside the program.
bool engine_installed()
{
    std::string inst = site_cfg().fb_inst_dir;
    if (inst.empty())
        return false;
    if (inst.back() != '/')
        inst += '/';
    bool tools = QFileInfo::exists(QString::fromStdString(inst + "bin/gbak"));
    bool engine = QFileInfo::exists(QString::fromStdString(prog_dir() + "engine/plugins/libEngine12.so"))
        || std::getenv("FIREBIRD");
    return tools && engine;
}

} // namespace

void app_setup()
{
    QApplication::setApplicationName("Quillmark Server");
    load_qt_translation();
}

// Each dialog shows its own fields afresh whenever it is shown.
void create_dialogs(Tf_main* w)
{
    f_verinfo = new Tf_verinfo(w);
    install_cfg_dialogs(w);   // f_cfg, f_setup
    qr_sql = new Tqr_sql(dm->scds_sql, w);
    f_gui = new Tf_gui(w);
    f_gui->mdi = w->mdi;
    f_odbc = new Tf_odbc(w);
    f_toolbar = new Tf_toolbar(w);
    install_tool_dialogs(w);
}

int qmark_main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app_setup();

    auto lock = instance_lock();
    if (!lock) {
        plain_message(std::string(app_title) + "は既に起動されています。");
        return -1;
    }
    if (!engine_installed()) {
        plain_message(std::string(app_title) + "では、データベースエンジンとなるFirebirdが必要です。\n"
                      "次のパッケージをインストールしてください。\n"
                      "firebird3.0-server-core firebird3.0-utils libfbclient2");
        return 0;
    }
    std::string feed = TJVLink::feed_dir_for(prog_dir());
    if (!QFileInfo(QString::fromStdString(feed)).isDir()) {
        if (confirm(std::string(app_title) + "では、JRA-VAN Data Lab.用のJV-Linkが必要です。\n"
                    "JV-Linkをインストールしますか？\n※インストールを開始すると" + app_title
                    + "は一旦終了しますので、インストール終了後に再度起動してください。")) {
            open_url(site_cfg().url_jvlink_dl);
            return 0;
        }
    }

    try {
        auto data_module = std::make_unique<Tdm>();
        dm = data_module.get();
        auto main_window = std::make_unique<Tf_main>();
        if (msg_box_stderr_mode())
            set_msg_presenter(nullptr); // every box goes to standard error with its default answer
        create_dialogs(main_window.get());
        install_jvl_dialog();
        auto& h = main_window->run_state().hooks();
        h.main_init = [] { main_init(); };
        h.app_shutdown = [] { return app_shutdown(); };
        h.backup_test = [](int& n) { backup_test(n); };
        int rc = app.exec();
        // An update thread that outlived the shutdown's wait may still use the data module and the
        // window: end the process without freeing them.
        if (upd_thrd_f) {
            std::fflush(nullptr);
            std::_Exit(rc);
        }
        main_window.reset();
        dm = nullptr;
        return rc;
    } catch (const fb::DbError& e) {
        show_std_error(e.message);
    } catch (const std::exception& e) {
        show_std_error(e.what());
    }
    return 0;
}
