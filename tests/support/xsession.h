#pragma once
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string>

// "x,y wxh", for the messages of window tests.
inline std::string rect_text(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// An X server of its own (Xvfb, one screen of the given size), with the window manager openbox when
// asked for: a window has a frame, and a title bar, only with one. A test skips when missing() names
// a tool that is not installed.
class XSession {
public:
    XSession(QSize screen, bool window_manager);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    QString missing() const { return missing_; }
    // The server runs, and the window manager manages its screen; else error() says why.
    bool ok() const { return ok_; }
    QString error() const { return error_; }
    // Points a program's environment at this server, through Qt's X platform.
    void into(QProcessEnvironment& env) const;
    // Runs an X tool against this server; its standard output.
    QString tool(const QString& program, const QStringList& args) const;
    // Runs this test program again under the server, with only the tests of filter and with marker
    // set in its environment; its exit code (-1 when it hangs) and output.
    int run_tests(const QString& filter, const QString& marker, QString* out) const;
    // The outer rectangle, frame included, of the shown top-level window named title once the window
    // manager has framed it, and the height of its frame's top (the title bar); empty before.
    QRect frame_of(const QString& title, int* top = nullptr) const;

private:
    QProcess server_, wm_;
    QString display_, missing_, error_;
    bool ok_ = false;
};
