#pragma once
#include <QIcon>
#include <QList>

// The pictures of the menus and tool buttons (22; 19 is also the user tool buttons' default) and of
// the notification icon (8: 0 idle, 2 waiting, 3 paused, 4 downloading, 5 importing, 6 backup,
// 7 restore; 1 belongs to no state). Drawn at run time, 16 x 16.
QList<QIcon> make_main_images();
QList<QIcon> make_tray_images();
