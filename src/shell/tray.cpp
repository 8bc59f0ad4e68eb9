/*
 * Puts up, changes and removes the notification icon, and brings calls from other threads to the
 * UI thread. The free functions reach the object through f_main; without a window, an add or
 * removal does nothing. An add or removal from another thread is queued, while a change goes
 * through the UI bridge. The removal is final.
 */
#include "shell/tray.h"

#include "common/textconv.h"
#include "common/uibridge.h"
#include "shell/mainwindow.h"

#include <QCoreApplication>
#include <QThread>

TTray::TTray(QObject* parent)
    : QObject(parent)
    , icon_(new QSystemTrayIcon(this))
{
    connect(icon_, &QSystemTrayIcon::activated, this, &TTray::activated);
}

void TTray::set(const QIcon& icon, int img, const std::string& tip, int op)
{
    // A late add is dropped too, so it cannot bring a removed icon back; a repeated add only
    // refreshes picture and tip.
    if (deleted_ || (op != 0 && !added_))
        return;
    img_ = img;
    tip_ = tray_tip(tip);
    icon_->setIcon(icon);
    icon_->setToolTip(QString::fromStdString(tip_));
    if (op == 0 && !added_) {
        added_ = true;
        icon_->show();
        if (!tray_available())
            emit no_tray();
    }
}

void TTray::del()
{
    deleted_ = true;
    icon_->hide(); // hidden, not deleted: late callers still find the object
}

void TTray::set_menu(QMenu* menu)
{
    icon_->setContextMenu(menu);
}

namespace {
std::function<bool()> tray_probe;
}

bool tray_available()
{
    return tray_probe ? tray_probe() : QSystemTrayIcon::isSystemTrayAvailable();
}

void set_tray_probe(std::function<bool()> probe)
{
    tray_probe = std::move(probe);
}

std::string tray_tip(const std::string& tip)
{
    std::string out;
    int width = 0;
    for (size_t i = 0; i < tip.size();) {
        unsigned char c = (unsigned char)tip[i];
        // A stray continuation byte counts as one, so the loop still advances.
        size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::string ch = tip.substr(i, n);
        int w = cp932_width(ch);
        // At width 126 a character of width 2 would make 128, so it is left out whole.
        if (width + w > 127)
            break;
        width += w;
        out += ch;
        i += n;
    }
    return out;
}

namespace {
bool on_ui_thread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}

void tray_icon_set(int img, const std::string& tip, int op)
{
    if (op != 0) {
        ::tray_icon_set(img, tip); // the bridge: posted from the update thread, latest value wins
        return;
    }
    Tf_main* w = f_main;
    if (!w)
        return;
    // With w as context, Qt drops the queued call if the window is destroyed first.
    if (on_ui_thread())
        w->tray_add(img, tip);
    else
        QMetaObject::invokeMethod(
            w, [w, img, tip] { w->tray_add(img, tip); }, Qt::QueuedConnection);
}

void tray_icon_del()
{
    Tf_main* w = f_main;
    if (!w)
        return;
    if (on_ui_thread())
        w->tray->del();
    else
        QMetaObject::invokeMethod(
            w, [w] { w->tray->del(); }, Qt::QueuedConnection);
}
