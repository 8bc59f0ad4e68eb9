/*
 * Drives the database commands of a real main window and checks what the user would see: enabled
 * actions, child windows and message boxes. The fixture builds the window on top of DmFixture,
 * stops its timer and collects box texts in place of showing them. The tests then call click
 * handlers or trigger actions and read the result from global window pointers, the settings and
 * the status bar. Settings and the run state are shared by the whole process, so TearDown puts
 * them back.
 */
#include "common/appstate.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "screens/dbstatwin.h"
#include "screens/mdichild.h"
#include "screens/mntwin.h"
#include "shell/mainwindow.h"
#include "support/dmfixture.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSize>
#include <functional>
#include <gtest/gtest.h>

namespace {

class DbCommands : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before a window is built.
        if (HasFatalFailure())
            return;
        saved = settings_snapshot();
        w = new Tf_main;
        w->tm_main.stop();
        w->resize(800, 600);
        w->show();
        // The same answer, 2, goes to a box of any kind; for a question that means Cancel.
        set_msg_presenter([this](const std::string& t, MsgKind) {
            boxes.push_back(t);
            return 2;
        });
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Restored only after the window is gone, because closing a child window writes its place
        // into these settings.
        settings_edit([this](TSettings& s) { s = saved; });
        run_stat = 1;
        DmFixture::TearDown();
    }
    Tf_main* w = nullptr;
    TSettings saved;
};

TEST_F(DbCommands, CommandsAreEnabled)
{
    for (QAction* a : { w->mi_dbinfo, w->tb_dbinfo, w->mi_mnt, w->mi_fldspclr })
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

// The child window rule for both windows: maximised when the stored size covers the client area,
// else at the stored place; opened again only brought forward; closing stores the place.
TEST_F(DbCommands, ChildWindowsKeepTheirPlace)
{
    struct Win {
        const char* name;
        std::function<void()> open;
        std::function<QMdiSubWindow*()> get;
        std::function<void(int, int, int, int)> store;
        std::function<QRect()> stored;
    } wins[] = {
        { "dbstat", [&] { w->mi_dbinfoClick(); }, [] { return (QMdiSubWindow*)f_dbstat; },
            [](int l, int t, int ww, int h) {
                settings_edit([&](TSettings& s) {
                    s.dbstat_left = l, s.dbstat_top = t, s.dbstat_width = ww, s.dbstat_height = h;
                });
            },
            [] {
                TSettings s = settings_snapshot();
                return QRect(s.dbstat_left, s.dbstat_top, s.dbstat_width, s.dbstat_height);
            } },
        { "mnt", [&] { w->mi_mntClick(); }, [] { return (QMdiSubWindow*)f_mnt; },
            [](int l, int t, int ww, int h) {
                settings_edit([&](TSettings& s) { s.mnt_left = l, s.mnt_top = t, s.mnt_width = ww, s.mnt_height = h; });
            },
            [] {
                TSettings s = settings_snapshot();
                return QRect(s.mnt_left, s.mnt_top, s.mnt_width, s.mnt_height);
            } },
    };
    const QSize client = mdi_client_size(w->mdi);
    ASSERT_GT(client.width(), 100);
    for (const auto& win : wins) {
        SCOPED_TRACE(win.name);
        // Smaller than the client area: at the stored place.
        win.store(10, 20, 300, 200);
        win.open();
        // The guarded pointer turns null when the window is destroyed, which is how the close is
        // checked below.
        QPointer<QMdiSubWindow> c = win.get();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->mdiArea(), w->mdi);
        EXPECT_FALSE(c->isMaximized());
        EXPECT_EQ(c->geometry(), QRect(10, 20, 300, 200));
        // Moved off the stored place first: if the second open applied the settings again, the
        // window would jump back to 10, 20.
        c->move(40, 50);
        win.open();
        EXPECT_EQ(win.get(), c.data()) << "one window at most";
        EXPECT_EQ(c->pos(), QPoint(40, 50)) << "an open window keeps its place";
        EXPECT_TRUE(c->close());
        // close() leaves the deletion pending, and no event loop runs here to carry it out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(c.isNull());
        EXPECT_EQ(win.stored(), QRect(40, 50, 300, 200));

        // As wide and high as the client area: maximised, and closed so it stores the client size.
        win.store(0, 0, client.width(), client.height() + 5);
        win.open();
        c = win.get();
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->isMaximized());
        EXPECT_TRUE(c->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The height went in 5 too large, so finding the exact client size shows that closing
        // wrote it anew.
        EXPECT_EQ(win.stored().size(), client);
    }
}

TEST_F(DbCommands, CleanUpCommandAsksFirst)
{
    settings_edit([](TSettings& s) { s.auto_upd_f = 0; });
    run_stat = 5;
    w->mi_fldspclr->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(msg_kind(boxes[0]), MsgKind::Question) << "answered Cancel";
    EXPECT_EQ(w->sb_text(0), QString()) << "nothing started";
}

} // namespace
