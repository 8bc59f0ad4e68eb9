#pragma once
// Waiting in widget tests without timed assertions: the deadlines only guard against a hang.
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Handles events until cond holds; false if it never does.
template <class F> bool pump_until(F cond)
{
    QDeadlineTimer guard(30000);
    while (!cond()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs act on the modal dialog that the next call opens (found from a timer, so exec() returns).
inline void on_next_modal(std::function<void(QWidget*)> act)
{
    auto* t = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(30000);
    QObject::connect(t, &QTimer::timeout, [t, act, deadline] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m && !deadline->hasExpired())
            return;
        t->stop();
        t->deleteLater();
        if (m)
            act(m);
    });
    t->start(10);
}
