#pragma once
#include <QMargins>
#include <QRect>
#include <functional>

class QWidget;

// Windows where the user can reach them. Rectangles here are outer ones, the window manager's frame
// included; QScreen::availableGeometry leaves out panels and task bars.

// The available area of the screen that r overlaps most, or of the nearest one when r lies on none
// (a monitor that was removed).
QRect nearest_area(const QRect& r);
// r moved inside area; with cut, no larger than area. Uncut and larger, its top-left corner is area's.
QRect rect_within(const QRect& r, const QRect& area, bool cut);
// Whether the band of height title along the top of frame lies wholly inside some screen's area.
bool title_on_screen(const QRect& frame, int title);
// A window's outer rectangle as the window system shows it now.
QRect frame_rect(const QWidget* w);
// A window's frame extents: its own once the window manager framed it, else those of another framed
// window (the same window manager gives them alike), else none.
QMargins frame_extents(const QWidget* w);
// Gives window w the outer rectangle frame for frame extents m.
void set_frame_rect(QWidget* w, const QRect& frame, const QMargins& m);

// Calls place(w, extents) when top-level window w opens, and once more when the window manager has
// framed it and its real extents are known (before that they are only guessed). once: for the next
// opening only (at once, if w is open already); else for every one.
void on_open(QWidget* w, std::function<void(QWidget*, const QMargins&)> place, bool once);

// Every opening of a window or dialog: a resizable one opens cut to the available area of its screen,
// and one that still reaches past that area once framed is moved, and cut when resizable, inside it.
void fit_to_screen(QWidget* w);
