/*
 * Runs a private X server, with openbox on it if asked, for as long as the object lives. The
 * constructor looks up the programs, starts the server, reads its display and starts the window
 * manager, in that order, and returns at the first failure: missing_ lists absent programs, error_
 * names a failed start, and ok_ is set only at the end. The other methods pass display_ to child
 * processes through their environment, so this process keeps its own DISPLAY.
 */
#include "support/xsession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

// Waits for cond without a timed assertion: the deadline only guards against a hang.
template <class F> bool poll_until(F cond, int ms = 30000)
{
    QDeadlineTimer guard(ms);
    while (!cond()) {
        if (guard.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

XSession::XSession(QSize screen, bool window_manager)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString openbox = QStandardPaths::findExecutable("openbox");
    QStringList lack;
    if (xvfb.isEmpty())
        lack << "Xvfb (xvfb)";
    for (const char* t : { "xprop", "xwininfo" })
        if (QStandardPaths::findExecutable(t).isEmpty())
            lack << QString("%1 (x11-utils)").arg(t);
    if (window_manager && openbox.isEmpty())
        lack << "openbox";
    missing_ = lack.join(", ");
    if (!missing_.isEmpty())
        return;

    // A display of its own: the server names a free one itself.
    server_.setProgram(xvfb);
    // With -displayfd 1 the server prints the number it chose, and a newline, on its standard
    // output.
    server_.setArguments({ "-displayfd", "1", "-screen", "0",
        QString("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten", "tcp" });
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    if (!server_.waitForStarted(30000)) {
        error_ = "Xvfb does not start";
        return;
    }
    QByteArray display;
    // The number may arrive in pieces, so it is gathered up to its newline; "99\n" becomes ":99".
    // A server that exits ends the wait as well, and the empty text is then reported as an error.
    poll_until([&] {
        server_.waitForReadyRead(100);
        display += server_.readAllStandardOutput();
        return display.endsWith('\n') || server_.state() == QProcess::NotRunning;
    });
    display = display.trimmed();
    if (display.isEmpty()) {
        error_ = "Xvfb gave no display";
        return;
    }
    display_ = ":" + QString::fromLatin1(display);
    if (window_manager) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        wm_.setProcessEnvironment(env);
        wm_.setProgram(openbox);
        wm_.setStandardOutputFile(QProcess::nullDevice());
        wm_.setStandardErrorFile(QProcess::nullDevice());
        wm_.start();
        // it manages the screen once it names itself on the root window
        if (!wm_.waitForStarted(30000)
            || !poll_until([&] {
                   return wm_.state() == QProcess::Running
                       && tool("xprop", { "-root", "_NET_SUPPORTING_WM_CHECK" }).contains("window id");
               }, 60000)) {
            error_ = "openbox does not manage the screen";
            return;
        }
    }
    ok_ = true;
}

XSession::~XSession()
{
    // The window manager is a client of the server, so it is stopped first. Each gets 10 seconds
    // to end by itself before it is killed.
    for (QProcess* p : { &wm_, &server_ }) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(10000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

void XSession::into(QProcessEnvironment& env) const
{
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
}

QString XSession::tool(const QString& program, const QStringList& args) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("LC_ALL", "C.UTF-8"); // names as text, not as escapes
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A program that cannot start also lands here; the empty text makes callers find no match.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs this same test program again as a child on the private display, limited to filter and with
// marker set to 1 in its environment. Returns the child's exit code, or -1 when it does not start
// or runs past 180 seconds; in the latter case out still gets what it printed.
int XSession::run_tests(const QString& filter, const QString& marker, QString* out) const
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    into(env);
    env.insert(marker, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=" + filter });
    if (!child.waitForStarted(30000))
        return -1;
    const bool ended = child.waitForFinished(180000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    if (out)
        *out = QString::fromUtf8(child.readAll());
    return ended ? child.exitCode() : -1;
}

// Takes the first viewable window with exactly this title and widens its client area by the frame.
// A 638x455 client at 3,22 with extents 3, 3, 22, 3 gives 0,0 and 644x480. The result is an empty
// rectangle, and top_h stays untouched, when nothing fits.
QRect XSession::frame_of(const QString& title, int* top_h) const
{
    // 0x400006 "title": ("QMARK" "QMARK")  638x455+0+0  +3+22
    static const QRegularExpression line(R"re((0x[0-9a-f]+) "(.*)": \()re");
    const QString tree = tool("xwininfo", { "-root", "-tree" });
    for (const QString& l : tree.split('\n')) {
        const auto m = line.match(l);
        if (!m.hasMatch() || m.captured(2) != title)
            continue;
        const QString id = m.captured(1);
        const QString info = tool("xwininfo", { "-id", id });
        // An unmapped window can carry the same title, so the search goes on.
        if (!info.contains("Map State: IsViewable"))
            continue;
        auto num = [&](const char* key) {
            const auto v = QRegularExpression(QString(key) + R"(:\s+(-?\d+))").match(info);
            return v.hasMatch() ? v.captured(1).toInt() : 0;
        };
        // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
        const auto ext = QRegularExpression(R"(= (\d+), (\d+), (\d+), (\d+))")
                             .match(tool("xprop", { "-id", id, "_NET_FRAME_EXTENTS" }));
        // Without frame extents the outer size is unknown, so no rectangle is given.
        if (!ext.hasMatch())
            return {};
        const int left = ext.captured(1).toInt(), right = ext.captured(2).toInt();
        const int top = ext.captured(3).toInt(), bottom = ext.captured(4).toInt();
        if (top_h)
            *top_h = top;
        return QRect(num("Absolute upper-left X") - left, num("Absolute upper-left Y") - top,
            num("Width") + left + right, num("Height") + top + bottom);
    }
    return {};
}
