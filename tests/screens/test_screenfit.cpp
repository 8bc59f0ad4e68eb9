// Windows open where the user can reach them, under an X server of its own with a window manager
// (only that gives them frames): the print preview within the screen's available area, a fixed-size
// dialog larger than a small screen with its title bar on it.
#include "cfg_fixture.h"
#include "common/dm.h"
#include "common/rowstore.h"
#include "common/sqlexec.h"
#include "screens/cfgdlg.h"
#include "screens/screenfit.h"
#include "screens/sqlpreview.h"
#include "screens/sqlreport.h"
#include "support/dmfixture.h"
#include "support/uiwait.h"
#include "support/xsession.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

bool under_x()
{
    return !qEnvironmentVariableIsEmpty("QMARK_X_FIT") && QGuiApplication::platformName() == "xcb";
}

bool framed(const QWidget* w)
{
    return w->windowHandle() && !w->windowHandle()->frameMargins().isNull();
}

QRect area_of(const QWidget* w)
{
    return w->screen()->availableGeometry();
}

class ScreenFitOnX : public DmFixture { };

TEST_F(ScreenFitOnX, Preview)
{
    if (!under_x())
        GTEST_SKIP() << "run under an X server by ScreenFit.WindowsOpenWithinTheScreen";
    ASSERT_TRUE(open_cds_sql(dm->scds_sql, "SELECT BLDNO, HSNM FROM HORSE"));
    QPrinter printer(QPrinter::HighResolution);
    Tqr_sql::setup_page(printer);
    Tqr_sql rep(dm->scds_sql);
    rep.prepare();
    RowStore rows;
    rows.reset(2);
    TSqlPreview dlg(rep, rows, (size_t)Tqr_sql::rows_per_page(printer), printer);
    dlg.show();
    // the window manager frames it in its own time: the bound only guards against a hang
    const bool within = pump_until([&] { return framed(&dlg) && area_of(&dlg).contains(frame_rect(&dlg)); });
    EXPECT_TRUE(framed(&dlg));
    EXPECT_TRUE(within) << rect_text(frame_rect(&dlg)) << " in " << rect_text(area_of(&dlg));
}

TEST(ScreenFitOnXFixed, FixedDialog)
{
    if (!under_x())
        GTEST_SKIP() << "run under an X server by ScreenFit.WindowsOpenWithinTheScreen";
    QTemporaryDir tmp;
    CfgEnv env;
    env.set_up(tmp.path().toStdString());
    {
        Tf_cfg dlg;
        dlg.show();
        auto title_on = [&] {
            const QRect f = frame_rect(&dlg);
            const int top = dlg.windowHandle()->frameMargins().top();
            return area_of(&dlg).contains(QRect(f.topLeft(), QSize(f.width(), top)));
        };
        const bool on = pump_until([&] { return framed(&dlg) && title_on(); });
        EXPECT_TRUE(framed(&dlg));
        EXPECT_TRUE(on) << rect_text(frame_rect(&dlg)) << " in " << rect_text(area_of(&dlg));
        EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "a fixed size";
        const QSize area = area_of(&dlg).size(), frame = frame_rect(&dlg).size();
        EXPECT_TRUE(frame.width() > area.width() || frame.height() > area.height())
            << "larger than the screen: " << rect_text(frame_rect(&dlg));
    }
    env.tear_down();
}

TEST(ScreenFit, WindowsOpenWithinTheScreen)
{
    struct Case {
        const char* what;
        QSize screen;
        const char* test;
    } cases[] = {
        { "the print preview on a laptop screen", { 1366, 768 }, "ScreenFitOnX.Preview" },
        { "the settings dialog on a netbook screen", { 1024, 600 }, "ScreenFitOnXFixed.FixedDialog" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XSession x(c.screen, true);
        if (!x.missing().isEmpty())
            GTEST_SKIP() << x.missing().toStdString() << " not installed";
        ASSERT_TRUE(x.ok()) << x.error().toStdString();
        QString out;
        EXPECT_EQ(x.run_tests(c.test, "QMARK_X_FIT", &out), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        EXPECT_FALSE(out.contains("SKIPPED")) << out.toStdString();
    }
}

} // namespace

// Without a window manager no frame ever comes: a placing for one opening must not act again when the
// window is shown anew, or a window shown from the tray would jump back to its saved place.
TEST(ScreenFit, APlacingForOneOpeningLeavesLaterOpeningsAlone)
{
    QWidget w;
    int placed = 0;
    on_open(&w, [&](QWidget* w, const QMargins&) { ++placed, w->move(10, 20); }, true);
    w.show();
    EXPECT_EQ(placed, 1);
    w.move(300, 200);
    w.hide();
    w.show();
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(w.pos(), QPoint(300, 200));
}
