// The user tool buttons and the log, tool-bar list and version commands.
#include "common/appstate.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "screens/logwin.h"
#include "screens/mdichild.h"
#include "screens/toolbardlg.h"
#include "screens/verinfo.h"
#include "shell/cmd_tools.h"
#include "shell/jvlinks.h"
#include "shell/maininit.h"
#include "shell/mainwindow.h"
#include "shell/usertools.h"
#include "support/uiwait.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Records what the desktop was asked to open instead of opening it.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler is given this method by name, so it has to be a slot of a QObject.
    void open(const QUrl& u) { urls << u; }
};

namespace {

// Sets an environment variable for as long as the object lives. It remembers whether the variable
// existed, so one that was unset is removed again and not left behind empty.
class EnvVar {
public:
    EnvVar(const char* name, const QString& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
        // The old value was already taken in the initialisers, before this line overwrites it.
        qputenv(name, value.toUtf8());
    }
    ~EnvVar()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the fixture passes string
    // literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Keeps the tool tests inside a temporary folder. Settings, app_dir, the tool-bar hook and the
// environment are saved first and put back afterwards, because they are shared by the process.
class Tools : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        saved_app_dir = app_dir;
        app_dir = tmp.path().toStdString() + "/";
        saved = settings_snapshot();
        saved_hook = first_start_dialogs().user_toolbar;
        // Desktop entries are looked up below these folders. The first is filled by the tests and
        // the second is never created, so applications installed on the machine cannot change the
        // result.
        xdg_home = std::make_unique<EnvVar>("XDG_DATA_HOME", tmp.path() + "/share");
        xdg_dirs = std::make_unique<EnvVar>("XDG_DATA_DIRS", tmp.path() + "/none");
        w = new Tf_main;
        w->tm_main.stop(); // no start-up: the tests drive the commands
        set_msg_presenter([this](const std::string& t, MsgKind k) {
            boxes.push_back(t);
            return k == MsgKind::Question ? 2 : 1;
        });
    }
    void TearDown() override
    {
        // May be null, since one test deletes the window itself; deleting null does nothing.
        delete w;
        set_msg_presenter(nullptr);
        QDesktopServices::unsetUrlHandler("file");
        first_start_dialogs().user_toolbar = saved_hook;
        xdg_dirs.reset();
        xdg_home.reset();
        settings_edit([this](TSettings& s) { s = saved; });
        app_dir = saved_app_dir;
    }

    QString path(const QString& rel) const { return tmp.path() + "/" + rel; }
    void put(const QString& rel, const QByteArray& bytes, bool exec = false) const
    {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QFile f(path(rel));
        // A failure here leaves only this helper. The test is marked as failed but carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        if (exec)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    QList<QAction*> user_buttons() const
    {
        const QList<QAction*> all = w->tb_main->actions();
        // User buttons are whatever follows the divider. Were it missing, indexOf would give -1
        // and the whole bar would be returned.
        return all.mid(all.indexOf(w->tb_divlast) + 1);
    }

    QTemporaryDir tmp;
    std::string saved_app_dir;
    TSettings saved;
    std::function<void()> saved_hook;
    std::unique_ptr<EnvVar> xdg_home, xdg_dirs;
    Tf_main* w = nullptr;
    std::vector<std::string> boxes;
    UrlRecorder desktop; // the handler is unset in TearDown, before it goes
};

TEST_F(Tools, NoListOrAnEmptyListGivesNoButtons)
{
    struct Case {
        const char* what;
        bool file;
    } cases[] = { { "no file", false }, { "empty file", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("QMARK_TB.DAT"));
        if (c.file)
            put("QMARK_TB.DAT", "");
        // The count is taken before building, so the check covers added actions and does not
        // depend on how many the bar has.
        const int before = w->tb_main->actions().size();
        build_user_toolbar();
        EXPECT_EQ(w->tb_main->actions().size(), before);
        EXPECT_FALSE(w->tb_divlast->isVisible());
        EXPECT_EQ(w->img_main.size(), 22);
    }
}

TEST_F(Tools, UserButtonsFromTheList)
{
    // A program with a desktop entry, one without, one that cannot start, a document, a folder,
    // an empty line and a path that does not exist.
    const QString ran = path("ran");
    put("bin/tool", ("#!/bin/sh\necho tool >> '" + ran + "'\n").toUtf8(), true);
    put("bin/plain", ("#!/bin/sh\necho plain >> '" + ran + "'\n").toUtf8(), true);
    // Has its execute bit but names an interpreter that does not exist, so it counts as a program
    // and yet cannot start.
    put("bin/broken", "#!/nonexistent/interpreter\n", true);
    put("memo.txt", "text\n");
    QDir().mkpath(path("docs"));
    QImage png(16, 16, QImage::Format_ARGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(path("tool.png")));
    put("share/applications/tool.desktop",
        ("[Desktop Entry]\nType=Application\nName=Tool\nExec=\"" + path("bin/tool") + "\" %F\nIcon=" + path("tool.png")
            + "\n")
            .toUtf8());
    // This entry belongs to a program that is not in the list. It must give no button an icon, so
    // img_main grows by exactly one.
    put("share/applications/other.desktop",
        "[Desktop Entry]\nType=Application\nExec=sh\nIcon=" + path("tool.png").toUtf8() + "\n");
    const QStringList entries = { path("bin/tool"), "", path("nonexistent/x.sh"), path("memo.txt"), path("bin/plain"),
        path("bin/broken"), path("docs") };
    put("QMARK_TB.DAT", tb_list_bytes(entries));

    const QList<QAction*> fixed = w->tb_main->actions();
    build_user_toolbar();
    EXPECT_TRUE(w->tb_divlast->isVisible());
    EXPECT_EQ(w->tb_main->actions().mid(0, fixed.size()), fixed) << "the fixed buttons stay first";
    const QList<QAction*> b = user_buttons();
    // The empty entry and the missing path get buttons too, so button i belongs to entries[i].
    ASSERT_EQ(b.size(), entries.size());
    ASSERT_EQ(w->img_main.size(), 23) << "one icon appended";

    // The tip is the last part of the path with its extension, so the first is "tool" and not the
    // entry's Name, "Tool". Image 22 is the one appended after 0 to 21, and the others share 19.
    struct Button {
        const char* tip;
        int img;
    } expect[] = { { "tool", 22 }, { "", 19 }, { "x.sh", 19 }, { "memo.txt", 19 }, { "plain", 19 }, { "broken", 19 },
        { "docs", 19 } };
    for (int i = 0; i < b.size(); ++i) {
        SCOPED_TRACE(entries[i].toStdString());
        EXPECT_EQ(b[i]->text(), entries[i]);
        EXPECT_EQ(b[i]->toolTip(), QString::fromUtf8(expect[i].tip));
        EXPECT_EQ(b[i]->icon().cacheKey(), w->img_main[expect[i].img].cacheKey());
        QWidget* bw = w->tb_main->widgetForAction(b[i]);
        ASSERT_NE(bw, nullptr);
        EXPECT_EQ(bw->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_NE(w->img_main[22].cacheKey(), w->img_main[19].cacheKey());

    // Catches file addresses only, so the document and the folder are recorded while programs are
    // really started.
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    struct Click {
        int button;
        std::vector<std::string> boxes;
        QList<QUrl> opened;
        const char* ran;
    } clicks[] = {
        { 0, {}, {}, "tool\n" },
        { 1, {}, {}, "" }, // empty: nothing at all
        { 2, { path("nonexistent/x.sh").toStdString() + "の実行に失敗しました。" }, {}, "" },
        { 3, {}, { QUrl::fromLocalFile(path("memo.txt")) }, "" },
        { 4, {}, {}, "plain\n" },
        { 5, { path("bin/broken").toStdString() + "の実行に失敗しました。" }, {}, "" },
        { 6, {}, { QUrl::fromLocalFile(path("docs")) }, "" },
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(entries[c.button].toStdString());
        boxes.clear();
        desktop.urls.clear();
        // Removes the previous click's output, so that what is read below comes from this click
        // alone.
        QFile::remove(ran);
        b[c.button]->trigger();
        if (*c.ran) {
            // The program runs on its own and writes later. The size is awaited, not the mere
            // existence, because the shell creates the file before echo fills it.
            ASSERT_TRUE(pump_until([&] { return QFileInfo(ran).size() >= (qint64)strlen(c.ran); }));
        }
        QFile f(ran);
        // A missing file reads as empty, which is what the rows expect where no program runs.
        EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), QByteArray(c.ran));
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(desktop.urls, c.opened);
    }
}

TEST_F(Tools, Commands)
{
    install_tool_dialogs(w);
    ASSERT_NE(f_toolbar, nullptr);
    ASSERT_NE(f_verinfo, nullptr);
    EXPECT_EQ(f_verinfo->links, &g_jvl);
    for (QAction* a : { w->mi_log, w->tb_log, w->mi_toolbar, w->mi_verinfo })
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString() << a->toolTip().toStdString();

    // The main initialisation's hook builds the buttons.
    put("QMARK_TB.DAT", "/usr/bin/env\r\n");
    ASSERT_TRUE(first_start_dialogs().user_toolbar);
    first_start_dialogs().user_toolbar();
    EXPECT_EQ(user_buttons().size(), 1);

    QWidget* seen = nullptr;
    // Has to be set up before the command, which does not return until this callback closes the
    // dialog.
    on_next_modal([&](QWidget* m) {
        seen = m;
        static_cast<QDialog*>(m)->reject();
    });
    w->mi_toolbarClick();
    EXPECT_EQ(seen, f_toolbar);

    seen = nullptr;
    on_next_modal([&](QWidget* m) {
        seen = m;
        // Cleared here so that the check below sees only the box caused by the click on the link.
        boxes.clear();
        QTest::mouseClick(f_verinfo->st_url_wrenhall, Qt::LeftButton); // nothing can open a page here
        static_cast<QDialog*>(m)->reject();
    });
    w->mi_verinfoClick();
    EXPECT_EQ(seen, f_verinfo);
    EXPECT_EQ(boxes, (std::vector<std::string> { "ブラウザを表示できません。" }));

    delete w; // the dialogs go with their owner
    // Keeps TearDown from deleting the window a second time.
    w = nullptr;
    EXPECT_EQ(f_toolbar, nullptr);
    EXPECT_EQ(f_verinfo, nullptr);
}

TEST_F(Tools, LogOpensByTheChildWindowRule)
{
    // The first stored place has exactly this size and opens maximised; the smaller one opens
    // where it was stored.
    w->resize(640, 480);
    struct Case {
        TChildPlace stored;
        bool maximised;
    } cases[] = { { { 0, 0, 640, 480 }, true }, { { 30, 20, 300, 200 }, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximised);
        settings_edit([&](TSettings& s) {
            s.log_left = c.stored.left;
            s.log_top = c.stored.top;
            s.log_width = c.stored.width;
            s.log_height = c.stored.height;
        });
        w->mi_logClick();
        ASSERT_NE(f_log, nullptr);
        Tf_log* first = f_log;
        EXPECT_EQ(first->mdiArea(), w->mdi);
        EXPECT_EQ(first->isMaximized(), c.maximised);
        if (!c.maximised) {
            EXPECT_EQ(first->geometry(), QRect(30, 20, 300, 200));
        }
        w->mi_logClick(); // one window at most
        EXPECT_EQ(f_log, first);
        EXPECT_EQ(w->mdi->subWindowList().size(), 1);
        first->close();
        // Closing leaves the deletion to a deferred event, which is delivered by hand here, so
        // that f_log is null again before the next row opens its own window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(f_log, nullptr);
    }
}

} // namespace

#include "test_tools.moc"
