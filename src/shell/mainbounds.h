#pragma once
#include <QRect>

class QWidget;

// [WINDOW] LEFT, TOP, WIDTH and HEIGHT are the main window's outer bounds, its frame included, as the
// window system shows them (frame_rect). This puts the frame at outer's top-left corner and, once the
// window is shown and framed, gives it outer's size; a title bar that would lie outside every
// screen's available area brings the window inside the nearest one instead, cut to it when larger.
void restore_main_bounds(QWidget* w, const QRect& outer);
