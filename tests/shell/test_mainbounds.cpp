// The main window's [WINDOW] bounds as the window system shows them: QMARK as a process under an X
// server of its own with a window manager, which alone gives windows their frames and title bars.
#include "support/appfolder.h"
#include "support/xsession.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QSize screen(1366, 768);
const char* title = "Quillmark Server";

bool near(const QRect& a, const QRect& b)
{
    return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 && std::abs(a.width() - b.width()) <= 2
        && std::abs(a.height() - b.height()) <= 2;
}

struct Seen {
    QRect frame;
    int title_h = 0;
    // the band of the frame's top, close box and all, on the screen (no panel takes a part of it)
    bool title_on_screen() const
    {
        return title_h > 0 && QRect(QPoint(0, 0), screen).contains(QRect(frame.topLeft(), QSize(frame.width(), title_h)));
    }
};

void write_bounds(AppFolder& app, const QRect& r)
{
    app.write_ini(QString("[DB]\nAUTO_UPD_F=0\n[GEN]\nSTART_CNT=1\n[WINDOW]\nLEFT=%1\nTOP=%2\nWIDTH=%3\nHEIGHT=%4\n")
                      .arg(r.x())
                      .arg(r.y())
                      .arg(r.width())
                      .arg(r.height())
                      .toStdString());
}

QRect saved_bounds(const AppFolder& app)
{
    const QString ini = QString::fromStdString(app.read_file("QMARK.INI"));
    const int at = ini.indexOf("[WINDOW]");
    auto key = [&](const char* k) {
        const auto m = QRegularExpression(QString("\n%1=(-?\\d+)").arg(k)).match(ini, at);
        return m.hasMatch() ? m.captured(1).toInt() : -99999;
    };
    return at < 0 ? QRect() : QRect(key("LEFT"), key("TOP"), key("WIDTH"), key("HEIGHT"));
}

// Starts QMARK and waits, with a generous bound against a hang, until its framed window shows what
// done() wants; what it saw last.
Seen start_until(QProcess& p, const AppFolder& app, const XSession& x, const std::function<bool(const Seen&)>& done)
{
    app.start(p, [&](QProcessEnvironment& env) { x.into(env); });
    Seen s;
    QDeadlineTimer guard(90000);
    while (!guard.hasExpired() && p.state() == QProcess::Running) {
        s.frame = x.frame_of(title, &s.title_h);
        if (!s.frame.isEmpty() && done(s))
            break;
        QThread::msleep(50);
    }
    return s;
}

bool quit(QProcess& p)
{
    signal_process(p, SIGTERM);
    if (p.waitForFinished(60000))
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    p.kill();
    p.waitForFinished(5000);
    return false;
}

TEST(MainWindowBounds, TheFrameOnTheScreenSavedAndRestored)
{
    XSession x(screen, true);
    if (!x.missing().isEmpty())
        GTEST_SKIP() << x.missing().toStdString() << " not installed";
    ASSERT_TRUE(x.ok()) << x.error().toStdString();

    struct Case {
        const char* what;
        QRect saved;
        bool kept; // opens where it was saved
    } cases[] = {
        { "near the top-left corner, as an unattended run leaves it", { 2, 2, 640, 480 }, true },
        { "far off every screen", { -3000, 5000, 640, 480 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder app;
        ASSERT_TRUE(app.ok());
        write_bounds(app, c.saved);
        QProcess p;
        const Seen seen = start_until(p, app, x, [&](const Seen& s) {
            return s.title_on_screen() && (!c.kept || near(s.frame, c.saved)) && s.frame.size() == c.saved.size();
        });
        const QRect opened = seen.frame;
        std::string err = p.readAllStandardError().toStdString();
        EXPECT_TRUE(seen.title_on_screen()) << rect_text(opened) << "\n" << err;
        if (c.kept)
            EXPECT_TRUE(near(opened, c.saved)) << rect_text(opened);
        else
            EXPECT_EQ(rect_text(QRect(opened.topLeft(), c.saved.size())), rect_text(opened))
                << "the whole window fits: " << rect_text(opened);
        ASSERT_TRUE(quit(p)) << err;
        const QRect saved = saved_bounds(app);
        EXPECT_EQ(rect_text(saved), rect_text(opened)) << "the frame's bounds";

        // the next start opens the frame where it was
        QProcess again;
        const QRect reopened = start_until(again, app, x, [&](const Seen& s) { return near(s.frame, saved); }).frame;
        EXPECT_TRUE(near(reopened, saved)) << rect_text(reopened) << " saved " << rect_text(saved);
        ASSERT_TRUE(quit(again));
        EXPECT_TRUE(near(saved_bounds(app), saved)) << rect_text(saved_bounds(app));
    }
}

} // namespace
