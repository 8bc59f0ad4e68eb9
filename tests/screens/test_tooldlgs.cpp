// The log viewer, the tool-bar program list and the version information.
#include "common/appstate.h"
#include "common/clock.h"
#include "common/helpers.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/site.h"
#include "engine/updthread.h"
#include "platform/jvlink.h"
#include "screens/logwin.h"
#include "screens/mdichild.h"
#include "screens/screenutil.h"
#include "screens/toolbardlg.h"
#include "screens/verinfo.h"
#include "support/uiwait.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

// Picks path in the file dialog the next call opens; an empty path cancels it.
void pick_file(const QString& path, QString* dir_seen = nullptr)
{
    // The callback runs once a modal window is up, so pick_file has to come before the call that
    // opens the dialog. A dir_seen target must live until that dialog has closed.
    on_next_modal([path, dir_seen](QWidget* m) {
        auto* d = qobject_cast<QFileDialog*>(m);
        // The ASSERT returns from this lambda alone. The calling test goes on, marked as failed.
        ASSERT_NE(d, nullptr);
        // Read before selectFile, which moves the dialog to the folder of an absolute path; read
        // later, this would give the folder of the choice and not the one the dialog opened in.
        if (dir_seen)
            *dir_seen = d->directory().absolutePath();
        if (path.isEmpty()) {
            d->reject();
            return;
        }
        d->selectFile(path);
        // A name box with the focus ignores selectFile (the dialog opened before): type it there.
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so QFileDialog's own override still runs.
        static_cast<QDialog*>(d)->accept(); // QFileDialog checks the choice
    });
}

// Gives each test an application folder of its own, a fixed clock and recorders in place of
// message boxes and error displays. app_dir, the settings and the handlers are global to the
// program, so whatever SetUp replaces has to be put back by TearDown, or later tests would see it.
class ToolScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        saved_app_dir = app_dir;
        // The closing slash is needed because path() only joins the strings: app_dir + "Log" must
        // give ".../Log".
        app_dir = tmp.path().toStdString() + "/";
        saved = settings_snapshot();
        // Nothing waits for a user: the text goes into boxes and the reply comes back at once. A
        // question gets the test's answer, anything else gets 1. In the delete test 1 lets the
        // action go on and 2 refuses it.
        set_msg_presenter([this](const std::string& t, MsgKind k) {
            boxes.push_back(t);
            return k == MsgKind::Question ? answer : 1;
        });
        set_error_display([this](const std::string& t) { errors.push_back(t); });
        set_clock([] { return QDateTime(QDate(2024, 3, 8), QTime(10, 0)); });
    }
    void TearDown() override
    {
        set_clock(nullptr);
        // This handler and the message presenter capture the fixture, so they must be gone before
        // it is destroyed.
        set_error_display(nullptr);
        set_msg_presenter(nullptr);
        // Writes the whole snapshot back, which undoes any field a test changed without naming it.
        settings_edit([this](TSettings& s) { s = saved; });
        app_dir = saved_app_dir;
    }

    QString path(const std::string& rel) const { return QString::fromStdString(app_dir + rel); }
    // Makes missing parent folders first, so "Log/2024/0307.LOG" works in an empty folder. Without
    // append an existing file is replaced. The bytes are on disk on return, as f closes at the end
    // of the scope.
    void put_file(const std::string& rel, const QByteArray& bytes, bool append = false) const
    {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QFile f(path(rel));
        ASSERT_TRUE(f.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives "<missing>" and not an empty array, so a test can tell an
    // empty file from none at all.
    QByteArray file_bytes(const std::string& rel) const
    {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir tmp;
    std::string saved_app_dir;
    TSettings saved;
    std::vector<std::string> boxes, errors;
    // Reply to the next questions, read at the time of each question; a test may change it between
    // two clicks.
    int answer = 1;
};

// ---- log viewer

TEST_F(ToolScreens, LogViewerShowsTodaysFileAsLoaded)
{
    // The path is built from the clock set in SetUp: year as folder, month and day as file name.
    EXPECT_EQ(today_log_path(), path("Log/2024/0308.LOG"));
    const QByteArray first = "2024/03/08 10:00:00 データ待ち中...\r\n";

    { // before any line of the day: an empty memo and no message
        Tf_log w;
        w.show();
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8("ログ"));
        EXPECT_EQ(w.tb_go->toolTip(), QString::fromUtf8("開く"));
        EXPECT_TRUE(w.m_log->toPlainText().isEmpty());
        EXPECT_TRUE(boxes.empty());
        // f_log points to the viewer while it lives and has to be null again once it is destroyed,
        // as the check after this block shows.
        EXPECT_EQ(f_log, &w);
    }
    EXPECT_EQ(f_log, nullptr);

    // A file of the day before lies beside today's, so the next check also shows that the viewer
    // picks by date.
    put_file("Log/2024/0307.LOG", "2024/03/07 23:59:59 昨日\r\n");
    put_file("Log/2024/0308.LOG", first);
    Tf_log w;
    w.show();
    // The CR LF of the file comes out as a single \n in the memo's plain text.
    EXPECT_EQ(w.m_log->toPlainText(), QString::fromUtf8("2024/03/08 10:00:00 データ待ち中...\n"));

    // The update thread goes on writing: the memo holds the text as it was, also after minimising.
    put_file("Log/2024/0308.LOG", "2024/03/08 10:01:00 更新終了\r\n", true);
    w.showMinimized();
    w.showNormal();
    EXPECT_EQ(w.m_log->toPlainText(), QString::fromUtf8("2024/03/08 10:00:00 データ待ち中...\n"));

    QString dir_seen;
    pick_file(path("Log/2024/0308.LOG"), &dir_seen);
    w.tb_goClick();
    // The dialog opens in Log itself, one level above the year folders, though today's file lies
    // in Log/2024.
    EXPECT_EQ(dir_seen, path("Log"));
    // Opening the same file again reads it afresh, so the line added since the first show now
    // appears.
    EXPECT_EQ(w.m_log->toPlainText(),
        QString::fromUtf8("2024/03/08 10:00:00 データ待ち中...\n2024/03/08 10:01:00 更新終了\n"));

    pick_file(path("Log/2024/0307.LOG"));
    w.tb_goClick();
    // A chosen file replaces the memo's text; nothing of the 8th is left in front of it.
    EXPECT_EQ(w.m_log->toPlainText(), QString::fromUtf8("2024/03/07 23:59:59 昨日\n"));

    pick_file(QString()); // cancelled: the memo stays
    w.tb_goClick();
    EXPECT_EQ(w.m_log->toPlainText(), QString::fromUtf8("2024/03/07 23:59:59 昨日\n"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolScreens, LogViewerKeepsItsPlace)
{
    QMdiArea area;
    area.resize(600, 400);
    area.show();
    struct Case {
        bool maximised;
    } cases[] = { { false }, { true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximised);
        // Zeroed for each case, so that values stored by the case before cannot pass for those of
        // this one.
        settings_edit([](TSettings& s) { s.log_left = s.log_top = s.log_width = s.log_height = 0; });
        // Made with new and never deleted here, because the window deletes itself when closed. One
        // on the stack would be destroyed twice.
        auto* w = new Tf_log;
        area.addSubWindow(w);
        // The rectangle is left, top, width, height. The normal case expects just these four
        // numbers back in the settings after closing.
        mdi_child_place(&area, w, { 30, 20, 300, 200 });
        mdi_child_show(&area, w);
        if (c.maximised)
            w->showMaximized();
        // Taken while the window is still open: a maximised viewer is expected to store the size
        // of the area's viewport, not the 300 x 200 it was placed with. Its left and top are left
        // unchecked.
        const QSize client = area.viewport()->size();
        w->close(); // frees itself
        // A deferred delete waits for an event loop, and none runs in this test. Sending those
        // events by hand destroys the window now, so that f_log can be checked on the next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(f_log, nullptr);
        TSettings s = settings_snapshot();
        if (c.maximised) {
            EXPECT_EQ(s.log_width, client.width());
            EXPECT_EQ(s.log_height, client.height());
        } else {
            EXPECT_EQ(s.log_left, 30);
            EXPECT_EQ(s.log_top, 20);
            EXPECT_EQ(s.log_width, 300);
            EXPECT_EQ(s.log_height, 200);
        }
    }
}

// ---- tool-bar program list

TEST(ToolbarList, FileLines)
{
    QTemporaryDir tmp;
    const QString f = tmp.path() + "/QMARK_TB.DAT";
    struct Case {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        { "", {} },
        { "\r\n", { "" } },
        { "/a\r\n/b\r\n", { "/a", "/b" } },
        { "/a\n/b", { "/a", "/b" } },
        { "/a\r\n\r\n/b\r\n", { "/a", "", "/b" } },
        { "/a\r/b\r", { "/a", "/b" } },
        { "\xEF\xBB\xBF/a\r\n", { "/a" } },
        { "/opt/テスト アプリ/run\r\n", { QString::fromUtf8("/opt/テスト アプリ/run") } },
    };
    // The cases fix what counts as a line. CR LF, LF and CR each end one, and a last line without
    // an ending still counts. A blank line is kept as an empty entry, so "\r\n" gives one entry
    // while an empty file gives none. A UTF-8 byte order mark is dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        // Closed before reading, as buffered bytes might otherwise not be in the file yet.
        out.close();
        EXPECT_EQ(tb_list_read(f), c.lines);
    }
    // A missing file reads as an empty list, the same as an empty file.
    EXPECT_EQ(tb_list_read(tmp.path() + "/none"), QStringList());
    EXPECT_EQ(tb_list_bytes({}), QByteArray());
    // Writing is stricter than reading: UTF-8 without a byte order mark and CR LF after every
    // entry, the last one included.
    EXPECT_EQ(tb_list_bytes({ "/a", QString::fromUtf8("/b ビ") }), QByteArray("/a\r\n/b ビ\r\n"));
}

TEST_F(ToolScreens, ToolbarNoFileThenOkWritesAnEmptyFile)
{
    Tf_toolbar d;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("ツールバー"));
    // exec blocks in its own event loop, so the click on OK has to be arranged before it is
    // called.
    on_next_modal([&](QWidget* m) {
        EXPECT_EQ(m, &d);
        EXPECT_EQ(d.lb_toolbar->count(), 0);
        d.bbtn_ok->click();
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    // The file must exist and be empty; had none been written, file_bytes would return
    // "<missing>".
    EXPECT_EQ(file_bytes("QMARK_TB.DAT"), QByteArray());
    EXPECT_EQ(boxes, (std::vector<std::string> { "ツールバーの設定は、次回Quillmark Server起動時に有効になります。" }));

    boxes.clear();
    on_next_modal([&](QWidget*) { // the empty file is an empty list
        EXPECT_EQ(d.lb_toolbar->count(), 0);
        d.bbtn_cancel->click();
    });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolScreens, ToolbarAddTwiceRoundTrips)
{
    // The folder name has a space and Japanese letters, so the path must survive both the dialog
    // and the UTF-8 file unchanged.
    put_file("テスト アプリ/run", "#!/bin/sh\n");
    const QString prog = path("テスト アプリ/run");
    Tf_toolbar d;
    d.show();
    EXPECT_EQ(d.lb_toolbar->count(), 0);
    // The same program is picked twice on purpose: duplicates stay in the list and in the file.
    for (int i = 0; i < 2; ++i) {
        pick_file(prog);
        d.bbtn_addClick();
    }
    pick_file(QString()); // cancelled: nothing added
    d.bbtn_addClick();
    EXPECT_EQ(d.items(), (QStringList { prog, prog }));
    d.bbtn_okClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(file_bytes("QMARK_TB.DAT"), (prog + "\r\n" + prog + "\r\n").toUtf8());
    d.hide();
    // The widget is emptied while hidden, so the entries seen after the next show can only have
    // come from the file.
    d.lb_toolbar->clear();
    d.show();
    EXPECT_EQ(d.items(), (QStringList { prog, prog }));
}

TEST_F(ToolScreens, ToolbarDeleteAsksAndCancelKeepsTheFile)
{
    const QByteArray before = "/usr/bin/a\r\n/usr/bin/b\r\n/usr/bin/c\r\n";
    put_file("QMARK_TB.DAT", before);
    Tf_toolbar d;
    d.show();
    ASSERT_EQ(d.lb_toolbar->count(), 3);

    // Without a selection there is only a notice: one box, no question after it, and the list
    // unchanged.
    d.bbtn_delClick(); // nothing selected
    EXPECT_EQ(boxes, (std::vector<std::string> { "削除する行を選択してください。" }));
    EXPECT_EQ(d.lb_toolbar->count(), 3);

    // The refusal (2) has to come first. It leaves three rows, so row 1 is still /usr/bin/b when
    // the second case confirms with 1 and removes it.
    struct Case {
        int answer;
        QStringList left;
    } cases[] = {
        { 2, { "/usr/bin/a", "/usr/bin/b", "/usr/bin/c" } },
        { 1, { "/usr/bin/a", "/usr/bin/c" } },
    };
    for (const auto& c : cases) {
        boxes.clear();
        answer = c.answer;
        d.lb_toolbar->setCurrentRow(1);
        // Copied before the click, since a confirmed delete takes the item away and its text is
        // still needed for the expected question.
        const std::string path = d.lb_toolbar->currentItem()->text().toStdString();
        d.bbtn_delClick();
        EXPECT_EQ(boxes, (std::vector<std::string> { path + "をツールバーから削除します。\nよろしいですか？" }));
        EXPECT_EQ(d.items(), c.left);
    }

    // Up to here the delete has changed only the widget; the file is written by OK, so it still
    // holds all three lines.
    d.reject(); // Cancel: the file is as it was and the next show reloads it
    EXPECT_EQ(file_bytes("QMARK_TB.DAT"), before);
    d.show();
    EXPECT_EQ(d.items(), (QStringList { "/usr/bin/a", "/usr/bin/b", "/usr/bin/c" }));
}

TEST_F(ToolScreens, ToolbarUnwritableListKeepsTheFile)
{
    const QByteArray before = "/usr/bin/a\r\n";
    put_file("QMARK_TB.DAT", before);
    const std::string dir = app_dir;
    // Two ways for the write to fail: in the first app_dir names a folder that does not exist, in
    // the second the folder exists but has lost its write permission.
    struct Case {
        const char* what;
        std::string app_dir;
        bool read_only;
    } cases[] = { { "a folder that is gone", dir + "gone/", false }, { "a read-only folder", dir, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Permission bits do not stop root, so the write would succeed and the case would prove
        // nothing.
        if (c.read_only && ::geteuid() == 0) {
            std::cout << "[   NOTE   ] " << c.what << " not tried: root writes into it\n";
            continue;
        }
        app_dir = c.app_dir;
        errors.clear();
        boxes.clear();
        Tf_toolbar d;
        d.show();
        // With the list emptied, any write that got through would change the file, and the
        // comparison with before would show it.
        d.lb_toolbar->clear();
        if (c.read_only)
            QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::ExeOwner);
        d.bbtn_okClick();
        // Write permission comes back before any check, as the temporary folder could not be
        // emptied at the end without it.
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_TRUE(boxes.empty()) << "no success message";
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
        // path() builds on app_dir, so it must point to the real folder again before the list file
        // is read.
        app_dir = dir;
        EXPECT_EQ(file_bytes("QMARK_TB.DAT"), before);
        // The list must be the only file left, so a save that goes through a temporary file has to
        // clean up after failing.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList { "QMARK_TB.DAT" }) << "no half-written file";
    }
}

// ---- version information

TEST(VerinfoTexts, Formats)
{
    struct J {
        const char* v;
        const char* shown;
    } jv[] = { { "0123", "01.2.3" }, { "0402", "04.0.2" }, { "012", "01.2." }, { "12", "12.." }, { "1", "1.." },
        { "", ".." } };
    // The first two characters, the third and the fourth make the three parts. "0402" gives "04",
    // "0" and "2". Too short a text leaves parts empty but keeps both dots, so "12" becomes
    // "12..".
    for (const auto& c : jv)
        EXPECT_EQ(jvl_version_text(c.v), c.shown) << c.v;

    struct F {
        const char* raw;
        const char* shown;
    } fb[] = {
        { "LI-V6.3.11.33637 Firebird 3.0", "3.0.11.33637" },
        { "WI-V6.3.10.33601 Firebird 3.0", "3.0.10.33601" },
        { "LI-V6.3.0.32483 Firebird 4.0", "4.0.0.32483" },
        { "", "?" },
        { "  ", "?" },
        { "some engine 1.2", "some engine 1.2" },
    };
    // The first two numbers come from the end of the text and the last two from the version in
    // front. "LI-V6.3.11.33637 Firebird 3.0" gives 3.0 and 11.33637, so "3.0.11.33637"; the
    // leading 6.3 is not shown. A text of another form passes unchanged, and a blank one becomes
    // "?".
    for (const auto& c : fb)
        EXPECT_EQ(fb_version_text(c.raw), c.shown) << c.raw;

    // The space at the end belongs to the text, with or without a date; an empty date drops its
    // brackets as well.
    EXPECT_EQ(verinfo_version_text("1.0.0", "2024.03.08"), "Version 1.0.0 (2024.03.08) ");
    EXPECT_EQ(verinfo_version_text("1.0.0", ""), "Version 1.0.0 ");
    EXPECT_EQ(verinfo_copyright(2031).substr(verinfo_copyright(2031).size() - 4), "2031");
}

// Adds to ToolScreens a JVLink folder with a known version, and takes QMARK_JVLINK_DIR out of the
// environment so that a value set on the developer's machine cannot affect the tests.
class Verinfo : public ToolScreens {
protected:
    void SetUp() override
    {
        // Has to run first: only then does app_dir point to the temporary folder the lines below
        // write into.
        ToolScreens::SetUp();
        // Copied into a string, because the pointer from getenv may no longer be valid after
        // unsetenv.
        saved_feed = std::getenv("QMARK_JVLINK_DIR") ? std::getenv("QMARK_JVLINK_DIR") : "";
        ::unsetenv("QMARK_JVLINK_DIR");
        QDir().mkpath(path("JVLink"));
        // The stream is a temporary, destroyed at the end of the statement, so the file is
        // complete and closed before a test reads it.
        std::ofstream(app_dir + "JVLink/jvlink.ini") << "[JVLink]\nVersion=0123\n";
    }
    void TearDown() override
    {
        if (!saved_feed.empty())
            ::setenv("QMARK_JVLINK_DIR", saved_feed.c_str(), 1);
        ToolScreens::TearDown();
    }
    std::string saved_feed;
};

TEST_F(Verinfo, ShowFillsEveryText)
{
    TJVLink jv(app_dir);
    JVLinks links;
    Tf_verinfo d;
    d.show();
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("バージョン情報"));
    EXPECT_EQ(d.st_title->text(), QString::fromUtf8("Quillmark Server"));
    // The program's date, not the clock's, is its version.
    const std::string exe_date = exe_date_str();
    // Without a date the version text would simply leave it out and the comparison below would
    // still hold, so an empty one has to fail here.
    ASSERT_FALSE(exe_date.empty());
    EXPECT_EQ(d.st_ver->text().toStdString(), verinfo_version_text(QMARK_VERSION, exe_date));
    EXPECT_TRUE(d.st_ver->text().endsWith(' '));
    // d.links has not been set yet, so there is no control to ask and the dialog shows "?".
    EXPECT_EQ(d.st_ver_jvlink->text(), QStringLiteral("?")) << "no controls";
    EXPECT_TRUE(d.st_copyright->text().endsWith("2024"));

    // The engine's version from the client library this program runs with.
    const std::string raw = fb_client_version();
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(d.st_ver_firebird->text().toStdString(), fb_version_text(raw));
    // The major number is taken from the raw text, so the test does not depend on which client
    // library is installed. The pattern then wants four numbers that begin with it.
    const QString major = QRegularExpression(R"(Firebird (\d+)\.)").match(QString::fromStdString(raw)).captured(1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1\\.\\d+\\.\\d+\\.\\d+$").arg(major))
                    .match(d.st_ver_firebird->text())
                    .hasMatch())
        << d.st_ver_firebird->text().toStdString() << " from " << raw;

    const TSite& site = site_cfg();
    // With an empty address the link checks below would compare nothing with nothing.
    ASSERT_FALSE(site.url_engine.empty()) << "site.ini beside the test";
    struct Link {
        TLinkLabel* label;
        std::string url;
    } all[] = { { d.st_url_firebird, site.url_engine }, { d.st_url_jvlink, site.url_jvlink },
        { d.st_url_wrenhall, site.url_maker }, { d.st_url_qmark, site.url_product } };
    std::vector<std::string> opened;
    // Takes the place of opening a link: the address is only recorded, so the test can compare it
    // with the label's text.
    d.open_link = [&](const std::string& u) { opened.push_back(u); };
    for (const auto& l : all) {
        SCOPED_TRACE(l.url);
        EXPECT_EQ(l.label->text().toStdString(), l.url);
        EXPECT_EQ(l.label->cursor().shape(), Qt::PointingHandCursor);
        // Cleared for each link, so the check sees exactly one opening, caused by this click.
        opened.clear();
        QTest::mouseClick(l.label, Qt::LeftButton);
        EXPECT_EQ(opened, (std::vector<std::string> { l.url }));
    }

    // Every show refills: the controls now exist, and the year follows the clock.
    d.hide();
    // Both the control and the clock change while the dialog is hidden; the texts follow at the
    // next show.
    links.jvl1 = &jv;
    d.links = &links;
    set_clock([] { return QDateTime(QDate(2031, 1, 1), QTime(0, 0, 5)); });
    d.show();
    EXPECT_EQ(d.st_ver_jvlink->text(), QStringLiteral("01.2.3"));
    EXPECT_TRUE(d.st_copyright->text().endsWith("2031"));
    // The clock now says 2031, yet the version text is the same as before, since its date comes
    // from the program file.
    EXPECT_EQ(d.st_ver->text().toStdString(), verinfo_version_text(QMARK_VERSION, exe_date));
}

} // namespace
