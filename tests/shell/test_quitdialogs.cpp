// From run state 9 on no dialog or box keeps the quit waiting: open ones close as Cancel, later ones
// close at once, boxes take their default answer.
#include "common/appstate.h"
#include "common/msgbox.h"
#include "shell/quitdialogs.h"
#include "shell/uibridge_qt.h"
#include "support/uiwait.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// msg_box gives its caller no pointer to the box, so the box is looked for among the application's
// top-level windows.
bool box_visible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return true;
    return false;
}

// The timer fires only while an event loop runs. A blocking exec() has such a loop, so f can act
// while the dialog is open.
void after_ms(int ms, std::function<void()> f)
{
    QTimer::singleShot(ms, qApp, std::move(f));
}

class QuitDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_qt_bridge();
        run_stat = 5;
        // should a dialog never close, the test fails instead of hanging
        QObject::connect(&rescue, &QTimer::timeout, [this] {
            // Closes with Accepted, where the tests expect Rejected, so a rescued dialog also
            // fails the check on its result. The timer repeats, so a dialog opened later is caught
            // too.
            rescued = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->done(QDialog::Accepted);
        });
        rescue.start(15000);
    }
    void TearDown() override
    {
        run_stat = 5;
        remove_qt_bridge();
        EXPECT_FALSE(rescued) << "a dialog stayed open";
    }
    // No test calls it. It only has to be alive while run_stat changes and dialogs open.
    TQuitDialogs closer;
    QTimer rescue;
    bool rescued = false;
};

TEST_F(QuitDialogs, DialogsOpenAndOpeningLaterCloseAsCancel)
{
    struct Case {
        const char* name;
        int quit_after_ms; // -1: the quit came before the dialog opened
    } cases[] = {
        { "open when the quit comes", 200 },
        { "opened after the quit", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_stat = 5;
        if (c.quit_after_ms < 0)
            run_stat = 9;
        else
            after_ms(c.quit_after_ms, [] { run_stat = 9; });
        QDialog d;
        EXPECT_EQ(d.exec(), QDialog::Rejected);
    }
}

TEST_F(QuitDialogs, ABoxInsideADialogClosesWithIt)
{
    QDialog d;
    // 0 is no valid answer, so a 2 at the end also shows that msg_box returned.
    int answer = 0;
    after_ms(50, [&] { answer = msg_box("データベースを更新しますか？"); });
    // By now the box, opened at 50 ms, runs its own loop inside the dialog's. That inner loop has
    // to end before d.exec() can return.
    after_ms(300, [] { run_stat = 9; });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_EQ(answer, 2) << "a question closes with Cancel";
}

TEST_F(QuitDialogs, BoxesTakeTheirDefaultAnswer)
{
    struct Case {
        const char* text;
        bool update_thread; // else the UI thread asks
        bool open_before;   // the box is open when the quit comes, else it is asked after it
        // Only the text is passed to msg_box: those ending in a question mark give 2, the others
        // 1.
        int answer;
    } cases[] = {
        { "更新を続けますか？", false, true, 2 },
        { "完了しました。", false, true, 1 },
        { "更新を続けますか？", false, false, 2 },
        { "完了しました。", false, false, 1 },
        { "更新を続けますか？", true, true, 2 },
        { "JV-Linkの初期化に失敗しました！", true, true, 1 },
        { "更新を続けますか？", true, false, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.update_thread ? " from the update thread" : " from the UI thread")
            + (c.open_before ? ", open when the quit comes" : ", asked after the quit"));
        run_stat = c.open_before ? 5 : 9;
        bool shown = false;
        QTimer watch;
        // Sets the quit off only once the box is really on the screen, so a slow start cannot turn
        // an "open" row into an "asked after" one. In the other rows it would notice a box that
        // should not appear.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (box_visible()) {
                shown = true;
                run_stat = 9;
            }
        });
        watch.start(10);
        // Written by the thread and read here while pumping; 0 means no answer yet.
        std::atomic<int> answer { 0 };
        if (c.update_thread) {
            std::thread t([&] { answer = msg_box(c.text); });
            // The UI thread must keep handling events until the answer is there. Joining first
            // could block both, with the thread waiting for a box that nobody shows.
            EXPECT_TRUE(pump_until([&] { return answer != 0; }));
            t.join();
        } else
            answer = msg_box(c.text);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(shown, c.open_before) << "a box asked after the quit is not shown";
        EXPECT_TRUE(pump_until([] { return !box_visible(); })) << "an open box is closed";
    }
}

} // namespace
