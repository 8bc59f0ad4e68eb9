#include "screens/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <limits>

namespace {

// What the window system gives w now: Qt's own copy is brought up to date only by a move or a resize,
// and a window manager may frame a window without either.
QMargins own_extents(const QWidget* w)
{
    if (const QWindow* h = w->windowHandle(); h && w->isVisible())
        return h->frameMargins();
    const QRect f = w->frameGeometry(), g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

qint64 distance2(const QRect& a, const QPoint& p)
{
    const qint64 dx = p.x() < a.left() ? a.left() - p.x() : p.x() > a.right() ? p.x() - a.right() : 0;
    const qint64 dy = p.y() < a.top() ? a.top() - p.y() : p.y() > a.bottom() ? p.y() - a.bottom() : 0;
    return dx * dx + dy * dy;
}

// For extents m that are only guessed, the position is the one asked for the frame.
QRect outer_rect(const QWidget* w, const QMargins& m)
{
    const QMargins own = own_extents(w);
    return own.isNull() ? QRect(w->pos(), w->size().grownBy(m)) : w->geometry().marginsAdded(own);
}

bool resizable(const QWidget* w)
{
    return w->minimumSize() != w->maximumSize();
}

class TOpenWatch : public QObject {
public:
    TOpenWatch(QWidget* w, std::function<void(QWidget*, const QMargins&)> place, bool once)
        : QObject(w)
        , w_(w)
        , place_(std::move(place))
        , once_(once)
    {
        w->installEventFilter(this);
    }

    void opened()
    {
        // For one opening only: a later one (shown again from the tray, say) keeps where the user put it,
        // also when no window manager ever framed the first.
        if (once_ && opened_) {
            w_->removeEventFilter(this);
            deleteLater();
            return;
        }
        opened_ = true;
        // the frame often comes with no move or resize: its window's exposure is the sign
        if (QWindow* h = w_->windowHandle())
            h->installEventFilter(this);
        const QMargins own = own_extents(w_);
        framing_ = own.isNull();
        place_(w_, framing_ ? frame_extents(w_) : own);
        if (!framing_ && once_)
            deleteLater();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const auto t = e->type();
        if (o == w_ && t == QEvent::Show && !e->spontaneous()) {
            opened();
        } else if (framing_ && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Expose) && w_->isVisible()) {
            const QMargins own = own_extents(w_);
            if (!own.isNull()) {
                framing_ = false;
                place_(w_, own);
                if (once_)
                    deleteLater();
            }
        }
        return false;
    }

private:
    QWidget* w_;
    std::function<void(QWidget*, const QMargins&)> place_;
    bool once_;
    bool framing_ = false; // opened, the window manager's frame not yet seen
    bool opened_ = false;
};

void fit_place(QWidget* w, const QMargins& m, bool framed)
{
    QRect frame = outer_rect(w, m);
    const QRect area = nearest_area(frame);
    if (area.isEmpty() || area.contains(frame))
        return;
    if (!framed) {
        // Opening: only the size; a dialog is then centred by Qt at the size it opens with.
        if (resizable(w))
            w->resize(w->size().boundedTo(area.size().shrunkBy(m)));
        return;
    }
    set_frame_rect(w, rect_within(frame, area, resizable(w)), m);
}

} // namespace

QRect nearest_area(const QRect& r)
{
    QRect best;
    qint64 best_overlap = 0, best_dist = std::numeric_limits<qint64>::max();
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect a = s->availableGeometry();
        const QRect i = a.intersected(r);
        const qint64 overlap = i.isEmpty() ? 0 : qint64(i.width()) * i.height();
        const qint64 dist = distance2(a, r.center());
        if (overlap > best_overlap || (best_overlap == 0 && overlap == 0 && dist < best_dist)) {
            best = a;
            best_overlap = overlap;
            best_dist = dist;
        }
    }
    return best;
}

QRect rect_within(const QRect& r, const QRect& area, bool cut)
{
    const QSize s = cut ? r.size().boundedTo(area.size()) : r.size();
    const int x = std::max(area.left(), std::min(r.left(), area.right() + 1 - s.width()));
    const int y = std::max(area.top(), std::min(r.top(), area.bottom() + 1 - s.height()));
    return QRect(QPoint(x, y), s);
}

bool title_on_screen(const QRect& frame, int title)
{
    const QRect band(frame.topLeft(), QSize(frame.width(), std::max(title, 1)));
    for (const QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(band))
            return true;
    return false;
}

QRect frame_rect(const QWidget* w)
{
    return w->geometry().marginsAdded(own_extents(w));
}

QMargins frame_extents(const QWidget* w)
{
    QMargins m = own_extents(w);
    if (!m.isNull())
        return m;
    for (const QWidget* t : QApplication::topLevelWidgets()) {
        if (t != w && t->isVisible() && t->windowType() != Qt::Popup && t->windowType() != Qt::ToolTip) {
            m = own_extents(t);
            if (!m.isNull())
                return m;
        }
    }
    return {};
}

void set_frame_rect(QWidget* w, const QRect& frame, const QMargins& m)
{
    // Shown, Qt's copy of the extents may be old: the client rectangle is set. Before that, a move
    // places the frame itself.
    if (w->isVisible()) {
        w->setGeometry(frame.marginsRemoved(m));
    } else {
        w->resize(frame.size().shrunkBy(m));
        w->move(frame.topLeft());
    }
}

void on_open(QWidget* w, std::function<void(QWidget*, const QMargins&)> place, bool once)
{
    auto* watch = new TOpenWatch(w, std::move(place), once);
    if (w->isVisible())
        watch->opened();
}

void fit_to_screen(QWidget* w)
{
    on_open(w, [](QWidget* w, const QMargins& m) { fit_place(w, m, !own_extents(w).isNull()); }, false);
}
