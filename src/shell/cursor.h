#pragma once

// One managed override cursor for the whole program: busy sets the hourglass, default clears every
// override, so a box or the end of a shutdown always leaves the arrow (UI thread only).
void cursor_busy();
void cursor_default();
