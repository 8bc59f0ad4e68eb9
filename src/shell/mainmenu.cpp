// The main window's menus, tool bar and notification-icon menu, as tables.
#include "shell/mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {
using Slot = void (Tf_main::*)();

// One row of a menu or of the tool bar. img is an index into img_main, action names the Tf_main
// field that receives the created QAction, and slot is the command to connect. Pointers to members
// let a constant table name fields that belong to a particular window.
struct Item {
    const char* caption; // "-" is a separator line
    int img;
    QAction* Tf_main::*action;
    Slot slot;
    const char* shortcut = nullptr;
};

// A top-level menu title with its rows in display order.
struct Menu {
    const char* caption;
    std::vector<Item> items;
};
}

// Turns the table into menus in the order written, so moving a row moves its entry. img_main must
// already be filled, because the icons are copied out of it here.
void Tf_main::build_menus()
{
    // clang-format off
    const std::vector<Menu> menus = {
        { "ファイル(&F)",
            {
                { "印刷", 0, &Tf_main::mi_prn, &Tf_main::mi_prnClick, "Ctrl+P" },
                { "-", -1, nullptr, nullptr },
                { "エクスポート", 1, &Tf_main::mi_export, &Tf_main::mi_exportClick },
                { "インポート", 2, &Tf_main::mi_import, &Tf_main::mi_importClick },
                { "-", -1, nullptr, nullptr },
                { "ログ", 3, &Tf_main::mi_log, &Tf_main::mi_logClick },
                { "-", -1, nullptr, nullptr },
                { "終了(&X)", 4, &Tf_main::mi_quit, &Tf_main::mi_quitClick },
            } },
        { "データベース(&D)",
            {
                { "SQL検索", 13, &Tf_main::mi_sql, &Tf_main::mi_sqlClick },
                { "GUI検索", 12, &Tf_main::mi_gui, &Tf_main::mi_guiClick },
                { "-", -1, nullptr, nullptr },
                { "データベース更新", 20, &Tf_main::mi_dbupd, &Tf_main::mi_dbupdClick },
                { "データベース状況", 5, &Tf_main::mi_dbinfo, &Tf_main::mi_dbinfoClick },
                { "-", -1, nullptr, nullptr },
                { "メンテナンス", 7, &Tf_main::mi_mnt, &Tf_main::mi_mntClick },
                { "国際特別競走取込", 2, &Tf_main::mi_itkbt, &Tf_main::mi_itkbtClick },
                { "-", -1, nullptr, nullptr },
                { "バックアップ", 6, &Tf_main::mi_backup, &Tf_main::mi_backupClick },
                { "リストア", 14, &Tf_main::mi_restore, &Tf_main::mi_restoreClick },
                { "-", -1, nullptr, nullptr },
                { "アップグレード", 18, &Tf_main::mi_upgrade, nullptr }, // submenu below
            } },
        { "設定(&S)",
            {
                { "環境設定", 8, &Tf_main::mi_cfg, &Tf_main::mi_cfgClick },
                { "ツールバー", 16, &Tf_main::mi_toolbar, &Tf_main::mi_toolbarClick },
                { "-", -1, nullptr, nullptr },
                { "データセットアップ", 20, &Tf_main::mi_datsetup, &Tf_main::mi_datsetupClick },
                { "-", -1, nullptr, nullptr },
                { "ODBC設定", 21, &Tf_main::mi_odbc, &Tf_main::mi_odbcClick },
                { "-", -1, nullptr, nullptr },
                { "JRA-VAN Data Lab.", 15, &Tf_main::mi_jravan, &Tf_main::mi_jravanClick },
            } },
        { "ヘルプ(&H)",
            {
                { "ヘルプ", 9, &Tf_main::mi_help, &Tf_main::mi_helpClick },
                { "-", -1, nullptr, nullptr },
                { "wrenhall ホームページ", 11, &Tf_main::mi_wrenhall, &Tf_main::mi_wrenhallClick },
                { "-", -1, nullptr, nullptr },
                { "バージョンアップ", 18, &Tf_main::mi_verup, &Tf_main::mi_verupClick },
                { "バージョン情報", 17, &Tf_main::mi_verinfo, &Tf_main::mi_verinfoClick },
            } },
    };
    // clang-format on

    mm_main = menuBar();
    for (const auto& m : menus) {
        QMenu* menu = mm_main->addMenu(QString::fromUtf8(m.caption));
        for (const auto& it : m.items) {
            // A separator row has a null action pointer, so it has to be dealt with before the
            // assignment at the end of the loop.
            if (std::string(it.caption) == "-") {
                menu->addSeparator();
                continue;
            }
            // value() gives an empty icon for an index outside the list, so such a row still gets
            // its entry, without a picture.
            QAction* a = menu->addAction(img_main.value(it.img), QString::fromUtf8(it.caption));
            if (it.shortcut)
                a->setShortcut(QKeySequence(QString::fromLatin1(it.shortcut)));
            // A row without a slot starts nothing itself; the upgrade entry only opens the submenu
            // attached after the loop.
            if (it.slot)
                connect(a, &QAction::triggered, this, it.slot);
            // Stores the action in the field the row names: the first row sets mi_prn.
            this->*(it.action) = a;
        }
    }
    // setMenu() does not take ownership, so the window is made the submenu's parent. This has to
    // follow the loop, which is what sets mi_upgrade.
    auto* sub = new QMenu(this);
    mi_fldspclr = sub->addAction(QString::fromUtf8("不要スペースクリア"));
    connect(mi_fldspclr, &QAction::triggered, this, &Tf_main::mi_fldspclrClick);
    mi_upgrade->setMenu(sub);
}

// Uses the same row type and the same command slots as the menus but creates separate actions.
// Disabling mi_dbupd therefore leaves tb_dbupd enabled; a change of state has to be made on both.
void Tf_main::build_toolbar()
{
    const std::vector<Item> buttons = {
        { "印刷", 0, &Tf_main::tb_prn, &Tf_main::mi_prnClick },
        { "エクスポート", 1, &Tf_main::tb_export, &Tf_main::mi_exportClick },
        { "ログ", 3, &Tf_main::tb_log, &Tf_main::mi_logClick },
        { "-", -1, nullptr, nullptr },
        { "SQL検索", 13, &Tf_main::tb_sql, &Tf_main::mi_sqlClick },
        { "GUI検索", 12, &Tf_main::tb_gui, &Tf_main::mi_guiClick },
        { "-", -1, nullptr, nullptr },
        { "データベース更新", 20, &Tf_main::tb_dbupd, &Tf_main::mi_dbupdClick },
        { "データベース状況", 5, &Tf_main::tb_dbinfo, &Tf_main::mi_dbinfoClick },
        { "-", -1, nullptr, nullptr },
        { "環境設定", 8, &Tf_main::tb_cfg, &Tf_main::mi_cfgClick },
    };
    tb_main = addToolBar(QStringLiteral("tb_main"));
    tb_main->setObjectName(QStringLiteral("tb_main"));
    tb_main->setMovable(false);
    tb_main->setIconSize(QSize(16, 16));
    for (const auto& b : buttons) {
        if (std::string(b.caption) == "-") {
            tb_main->addSeparator();
            continue;
        }
        QAction* a = tb_main->addAction(img_main.value(b.img), QString());
        a->setToolTip(QString::fromUtf8(b.caption)); // the hint
        // Connected without a test for null, so a row added here needs a slot unless it is a
        // separator.
        connect(a, &QAction::triggered, this, b.slot);
        // The cursor belongs to the button widget that the tool bar made for the action, not to
        // the action.
        if (QWidget* w = tb_main->widgetForAction(a))
            w->setCursor(Qt::PointingHandCursor);
        this->*(b.action) = a;
    }
    // Added last, so that actions appended later land behind it.
    tb_divlast = tb_main->addSeparator();
    tb_divlast->setVisible(false);
}

// Has to run before the constructor hands pm_main to the tray. The quit entry shares mi_quitClick
// with the file menu, so both take the same path to the end.
void Tf_main::build_popup()
{
    pm_main = new QMenu(this);
    mi_pop_show = pm_main->addAction(img_main.value(19), QString::fromUtf8("画面表示"));
    connect(mi_pop_show, &QAction::triggered, this, &Tf_main::mi_pop_showClick);
    mi_pop_quit = pm_main->addAction(img_main.value(4), QString::fromUtf8("終了"));
    connect(mi_pop_quit, &QAction::triggered, this, &Tf_main::mi_quitClick);
}
