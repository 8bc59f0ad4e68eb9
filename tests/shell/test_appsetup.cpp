#include "common/appstate.h"
#include "common/qttr.h"
#include "screens/cfgdlg.h"
#include "screens/guidlg.h"
#include "screens/odbcdlg.h"
#include "screens/setupdlg.h"
#include "screens/toolbardlg.h"
#include "screens/verinfo.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "support/dmfixture.h"
#include "support/uiwait.h"
#include "support/xsession.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(AppSetup, QtTextsInJapaneseAndNoDisplayName)
{
    EXPECT_FALSE(load_qt_translation("/nonexistent-qt-translations")) << "a missing file is no error";
    app_setup();
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), "キャンセル");
    QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "キャンセル");
    app_setup(); // a second call changes nothing
    QDialogButtonBox again(QDialogButtonBox::Cancel);
    EXPECT_EQ(again.button(QDialogButtonBox::Cancel)->text().toStdString(), "キャンセル");

    // Without a display name of its own the display name follows the application name: the window
    // system then appends nothing to the captions.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("probe-name");
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "probe-name");
    QCoreApplication::setApplicationName(name);
}

// Runs under an X server started by WindowTitles.AsTheWindowSystemShowsThem: every top-level window of
// the program shows and its _NET_WM_NAME, as xprop reads it, is exactly its caption.
class WindowTitlesOnX : public DmFixture { };

QString net_wm_name(QWidget* w)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8"); // the title as text, not as escapes
    p.setProcessEnvironment(env);
    p.start("xprop", { "-id", QString::number(w->winId()), "_NET_WM_NAME" });
    if (!p.waitForFinished(30000))
        return "<xprop hangs>";
    // _NET_WM_NAME(UTF8_STRING) = "caption"
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const qsizetype a = out.indexOf('"'), b = out.lastIndexOf('"');
    return a >= 0 && b > a ? out.mid(a + 1, b - a - 1) : "<" + out + ">";
}

TEST_F(WindowTitlesOnX, Child)
{
    if (qEnvironmentVariableIsEmpty("QMARK_X_TITLES") || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "run under an X server by WindowTitles.AsTheWindowSystemShowsThem";
    app_setup();
    auto w = std::make_unique<Tf_main>();
    w->tm_main.stop();
    create_dialogs(w.get());

    // A box that a dialog opens by itself (the ODBC dialog asks for the missing driver) is a
    // top-level window too: read, then declined.
    std::vector<std::pair<QString, QString>> boxes_seen; // caption, _NET_WM_NAME
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        watch.stop();
        boxes_seen.push_back({ box->windowTitle(), net_wm_name(box) });
        box->reject();
        watch.start();
    });
    watch.start(20);

    struct Case {
        QWidget* window;
        const char* caption;
    } cases[] = {
        { w.get(), "Quillmark Server" },
        { f_verinfo, "バージョン情報" },
        { f_cfg, "環境設定" },
        { f_setup, "セットアップ" },
        { f_gui, "GUI検索" },
        { f_odbc, "ODBC設定" },
        { f_toolbar, "ツールバー" },
        { w->od_csv, "インポートするファイルを指定してください。" },
        { w->sd_csv, "エクスポートするファイルを指定してください。" },
        { w->od_bkup, "リストアするファイルを指定してください。" },
        { w->sd_bkup, "バックアップするファイルを指定してください。" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_NE(c.window, nullptr);
        c.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window));
        EXPECT_TRUE(c.window->isWindow());
        EXPECT_EQ(c.window->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(net_wm_name(c.window).toStdString(), c.caption);
        QTest::qWait(50); // what the window opens once shown
        c.window->hide();
    }
    watch.stop();
    ASSERT_FALSE(boxes_seen.empty()) << "the ODBC dialog's driver question";
    for (const auto& b : boxes_seen) {
        EXPECT_EQ(b.first.toStdString(), "Quillmark Server");
        EXPECT_EQ(b.second.toStdString(), "Quillmark Server");
    }
    w.reset(); // the dialogs go with their owner
}

TEST(WindowTitles, AsTheWindowSystemShowsThem)
{
    XSession x(QSize(1366, 768), false);
    if (!x.missing().isEmpty())
        GTEST_SKIP() << x.missing().toStdString() << " not installed";
    ASSERT_TRUE(x.ok()) << x.error().toStdString();
    QString out;
    EXPECT_EQ(x.run_tests("WindowTitlesOnX.Child", "QMARK_X_TITLES", &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    EXPECT_FALSE(out.contains("SKIPPED")) << out.toStdString();
}

} // namespace
