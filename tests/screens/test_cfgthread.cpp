/*
 * Runs the dialog's OK, and later the thread starter itself, against a real database and update
 * thread. The journal file of the feed is the evidence: counting its lines shows how many controls
 * were initialised and how many set-ups were opened. Test and thread share the globals run_stat
 * and upd_thrd_f, the first to ask for an end and the second to see that it has come. A thread
 * must have ended before the controls and the database it uses are released.
 */
#include "cfg_fixture.h"
#include "engine/updthread.h"
#include "platform/jvfeed.h"
#include "platform/jvlink.h"
#include "screens/cfgdlg.h"
#include "screens/setupdlg.h"
#include "support/dmfixture.h"

#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// The settings dialog's OK against a real update thread: a database, three stand-in controls on an
// empty feed that journal their calls.
class CfgThreadTest : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        if (HasFatalFailure())
            return;
        env.set_up(tmp.path().toStdString());
        const char* jd = std::getenv("QMARK_JVLINK_DIR");
        saved_jvdir = jd ? std::optional<std::string>(jd) : std::nullopt;
        unsetenv("QMARK_JVLINK_DIR");
        feed = env.root + "JVLink/";
        QDir().mkpath(QString::fromStdString(feed));
        // The key is written to the feed before the controls are created.
        jvfeed_set_service_key(feed, "TESTKEY0123");
        for (auto& c : ctl) {
            c = std::make_unique<TJVLink>(env.root);
            TJVLink::Faults f;
            f.journal = true;
            c->set_faults(f);
        }
        // These are plain pointers; ctl keeps the ownership, so the controls have to outlive the
        // dialog and any thread started from it.
        links = {ctl[0].get(), ctl[1].get(), ctl[2].get()};
        upd_thrd_f = false;
        dlg = std::make_unique<Tf_cfg>();
        dlg->links = &links;
    }
    void TearDown() override
    {
        // Comes first, because a running thread still uses the controls and the database taken
        // down below.
        stop_thread();
        dlg.reset();
        for (auto& c : ctl)
            c.reset();
        if (saved_jvdir)
            setenv("QMARK_JVLINK_DIR", saved_jvdir->c_str(), 1);
        env.tear_down();
        DmFixture::TearDown();
    }

    // Polls pred; false when it stayed false for max_ms (a guard against hangs only).
    static bool wait_until(const std::function<bool()>& pred, int max_ms = 30000)
    {
        // steady_clock keeps the limit right even when the system time is changed.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    void stop_thread()
    {
        if (!upd_thrd_f)
            return;
        // 9 asks the thread to quit. The old value returns after the wait, since a thread that had
        // not yet looked would otherwise miss the request.
        int keep = run_stat;
        run_stat = 9;
        wait_until([] { return !upd_thrd_f; });
        run_stat = keep;
    }
    // Counts journal lines that name JVInit. When no control has written yet there is no file, the
    // first getline fails and the result is 0.
    int jvinit_calls() const
    {
        std::ifstream in(feed + "calls.log");
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            n += line.find("JVInit") != std::string::npos ? 1 : 0;
        return n;
    }
    bool ok_with_auto(bool on)
    {
        dlg->hide();
        // Clears the Accepted of an earlier call, so the return value speaks for this click.
        dlg->setResult(0);
        dlg->show();
        dlg->chk_auto_upd_f->setChecked(on);
        dlg->bbtn_ok->click();
        return dlg->result() == QDialog::Accepted;
    }

    CfgEnv env;
    std::string feed;
    std::optional<std::string> saved_jvdir;
    std::unique_ptr<TJVLink> ctl[3];
    JVLinks links;
    std::unique_ptr<Tf_cfg> dlg;
};

} // namespace

TEST_F(CfgThreadTest, OkWithAutomaticUpdateStartsExactlyOneThread)
{
    env.load();
    run_stat = 5;
    ASSERT_TRUE(ok_with_auto(true));
    // The starter claims the running flag before the thread exists.
    EXPECT_TRUE(upd_thrd_f);
    // One thread initialises three controls, so three lines show that it is really running before
    // the second OK.
    ASSERT_TRUE(wait_until([this] { return jvinit_calls() >= 3; }));

    // While it runs, another OK starts none: it reads the new settings at its next pass.
    ASSERT_TRUE(ok_with_auto(true));
    EXPECT_TRUE(upd_thrd_f);
    stop_thread();
    ASSERT_FALSE(upd_thrd_f);
    // Counted after the thread has ended, when no call can still arrive; a second thread would
    // have brought the count to 6.
    EXPECT_EQ(jvinit_calls(), 3); // one thread's three controls
    EXPECT_TRUE(env.boxes().empty()) << env.boxes().front();
}

TEST_F(CfgThreadTest, NoThreadWhenTheRulesSayNone)
{
    // Empty braces set the three pointers to null.
    JVLinks missing{};
    JVLinks partial{ctl[0].get(), ctl[1].get(), nullptr};
    // Each case breaks one condition for a start and keeps the others, so a failure points to the
    // rule concerned.
    struct Case {
        const char* what;
        int run_stat;
        bool auto_on;
        const JVLinks* links;
    } cases[] = {
        {"first start", 1, true, &links},
        {"quit requested", 9, true, &links},
        {"shut down", 999, true, &links},
        {"automatic update off", 5, false, &links},
        {"controls missing", 5, true, &missing},
        {"one control missing", 5, true, &partial},
        {"no controls given", 5, true, nullptr},
    };
    env.load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run_stat = c.run_stat;
        dlg->links = c.links;
        // The dialog still stores and writes as usual.
        ASSERT_TRUE(ok_with_auto(c.auto_on));
        EXPECT_EQ(env.key("DB", "AUTO_UPD_F").value_or(""), c.auto_on ? "1" : "0");
        // Every start claims the flag at once, so a start would show here.
        EXPECT_FALSE(upd_thrd_f);
        stop_thread();
    }
    // Covers the whole table, and would also reveal a thread that came and went between two looks
    // at the flag.
    EXPECT_EQ(jvinit_calls(), 0);
}

// Follows a short date from the keyboard to the thread: the dialog accepts it, the set-up fails
// once with a box, and the failure must not leave a set-up pending for the next start.
TEST_F(CfgThreadTest, ADateTypedShortInTheSetupDialogEndsInTheFailureBoxNotInASetupAtEveryStart)
{
    env.load();
    settings_edit([](TSettings& s) {
        s.su_upd_dat = ":RACE:RA:,";
        s.auto_upd_f = 0;
    });
    Tf_setup setup;
    setup.show();
    setup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&setup));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, setup.e_setup_from_dttm);
    // Ctrl+A selects the text already in the edit, so the typed digits replace it.
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, "2024");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(setup.result(), QDialog::Accepted);
    // The four digits are filled up with zeros, which puts 00 in the places of month and day.
    ASSERT_EQ(settings_snapshot().setup_from_dttm, "2024000000");

    // Counts the set-ups tried: a line must name JVOpen and carry opt=3, so opens with other
    // options stay out.
    auto setups = [this] {
        std::ifstream in(feed + "calls.log");
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            n += line.find("JVOpen") != std::string::npos && line.find(" opt=3 ") != std::string::npos ? 1 : 0;
        return n;
    };
    run_stat = 5;
    ASSERT_TRUE(start_update_thread(links));
    // The thread has to end by itself here; run_stat stays at 5 and nobody asks it to quit.
    ASSERT_TRUE(wait_until([] { return !upd_thrd_f; }));
    EXPECT_EQ(setups(), 1);
    EXPECT_EQ(env.boxes(), std::vector<std::string>{"データセットアップに失敗しました。(エラーコード:-22)"});
    // The request is cleared although the set-up failed, and this is what keeps the next start
    // from trying again.
    EXPECT_EQ(settings_snapshot().setup_f, 0);

    // The next start runs no set-up and shows nothing.
    env.clear_boxes();
    ASSERT_TRUE(start_update_thread(links));
    ASSERT_TRUE(wait_until([] { return !upd_thrd_f; }));
    // The journal goes on growing across both starts, so an unchanged 1 means that the second one
    // opened no set-up.
    EXPECT_EQ(setups(), 1);
    EXPECT_TRUE(env.boxes().empty()) << env.boxes().front();
}
