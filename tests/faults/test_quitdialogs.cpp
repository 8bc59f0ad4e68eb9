// SIGTERM while a dialog waits for an answer nobody gives: the dialog closes as Cancel, the ones that
// would open after it close as well, and the program ends cleanly with its settings written. The
// program runs with an observer that reports its dialogs (tests/faults/probe).
#include "faultkit.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

using namespace faults;

namespace {

struct OpenDialog {
    const char* name;
    std::string ini;            // QMARK.INI
    bool boxes_as_windows;      // else every box goes to standard error with its default answer
    bool no_service_key;        // the first start then asks for the key first
    const char* cancel;         // the observer cancels these dialogs, as a user would
    const char* menu;           // the observer chooses this command once the program runs
    const char* open_at_sigterm; // the dialog open when SIGTERM comes
    std::vector<const char*> after; // dialogs that must still open, and close, after SIGTERM
    const char* start_cnt;      // START_CNT as the shutdown writes it
};

void PrintTo(const OpenDialog& c, std::ostream* os)
{
    *os << c.name;
}

const OpenDialog cases[] = {
    // the first start's set-up dialog; the settings dialog of the steps that follow opens and closes
    { "FirstStartSetupDialog", "[GEN]\nSTART_CNT=0\n", false, false, "", "", "Tf_setup", { "Tf_cfg" },
        "START_CNT=1" },
    // the first box of a first start without a service key, as a window; then the key dialog, the
    // set-up and the settings dialogs
    { "FirstStartBox", "[GEN]\nSTART_CNT=0\n", true, true, "", "", "QMessageBox",
        { "QDialog", "Tf_setup", "Tf_cfg" }, "START_CNT=1" },
    // the settings dialog of the first start, after the set-up dialog was cancelled
    { "FirstStartSettingsDialog", "[GEN]\nSTART_CNT=0\n", false, false, "Tf_setup", "", "Tf_cfg", {},
        "START_CNT=1" },
    // the settings dialog opened from the menu of a running program
    { "SettingsDialogFromTheMenu", "[DB]\nAUTO_UPD_F=0\n[GEN]\nSTART_CNT=3\n", true, false, "", "mi_cfg",
        "Tf_cfg", {}, "START_CNT=4" },
};

class QuitWithADialogOpen : public ::testing::TestWithParam<OpenDialog> {};

TEST_P(QuitWithADialogOpen, SigtermClosesItAndTheProgramEndsWithItsSettings)
{
    const OpenDialog& c = GetParam();
    AppFolder app;
    ASSERT_TRUE(app.ok());
    ASSERT_TRUE(QFile::remove(app.file("QMARK")));
    ASSERT_TRUE(QFile::copy(QString(QMARK_BIN_DIR) + "/qmark_probe", app.file("QMARK")));
    if (c.no_service_key) {
        QFile f(app.file("JVLink/jvlink.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[JVLink]\n");
    }
    app.write_ini(c.ini);

    QProcess p;
    app.start(p, [&](QProcessEnvironment& env) {
        if (c.boxes_as_windows)
            env.remove("QMARK_MSGBOX");
        env.insert("QMARK_PROBE_CANCEL", c.cancel);
        env.insert("QMARK_PROBE_MENU", c.menu);
    });
    std::string err;
    const std::string open = std::string("[probe] shown ") + c.open_at_sigterm + "\n";
    ASSERT_TRUE(wait_for(p, app, "the dialog " + std::string(c.open_at_sigterm), [&] { return err.find(open) != std::string::npos; }, 60000, err)) << err;
    QThread::msleep(500); // its own loop runs
    p.waitForFinished(0);
    err += p.readAllStandardError().toStdString();
    ASSERT_EQ(p.state(), QProcess::Running) << "waits on the dialog: " << err;
    const size_t at_sigterm = err.size();

    bool ended = end_by_sigterm(p, 15000, err);
    ASSERT_TRUE(ended) << "still running 15 s after SIGTERM: " << err;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err;

    const std::string later = err.substr(at_sigterm);
    EXPECT_NE(later.find(std::string("[probe] closed ") + c.open_at_sigterm + " 0"), std::string::npos)
        << "closed as Cancel: " << later;
    for (const char* d : c.after) {
        size_t shown = later.find(std::string("[probe] shown ") + d + "\n");
        EXPECT_NE(shown, std::string::npos) << d << ": " << later;
        EXPECT_NE(later.find(std::string("[probe] closed ") + d, shown), std::string::npos) << d << ": " << later;
    }
    EXPECT_EQ(err.find("[error]"), std::string::npos) << err;

    const std::string ini = app.read_file("QMARK.INI");
    EXPECT_NE(ini.find(std::string(c.start_cnt) + "\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[WINDOW]"), std::string::npos) << ini;
}

INSTANTIATE_TEST_SUITE_P(Faults, QuitWithADialogOpen, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<OpenDialog>& i) { return std::string(i.param.name); });

} // namespace
