/*
 * Drives the settings and data setup dialogs through a real main window, clicking their buttons
 * from a timer while they are modal. Before each test the fixture points the program and config
 * folders at a temporary directory, loads settings there and installs the dialogs. Message boxes
 * are recorded instead of shown. The tests then compare the in-memory settings, the ini file and
 * the recorded texts. Window, dialogs, settings and hooks are process-wide, so teardown resets
 * them for the next test.
 */
#include "common/appdir.h"
#include "common/appstate.h"
#include "common/inifile.h"
#include "common/msgbox.h"
#include "common/secret.h"
#include "common/settings.h"
#include "common/settings_io.h"
#include "screens/cfgdlg.h"
#include "screens/setupdlg.h"
#include "shell/cmd_cfg.h"
#include "shell/jvlinks.h"
#include "shell/maininit.h"
#include "shell/mainwindow.h"
#include "shell/shutdown.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Answers the next modal dialog once it is up.
void when_modal(std::function<void(QWidget*)> act)
{
    // Must be armed before the call that opens the dialog: that call blocks until the dialog
    // closes, and only the dialog's own event loop can fire this timer.
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before acting, so one call answers one dialog; a test that opens two has to
            // arm it twice.
            t->stop();
            t->deleteLater();
            act(w);
        }
    });
    t->start();
}

class CmdCfg : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        set_prog_dir(tmp.path().toStdString() + "/");
        // The password key file of the dialog's write goes to the temporary folder.
        const char* x = std::getenv("XDG_CONFIG_HOME");
        // An empty optional records that the variable was unset, so that teardown removes it again
        // instead of setting it to an empty string.
        saved_xdg = x ? std::optional<std::string>(x) : std::nullopt;
        setenv("XDG_CONFIG_HOME", (tmp.path().toStdString() + "/config").c_str(), 1);
        w = new Tf_main;
        w->tm_main.stop();
        set_msg_presenter([this](const std::string& t, MsgKind) {
            std::lock_guard<std::mutex> lk(mtx);
            boxes.push_back(t);
            return 1;
        });
        TSettingsEnv env{prog_dir(), TSite{}, pswd_key_file()};
        TSettings s = load_settings(settings_file_path(), env);
        settings_edit([&](TSettings& g) { g = s; });
        install_cfg_dialogs(w);
    }
    void TearDown() override
    {
        // These hooks are cleared before the window goes, because the dialogs they show are
        // deleted with it.
        first_start_dialogs().setup = nullptr;
        first_start_dialogs().cfg = nullptr;
        delete w; // owns both dialogs
        f_cfg = nullptr;
        f_setup = nullptr;
        // The presenter captures this fixture, so it must not outlive it.
        set_msg_presenter(nullptr);
        settings_edit([](TSettings& s) { s = TSettings{}; });
        run_stat = 1;
        if (saved_xdg)
            setenv("XDG_CONFIG_HOME", saved_xdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    QTemporaryDir tmp;
    Tf_main* w = nullptr;
    std::mutex mtx;
    std::vector<std::string> boxes;
    std::optional<std::string> saved_xdg;
};

} // namespace

TEST_F(CmdCfg, FirstStartShowsBothDialogsModally)
{
    ASSERT_NE(f_cfg, nullptr);
    ASSERT_NE(f_setup, nullptr);
    EXPECT_EQ(f_cfg->links, &g_jvl);
    when_modal([](QWidget* d) {
        EXPECT_EQ(d, f_setup);
        f_setup->bbtn_ok->click();
    });
    // The hook returns 1 when the dialog is closed with OK and 2 when it is cancelled.
    EXPECT_EQ(first_start_dialogs().setup(), 1);
    when_modal([](QWidget*) { f_setup->bbtn_cancel->click(); });
    EXPECT_EQ(first_start_dialogs().setup(), 2);
    when_modal([](QWidget* d) {
        EXPECT_EQ(d, f_cfg);
        f_cfg->bbtn_ok->click();
    });
    EXPECT_EQ(first_start_dialogs().cfg(), 1);
    when_modal([](QWidget*) { f_cfg->bbtn_cancel->click(); });
    EXPECT_EQ(first_start_dialogs().cfg(), 2);
}

TEST_F(CmdCfg, DataSetupCommandTellsWhenTheSetupRuns)
{
    const std::string with_auto = "データセットアップを開始するには、データ更新処理を一旦終了する必要があります。\n"
                                  "Quillmark Serverを一旦終了させ、再度起動しなおしてください。";
    const std::string manual = "データセットアップは、次回データベース更新処理時に開始されます。";
    struct Case {
        const char* what;
        int auto_upd_f;
        bool ok;
        std::vector<std::string> boxes;
    } cases[] = {
        {"automatic update on", 1, true, {with_auto}},
        {"automatic update off", 0, true, {manual}},
        {"cancel", 1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        settings_edit([&](TSettings& s) {
            s.auto_upd_f = c.auto_upd_f;
            // Accepting the dialog leaves this at 1, so without the reset the cancel case would
            // start from 1 and fail its check for 0.
            s.setup_f = 0;
        });
        when_modal([&](QWidget*) {
            f_setup->e_setup_from_dttm->setText("20230401");
            (c.ok ? f_setup->bbtn_ok : f_setup->bbtn_cancel)->click();
        });
        w->mi_datsetupClick();
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(settings_snapshot().setup_f, c.ok ? 1 : 0);
    }
}

TEST_F(CmdCfg, SetupRequestReachesTheFileAtShutdown)
{
    when_modal([](QWidget*) {
        f_setup->e_setup_from_dttm->setText("20230401");
        f_setup->bbtn_ok->click();
    });
    w->mi_datsetupClick();
    // The accepted request is so far only in the in-memory settings; the key is absent from the
    // file until app_shutdown() writes it.
    EXPECT_FALSE(TIniFile(settings_file_path()).read("DB", "SETUP_F"));
    upd_thrd_f = false;
    run_stat = 9;
    ASSERT_EQ(app_shutdown(), 0);
    TIniFile ini(settings_file_path());
    EXPECT_EQ(ini.read("DB", "SETUP_F").value_or(""), "1");
    // The eight-digit date typed in is stored with a time of midnight appended: 20230401 becomes
    // 20230401000000.
    EXPECT_EQ(ini.read("DB", "SETUP_FROM_DTTM").value_or(""), "20230401000000");
}

TEST_F(CmdCfg, SettingsCommandShowsTheDialogModally)
{
    when_modal([](QWidget* d) {
        EXPECT_EQ(d, f_cfg);
        f_cfg->e_chk_intval->setText("15");
        f_cfg->bbtn_ok->click();
    });
    w->mi_cfgClick();
    EXPECT_EQ(settings_snapshot().chk_intval, 15);
    // Unlike the setup request, this value is in the file as soon as the dialog is accepted, with
    // no shutdown needed.
    EXPECT_EQ(TIniFile(settings_file_path()).read("DB", "CHK_INTVAL").value_or(""), "15");
    EXPECT_TRUE(w->mi_cfg->isEnabled());
    EXPECT_TRUE(w->tb_cfg->isEnabled());
    EXPECT_TRUE(w->mi_datsetup->isEnabled());
}
