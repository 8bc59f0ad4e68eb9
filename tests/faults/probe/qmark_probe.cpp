// QMARK with an observer for the tests that run it as a process: it prints on standard error every
// dialog that is shown ("[probe] shown <class>") and how it closed ("[probe] closed <class> <result>").
// QMARK_PROBE_CANCEL=<class>: such a dialog is cancelled shortly after it shows, as a user would.
// QMARK_PROBE_MENU=mi_cfg: the settings command is chosen once the program runs (run state 5).
#include "common/appstate.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <cstdio>

namespace {

class Probe : public QObject {
public:
    using QObject::QObject;
    QByteArray cancel = qgetenv("QMARK_PROBE_CANCEL");
    QByteArray menu = qgetenv("QMARK_PROBE_MENU");

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show && e->type() != QEvent::Hide)
            return false;
        auto* d = qobject_cast<QDialog*>(o);
        if (!d || !d->isWindow())
            return false;
        const char* cls = d->metaObject()->className();
        if (e->type() == QEvent::Show) {
            std::fprintf(stderr, "[probe] shown %s\n", cls);
            if (cancel == cls)
                QTimer::singleShot(300, d, [d] { d->reject(); });
        } else
            std::fprintf(stderr, "[probe] closed %s %d\n", cls, d->result());
        std::fflush(stderr);
        return false;
    }
};

void install_probe()
{
    auto* p = new Probe(qApp);
    qApp->installEventFilter(p);
    if (p->menu != "mi_cfg")
        return;
    auto* t = new QTimer(p);
    QObject::connect(t, &QTimer::timeout, p, [t] {
        if (run_stat.load() != 5 || !f_main || !f_main->mi_cfg)
            return;
        t->stop();
        std::fprintf(stderr, "[probe] menu mi_cfg\n");
        std::fflush(stderr);
        f_main->mi_cfg->trigger();
    });
    t->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)

int main(int argc, char** argv)
{
    return qmark_main(argc, argv);
}
