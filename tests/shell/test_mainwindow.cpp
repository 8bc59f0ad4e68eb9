/*
 * Builds the real main window for the tests and checks its menus, tool bar, status panels, tray
 * icon, closing, quitting and link opening, through the widgets as well as the program's global
 * routines. The fixture stops the window's timer, so run_stat moves only when a test moves it, and
 * turns message boxes into entries of a list with a preset answer. Changes made on another thread
 * are posted and show up once the event loop has run. The run state, settings, tray probe and
 * presenter are process-wide, so the fixture puts them back after each test. The last test does
 * without the fixture and runs the application's event loop to its end.
 */
#include "common/appstate.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/uibridge.h"
#include "shell/mainwindow.h"
#include "shell/openurl.h"
#include "shell/progpanel.h"
#include "shell/tray.h"
#include "support/uiwait.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Columns of the middle row painted in the progress colour.
int dark_blue_columns(QWidget* w)
{
    // Rendering into an image works for a widget that was never shown. The white fill keeps
    // unpainted pixels from holding leftover memory that could be counted.
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    w->render(&img);
    int n = 0;
    // One row at half height stands for the whole bar. The comparison is exact, so a blended shade
    // of the colour does not count.
    for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, img.height() / 2) == qRgb(0, 0, 128))
            ++n;
    return n;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = new Tf_main;
        w->tm_main.stop(); // the tests drive what they need
        // A question returns the preset answer, any other kind returns 1. The lambda holds this,
        // so it has to be removed before the fixture object goes.
        set_msg_presenter([this](const std::string& t, MsgKind k) {
            std::lock_guard<std::mutex> lk(mtx);
            boxes.push_back(t);
            return k == MsgKind::Question ? answer : 1;
        });
    }
    void TearDown() override
    {
        // A test's probe may refer to its own local variables, which are gone by now, so it is
        // dropped before the window is destroyed.
        set_tray_probe(nullptr);
        delete w;
        // Removed after the window, so that a box raised during its destruction would still be
        // recorded instead of being put on the screen.
        set_msg_presenter(nullptr);
        run_stat = 1;
        settings_edit([](TSettings& s) { s.quit_cnfm_f = 0; });
    }
    Tf_main* w = nullptr;
    // Taken when a box is recorded. The tests read and clear boxes without it, so no other thread
    // may raise one at that moment.
    std::mutex mtx;
    std::vector<std::string> boxes;
    // Used for questions only: 1 agrees and 2 declines, as the rows of the quit test show.
    int answer = 2;
};

TEST_F(MainWindowTest, FrameMenusAndToolBar)
{
    EXPECT_EQ(f_main, w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Quillmark Server"));
    EXPECT_EQ(w->size(), QSize(640, 480));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->img_main.size(), 22);
    EXPECT_EQ(w->img_icon.size(), 8);

    QStringList menus;
    for (QAction* a : w->mm_main->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList { "ファイル(&F)", "データベース(&D)", "設定(&S)", "ヘルプ(&H)" }));
    EXPECT_EQ(w->mi_prn->shortcut(), QKeySequence("Ctrl+P"));
    ASSERT_NE(w->mi_upgrade->menu(), nullptr);
    // value(0) gives null for an empty menu, so a missing entry fails the comparison instead of
    // reading past the end.
    EXPECT_EQ(w->mi_upgrade->menu()->actions().value(0), w->mi_fldspclr);

    struct Button {
        QAction* a;
        const char* hint;
        // Index into img_main. It does not follow the button order: the sixth button, for the
        // database update, uses image 20.
        int img;
    } buttons[] = {
        { w->tb_prn, "印刷", 0 },
        { w->tb_export, "エクスポート", 1 },
        { w->tb_log, "ログ", 3 },
        { w->tb_sql, "SQL検索", 13 },
        { w->tb_gui, "GUI検索", 12 },
        { w->tb_dbupd, "データベース更新", 20 },
        { w->tb_dbinfo, "データベース状況", 5 },
        { w->tb_cfg, "環境設定", 8 },
    };
    QList<QAction*> order;
    for (QAction* a : w->tb_main->actions())
        if (!a->isSeparator())
            order << a;
    // Stops the test on a wrong count, because the loop below reads order up to index 7.
    ASSERT_EQ(order.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(buttons[i].hint);
        EXPECT_EQ(order[i], buttons[i].a);
        EXPECT_EQ(buttons[i].a->toolTip(), QString::fromUtf8(buttons[i].hint));
        // Copies of one icon share a cache key, so this shows that the button carries that very
        // entry of the list and not one that looks the same.
        EXPECT_EQ(buttons[i].a->icon().cacheKey(), w->img_main[buttons[i].img].cacheKey());
    }
    // The last action is a divider, hidden as long as no user buttons follow it.
    EXPECT_EQ(w->tb_main->actions().last(), w->tb_divlast);
    EXPECT_FALSE(w->tb_divlast->isVisible());

    QStringList popup;
    for (QAction* a : w->pm_main->actions())
        popup << a->text();
    EXPECT_EQ(popup, (QStringList { "画面表示", "終了" }));
    EXPECT_EQ(w->mi_pop_show->icon().cacheKey(), w->img_main[19].cacheKey());
}

TEST_F(MainWindowTest, StatusPanelTexts)
{
    // Panel 2 shows the progress bar, yet a text set on it can still be read back.
    struct Case {
        int panel;
        const char* text;
    } cases[] = { { 0, "データベース更新中" }, { 1, "RA" }, { 2, "ignored" }, { 3, "123件" } };
    for (const auto& c : cases) {
        w->sb_set_text(c.panel, QString::fromUtf8(c.text));
        EXPECT_EQ(w->sb_text(c.panel), QString::fromUtf8(c.text));
    }
    // the program's routine on the UI thread applies at once
    ::sb_set_text(1, "SE");
    EXPECT_EQ(w->sb_text(1), "SE");
    ::sb_set_text(4, "x");
    ::sb_set_text(-1, "x");

    // The two calls before this name panels that do not exist, 4 and -1, and have only to return.
    // Entry 0 is not compared, because that panel's width depends on the window.
    const int widths[4] = { 250, 200, 100, 75 };
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(w->sb_panel(i)->width(), widths[i]) << i;
}

TEST_F(MainWindowTest, PanelZeroFollowsTheWidth)
{
    w->show();
    w->resize(600, 400);
    // The platform may apply a resize later, so events are pumped until the new width is reported.
    ASSERT_TRUE(pump_until([&] { return w->width() == 600; }));
    // Panels 1 to 3 take 200 + 100 + 75 = 375. A width of 600 leaves 225 for panel 0, and the 1000
    // passed directly below leaves 625.
    EXPECT_EQ(w->sb_panel(0)->width(), 225);
    w->sb_fit_panels(1000);
    EXPECT_EQ(w->sb_panel(0)->width(), 625);
    w->hide();
}

TEST_F(MainWindowTest, ProgressPanelPaintedWidth)
{
    // painted counts visible columns, while fill_width is the figure before clipping. A width of
    // 75 at 33 gives 2475 / 100 = 24 in whole numbers. A width of 100 at 150 gives a fill of 150,
    // of which 100 columns can be seen.
    struct Case {
        int panel_w, value, painted;
    } cases[] = {
        { 100, 50, 50 }, { 100, 100, 100 }, { 75, 33, 24 }, { 100, 0, 0 }, { 100, -5, 0 }, { 100, 1, 1 },
        { 100, 150, 100 }, // not clamped; the painter clips
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panel_w << " " << c.value);
        TProgPanel p;
        p.setFixedSize(c.panel_w, 18);
        p.set_value(c.value);
        EXPECT_EQ(dark_blue_columns(&p), c.painted);
        EXPECT_EQ(TProgPanel::fill_width(c.panel_w, c.value), std::max(0, c.panel_w * c.value / 100));
    }
    // the window's own panel 2, through the program's routine
    ::sb_set_prog(50);
    EXPECT_EQ(w->sb_prog(), 50);
    // Panel 2 is 100 wide, so the percentage and the number of columns are the same.
    EXPECT_EQ(dark_blue_columns(w->sb_panel(2)), 50);
}

TEST_F(MainWindowTest, UpdateThreadChangesArePostedLatestWins)
{
    w->sb_set_text(0, "before");
    std::thread t([] {
        for (int i = 1; i <= 50; ++i) {
            ::sb_set_text(0, "pass " + std::to_string(i));
            ::sb_set_prog(i * 2);
        }
        ::sb_set_text(3, "old");
    });
    t.join();
    // The thread has finished, but its changes are still waiting as events. The old text shows
    // that they are not applied before the UI thread gets to them.
    EXPECT_EQ(w->sb_text(0), "before") << "no widget is touched from the thread";
    w->sb_set_text(3, "new"); // the UI thread's later value is not overwritten by the thread's older one
    QCoreApplication::processEvents();
    // Only the final values are checked: the last pass has i = 50, which gives "pass 50" and a
    // progress of 50 * 2 = 100.
    EXPECT_EQ(w->sb_text(0), "pass 50");
    EXPECT_EQ(w->sb_prog(), 100);
    EXPECT_EQ(w->sb_text(3), "new");
}

TEST_F(MainWindowTest, TrayIcon)
{
    const std::string title = "Quillmark Server";
    // The rows are one sequence on one icon, so each depends on the state left by the row before
    // and they cannot be reordered.
    struct Step {
        const char* what;
        int op; // 0 add, 1 change, 2 remove
        int img;
        std::string tip;
        bool shown;
        // Before the first add the image is -1. Removal clears shown but leaves the last image and
        // tip, so the two last rows still expect 6 and the backup text.
        int img_after;
        std::string tip_after;
    } steps[] = {
        { "change before the add shows nothing", 1, 4, title, false, -1, "" },
        { "add", 0, 0, title, true, 0, title },
        { "download", 1, 4, title, true, 4, title },
        { "backup", 1, 6, title + "[バックアップ中]", true, 6, title + "[バックアップ中]" },
        { "remove", 2, 0, "", false, 6, title + "[バックアップ中]" },
        { "late change after the removal", 1, 0, title, false, 6, title + "[バックアップ中]" },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Removal has its own routine. For the other rows op goes straight through as the third
        // argument of tray_icon_set, 0 to add and 1 to change.
        if (s.op == 2)
            tray_icon_del();
        else
            tray_icon_set(s.img, s.tip, s.op);
        EXPECT_EQ(w->tray->shown(), s.shown);
        EXPECT_EQ(w->tray->img(), s.img_after);
        EXPECT_EQ(w->tray->tip(), s.tip_after);
        if (s.op == 0 && !QSystemTrayIcon::isSystemTrayAvailable()) {
            EXPECT_TRUE(w->isVisible()) << "without a notification area the window is shown";
        }
    }
    w->hide();
}

TEST_F(MainWindowTest, TrayChangesFromTheUpdateThread)
{
    tray_icon_set(0, "Quillmark Server", 0);
    // Adding the icon may have shown the window if there is no notification area, so it is hidden
    // again.
    w->hide();
    std::thread t([] {
        ::tray_icon_set(4, "Quillmark Server");
        tray_icon_set(5, "Quillmark Server", 1);
    });
    t.join();
    // Still the image set on the UI thread, because the thread's two changes are only queued. Once
    // events run, the later one, 5, is what remains.
    EXPECT_EQ(w->tray->img(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->tray->img(), 5);
}

TEST(TrayTip, CutAt127Cp932Bytes)
{
    auto rep = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // The limit counts CP932 bytes, where あ takes two. 63 of them and an "a" make 127 and fit. 64
    // of them make 128, and dropping the whole last character leaves 126.
    struct Case {
        std::string tip, expect;
    } cases[] = {
        { rep("a", 127), rep("a", 127) },
        { rep("a", 128), rep("a", 127) },
        { rep("あ", 63) + "a", rep("あ", 63) + "a" },
        { "a" + rep("あ", 64), "a" + rep("あ", 63) },
        { rep("あ", 64), rep("あ", 63) }, // never half a double-byte character
        { "Quillmark Server[リストア中]", "Quillmark Server[リストア中]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tray_tip(c.tip), c.expect) << c.tip;
}

TEST_F(MainWindowTest, CloseMeansHide)
{
    // tray: the notification area at the moment of the close; icon: the program's icon was put up
    // (while a notification area existed, so the window was not shown for want of one).
    struct Case {
        const char* what;
        bool tray, icon;
        int state;
        // closes is the result of close(), true only in state 999. In states 1 and 5 the window
        // hides if both the notification area and the icon are there, and is minimised if either
        // is missing. In state 9 it stays as it is.
        bool closes, visible_after, minimized_after;
    } cases[] = {
        { "start-up", true, true, 1, false, false, false },
        { "running", true, true, 5, false, false, false },
        { "quitting", true, true, 9, false, true, false },
        { "shut down", true, true, 999, true, false, false },
        { "no notification area", false, true, 5, false, true, true },
        { "no notification area at start-up", false, true, 1, false, true, true },
        { "no notification area while quitting", false, true, 9, false, true, false },
        { "icon not up yet", true, false, 1, false, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each row starts with a tray that has no icon yet. The old one is
        // deleted first, so two never exist together.
        delete w;
        w = new Tf_main;
        w->tm_main.stop();
        // The probe says yes while the icon goes up and takes the row's value afterwards. That is
        // how a row can lose its notification area after start-up.
        set_tray_probe([] { return true; });
        if (c.icon)
            tray_icon_set(0, "Quillmark Server", 0);
        set_tray_probe([&c] { return c.tray; });
        w->show();
        run_stat = c.state;
        EXPECT_EQ(w->close(), c.closes);
        EXPECT_EQ(w->isVisible(), c.visible_after);
        EXPECT_EQ(w->isMinimized(), c.minimized_after);
        if (c.minimized_after) {
            // and the icon's command, or the task bar, brings it back
            w->mi_pop_showClick();
            EXPECT_TRUE(w->isVisible());
            EXPECT_FALSE(w->isMinimized());
        }
    }
    // The last probe refers to a row of cases, so it must go before the array does.
    set_tray_probe(nullptr);

    // The platform's own answer (offscreen and a bare X server have no notification area).
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        delete w;
        w = new Tf_main;
        w->tm_main.stop();
        tray_icon_set(0, "Quillmark Server", 0);
        EXPECT_TRUE(w->isVisible()) << "shown for want of a notification area";
        run_stat = 5;
        EXPECT_FALSE(w->close());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isMinimized());
    }
}

TEST_F(MainWindowTest, QuitCommand)
{
    struct Case {
        // With cnfm_f 0 no box appears and the answer is not used. With 1 a single box appears,
        // and the state goes to 9 for answer 1 but stays 5 for answer 2.
        int cnfm_f, answer, state_after;
        size_t boxes;
    } cases[] = { { 0, 2, 9, 0 }, { 1, 2, 5, 1 }, { 1, 1, 9, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cnfm_f << " " << c.answer);
        boxes.clear();
        run_stat = 5;
        settings_edit([&](TSettings& s) { s.quit_cnfm_f = c.cnfm_f; });
        answer = c.answer;
        w->mi_pop_quit->trigger();
        EXPECT_EQ(run_stat, c.state_after);
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes[0], "Quillmark Serverを終了しますか？");
        }
    }
}

TEST_F(MainWindowTest, SignalsQuitWithoutAsking)
{
    // Confirmation is switched on so that the empty box list at the end proves that a signal skips
    // the question.
    settings_edit([](TSettings& s) { s.quit_cnfm_f = 1; });
    for (int sig : { SIGTERM, SIGHUP }) {
        SCOPED_TRACE(sig);
        // Back to 5 each time, so the second signal has to bring about the 9 by itself.
        run_stat = 5;
        ::raise(sig);
        // The state is awaited, not read at once, since the signal may take effect only when the
        // event loop runs.
        EXPECT_TRUE(pump_until([] { return run_stat == 9; }));
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, TimerRunsTheStatesToTheEnd)
{
    int inits = 0, shutdowns = 0, ends = 0;
    // Counts the end of the program instead of carrying it out, so the test can go on and look at
    // the window.
    w->end_program = [&] { ++ends; };
    auto& h = w->run_state().hooks();
    h.main_init = [&] {
        ++inits;
        run_stat = 5;
        // Has to follow the store of 5, which would otherwise overwrite the 9 that the quit sets.
        request_quit(); // as an automatic quit after the pass
    };
    h.app_shutdown = [&] {
        ++shutdowns;
        run_stat = 999;
        return 0;
    };
    w->show();
    // With an interval of 0 the timer fires whenever the event loop has nothing else to do, so the
    // states run through without waiting.
    w->tm_main.setInterval(0);
    w->tm_main.start();
    ASSERT_TRUE(pump_until([] { return run_stat == 999; }));
    // 999 is set inside the shutdown hook, in the middle of a tick. This round of events lets
    // anything queued after it finish before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(w->tm_main.isActive());
    EXPECT_FALSE(w->isVisible()) << "the window closed";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, OpenUrl)
{
    struct Case {
        const char* target;
        bool allowed;
    } cases[] = {
        { "https://example.invalid/quillmark/help/", true },
        { "http://example.invalid/", true },
        { "/bin/sh", false },
        { "file:///bin/sh", false },
        { "javascript:alert(1)", false },
        { "", false },
        { "https://", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Checked apart from opening, because here a refused address and one that cannot be opened
        // end in the same box.
        EXPECT_EQ(open_url_allowed(c.target), c.allowed);
        boxes.clear();
        open_url(c.target); // nothing here can open a page (no browser, offscreen platform)
        EXPECT_EQ(boxes, (std::vector<std::string> { "ブラウザを表示できません。" }));
    }
}
}

namespace {
// The real end: a hidden window (as the program runs) closes at 999 and the event loop returns.
TEST(MainWindowRun, HiddenWindowEndsTheEventLoop)
{
    auto* w = new Tf_main;
    int inits = 0;
    // Only the initialisation hook is replaced. The shutdown is the window's own, so 999 is
    // reached the way the program reaches it.
    w->run_state().hooks().main_init = [&] {
        ++inits;
        run_stat = 5;
        request_quit();
    };
    w->tm_main.setInterval(0);
    bool guard_fired = false;
    QTimer guard; // against a hang only
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guard_fired = true;
        QCoreApplication::exit(1);
    });
    guard.start(30000);
    // exec() gives 0 for the normal end and 1 if the guard had to stop the loop after 30 seconds.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(guard_fired);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(run_stat, 999);
    EXPECT_FALSE(w->isVisible());
    delete w;
    run_stat = 1;
}
}
