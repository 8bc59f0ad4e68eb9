/*
 * Checks the run state ten times a second and, from 9 on, rejects the visible modal dialogs, so
 * one that opens later is caught by a later pass.
 */
#include "shell/quitdialogs.h"

#include "common/appstate.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <vector>

TQuitDialogs::TQuitDialogs(QObject* parent)
    : QObject(parent)
{
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [] {
        if (run_stat.load() >= 9)
            close_modal_dialogs();
    });
    timer_.start();
}

int TQuitDialogs::close_modal_dialogs()
{
    // Collected before the first reject(), and guarded, so a pointer turns null when its dialog is
    // deleted on the way.
    std::vector<QPointer<QDialog>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->isModal())
            open.emplace_back(d);
    // A rejected dialog may free others (its children, boxes it owns): each is checked again.
    int n = 0;
    for (const QPointer<QDialog>& d : open)
        if (d && d->isVisible()) {
            d->reject();
            ++n;
        }
    return n;
}
