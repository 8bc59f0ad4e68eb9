/*
 * Places the window in up to two steps: a hidden one at once with no frame margins, then again
 * through on_open, where the margins are passed in.
 */
#include "shell/mainbounds.h"

#include "screens/screenfit.h"

#include <QWidget>

void restore_main_bounds(QWidget* w, const QRect& outer)
{
    if (!w->isVisible())
        set_frame_rect(w, outer, {});
    on_open(
        w,
        [outer](QWidget* w, const QMargins& m) {
            QRect frame = outer;
            if (!title_on_screen(frame, m.top()))
                frame = rect_within(frame, nearest_area(frame), true);
            set_frame_rect(w, frame, m);
        },
        true);
}
