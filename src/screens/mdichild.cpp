#include "screens/mdichild.h"

#include <QMdiArea>
#include <QMdiSubWindow>

QSize mdi_client_size(const QMdiArea* area)
{
    return area->window()->size();
}

void mdi_child_place(QMdiArea* area, QMdiSubWindow* w, const TChildPlace& p)
{
    QSize client = mdi_client_size(area);
    if (p.width >= client.width() && p.height >= client.height()) {
        w->showMaximized();
    } else {
        w->setGeometry(p.left, p.top, p.width, p.height);
    }
}

void mdi_child_show(QMdiArea* area, QMdiSubWindow* w)
{
    w->show();
    w->raise();
    area->setActiveSubWindow(w);
}

TChildPlace mdi_child_bounds(const QMdiSubWindow* w)
{
    QRect g = w->geometry();
    TChildPlace p { g.x(), g.y(), g.width(), g.height() };
    if (w->isMaximized() && w->mdiArea()) {
        QSize client = mdi_client_size(w->mdiArea());
        p.width = client.width();
        p.height = client.height();
    }
    return p;
}

void mdi_child_store(const TChildPlace& p, int& left, int& top, int& width, int& height)
{
    left = p.left;
    top = p.top;
    width = p.width;
    height = p.height;
}
