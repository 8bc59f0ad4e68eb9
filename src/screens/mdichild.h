#pragma once
#include <QMdiArea>

class QSize;
class QMdiSubWindow;

// The place of an MDI child as the settings keep it (LEFT, TOP, WIDTH, HEIGHT of its section).
struct TChildPlace {
    int left = 0, top = 0, width = 0, height = 0;
};

// The frame's client size is the inner size of the window that holds the MDI area (the main window).
// The MDI viewport is no stable measure: the buttons of a maximised child move into the menu bar and
// can make it taller, so a child closed maximised would not open maximised again.
QSize mdi_client_size(const QMdiArea* area);
// A child just added to area opens maximised when the stored size covers the client size, else at
// the stored place and size.
void mdi_child_place(QMdiArea* area, QMdiSubWindow* w, const TChildPlace& p);
// Shows a child and brings it forward (an open one keeps its place).
void mdi_child_show(QMdiArea* area, QMdiSubWindow* w);
// What a closing child stores: its left and top, and its own size or, maximised, the client size.
TChildPlace mdi_child_bounds(const QMdiSubWindow* w);
// Writes a closing child's place into the four settings values of its section.
void mdi_child_store(const TChildPlace& p, int& left, int& top, int& width, int& height);

// The child window rule: a new window takes its stored place (or opens maximised), an open one is
// only brought forward.
template <class W> void mdi_child_open(QMdiArea* mdi, W* open_one, const TChildPlace& place)
{
    W* w = open_one;
    if (!w) {
        w = new W;
        mdi->addSubWindow(w);
        mdi_child_place(mdi, w, place);
    }
    mdi_child_show(mdi, w);
}
