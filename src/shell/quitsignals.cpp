#include "shell/quitsignals.h"

#include "common/fbdb.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int fds[2] = { -1, -1 };

void on_signal(int)
{
    char c = 1;
    ssize_t r = ::write(fds[1], &c, 1);
    (void)r;
}

void set_handler(void (*h)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = h;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
}

TQuitSignals::TQuitSignals(QObject* parent)
    : QObject(parent)
{
    if (fds[0] < 0 && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds[0] = fds[1] = -1;
        return; // no pipe: the signals keep their default action and end the process
    }
    notifier_ = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buf[64];
        while (::read(fds[0], buf, sizeof buf) > 0) { }
        emit quit_requested();
    });
    set_handler(on_signal);
    // the quit path closes the database itself; the engine's own reaction would cut it off mid-pass
    fb::engine_leave_signals();
}

TQuitSignals::~TQuitSignals()
{
    if (notifier_)
        set_handler(SIG_DFL);
}
