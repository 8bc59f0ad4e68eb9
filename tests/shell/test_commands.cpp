/*
 * Triggers the main window's menu, tool bar and icon menu actions and checks their effects: boxes
 * raised, update passes started, keys stored, pages opened and child windows placed. The fixture
 * points the program folder at a temporary directory, answers message boxes by itself and can
 * supply three journalling TJVLink controls through g_jvl. An update pass runs on its own thread,
 * so the tests pump events until upd_thrd_f clears before they judge it or tear anything down. Run
 * state, settings, app_dir and g_jvl are globals that the tests set directly and TearDown resets.
 */
#include "common/appstate.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/site.h"
#include "platform/jvlink.h"
#include "screens/mdichild.h"
#include "screens/sqlwin.h"
#include "shell/jvl_dialog.h"
#include "shell/jvlinks.h"
#include "shell/mainwindow.h"
#include "support/dmfixture.h"
#include "support/uiwait.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// Compared with the box text character for character, so a change of wording or line break in the
// program has to be made here too.
const std::string auto_on
    = "データベースは自動で更新するように設定されています。\n手動で更新するには、環境設定で設定を変更してください。";
const std::string busy = "ただいまデータベース更新処理中です。\n更新処理が終了するまで、もうしばらくお待ちください。";

class Commands : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        if (HasFatalFailure())
            return;
        ::unsetenv("QMARK_JVLINK_DIR");
        saved = settings_snapshot();
        // app_dir is global; the old value is kept because later tests in the same process need it
        // back.
        saved_app_dir = app_dir;
        // The trailing slash matters: paths are built by plain concatenation onto app_dir.
        app_dir = tmp.path().toStdString() + "/";
        QDir().mkpath(tmp.path() + "/JVLink");
        // The web addresses are the installation's (read once, from the program folder).
        QFile::copy(QStringLiteral(QMARK_BIN_DIR "/site.ini"), tmp.path() + "/site.ini");
        w = new Tf_main;
        w->tm_main.stop(); // no start-up: the tests drive the commands
        set_msg_presenter([this](const std::string& t, MsgKind k) {
            // Boxes may come from the update thread as well as from this one, so the list is
            // touched only under the lock.
            std::lock_guard<std::mutex> lk(mtx);
            boxes.push_back(t);
            // Questions are declined with 2, other boxes get 1. A command that asks first
            // therefore stops at its question.
            return k == MsgKind::Question ? 2 : 1;
        });
        run_stat = 5;
    }
    void TearDown() override
    {
        // A pass still running would use the controls released below, so its end is awaited first.
        pump_until([] { return !upd_thrd_f; });
        // g_jvl holds plain pointers into controls; it is emptied before they are destroyed so
        // that it never dangles.
        g_jvl = {};
        for (auto& c : controls)
            c.reset();
        // The hook is static and would otherwise outlive this test's window and controls.
        TJVLink::set_ui_hook(nullptr);
        delete w;
        run_stat = 1;
        // Comes after the window's deletion, since windows store their places in the settings as
        // they close.
        settings_edit([this](TSettings& s) { s = saved; });
        app_dir = saved_app_dir;
        DmFixture::TearDown();
    }

    // Replaces the three controls and publishes them in g_jvl. Until the last line g_jvl may still
    // point at the controls just destroyed, so no pass may be running when this is called.
    void make_controls()
    {
        for (auto& c : controls) {
            c = std::make_unique<TJVLink>(app_dir);
            TJVLink::Faults f;
            // Turns on the call journal that journal_count reads.
            f.journal = true;
            c->set_faults(f);
        }
        g_jvl = { controls[0].get(), controls[1].get(), controls[2].get() };
    }
    // Counts the journal lines that contain the text, each line once however often it occurs
    // there. A missing file counts as 0, which is the normal state after a test has removed it and
    // nothing was called.
    int journal_count(const std::string& what)
    {
        QFile f(tmp.path() + "/JVLink/calls.log");
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.contains(what.c_str()))
                ++n;
        return n;
    }
    // Returns a copy taken under the lock, so the caller can compare it while another thread adds
    // boxes.
    std::vector<std::string> box_texts()
    {
        std::lock_guard<std::mutex> lk(mtx);
        return boxes;
    }

    Tf_main* w = nullptr;
    // Owns the controls; g_jvl only borrows them.
    std::unique_ptr<TJVLink> controls[3];
    std::mutex mtx;
    TSettings saved;
    std::string saved_app_dir;
};

TEST_F(Commands, OwnCommandsAreEnabled)
{
    for (QAction* a : { w->mi_quit, w->mi_pop_quit, w->mi_pop_show, w->mi_sql, w->tb_sql, w->mi_dbupd, w->tb_dbupd,
             w->mi_jravan, w->mi_help, w->mi_wrenhall, w->mi_verup, w->mi_upgrade })
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString() << a->toolTip().toStdString();
}

// Every command of the menus, the tool bar and the icon menu, as the window lists them, and whether
// it can be used while the program idles (run state 5, no pass, no backup): all of them can.
TEST_F(Commands, EveryCommandUsableWhenIdle)
{
    struct Row {
        std::string where, caption;
        bool enabled;
    };
    // The order counts, as rows are compared by index. A submenu gives a row for itself under its
    // parent, followed by its items under its own caption: アップグレード closes the database menu's
    // rows, then 不要スペースクリア appears with アップグレード as its place.
    const std::vector<Row> table = {
        { "ファイル(&F)", "印刷", true },
        { "ファイル(&F)", "エクスポート", true },
        { "ファイル(&F)", "インポート", true },
        { "ファイル(&F)", "ログ", true },
        { "ファイル(&F)", "終了(&X)", true },
        { "データベース(&D)", "SQL検索", true },
        { "データベース(&D)", "GUI検索", true },
        { "データベース(&D)", "データベース更新", true },
        { "データベース(&D)", "データベース状況", true },
        { "データベース(&D)", "メンテナンス", true },
        { "データベース(&D)", "国際特別競走取込", true },
        { "データベース(&D)", "バックアップ", true },
        { "データベース(&D)", "リストア", true },
        { "データベース(&D)", "アップグレード", true },
        { "アップグレード", "不要スペースクリア", true },
        { "設定(&S)", "環境設定", true },
        { "設定(&S)", "ツールバー", true },
        { "設定(&S)", "データセットアップ", true },
        { "設定(&S)", "ODBC設定", true },
        { "設定(&S)", "JRA-VAN Data Lab.", true },
        { "ヘルプ(&H)", "ヘルプ", true },
        { "ヘルプ(&H)", "wrenhall ホームページ", true },
        { "ヘルプ(&H)", "バージョンアップ", true },
        { "ヘルプ(&H)", "バージョン情報", true },
        { "tb_main", "印刷", true },
        { "tb_main", "エクスポート", true },
        { "tb_main", "ログ", true },
        { "tb_main", "SQL検索", true },
        { "tb_main", "GUI検索", true },
        { "tb_main", "データベース更新", true },
        { "tb_main", "データベース状況", true },
        { "tb_main", "環境設定", true },
        { "pm_main", "画面表示", true },
        { "pm_main", "終了", true },
    };

    // What the window holds, walked as a user meets it: each menu of the bar (itself usable), its
    // items and submenus, then the tool buttons by their hints, then the icon menu.
    std::vector<Row> seen;
    auto add = [&](const QString& where, const QString& caption, bool enabled) {
        seen.push_back({ where.toStdString(), caption.toStdString(), enabled });
    };
    // A std::function rather than auto, because the lambda calls itself for submenus.
    std::function<void(const QString&, QMenu*)> walk = [&](const QString& title, QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->isSeparator())
                continue;
            // An enabled item in a disabled menu can't be reached, so both must be enabled for the
            // row to count as usable.
            add(title, a->text(), a->isEnabled() && m->menuAction()->isEnabled());
            if (a->menu())
                walk(a->text(), a->menu());
        }
    };
    for (QAction* top : w->mm_main->actions()) {
        ASSERT_NE(top->menu(), nullptr) << top->text().toStdString();
        EXPECT_TRUE(top->isEnabled()) << top->text().toStdString();
        walk(top->text(), top->menu());
    }
    for (QAction* a : w->tb_main->actions())
        if (!a->isSeparator())
            add("tb_main", a->toolTip(), a->isEnabled() && w->tb_main->isEnabled());
    for (QAction* a : w->pm_main->actions())
        if (!a->isSeparator())
            add("pm_main", a->text(), a->isEnabled());

    // Must be fatal: the loop indexes seen by the table's size and would read past its end if rows
    // were missing.
    ASSERT_EQ(seen.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].where + " / " + table[i].caption);
        EXPECT_EQ(seen[i].where, table[i].where);
        EXPECT_EQ(seen[i].caption, table[i].caption);
        EXPECT_EQ(seen[i].enabled, table[i].enabled);
    }

    // Reached through the menu, the import starts its work: its question comes up (and is declined).
    w->mi_itkbt->trigger();
    const std::string ask = "国際特別競走データをダウンロードして取り込みます。\nよろしいですか？";
    // Exactly one box: the presenter answered the question with 2, so no result or error box
    // follows.
    EXPECT_EQ(box_texts(), (std::vector<std::string> { ask }));
}

TEST_F(Commands, ManualUpdate)
{
    // Each row sets the globals the command looks at and names the boxes and the start expected.
    // The second row fixes the precedence: with automatic update on and a thread running, only the
    // auto_on box appears, not busy.
    struct Case {
        const char* what;
        int auto_upd_f;
        bool thread_runs;
        int state;
        bool controls;
        std::vector<std::string> boxes;
        bool starts;
    } cases[] = {
        { "automatic update on", 1, false, 5, true, { auto_on }, false },
        { "automatic update on wins over a running thread", 1, true, 5, true, { auto_on }, false },
        { "a pass runs", 0, true, 5, true, { busy }, false },
        { "quitting", 0, false, 9, true, {}, false },
        { "shut down", 0, false, 999, true, {}, false },
        { "no controls", 0, false, 5, false, {}, false },
        { "one pass", 0, false, 5, true, {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lk(mtx);
            boxes.clear();
        }
        // Removed for each case so that the counts below don't include calls from an earlier row.
        QFile::remove(tmp.path() + "/JVLink/calls.log");
        if (c.controls)
            make_controls();
        else
            g_jvl = {};
        settings_edit([&](TSettings& s) { s.auto_upd_f = c.auto_upd_f; });
        // Only the flag is set; no thread stands behind it in the rows where it is true.
        upd_thrd_f = c.thread_runs;
        run_stat = c.state;

        w->mi_dbupd->trigger();
        if (c.starts) {
            // One pass: the thread initialises the controls and ends by itself.
            ASSERT_TRUE(pump_until([] { return !upd_thrd_f; }));
            // One JVInit for each of the three controls in g_jvl; a second pass would make it 6.
            EXPECT_EQ(journal_count("JVInit"), 3);
        } else {
            EXPECT_EQ(upd_thrd_f, c.thread_runs) << "nothing started or stopped";
            EXPECT_EQ(journal_count("JVInit"), 0);
        }
        EXPECT_EQ(box_texts(), c.boxes);
        EXPECT_EQ(run_stat, c.state);
        // Cleared by hand, because in the rows that faked a running thread nothing else would do
        // it and the wait in TearDown would see a pass that never ends.
        upd_thrd_f = false;
        run_stat = 5;
    }
    // The tool button is the same command.
    settings_edit([](TSettings& s) { s.auto_upd_f = 1; });
    {
        std::lock_guard<std::mutex> lk(mtx);
        boxes.clear();
    }
    w->tb_dbupd->trigger();
    EXPECT_EQ(box_texts(), (std::vector<std::string> { auto_on }));
}

TEST_F(Commands, JvLinkSettingsDialog)
{
    w->mi_jravan->trigger(); // no controls: nothing, not even a dialog
    EXPECT_TRUE(box_texts().empty());

    make_controls();
    install_jvl_dialog();
    // The rows build on each other: the first stores the key without its outer blanks, and the
    // later ones, cancelled or invalid, must leave that same key in place.
    struct Case {
        const char* what;
        const char* typed;
        bool ok_enabled;
        bool accept;
        std::string key_after;
    } cases[] = {
        { "a key", " ABCD-1234-EFGH-5678-9 ", true, true, "ABCD-1234-EFGH-5678-9" },
        { "cancelled", "OTHER", true, false, "ABCD-1234-EFGH-5678-9" },
        { "empty", "", false, false, "ABCD-1234-EFGH-5678-9" },
        { "inner blank", "AB CD", false, false, "ABCD-1234-EFGH-5678-9" },
        { "not ASCII", "キー", false, false, "ABCD-1234-EFGH-5678-9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool seen = false;
        std::string shown_key;
        // Queued before the command is triggered, because trigger() returns only once the dialog
        // has closed. The dialog's own event loop runs this, which fills in the field and closes
        // the dialog.
        QTimer::singleShot(0, [&] {
            QDialog* d = nullptr;
            for (QWidget* tl : QApplication::topLevelWidgets())
                if (tl->objectName() == "jvl_dialog" && tl->isVisible())
                    d = qobject_cast<QDialog*>(tl);
            if (!d)
                return;
            seen = true;
            auto* e = d->findChild<QLineEdit*>("e_servicekey");
            shown_key = e->text().toStdString();
            e->setText(QString::fromUtf8(c.typed));
            QPushButton* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // Read right after setText, so the button has to follow the text at once, without a
            // further event.
            EXPECT_EQ(ok->isEnabled(), c.ok_enabled);
            // The invalid rows leave by reject(), as a click on a disabled button does nothing and
            // the dialog would stay open.
            if (c.accept)
                ok->click();
            else
                d->reject();
        });
        // Taken before the trigger, since accepting the dialog changes it.
        std::string before = controls[0]->service_key();
        w->mi_jravan->trigger();
        EXPECT_TRUE(seen) << "the dialog was shown";
        EXPECT_EQ(shown_key, before) << "it starts from the stored key";
        EXPECT_EQ(controls[0]->service_key(), c.key_after);
    }
    EXPECT_TRUE(box_texts().empty());
    // The key is the feed's: the other controls read the same.
    EXPECT_EQ(controls[1]->service_key(), "ABCD-1234-EFGH-5678-9");
}

// Records the pages the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    // Qt calls this slot by its name, "open", through the meta object; renaming it means changing
    // the setUrlHandler calls as well.
    void open(const QUrl& u) { urls << u.toString(); }
};

TEST_F(Commands, WebPages)
{
    UrlRecorder rec;
    QDesktopServices::setUrlHandler("https", &rec, "open");
    QDesktopServices::setUrlHandler("http", &rec, "open");
    w->mi_help->trigger();
    w->mi_wrenhall->trigger();
    w->mi_verup->trigger();
    // The handlers refer to rec, a local object, so they are removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    const TSite& s = site_cfg();
    // Guards the comparison below, which would mean little if the addresses had not been read from
    // site.ini.
    ASSERT_FALSE(s.url_help.empty());
    EXPECT_EQ(rec.urls,
        (QStringList { QString::fromStdString(s.url_help), QString::fromStdString(s.url_maker),
            QString::fromStdString(s.url_verup) }));
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Commands, SqlWindowOpensByTheChildWindowRule)
{
    w->show();
    // The MDI area gets its real size only once the shown window has been laid out; sizes read
    // earlier would be useless for the cases.
    ASSERT_TRUE(pump_until([&] { return w->mdi->viewport()->width() > 100; }));
    const QSize vp = mdi_client_size(w->mdi);
    EXPECT_EQ(vp, w->size()) << "the main window's inner size";
    const QSize area = w->mdi->viewport()->size();
    // Maximised needs both sides to reach the client size. A stored width of client + 40 with a
    // height of client - 1 stays a normal window, while the same width with the full height is
    // maximised. The last row shows that the smaller MDI viewport is not the measure.
    struct Case {
        const char* what;
        TChildPlace stored;
        bool maximised;
    } cases[] = {
        { "smaller", { 5, 6, vp.width() - 1, vp.height() + 50 }, false },
        { "exactly the client size", { 5, 6, vp.width(), vp.height() }, true },
        { "wider and as high", { 0, 0, vp.width() + 40, vp.height() }, true },
        { "wider, less high", { 7, 8, vp.width() + 40, vp.height() - 1 }, false },
        { "filling the MDI area only", { 0, 0, area.width(), area.height() }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings_edit([&](TSettings& s) {
            s.sql_left = c.stored.left;
            s.sql_top = c.stored.top;
            s.sql_width = c.stored.width;
            s.sql_height = c.stored.height;
        });
        // Each case must start without an SQL window; otherwise the command would only raise the
        // old one and the stored place would go untested.
        ASSERT_EQ(f_sql, nullptr);
        w->mi_sql->trigger();
        ASSERT_NE(f_sql, nullptr);
        Tf_sql* first = f_sql;
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(w->mdi->currentSubWindow(), first);
        EXPECT_EQ(first->isMaximized(), c.maximised);
        if (!c.maximised) {
            EXPECT_EQ(first->geometry(), QRect(c.stored.left, c.stored.top, c.stored.width, c.stored.height));
            // Differs from the stored place, so the second command and the close can each be seen
            // to keep the user's geometry.
            first->setGeometry(1, 2, 300, 200); // moved by the user
        }
        // A second command only brings the open window forward.
        w->tb_sql->trigger();
        EXPECT_EQ(f_sql, first);
        EXPECT_EQ(first->isMaximized(), c.maximised);
        if (!c.maximised) {
            EXPECT_EQ(first->geometry(), QRect(1, 2, 300, 200));
        }

        first->close();
        // f_sql is expected to be null only after the pending deletion has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(f_sql, nullptr);
        TSettings s = settings_snapshot();
        if (c.maximised) {
            // For the row stored as client width + 40 this shows that closing replaced the size
            // with the client's own, which still meets the rule for maximising.
            EXPECT_EQ(QSize(s.sql_width, s.sql_height), vp) << "stored so that it opens maximised again";
            w->mi_sql->trigger();
            EXPECT_TRUE(f_sql->isMaximized());
            f_sql->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            EXPECT_EQ(QRect(s.sql_left, s.sql_top, s.sql_width, s.sql_height), QRect(1, 2, 300, 200));
        }
    }
    w->hide();
}

// A child that reaches past the MDI area is reached by the area's scroll bars, as a user clicks them.
TEST_F(Commands, ChildPastTheAreaIsReachedByScrolling)
{
    w->show();
    ASSERT_TRUE(pump_until([&] { return w->mdi->viewport()->width() > 100; }));
    const QSize area = w->mdi->viewport()->size();
    settings_edit([&](TSettings& s) {
        s.sql_left = 0;
        s.sql_top = 0;
        s.sql_width = area.width() + 200;
        s.sql_height = mdi_client_size(w->mdi).height() - 1; // less than the client height: not maximised
    });
    w->mi_sql->trigger();
    ASSERT_NE(f_sql, nullptr);
    ASSERT_FALSE(f_sql->isMaximized());
    // Possible because the client size is the main window's inner size, which is larger than the
    // viewport. Without this overhang there would be nothing to scroll to vertically.
    ASSERT_GT(f_sql->height(), area.height());
    // QRect's bottom and right are the last pixel inside, hence the - 1 on the viewport's side. A
    // child at top 0 with height 500 in a viewport 480 high gives 499 - 479 = 20 pixels hidden.
    struct Case {
        const char* what;
        QScrollBar* bar;
        std::function<int()> edge_past; // how far the child's far edge lies past the viewport
    } cases[] = {
        { "down", w->mdi->verticalScrollBar(),
            [&] { return f_sql->geometry().bottom() - (w->mdi->viewport()->height() - 1); } },
        { "right", w->mdi->horizontalScrollBar(),
            [&] { return f_sql->geometry().right() - (w->mdi->viewport()->width() - 1); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bars appear only when the area has processed the child's new geometry, so events are
        // pumped first.
        ASSERT_TRUE(pump_until([&] { return c.bar->isVisible(); })) << "no scroll bar";
        EXPECT_GT(c.edge_past(), 0);
        // clicks on the bar's far end, each a step, until it goes no further
        const QPoint end = c.bar->orientation() == Qt::Vertical ? QPoint(c.bar->width() / 2, c.bar->height() - 3)
                                                                : QPoint(c.bar->width() - 3, c.bar->height() / 2);
        // The limit of 1000 turns a bar that doesn't move into a failed check below instead of an
        // endless loop.
        for (int i = 0; i < 1000 && c.bar->value() < c.bar->maximum(); ++i)
            QTest::mouseClick(c.bar, Qt::LeftButton, {}, end);
        EXPECT_EQ(c.bar->value(), c.bar->maximum());
        // Scrolling moves the child within the viewport, so its geometry shrinks the overhang; 0
        // means the far edge lies on the last visible pixel.
        EXPECT_LE(c.edge_past(), 0) << "the child's far edge in view";
    }
    f_sql->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->hide();
}

} // namespace

#include "test_commands.moc"
