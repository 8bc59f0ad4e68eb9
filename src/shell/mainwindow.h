#pragma once
#include "shell/runstate.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QFileDialog;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class QtUiSink;
class TProgPanel;
class TQuitSignals;
class TTray;

// The hidden MDI frame of the main program: menus, tool bar, status bar, the notification icon and
// the one-second timer that drives the run state from start-up to the end.
class Tf_main : public QMainWindow {
    Q_OBJECT
public:
    explicit Tf_main(QWidget* parent = nullptr);
    ~Tf_main() override;

    // The work of the ticks (main initialisation, backup test, shutdown) is hooked in here before
    // the event loop runs; see TRunHooks.
    TRunState& run_state() { return run_; }
    // Ends the event loop once the shutdown is done and the window closed (tests replace it).
    std::function<void()> end_program;

    // Status panels 0 to 3. Like the program's routines these go through the UI bridge, so that a
    // value the update thread posted earlier cannot overwrite a later one set here.
    void sb_set_text(int panel, const QString& text);
    void sb_set_prog(int v);
    void sb_fit_panels(int w);
    QString sb_text(int panel) const;
    int sb_prog() const;
    QWidget* sb_panel(int panel) const;

    // The notification icon with entry img of img_icon (op 0 add, 1 change).
    void tray_set(int img, const std::string& tip, int op);
    void tray_add(int img, const std::string& tip) { tray_set(img, tip, 0); }

    QMdiArea* mdi = nullptr;
    QStatusBar* sb_main = nullptr;
    QToolBar* tb_main = nullptr;
    QMenuBar* mm_main = nullptr;
    QMenu* pm_main = nullptr;
    QList<QIcon> img_main; // menu and tool images; the user tool buttons append theirs
    QList<QIcon> img_icon; // notification icon images
    QTimer tm_main;
    QFileDialog* od_csv = nullptr;
    QFileDialog* sd_csv = nullptr;
    QFileDialog* od_bkup = nullptr;
    QFileDialog* sd_bkup = nullptr;
    TTray* tray = nullptr;
    QAction* tb_divlast = nullptr; // shown once user tool buttons follow it

    // Menu items and tool buttons by the names of their handlers.
    QAction *mi_prn = nullptr, *mi_export = nullptr, *mi_import = nullptr, *mi_log = nullptr, *mi_quit = nullptr;
    QAction *mi_sql = nullptr, *mi_gui = nullptr, *mi_dbupd = nullptr, *mi_dbinfo = nullptr, *mi_mnt = nullptr;
    QAction *mi_itkbt = nullptr, *mi_backup = nullptr, *mi_restore = nullptr, *mi_upgrade = nullptr;
    QAction *mi_fldspclr = nullptr, *mi_cfg = nullptr, *mi_toolbar = nullptr, *mi_datsetup = nullptr;
    QAction *mi_odbc = nullptr, *mi_jravan = nullptr, *mi_help = nullptr, *mi_wrenhall = nullptr;
    QAction *mi_verup = nullptr, *mi_verinfo = nullptr, *mi_pop_show = nullptr, *mi_pop_quit = nullptr;
    QAction *tb_prn = nullptr, *tb_export = nullptr, *tb_log = nullptr, *tb_sql = nullptr, *tb_gui = nullptr;
    QAction *tb_dbupd = nullptr, *tb_dbinfo = nullptr, *tb_cfg = nullptr;

public slots:
    // The commands; each is defined with the work it starts.
    void mi_prnClick();
    void mi_exportClick();
    void mi_importClick();
    void mi_logClick();
    void mi_quitClick();
    void mi_sqlClick();
    void mi_guiClick();
    void mi_dbupdClick();
    void mi_dbinfoClick();
    void mi_mntClick();
    void mi_itkbtClick();
    void mi_backupClick();
    void mi_restoreClick();
    void mi_fldspclrClick();
    void mi_cfgClick();
    void mi_toolbarClick();
    void mi_datsetupClick();
    void mi_odbcClick();
    void mi_jravanClick();
    void mi_helpClick();
    void mi_wrenhallClick();
    void mi_verupClick();
    void mi_verinfoClick();
    void mi_pop_showClick();

    // The session ends: quit and wait, handling events, until the shutdown is done.
    void wm_query_end_session();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void build_menus(); // mainmenu.cpp
    void build_toolbar(); // mainmenu.cpp
    void build_popup(); // mainmenu.cpp
    void build_statusbar();
    void show_text(int panel, const QString& text);
    void show_prog(int v);
    void show_tray(int img, const std::string& tip, int op);
    void build_dialogs();
    void tm_mainTimer();
    void wm_tray_icon(QSystemTrayIcon::ActivationReason reason);

    TRunState run_;
    QLabel* panel_[4] = {};
    TProgPanel* prog_ = nullptr;
    QString panel2_text_; // panel 2 is painted, its text is kept but not shown
    std::shared_ptr<QtUiSink> sink_;
    TQuitSignals* signals_ = nullptr;
};

extern Tf_main* f_main;
