/*
 * Keeps the hourglass to a single override cursor and sends error text to the first outlet that
 * can take it: the installed display, standard error, or a message box.
 */
#include "screens/screenutil.h"

#include "common/msgbox.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
std::mutex display_mtx;
ErrorDisplay display;
}

void screen_busy()
{
    // Changing the top cursor instead of pushing another keeps repeated busy calls from growing
    // Qt's override stack.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void screen_default()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void set_error_display(ErrorDisplay d)
{
    std::lock_guard<std::mutex> lk(display_mtx);
    display = std::move(d);
}

void show_error_display(const std::string& text)
{
    ErrorDisplay d;
    {
        // The display is copied under the lock and called after it is released, so it may itself
        // call set_error_display without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lk(display_mtx);
        d = display;
    }
    if (d) {
        d(text);
        return;
    }
    const char* e = std::getenv("QMARK_MSGBOX");
    // Without a QApplication no widget can be created, so the text goes to stderr then too.
    if ((e && std::strcmp(e, "stderr") == 0) || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "[error] %s\n", text.c_str());
        std::fflush(stderr);
        return;
    }
    screen_default();
    QMessageBox::critical(nullptr, QString::fromUtf8(app_title), QString::fromStdString(text));
}
