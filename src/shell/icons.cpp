#include "shell/icons.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace {

// A rounded tile of one colour with a short mark, enough to tell the commands apart.
QIcon tile(QColor bg, const char* mark)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(bg.darker(160));
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf8(mark));
    return QIcon(pm);
}

QIcon disc(QColor c, int shape)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(c.darker(170));
    p.setBrush(c);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    switch (shape) {
    case 1: // two bars: paused
        p.drawRect(5, 4, 2, 8);
        p.drawRect(9, 4, 2, 8);
        break;
    case 2: { // down arrow: downloading
        QPolygon a;
        a << QPoint(4, 7) << QPoint(12, 7) << QPoint(8, 12);
        p.drawPolygon(a);
        p.drawRect(7, 3, 2, 4);
        break;
    }
    case 3: // a dot: busy
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    default:
        break;
    }
    return QIcon(pm);
}
}

QList<QIcon> make_main_images()
{
    struct Img {
        QColor bg;
        const char* mark;
    };
    const Img imgs[22] = {
        { QColor(80, 80, 80), "P" }, // 0 print
        { QColor(0, 120, 60), "E" }, // 1 export
        { QColor(0, 90, 160), "I" }, // 2 import
        { QColor(120, 90, 40), "L" }, // 3 log
        { QColor(170, 30, 30), "X" }, // 4 quit
        { QColor(40, 110, 150), "S" }, // 5 database status
        { QColor(200, 110, 0), "B" }, // 6 backup
        { QColor(100, 60, 140), "M" }, // 7 maintenance
        { QColor(90, 90, 130), "C" }, // 8 settings
        { QColor(30, 130, 200), "?" }, // 9 help
        { QColor(150, 150, 150), "" }, // 10
        { QColor(0, 140, 140), "H" }, // 11 home page
        { QColor(60, 140, 60), "G" }, // 12 query builder
        { QColor(30, 80, 170), "Q" }, // 13 SQL search
        { QColor(130, 40, 130), "R" }, // 14 restore
        { QColor(0, 100, 0), "J" }, // 15 provider
        { QColor(110, 110, 60), "T" }, // 16 tool bar list
        { QColor(70, 70, 170), "V" }, // 17 version
        { QColor(180, 140, 0), "U" }, // 18 upgrade
        { QColor(60, 60, 60), "\xE2\x96\xA1" }, // 19 show window, user tool default
        { QColor(0, 110, 190), "D" }, // 20 database update, data set-up
        { QColor(120, 70, 20), "O" }, // 21 ODBC
    };
    QList<QIcon> out;
    for (const auto& i : imgs)
        out.append(tile(i.bg, i.mark));
    return out;
}

QList<QIcon> make_tray_images()
{
    return {
        disc(QColor(40, 150, 60), 0), // 0 idle
        disc(QColor(150, 150, 150), 0), // 1 no state
        disc(QColor(40, 90, 200), 3), // 2 waiting
        disc(QColor(210, 170, 0), 1), // 3 paused
        disc(QColor(0, 140, 200), 2), // 4 downloading
        disc(QColor(120, 60, 170), 3), // 5 importing
        disc(QColor(220, 110, 0), 3), // 6 backup
        disc(QColor(180, 30, 30), 3), // 7 restore
    };
}
