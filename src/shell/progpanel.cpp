/*
 * Keeps a percentage and paints it as a bar, repainting as soon as it is set.
 */
#include "shell/progpanel.h"

#include <QPainter>

TProgPanel::TProgPanel(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
}

void TProgPanel::set_value(int v)
{
    value_ = v;
    repaint(); // at once, like the status texts
}

int TProgPanel::fill_width(int panel_w, int v)
{
    if (v <= 0)
        return 0;
    // Multiplied in 64 bits so that the product cannot overflow: width 80 at 50 gives 40, at 150
    // gives 120.
    return (int)((long long)panel_w * v / 100);
}

void TProgPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    int w = fill_width(width(), value_);
    if (w > 0)
        p.fillRect(QRect(0, 0, w, height()), QColor(0, 0, 128));
}
