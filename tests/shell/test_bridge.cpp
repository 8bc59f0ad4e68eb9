/*
 * Tests that message boxes work from either thread, while the database lock is held, and above a
 * window that stays on top. The tests find the visible box from a timer or a pump loop and press
 * its button as a user would. BridgeTest checks looks and results, BridgeDbTest lets two threads
 * compete for cs_db, and BoxOverGuiTest checks which window owns a box. Widgets are touched on the
 * test's own thread; worker threads call msg_box or run statements and pass their results back
 * through atomics or a mutex.
 */
#include "common/dblock.h"
#include "common/dm.h"
#include "common/msgbox.h"
#include "common/appstate.h"
#include "common/sqlexec.h"
#include "screens/guidlg.h"
#include "screens/sqlwin.h"
#include "shell/mainwindow.h"
#include "shell/uibridge_qt.h"
#include "support/dmfixture.h"
#include "support/uiwait.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Takes the first visible box, which is enough as the tests open one at a time. Hidden boxes are
// passed over.
QMessageBox* find_box()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            return b;
    return nullptr;
}

enum class Close { Ok, Cancel, CloseBox };

// button() returns null for a button the box does not have, so Cancel may be used with question
// boxes only.
void answer(QMessageBox* b, Close how)
{
    if (how == Close::Ok)
        b->button(QMessageBox::Ok)->click();
    else if (how == Close::Cancel)
        b->button(QMessageBox::Cancel)->click();
    else
        b->close();
}

struct BoxCase {
    const char* text;
    Close how;
    // 1 stands for OK and 2 for Cancel. Closing the window counts as Cancel on a question, but as
    // 1 on a box with nothing but OK.
    int result;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

// msg_box() gets nothing but the text, so the icon and buttons must follow from it. The third text
// has both an exclamation and a question mark and is still a question. Its marks are half-width,
// those of the others full-width.
const BoxCase box_cases[] = {
    { "更新を続けますか？", Close::Ok, 1, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel },
    { "更新を続けますか？", Close::Cancel, 2, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel },
    { "注意! 続けますか?", Close::CloseBox, 2, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel },
    { "JV-Linkの初期化に失敗しました！", Close::CloseBox, 1, QMessageBox::Warning, QMessageBox::Ok },
    { "完了しました。", Close::Ok, 1, QMessageBox::Information, QMessageBox::Ok },
};

void check_box(QMessageBox* b, const BoxCase& c)
{
    EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(b->windowTitle(), QString::fromUtf8(app_title));
    EXPECT_EQ(b->icon(), c.icon);
    EXPECT_EQ(b->standardButtons(), c.buttons);
    // On a question the Return key must pick Cancel; a box with a single button has no such choice
    // to check.
    if (c.icon == QMessageBox::Question) {
        EXPECT_EQ((QAbstractButton*)b->defaultButton(), b->button(QMessageBox::Cancel));
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the box resets the cursor to the arrow";
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { install_qt_bridge(); }
    void TearDown() override
    {
        remove_qt_bridge();
        // Override cursors form a stack, so a test that failed halfway may have left more than
        // one.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
};

TEST_F(BridgeTest, UpdateThreadBoxShownByTheUiThread)
{
    for (const auto& c : box_cases) {
        SCOPED_TRACE(c.text);
        // Set before the box opens, so that check_box() can see the box take it away.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // msg_box() returns 1 or 2 here, so 0 means that no answer has arrived yet.
        std::atomic<int> result { 0 };
        std::thread t([&] { result = msg_box(c.text); });
        QMessageBox* b = nullptr;
        ASSERT_TRUE(pump_until([&] { return (b = find_box()) != nullptr; }));
        check_box(b, c);
        EXPECT_EQ(result, 0) << "the thread waits for the answer";
        answer(b, c.how);
        // Events are served until the answer has reached the thread. Join comes after that,
        // because it blocks this thread and would serve none.
        ASSERT_TRUE(pump_until([&] { return result != 0; }));
        t.join();
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(BridgeTest, UiThreadBoxIsModal)
{
    for (const auto& c : box_cases) {
        SCOPED_TRACE(c.text);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // msg_box() does not return before the box is closed, so the answer has to come from a
        // timer that runs inside the box's own event loop.
        QTimer clicker;
        bool seen = false;
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (QMessageBox* b = find_box()) {
                // Stopped first, so that no further timeout handles the same box again.
                clicker.stop();
                seen = true;
                check_box(b, c);
                answer(b, c.how);
            }
        });
        clicker.start(10);
        EXPECT_EQ(msg_box(c.text), c.result);
        EXPECT_TRUE(seen);
    }
}

// The database side: a real database, the update thread's and the UI thread's statements sharing
// sc_main under cs_db.
class BridgeDbTest : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        install_qt_bridge();
        // A short pause between retries keeps the tests fast; TearDown sets 1000 again.
        set_retry_pause_ms(20);
    }
    void TearDown() override
    {
        remove_qt_bridge();
        set_retry_pause_ms(1000);
        DmFixture::TearDown();
    }
    // Called from both threads, hence the lock here and in pos().
    void note(const std::string& what)
    {
        std::lock_guard<std::mutex> lk(mtx);
        order.push_back(what);
    }
    size_t pos(const std::string& what)
    {
        std::lock_guard<std::mutex> lk(mtx);
        // An entry that is missing gives order.size(), which is past each real position, so an
        // order check with EXPECT_LT fails if the first event never happened.
        return std::find(order.begin(), order.end(), what) - order.begin();
    }
    std::mutex mtx;
    std::vector<std::string> order;
    const std::string bad = "INSERT INTO NO_SUCH_TABLE (A) VALUES (1)";
    // RDB$DATABASE is a system table with exactly one row, so the count is a known "1".
    const std::string good = "SELECT COUNT(*) FROM RDB$DATABASE";
};

// The update thread's failing statement holds cs_db through its error box; a UI statement waits, the
// box is still served and answered, then the UI statement runs.
TEST_F(BridgeDbTest, UpdateThreadBoxWhileUiWaitsForTheLock)
{
    struct Case {
        const char* name;
        bool ui_waits_first; // the UI thread already waits for cs_db when the box is requested
    } cases[] = { { "box open, then the UI statement", false }, { "UI waiting, then the box", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        order.clear();
        std::atomic<bool> ui_waiting { false }, thread_locked { false };
        // Called while the UI thread waits for cs_db. It records the wait and handles events;
        // without that the box could not be shown or clicked, and both threads would wait for each
        // other.
        set_db_wait_hook([&] {
            ui_waiting = true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        });
        std::atomic<int> thread_ok { -1 };
        std::thread t([&] {
            if (c.ui_waits_first) {
                // Taken before exec_sql(), which locks again on the same thread. This keeps the UI
                // statement out until the box has been requested.
                DbLockGuard hold; // the thread's pass holds cs_db
                thread_locked = true;
                while (!ui_waiting)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                thread_ok = exec_sql(dm->sq_jvl1, bad);
            } else
                thread_ok = exec_sql(dm->sq_jvl1, bad);
            note("thread done");
        });
        // The UI statement may start only when the other thread owns the lock: in one case the
        // flag tells, in the other the visible box does.
        if (c.ui_waits_first) {
            while (!thread_locked)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else
            ASSERT_TRUE(pump_until([] { return find_box() != nullptr; }));

        std::string box_text;
        QTimer clicker;
        // This timer fires inside the wait of open_sql() below, through the processEvents() call
        // in the hook.
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (QMessageBox* b = find_box()) {
                clicker.stop();
                box_text = b->text().toStdString();
                note("box answered");
                b->button(QMessageBox::Ok)->click();
            }
        });
        clicker.start(10);
        bool ui_ok = open_sql(dm->sq_sql, good); // waits in slices that serve the box
        note("ui done");
        t.join();

        EXPECT_TRUE(ui_ok);
        EXPECT_EQ(dm->sq_sql.field(0).value_or(""), "1");
        // 0 means that the statement failed, and -1 would mean that the thread never got that far.
        EXPECT_EQ(thread_ok, 0);
        EXPECT_LT(pos("box answered"), pos("ui done"));
        EXPECT_EQ(box_text.rfind("SQL実行でエラーが発生しました。\n" + bad + "\n", 0), 0u) << box_text;
        EXPECT_TRUE(ui_waiting);
        // The test's hook refers to locals of this round, so it must be replaced before they go
        // out of scope.
        install_qt_bridge(); // the program's own wait hook again
    }
}

// The UI thread's own error box holds cs_db: the update thread's statement waits until it is closed,
// and database work a timer runs on the UI thread inside the box takes the lock again at once.
TEST_F(BridgeDbTest, UiBoxHoldsTheLockAgainstTheUpdateThread)
{
    std::atomic<bool> thread_started { false }, thread_done { false };
    std::atomic<int> thread_ok { -1 };
    // done_while_open starts as true, the failing value, so that it cannot pass without having
    // been set.
    bool inner_ok = false, done_while_open = true, seen = false;
    std::thread t;
    QTimer inside;
    QObject::connect(&inside, &QTimer::timeout, [&] {
        QMessageBox* b = find_box();
        if (!b)
            return;
        inside.stop();
        seen = true;
        // Started from inside the open box, at a time when the UI thread is sure to hold the lock.
        t = std::thread([&] {
            thread_started = true;
            thread_ok = open_sql(dm->sq_jvl1, good);
            thread_done = true;
        });
        while (!thread_started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inner_ok = open_sql(dm->sq_sql, good); // recursive: no wait
        // Read before the click, because closing the box releases the lock and lets the other
        // thread finish.
        done_while_open = thread_done;
        b->button(QMessageBox::Ok)->click();
    });
    inside.start(10);
    bool ui_ok = exec_sql(dm->sq_main, bad);
    // Must come before the join: if the timer never saw a box, t was not started and join() would
    // throw.
    ASSERT_TRUE(seen);
    t.join();
    EXPECT_FALSE(ui_ok);
    EXPECT_TRUE(inner_ok);
    EXPECT_FALSE(done_while_open) << "the update thread's statement waited for the box";
    EXPECT_EQ(thread_ok, 1);
}
}

// Boxes while the query builder, a window that stays on top, is open: each opens above it.
class BoxOverGuiTest : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        if (HasFatalFailure())
            return;
        // app_dir is shared by the whole program, so the old value is kept for TearDown.
        saved_app_dir = app_dir;
        app_dir = tmp.path().toStdString() + "/";
        QDir().mkpath(tmp.path() + "/SQL/History");
        w = new Tf_main;
        // The main window's own timer is stopped, so that its ticks do not interfere while the
        // test serves events.
        w->tm_main.stop();
        w->resize(800, 600);
        w->show();
        install_qt_bridge();
    }
    void TearDown() override
    {
        remove_qt_bridge();
        delete w; // with the query builder
        // Carries out deletions that were only posted, as no event loop runs here to do it, before
        // the base class takes the database away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_dir = saved_app_dir;
        DmFixture::TearDown();
    }
    void activate(QWidget* win)
    {
        win->activateWindow();
        // Activation is confirmed by the window system some time later, so the state is waited
        // for. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(pump_until([&] { return QApplication::activeWindow() == win; }));
    }

    // How the next box was opened, noted while it is shown; then it is answered.
    struct Seen {
        // These are copies and pointers for comparison, because the box itself is gone by the time
        // the test looks at them.
        std::string text;
        QWidget* owner = nullptr;
        QWindow* transient = nullptr;
        bool on_top = false;
    };
    // Has to be called before the action that opens the box, since that action returns only after
    // the box is closed. The caller's seen must live until then.
    void answer_next(Seen& seen)
    {
        // A child of the main window, so it is deleted with it if no box ever appears.
        auto* t = new QTimer(w);
        QObject::connect(t, &QTimer::timeout, t, [t, &seen] {
            QMessageBox* b = find_box();
            if (!b)
                return;
            t->stop();
            // Deleted later, because this code is running inside the timer's own signal.
            t->deleteLater();
            seen.text = b->text().toStdString();
            seen.owner = b->parentWidget();
            // A widget has no window handle until its native window is created.
            seen.transient = b->windowHandle() ? b->windowHandle()->transientParent() : nullptr;
            seen.on_top = b->windowFlags() & Qt::WindowStaysOnTopHint;
            // Comes last, because the click closes the box and everything has to be read before
            // that.
            b->button(QMessageBox::Ok)->click();
        });
        t->start(10);
    }

    Tf_main* w = nullptr;
    std::string saved_app_dir;
};

TEST_F(BoxOverGuiTest, EveryBoxOpensAboveTheQueryBuilder)
{
    w->mi_gui->trigger();
    // Checked at once, since each later step uses f_gui.
    ASSERT_TRUE(f_gui && f_gui->isVisible());
    ASSERT_TRUE(f_gui->windowFlags() & Qt::WindowStaysOnTopHint);
    activate(f_gui);

    // its own check message: owned by the query builder and on top
    Seen check;
    answer_next(check);
    QTest::mouseClick(f_gui->bbtn_ok, Qt::LeftButton);
    EXPECT_EQ(check.text, "検索するテーブルを選択してください。");
    EXPECT_EQ(check.owner, f_gui);
    EXPECT_EQ(check.transient, f_gui->windowHandle());
    EXPECT_TRUE(check.on_top);

    // the SQL window's error box for a table without the searched column
    for (int i = 0; i < f_gui->cb_tbnm->count(); ++i)
        if (f_gui->cb_tbnm->itemData(i).toString().endsWith(":HORSE"))
            f_gui->cb_tbnm->setCurrentIndex(i);
    // Makes sure that the loop found the HORSE entry and did not leave the old selection.
    ASSERT_TRUE(f_gui->cb_tbnm->currentData().toString().endsWith(":HORSE"));
    activate(f_gui); // again, after the box
    // The click gives the line edit the focus, and the keys then go to whichever widget has it.
    // This is the condition on a column that HORSE does not have.
    QTest::mouseClick(f_gui->cb_rno->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), "99");
    Seen sql_error;
    answer_next(sql_error);
    QTest::mouseClick(f_gui->bbtn_ok, Qt::LeftButton);
    // The search opens the SQL window, which then reports the error itself.
    ASSERT_TRUE(f_sql);
    EXPECT_EQ(sql_error.text.rfind("SQL検索でエラーが発生しました。\n", 0), 0u) << sql_error.text;
    EXPECT_EQ(sql_error.owner, f_gui) << "the active window";
    EXPECT_TRUE(sql_error.on_top);

    // the update thread's box: no owner that could take it away, on top all the same
    Seen thread_box;
    answer_next(thread_box);
    std::atomic<int> answer { 0 };
    std::thread t([&] { answer = msg_box("完了しました。"); });
    // The thread's box needs this thread's events, so the test pumps until the answer is there and
    // joins afterwards.
    ASSERT_TRUE(pump_until([&] { return answer != 0; }));
    t.join();
    EXPECT_EQ(thread_box.text, "完了しました。");
    EXPECT_EQ(thread_box.owner, nullptr);
    EXPECT_TRUE(thread_box.on_top);

    // with the query builder closed a box belongs to the main window and does not stay on top
    f_gui->bbtn_cancel->click();
    // The owner is the active window, so the box must not be opened before the main window is
    // active again.
    activate(w);
    Seen plain;
    answer_next(plain);
    EXPECT_EQ(msg_box("完了しました。"), 1);
    EXPECT_EQ(plain.owner, w);
    EXPECT_FALSE(plain.on_top);
}
